/*
 * Keeps the list of icons an account has used, as two parallel string lists: entry i of the
 * suffixes names the icon's file, entry i of the hashes identifies its content. Any change must
 * touch both lists at the same index. Adding an icon writes its own file through Icon first and
 * then archives the lists, while icons() loads the files again from the suffixes. The suffix
 * counter is not archived but worked out again from the suffixes on reading.
 */
#include "model/IconHistory.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Icon.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include <algorithm>

IconHistory::IconHistory(const std::shared_ptr<UserAccount>& owner) : userAccount_(owner) {}

IconHistory::~IconHistory() = default;

QString IconHistory::historyFilePath(const UserAccount& owner)
{
    // Both values go in with one arg() call, which does not search inserted text for placeholders.
    // Chained calls could mistake an escaped "%2F" in the username for a place to fill.
    return Util::docPath() +
           QStringLiteral("/history.%1.%2")
               .arg(StringFromService(owner.service()), Icon::fileNamePart(owner.username()));
}

std::shared_ptr<IconHistory> IconHistory::iconHistoryForOwner(const std::shared_ptr<UserAccount>& owner)
{
    if (owner == nullptr)
        return nullptr;
    const std::optional<ArchiveValue> root =
        KeyedUnarchiver::unarchiveObjectWithFile(historyFilePath(*owner));
    auto history = root ? root->toObject<IconHistory>() : nullptr;
    // No readable history gives a new one in memory; its file is first written by a later save.
    if (history == nullptr)
        return std::make_shared<IconHistory>(owner);
    // The file is this account's by its name, whatever key it holds.
    history->userAccount_ = owner;
    return history;
}

void IconHistory::addToHistory(const Icon& icon)
{
    try {
        // Thrown only to reach the handler below, so a history without owner logs an error and
        // stays unchanged.
        if (userAccount_ == nullptr)
            throw PelluneException(QStringLiteral("NSInternalInconsistencyException"),
                                   QStringLiteral("history without owner"));
        // Icons are matched by hash alone. A known icon is only moved to the front; its file and
        // suffix stay the same and nothing is rewritten but the history.
        const qsizetype found = historyHashes_.indexOf(icon.hash());
        if (found >= 0) {
            historySuffixes_.move(found, 0);
            historyHashes_.move(found, 0);
        } else {
            // The counter goes up before the write, so a failed write uses up its number and the
            // next icon gets another. After suffix 7 comes 8, whatever has been trimmed since.
            const QString suffix = QString::number(++maxCount_);
            // The entry is added only once its file exists, so the lists do not name an icon that
            // was never written.
            if (icon.storeForUserAccount(*userAccount_, suffix)) {
                historySuffixes_.prepend(suffix);
                historyHashes_.prepend(icon.hash());
            }
            // With 20 entries kept, a new one makes 21 and index 20 is the last, the one longest
            // unused. The loop also shortens a longer list read from a file. The icon file goes
            // first, as its name needs the suffix.
            while (historySuffixes_.size() > kMaxEntries) {
                Icon::deleteForUserAccount(*userAccount_, historySuffixes_.at(kMaxEntries));
                historySuffixes_.removeAt(kMaxEntries);
                historyHashes_.removeAt(kMaxEntries);
            }
        }
        save();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("unexpected error when saving icon history"), &e);
    }
}

QList<std::shared_ptr<Icon>> IconHistory::icons()
{
    QList<std::shared_ptr<Icon>> loaded;
    if (userAccount_ == nullptr)
        return loaded;
    // The index moves on only after a successful load, because removing an entry shifts the next
    // one into its place.
    for (qsizetype i = 0; i < historySuffixes_.size();) {
        if (auto icon = Icon::iconForUserAccount(*userAccount_, historySuffixes_.at(i))) {
            loaded.append(std::move(icon));
            ++i;
            continue;
        }
        Log::error([&] {
            return QStringLiteral("icon not loaded for userAccount %1, suffix %2, deleting entry in history")
                .arg(userAccount_->description(), historySuffixes_.at(i));
        });
        // The entry is dropped in memory only; the history file still lists it until the next
        // save.
        historySuffixes_.removeAt(i);
        historyHashes_.removeAt(i);
    }
    return loaded;
}

void IconHistory::clearHistory()
{
    try {
        // The files are deleted before the lists are cleared, since the suffixes are the only
        // record of their names. The counter is left alone, so later icons in this object get
        // fresh numbers.
        if (userAccount_ != nullptr) {
            for (const QString& suffix : historySuffixes_)
                Icon::deleteForUserAccount(*userAccount_, suffix);
        }
        historySuffixes_.clear();
        historyHashes_.clear();
        save();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("unexpected error when clearing icon history"), &e);
    }
}

bool IconHistory::save()
{
    if (userAccount_ == nullptr)
        return false;
    // The archiver takes shared objects; a history on the stack only lends itself for the write.
    std::shared_ptr<IconHistory> self = weak_from_this().lock();
    // The fallback pointer owns nothing, so letting it go does not delete this object.
    if (self == nullptr)
        self = std::shared_ptr<IconHistory>(std::shared_ptr<IconHistory>(), this);
    return KeyedArchiver::archiveRootObject(ArchiveValue(self), historyFilePath(*userAccount_));
}

QString IconHistory::archiveClassName() const
{
    return QString::fromLatin1(kClassName);
}

void IconHistory::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeStringList(historySuffixes_, QStringLiteral("history"));
    coder.encodeStringList(historyHashes_, QStringLiteral("hashes"));
    // A history without owner writes a null key. iconHistoryForOwner() replaces the owner found
    // through this key with the one it was asked for.
    coder.encodeString(userAccount_ ? userAccount_->key() : QString(), QStringLiteral("userAccount"));
}

std::shared_ptr<IconHistory> IconHistory::initWithCoder(KeyedUnarchiver& coder)
{
    auto history = std::make_shared<IconHistory>(
        user().userAccountForArchivedKey(coder.decodeString(QStringLiteral("userAccount"))));
    history->historySuffixes_ = coder.decodeStringList(QStringLiteral("history"));
    history->historyHashes_ = coder.decodeStringList(QStringLiteral("hashes"));
    // An index must be valid in both lists, so both are cut to the shorter length: 5 suffixes and
    // 4 hashes leave 4 entries each.
    const qsizetype kept = std::min(history->historySuffixes_.size(), history->historyHashes_.size());
    if (history->historySuffixes_.size() != history->historyHashes_.size()) {
        coder.reportProblem(QStringLiteral("icon history with %1 suffixes and %2 hashes")
                                .arg(history->historySuffixes_.size())
                                .arg(history->historyHashes_.size()));
        history->historySuffixes_.resize(kept);
        history->historyHashes_.resize(kept);
    }
    // Restores the counter as the highest numeric suffix: "3", "7", "5" give 7, so the next icon
    // gets "8" and overwrites no listed file. Suffixes that are not whole numbers are skipped.
    for (const QString& suffix : history->historySuffixes_) {
        bool whole = false;
        const int number = suffix.toInt(&whole);
        if (whole)
            history->maxCount_ = std::max(history->maxCount_, number);
    }
    return history;
}
