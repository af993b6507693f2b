#pragma once

#include "platform/contacts/InstantMessageHandle.h"
#include "platform/contacts/LabeledValue.h"
#include "platform/contacts/VCard.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// One person of the address book: a card in a vCard file of its folder (a file may hold many).
// The readers work on the card as it is; the changers edit it in place, keep every property they
// do not touch, and are written by AddressBook::save(), which rewrites only this card of the
// file. When another program changed the card meanwhile, the save reads it again and applies the
// unsaved changes to that newer card, so neither side's edits are lost.
class AddressBookRecord {
public:
    // A new card (vCard 3.0 with a fresh UID), not yet in an address book.
    AddressBookRecord();
    // A card read from the folder: the `cardIndex`th card of its file.
    AddressBookRecord(const VCard& card, const QString& fileName, qsizetype cardIndex = 0);

    // 0 until the record is in an address book.
    std::int32_t recordID() const { return recordID_; }
    // The file inside the address book's folder; empty until the record is in an address book.
    const QString& fileName() const { return fileName_; }
    // Where the card stands among the cards of its file, from 0.
    qsizetype cardIndex() const { return cardIndex_; }
    const VCard& card() const { return card_; }

    QString uid() const;
    QString firstName() const;
    QString lastName() const;
    // The formatted name; else first and last name; else the organisation; else the nickname.
    QString compositeName() const;
    QString nickname() const;
    QString organization() const;
    QList<LabeledValue> emails() const;
    QList<LabeledValue> phoneNumbers() const;
    // In card order; one entry per service and user name.
    QList<InstantMessageHandle> instantMessages() const;
    // The first picture held in the card (inline or a data: URL); empty when there is none.
    // Pictures named by other URLs are not fetched.
    QByteArray imageData() const;

    // Adds the handle unless the card has it (user names compare without case and spaces, as the
    // services do); answers the handle's identifier either way.
    int addInstantMessage(const QString& service, const QString& username, const QString& label = QString());
    // Removes the handle and every other form of it in the card; answers whether there was one.
    bool removeInstantMessage(int identifier);
    // An empty picture removes it.
    void setImageData(const QByteArray& data);
    void setName(const QString& firstName, const QString& lastName);
    void setNickname(const QString& nickname);

    bool hasUnsavedChanges() const { return !pending_.isEmpty() || !onDisk_; }

    // The card and its unsaved changes as they are now, to go back to when a change cannot be
    // written: the user's card and what the client believes of it then agree again.
    class Snapshot;
    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);

    // Whether two handles name one account.
    static bool isSameHandle(const QString& serviceA, const QString& usernameA, const QString& serviceB,
                             const QString& usernameB);

private:
    friend class AddressBook;

    enum class ChangeKind { AddHandle, RemoveHandle, Image, Name, Nickname };
    struct Change {
        ChangeKind kind;
        QString first;
        QString second;
        QString third;
        QByteArray data;
    };
    int apply(const Change& change);
    int change(const Change& change);
    // Takes the card as another program left it and applies the unsaved changes to it again.
    void rebase(const VCard& newer);
    void saved(const QByteArray& digest);

    VCard card_;
    QString fileName_;
    qsizetype cardIndex_ = 0;
    std::int32_t recordID_ = 0;
    QByteArray digest_; // of the card's bytes as last read or written
    bool onDisk_ = false;
    QList<Change> pending_;

public:
    class Snapshot {
        friend class AddressBookRecord;
        VCard card_;
        QList<Change> pending_;
    };
};
