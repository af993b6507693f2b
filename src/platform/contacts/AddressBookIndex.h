#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

// What the client keeps about the address book in a file of its own, so that reading the user's
// cards never changes them: a stable record id for every card it has seen (under the card's UID,
// or its path when it has none) and the order in which the user ranked a person's handles.
// A damaged file is set aside and the ids start again.
class AddressBookIndex {
public:
    explicit AddressBookIndex(QString filePath);

    const QString& filePath() const { return filePath_; }
    void load();
    // The id filed under the key, or a new one (from 1 up); 0 when no id is left.
    std::int32_t idForKey(const QString& key);
    // The file a key was last seen in, so a copy of a card does not take the original's id.
    QString fileForKey(const QString& key) const { return files_.value(key); }
    void setFileForKey(const QString& key, const QString& fileName);
    // Opaque handle keys, best first; empty when the user never ranked them.
    QStringList handleOrder(std::int32_t id) const { return orders_.value(id); }
    void setHandleOrder(std::int32_t id, const QStringList& order);
    bool isDirty() const { return dirty_; }
    // Writes atomically when something changed; answers whether the file holds the index.
    bool save();

private:
    QString filePath_;
    QHash<QString, std::int32_t> ids_;
    QHash<QString, QString> files_;
    QHash<std::int32_t, QStringList> orders_;
    std::int32_t nextID_ = 1;
    bool dirty_ = false;
    bool writable_ = true;
};
