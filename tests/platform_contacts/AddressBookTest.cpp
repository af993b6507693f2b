/*
 * Exercises AddressBook against real vCard files in a temporary directory. The usual path is to
 * write cards, open a book, change records through the shared pointers it hands out, save, and
 * then compare the folder's bytes or open a second book on the same paths. Cards sit in one folder
 * and the index file beside it, so a snapshot of the folder shows what happened to the cards
 * alone. Record ids and handle order must survive through that index. A LogCapture has to exist
 * before the open or save whose messages a test counts.
 */
#include "platform/contacts/AddressBook.h"

#include "ContactsTestFiles.h"
#include "ExportedCards.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRgb>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

using contactstest::crlf;
using contactstest::LogCapture;
using contactstest::readFile;
using contactstest::snapshot;
using contactstest::writeFile;

namespace {

// Builds a one-person card with LF line ends and converts them at the end, so `extra` must use
// plain LF and finish its last line with one. An empty `uid` leaves the UID line out altogether.
// The X-UNKNOWN line is there so that tests can see whether a save keeps properties it has no use
// for.
QByteArray card(const char* uid, const char* name, const char* extra = "")
{
    QByteArray text = "BEGIN:VCARD\nVERSION:3.0\n";
    if (*uid)
        text += QByteArray("UID:") + uid + "\n";
    text += QByteArray("FN:") + name + "\n" + extra + "X-UNKNOWN;FOO=bar:kept as is\nEND:VCARD\n";
    return crlf(text);
}

// Keeps the order of allPeople(), so comparing the result with a list checks the order of people
// as well as their values.
template <typename F> QStringList collect(const AddressBook& book, F field)
{
    QStringList out;
    for (const auto& r : book.allPeople())
        out << field(*r);
    return out;
}

// gtest builds a new fixture for each test, so no cards or index carry over from one test to the
// next.
class AddressBookTest : public ::testing::Test {
protected:
    QString folder() const { return tmp.filePath(QStringLiteral("cards")); }
    QString indexPath() const { return tmp.filePath(QStringLiteral("index")); }
    QString cardPath(const QString& name) const { return QDir(folder()).filePath(name); }
    // Does not create the card folder; writeFile() does that on its first write. Calling this
    // twice on the same paths stands for two runs of the client.
    std::unique_ptr<AddressBook> open() const { return std::make_unique<AddressBook>(folder(), indexPath()); }
    // Returns the first match, or null if nobody has that name. Most callers dereference the
    // result at once, so a missing person crashes the test instead of failing an expectation.
    std::shared_ptr<AddressBookRecord> named(const AddressBook& book, const QString& name) const
    {
        for (const auto& r : book.allPeople()) {
            if (r->compositeName() == name)
                return r;
        }
        return nullptr;
    }

    QTemporaryDir tmp;
};

} // namespace

TEST_F(AddressBookTest, MalformedCardIsSkippedAndTheRestLoad)
{
    writeFile(cardPath("ann.vcf"), card("u-ann", "Ann"));
    // The upper-case extension must be accepted too.
    writeFile(cardPath("bob.VCF"), card("u-bob", "Bob"));
    writeFile(cardPath("broken.vcf"), "BEGIN:VCARD\r\nFN:Half a card\r\n");
    // Two cards in one file give two people, so the four expected names come from only three
    // files.
    writeFile(cardPath("two.vcard"), card("u-c", "Cy") + card("u-d", "Di"));
    writeFile(cardPath("notes.txt"), card("u-e", "Not a card file"));
    writeFile(cardPath(".hidden.vcf"), card("u-f", "Hidden"));
    const auto before = snapshot(folder());

    // Must come before open(), because the malformed card is reported while the folder is being
    // read.
    LogCapture log;
    const auto book = open();
    EXPECT_EQ(collect(*book, [](const AddressBookRecord& r) { return r.compositeName(); }),
              (QStringList{"Ann", "Bob", "Cy", "Di"}));
    EXPECT_EQ(log.count(QStringLiteral("skipped malformed card broken.vcf")), 1) << log.all().toStdString();
    // Reading changes nothing in the user's folder; the ids live in the client's own index.
    EXPECT_EQ(snapshot(folder()), before);
    EXPECT_TRUE(QFile::exists(indexPath()));
    EXPECT_FALSE(book->hasUnsavedChanges());
}

