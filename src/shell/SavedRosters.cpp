#include "shell/SavedRosters.h"

void SavedRosters::follow(const QString& token)
{
    if (token == token_)
        return;
    token_ = token;
    awaited_.clear();
    arrived_.clear();
}

void SavedRosters::accountSignedOn(const QString& token, const QString& accountKey)
{
    if (token.isEmpty() || accountKey.isEmpty())
        return;
    follow(token);
    // A roster that came before stays in: the new one replaces it contact by contact.
    awaited_.insert(accountKey);
}

void SavedRosters::batchApplied(const QString& token)
{
    if (token.isEmpty())
        return;
    follow(token);
    arrived_.unite(awaited_);
    awaited_.clear();
}

void SavedRosters::accountGone(const QString& accountKey)
{
    awaited_.remove(accountKey);
    arrived_.remove(accountKey);
    saved_.remove(accountKey);
}

SavedRosters::Held SavedRosters::heldNow() const
{
    return Held{token_, arrived_};
}

bool SavedRosters::saved(const Held& held)
{
    if (held.token.isEmpty())
        return false;
    QSet<QString> now = held.token == savedToken_ ? saved_ : QSet<QString>();
    for (const QString& key : held.accounts) {
        // An account that went offline while the save ran is not held any more.
        if (held.token != token_ || arrived_.contains(key))
            now.insert(key);
    }
    const bool changed = held.token != savedToken_ || now != saved_;
    savedToken_ = held.token;
    saved_ = std::move(now);
    return changed;
}

QStringList SavedRosters::savedFor(const QString& token) const
{
    if (token.isEmpty() || token != savedToken_)
        return {};
    QStringList keys(saved_.cbegin(), saved_.cend());
    keys.sort();
    return keys;
}

bool SavedRosters::isSaved(const QString& token, const QString& accountKey) const
{
    return !token.isEmpty() && token == savedToken_ && saved_.contains(accountKey);
}

void SavedRosters::restore(const QString& token, const QStringList& accountKeys)
{
    savedToken_ = token;
    saved_ = QSet<QString>(accountKeys.cbegin(), accountKeys.cend());
    follow(token);
    // What the archive holds is in, as far as a later save is concerned.
    arrived_.unite(saved_);
}
