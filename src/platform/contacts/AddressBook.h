#pragma once

#include "platform/contacts/AddressBookIndex.h"
#include "platform/contacts/AddressBookRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The user's address book: a folder of vCard files (".vcf" or ".vcard"), each card in them one
// person, together with the client's own index of record ids and handle orders. Only the
// folder's own files are read: a file that is malformed, too large, or a link leading out of the
// folder is skipped with a log line and the rest load; so is a line of a card that cannot be
// read. Cards are written only by save(), each file atomically and only when one of its cards
// changed; the index lives apart, so reading never touches the user's files. Main thread only.
class AddressBook {
public:
    AddressBook(QString folder, QString indexPath);

    const QString& folder() const { return folder_; }
    // Reads the folder (and the index) again; earlier records are dropped.
    void reload();

    // In file name order.
    const QList<std::shared_ptr<AddressBookRecord>>& allPeople() const { return records_; }
    int count() const { return static_cast<int>(records_.size()); }
    std::shared_ptr<AddressBookRecord> personWithRecordID(std::int32_t id) const { return byID_.value(id); }
    // Files a new record: a record id and a file name of its own (from its UID, kept inside the
    // folder). Written by the next save().
    bool addRecord(const std::shared_ptr<AddressBookRecord>& record);

    QStringList handleOrder(std::int32_t id) const { return index_.handleOrder(id); }
    void setHandleOrder(std::int32_t id, const QStringList& order) { index_.setHandleOrder(id, order); }

    bool hasUnsavedChanges() const;
    // Writes every changed card and the index; answers whether everything was written. A card
    // that another program changed meanwhile gets our changes on top of its new content; one that
    // was deleted is not brought back.
    bool save();
    enum class RecordSave {
        Written, // or nothing to write
        Gone,    // another program deleted the card: it is not brought back
        Failed,  // the file could not be written; the changes stay unsaved
    };
    // Writes this one card when it changed, and the index.
    RecordSave saveRecord(AddressBookRecord& record);
    // Takes back a record filed by addRecord() and never written.
    void removeUnsavedRecord(const std::shared_ptr<AddressBookRecord>& record);

private:
    RecordSave writeRecord(AddressBookRecord& record);
    // The file's path, or an empty text when the name would leave the folder.
    QString pathFor(const QString& fileName) const;
    QString uniqueFileName(const QString& base) const;

    QString folder_;
    AddressBookIndex index_;
    QList<std::shared_ptr<AddressBookRecord>> records_;
    QHash<std::int32_t, std::shared_ptr<AddressBookRecord>> byID_;
    QHash<QString, std::int32_t> keysInUse_;
};