TEST_F(AddressBookTest, RecordIdsAreStableAcrossRunsRenamesAndCopies)
{
    writeFile(cardPath("a.vcf"), card("u-a", "A"));
    writeFile(cardPath("b.vcf"), card("", "B without uid"));
    writeFile(cardPath("c.vcf"), card("u-c", "C"));
    // Declared outside the block so the ids outlive the first book. That book is never saved, so
    // the second one can only match them if opening alone stored the ids in the index.
    std::int32_t a, b, c;
    {
        const auto book = open();
        ASSERT_EQ(book->count(), 3);
        a = named(*book, "A")->recordID();
        b = named(*book, "B without uid")->recordID();
        c = named(*book, "C")->recordID();
        EXPECT_EQ(QSet<std::int32_t>({a, b, c}).size(), 3);
        for (const std::int32_t id : {a, b, c}) {
            EXPECT_GT(id, 0);
            EXPECT_EQ(book->personWithRecordID(id)->recordID(), id);
        }
        EXPECT_EQ(book->personWithRecordID(9999), nullptr);
    }
    // Renamed (same UID), copied (the copy is somebody new), another card added before them.
    QFile::rename(cardPath("a.vcf"), cardPath("z-renamed.vcf"));
    // The copy carries the same UID, u-c, as its source. In byte order "c-copy.vcf" comes before
    // "c.vcf", so giving the id to whichever file is read first could hand it to the copy.
    QFile::copy(cardPath("c.vcf"), cardPath("c-copy.vcf"));
    writeFile(cardPath("0-new.vcf"), card("u-new", "New"));
    const auto book = open();
    ASSERT_EQ(book->count(), 5);
    EXPECT_EQ(named(*book, "A")->recordID(), a);
    EXPECT_EQ(named(*book, "B without uid")->recordID(), b);
    // Looked up by id because two people are now called C; the file name tells which of them kept
    // the old id.
    EXPECT_EQ(book->personWithRecordID(c)->fileName(), QStringLiteral("c.vcf"));
    QSet<std::int32_t> ids;
    for (const auto& r : book->allPeople())
        ids.insert(r->recordID());
    EXPECT_EQ(ids.size(), 5);
}

TEST_F(AddressBookTest, ChangedCardIsWrittenAloneAndAtomically)
{
    writeFile(cardPath("a.vcf"), card("u-a", "A", "X-AIM:alpha\n"));
    writeFile(cardPath("b.vcf"), card("u-b", "B", "X-AIM:beta\n"));
    // Owner-only access on a card that is about to be rewritten: the save must not leave the new
    // file readable or writable by group or others.
    const auto privateCard = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(cardPath("b.vcf"), privateCard));
    const auto before = snapshot(folder());
    const auto book = open();
    const auto b = named(*book, "B");
    b->addInstantMessage(QStringLiteral("Jabber"), QStringLiteral("beta@example.org"));
    EXPECT_TRUE(book->hasUnsavedChanges());
    ASSERT_TRUE(book->save());
    EXPECT_FALSE(book->hasUnsavedChanges());

    const auto after = snapshot(folder());
    EXPECT_EQ(after.keys(), before.keys()); // no temporary file left beside them
    EXPECT_EQ(after.value("a.vcf"), before.value("a.vcf"));
    const QByteArray written = after.value("b.vcf");
    // The new X-JABBER line goes right after the existing X-AIM line, not at the end of the card,
    // and the rest stays as it was.
    EXPECT_EQ(written, crlf("BEGIN:VCARD\nVERSION:3.0\nUID:u-b\nFN:B\nX-AIM:beta\nX-JABBER:beta@example.org\n"
                            "X-UNKNOWN;FOO=bar:kept as is\nEND:VCARD\n"));
    const auto kept = QFile::permissions(cardPath("b.vcf"));
    EXPECT_TRUE(kept.testFlags(privateCard));
    EXPECT_FALSE(kept & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
    // Saving again writes nothing.
    QFile::remove(cardPath("a.vcf"));
    // The removed a.vcf serves as a probe: its card has no changes, so a save that wrote out every
    // card would bring the file back.
    EXPECT_TRUE(book->save());
    EXPECT_FALSE(QFile::exists(cardPath("a.vcf")));
}

