/*
 * Gives a fuzz target a scratch directory for an address book and a way to exercise what was
 * loaded from it. The directory's path is shared by the whole process, so constructing or
 * destroying one object wipes the files of any other: keep one alive at a time, and longer than
 * the books that use it.
 */
#pragma once

#include "FuzzSupport.h"

#include "platform/contacts/AddressBook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// An address book of its own for each input: a folder of cards and an index file beside it.
struct FuzzAddressBookFiles {
    FuzzAddressBookFiles()
    {
        fuzzSetUpApplication();
        static QTemporaryDir root;
        base = root.path();
        // Clears what an earlier run left; mkpath then recreates the base along with the cards
        // folder inside it.
        QDir(base).removeRecursively();
        QDir().mkpath(folder());
    }
    ~FuzzAddressBookFiles() { QDir(base).removeRecursively(); }

    QString folder() const { return base + QStringLiteral("/cards"); }
    QString indexPath() const { return base + QStringLiteral("/index.json"); }
    void write(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        fuzzCheck(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    QString base;
};

// Every reader of every person.
inline void readEveryone(const AddressBook& book)
{
    for (const auto& person : book.allPeople()) {
        (void)person->uid();
        (void)person->compositeName();
        (void)person->firstName();
        (void)person->lastName();
        (void)person->nickname();
        (void)person->organization();
        (void)person->emails();
        (void)person->phoneNumbers();
        (void)person->instantMessages();
        (void)person->imageData();
        (void)book.handleOrder(person->recordID());
    }
}