TEST_F(AddressBookTest, AnotherProgramsEditIsKeptAndADeletedCardStaysDeleted)
{
    writeFile(cardPath("a.vcf"), card("u-a", "A", "X-AIM:alpha\nX-ICQ:1234\n"));
    writeFile(cardPath("b.vcf"), card("u-b", "B"));
    const auto book = open();
    // The user edits the card elsewhere while the client runs.
    writeFile(cardPath("a.vcf"), card("u-a", "A", "X-AIM:alpha\nX-ICQ:1234\nNOTE:added elsewhere\n"));
    const auto a = named(*book, "A");
    // Handles come in card order, so index 0 is the AIM one and index 1 is ICQ, the one removed
    // below.
    const QList<InstantMessageHandle> handles = a->instantMessages();
    ASSERT_EQ(handles.size(), 2);
    ASSERT_TRUE(a->removeInstantMessage(handles[1].identifier));
    a->addInstantMessage(QStringLiteral("MSN"), QStringLiteral("a@live.example"));
    LogCapture log;
    ASSERT_TRUE(book->save());
    // Both edits meet here: X-ICQ is gone and X-MSN added from the record, while the NOTE line,
    // which was not in the file when the book loaded it, survives.
    EXPECT_EQ(readFile(cardPath("a.vcf")),
              crlf("BEGIN:VCARD\nVERSION:3.0\nUID:u-a\nFN:A\nX-AIM:alpha\nX-MSN:a@live.example\n"
                   "NOTE:added elsewhere\nX-UNKNOWN;FOO=bar:kept as is\nEND:VCARD\n"));
    EXPECT_EQ(log.count(QStringLiteral("changed by another program")), 1);

    // Deleted elsewhere: our change is dropped, the card is not brought back.
    QFile::remove(cardPath("b.vcf"));
    named(*book, "B")->addInstantMessage(QStringLiteral("AIM"), QStringLiteral("bee"));
    EXPECT_FALSE(book->save());
    EXPECT_FALSE(QFile::exists(cardPath("b.vcf")));
    EXPECT_EQ(log.count(QStringLiteral("card b.vcf not written")), 1);
    // A change that cannot be written because its card is gone does not stay pending, so later
    // saves do not try it again.
    EXPECT_FALSE(book->hasUnsavedChanges());

    // Broken elsewhere: left as it is.
    writeFile(cardPath("a.vcf"), "BEGIN:VCARD\r\nFN:A\r\n");
    named(*book, "A")->addInstantMessage(QStringLiteral("AIM"), QStringLiteral("again"));
    // A file that no longer parses cannot be merged with, so the save reports failure and leaves
    // its bytes alone.
    EXPECT_FALSE(book->save());
    EXPECT_EQ(readFile(cardPath("a.vcf")), QByteArray("BEGIN:VCARD\r\nFN:A\r\n"));
}

TEST_F(AddressBookTest, CardFilesNeverLeaveTheFolder)
{
    QTemporaryDir outside;
    const QString secret = QDir(outside.path()).filePath(QStringLiteral("secret.vcf"));
    writeFile(secret, card("u-secret", "Secret"));
    writeFile(cardPath("ok.vcf"), card("u-ok", "Ok"));
    ASSERT_TRUE(QFile::link(secret, cardPath("link.vcf")));
    // Same person as ok.vcf under a second file name, so the book lists two records.
    ASSERT_TRUE(QFile::link(cardPath("ok.vcf"), cardPath("alias.vcf"))); // a link inside is the folder's own

    LogCapture log;
    const auto book = open();
    EXPECT_EQ(collect(*book, [](const AddressBookRecord& r) { return r.fileName(); }),
              (QStringList{"alias.vcf", "ok.vcf"}));
    EXPECT_EQ(log.count(QStringLiteral("skipped link.vcf")), 1) << log.all().toStdString();

    // New cards (an imported card, say) get their file names from their UIDs, whatever those hold.
    const QStringList uids = {"../../escape", "/etc/passwd", ".hidden",
                              "a\\b",         "ok",          "..",
                              "sub/ok",       "\u202Eevil",  QString(300, QLatin1Char('x'))};
    for (const QString& uid : uids) {
        QString why;
        // The UID is escaped first so that characters such as the backslash in "a\b" reach the
        // record as listed instead of being read as vCard escapes.
        const auto imported =
            VCard::parse("BEGIN:VCARD\nVERSION:3.0\nUID:" + VCardProperty::escapeText(uid).toUtf8() +
                             "\nFN:X\nEND:VCARD\n",
                         &why);
        ASSERT_TRUE(imported) << why.toStdString();
        // The empty file name marks a record with no file yet; addRecord() picks the name and the
        // id, and both can be read before any save.
        auto r = std::make_shared<AddressBookRecord>(*imported, QString());
        ASSERT_TRUE(book->addRecord(r)) << uid.toStdString();
        // The same record cannot be added twice.
        EXPECT_FALSE(book->addRecord(r));
        EXPECT_GT(r->recordID(), 0);
        const QString name = r->fileName();
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
                     name.startsWith(QLatin1Char('.')))
            << name.toStdString();
        EXPECT_TRUE(name.endsWith(QLatin1String(".vcf")));
        // Matters for the UID of 300 characters, which has to be shortened.
        EXPECT_LE(name.size(), 80);
    }
    ASSERT_TRUE(book->save());
    QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Three entries were there before (ok.vcf, alias.vcf and link.vcf) and nine UIDs add nine
    // files, making twelve. Hidden entries are listed too, so a leftover temporary file would
    // break the count.
    EXPECT_EQ(files.size(), 3 + uids.size()) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{QStringLiteral("secret.vcf")});
    EXPECT_EQ(readFile(cardPath("ok.vcf")), card("u-ok", "Ok")); // "ok" took another name
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("escape.vcf"))));

    // Every new card reads back from its own file.
    const auto again = open();
    // Two less than might be expected from twelve files would be wrong: only link.vcf is skipped,
    // which leaves 2 + 9 = 11 people.
    EXPECT_EQ(again->count(), 2 + uids.size());
}

TEST_F(AddressBookTest, NewCardIsWrittenUnderANameOfItsOwn)
{
    // Nothing has been written yet, so the book opens on a folder that does not exist and must
    // still accept a new record.
    const auto book = open();
    auto r = std::make_shared<AddressBookRecord>();
    r->setName(QStringLiteral("New"), QStringLiteral("Person"));
    r->addInstantMessage(QStringLiteral("Jabber"), QStringLiteral("new@example.org"));
    ASSERT_TRUE(book->addRecord(r));
    // A file of that name appears before the save: it is not written over.
    writeFile(cardPath(r->fileName()), card("other", "Somebody else"));
    const QString taken = r->fileName();
    ASSERT_TRUE(book->save());
    // The name given by addRecord() is provisional: save() moves the record to another one when a
    // file has taken it meanwhile. Code that keeps a file name must read it again after saving.
    EXPECT_NE(r->fileName(), taken);
    EXPECT_EQ(readFile(cardPath(taken)), card("other", "Somebody else"));
    const auto again = open();
    // The id is the lookup key here because it must stay the same although the file name changed.
    const auto back = again->personWithRecordID(r->recordID());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->compositeName(), QStringLiteral("New Person"));
    EXPECT_EQ(back->instantMessages()[0].username, QStringLiteral("new@example.org"));
}

TEST_F(AddressBookTest, HandleOrderLivesInTheIndexNotInTheCards)
{
    writeFile(cardPath("a.vcf"), card("u-a", "A", "X-AIM:alpha\nX-ICQ:1234\n"));
    const auto before = snapshot(folder());
    std::int32_t id = 0;
    {
        const auto book = open();
        id = named(*book, "A")->recordID();
        EXPECT_TRUE(book->handleOrder(id).isEmpty());
        // The reverse of the order in the card, so a book that merely fell back to card order
        // would fail the check after reopening.
        book->setHandleOrder(id, {QStringLiteral("icq:1234"), QStringLiteral("aim:alpha")});
        EXPECT_TRUE(book->hasUnsavedChanges());
        ASSERT_TRUE(book->save());
    }
    EXPECT_EQ(snapshot(folder()), before);
    const auto book = open();
    EXPECT_EQ(book->handleOrder(id), (QStringList{"icq:1234", "aim:alpha"}));
}

TEST_F(AddressBookTest, DamagedIndexIsSetAsideAndIdsStartAgain)
{
    writeFile(cardPath("a.vcf"), card("u-a", "A"));
    // JSON cut off in the middle, so nothing in it can be used, not even the nextID of 7.
    writeFile(indexPath(), "{\"nextID\": 7, \"ids\": {");
    LogCapture log;
    const auto book = open();
    ASSERT_EQ(book->count(), 1);
    EXPECT_GT(book->allPeople()[0]->recordID(), 0);
    QStringList aside = QDir(tmp.path()).entryList({QStringLiteral("index.corrupt*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The damaged bytes are kept whole under the new name.
    EXPECT_EQ(readFile(tmp.filePath(aside[0])), QByteArray("{\"nextID\": 7, \"ids\": {"));

    // Ids that are not numbers, or given twice, are dropped; the counter never goes back.
    writeFile(indexPath(), "{\"nextID\": 2, \"ids\": {\"uid:u-a\": 5, \"uid:x\": 5, \"uid:y\": \"z\"}}");
    writeFile(cardPath("b.vcf"), card("u-b", "B"));
    const auto again = open();
    EXPECT_EQ(named(*again, "A")->recordID(), 5);
    // One above the highest id in use, 5 + 1 = 6. Trusting the stored nextID would have given 2.
    EXPECT_EQ(named(*again, "B")->recordID(), 6);
}

TEST_F(AddressBookTest, EveryCardOfAnExportIsAPersonAndWritingOneKeepsEverythingElse)
{
    const QByteArray photo = ptest::pngData(12, 12, qRgb(20, 120, 220));
    const QByteArray phone = contactstest::phoneExport();
    writeFile(cardPath("1-phone.vcf"), phone);
    writeFile(cardPath("2-desktop.vcf"), contactstest::desktopExport(photo));
    writeFile(cardPath("3-mail.vcf"), contactstest::mailExport(photo));
    writeFile(cardPath("4-mail-client.vcf"), contactstest::mailClientExport());

    LogCapture log;
    auto book = open();
    // People follow file name order and then their position in the file. Erik Berg is absent
    // because his card is nested in Maja's AGENT property and does not count as a person.
    const QStringList names = {"Jürgen Müller", "Ada Okafor",  "Kenji Nakamura", "Beatriz Silva",
                               "Maja Lindqvist", "Priya Raman", "Tomás Ortega"};
    EXPECT_EQ(collect(*book, [](const AddressBookRecord& r) { return r.compositeName(); }), names);
    EXPECT_EQ(log.count(QStringLiteral("address book: 4-mail-client.vcf: skipped line 8: a line without a value")),
              1)
        << log.all().toStdString();
    // The TEL line follows a note that ends in a soft line break and a blank line. If the note ran
    // on past the blank line, it would swallow the number.
    EXPECT_EQ(named(*book, "Jürgen Müller")->phoneNumbers().size(), 1);
    // The picture must decode to the same bytes in spite of the surplus "=" after its base64.
    EXPECT_EQ(named(*book, "Kenji Nakamura")->imageData(), photo);
    EXPECT_EQ(named(*book, "Maja Lindqvist")->imageData(), photo);
    // Her EMAIL line comes after the nested card's END:VCARD, so it is lost if that line closes
    // the outer card.
    EXPECT_EQ(named(*book, "Maja Lindqvist")->emails().size(), 1);
    QStringList ids = collect(*book, [](const AddressBookRecord& r) { return QString::number(r.recordID()); });
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), names.size());

    // One person of the phone's file changes: only that card's lines change in the file.
    named(*book, "Ada Okafor")->setNickname(QStringLiteral("Ada"));
    named(*book, "Priya Raman")->setNickname(QStringLiteral("P"));
    ASSERT_TRUE(book->save());
    QByteArray written = readFile(cardPath("1-phone.vcf"));
    ASSERT_TRUE(written.contains("NICKNAME:Ada\r\n"));
    // Taking out the one added line must give back the export byte for byte, including the other
    // person's card. The check for the line above is needed because replacing absent text would
    // let an unwritten change pass.
    EXPECT_EQ(written.replace("NICKNAME:Ada\r\n", ""), phone);
    QByteArray client = readFile(cardPath("4-mail-client.vcf"));
    // This file uses bare LF, and the added line must follow it; a CRLF ending would not match.
    ASSERT_TRUE(client.contains("NICKNAME:P\n"));
    EXPECT_EQ(client.replace("NICKNAME:P\n", ""), contactstest::mailClientExport());

    // Read again, every person keeps its record id, with or without a UID.
    book = open();
    // The two people from the phone have no UID, and one of them was just edited, so neither a
    // missing UID nor a changed card may cost a person the id.
    EXPECT_EQ(collect(*book, [](const AddressBookRecord& r) { return QString::number(r.recordID()); }), ids);
    EXPECT_EQ(named(*book, "Ada Okafor")->nickname(), QStringLiteral("Ada"));
    // Positions count from zero: Ada is the second card in 1-phone.vcf.
    EXPECT_EQ(named(*book, "Ada Okafor")->cardIndex(), 1);
}
