/*
 * Tests the keyed archive by round trips, by hand-built CBOR and by mutated bytes. Small model
 * classes encode themselves under named keys, and the factories in registerClasses rebuild them
 * from the class name stored beside the keys. The fixture must register those factories before a
 * test decodes objects, and it also gives the test a temporary path and collects log lines. A
 * typical test writes a root to that path, reads it back, and then checks the result together with
 * the log and the copies set aside. Hand-built archives cover what the writer would not produce,
 * such as wrong types, unknown classes, loops and unsupported versions. The last test reads the
 * same files whole and in slices and requires equal outcomes.
 */
#include "platform/core/ArchiveValue.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/PlatformLog.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <random>

#include "CoreTestFiles.h"

using coretest::readFile;
using coretest::setAsideCopies;
using coretest::writeFile;

namespace {

// An own account and its subclass, as the accounts archive holds them side by side.
class UserAccount : public Archivable {
public:
    qint32 service = 0;
    QString username;
    QHash<QString, QString> properties;
    bool editable = false;

    // This name is stored with the object and picks the factory on reading, so it must match the
    // name used in registerClasses.
    QString archiveClassName() const override { return QStringLiteral("UserAccount"); }
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeInt32(service, QStringLiteral("service"));
        coder.encodeString(username, QStringLiteral("username"));
        coder.encodeStringMap(properties, QStringLiteral("properties"));
        coder.encodeBool(editable, QStringLiteral("editable"));
    }
    // Not virtual and not a factory: it fills an object that already exists. That lets the factory
    // for the subclass reuse it on a HoxaAccount before reading its own extra key.
    void decode(KeyedUnarchiver& coder)
    {
        service = coder.decodeInt32(QStringLiteral("service"));
        username = coder.decodeString(QStringLiteral("username"));
        properties = coder.decodeStringMap(QStringLiteral("properties"));
        editable = coder.decodeBool(QStringLiteral("editable"));
    }
};

class HoxaAccount : public UserAccount {
public:
    qint64 hoxaUserId = 0;

    // Without this override the object would be tagged as a plain UserAccount and come back
    // without its subclass and its user id.
    QString archiveClassName() const override { return QStringLiteral("HoxaAccount"); }
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        // The base writes its four keys first, into the same coder. The key added below must
        // therefore differ from those four.
        UserAccount::encodeWithCoder(coder);
        coder.encodeInt64(hoxaUserId, QStringLiteral("hoxa.userId"));
    }
};

// Every kind of value, and objects inside objects.
class Sample : public Archivable {
public:
    // The three strings stand for ordinary text, an empty string and a null string, because the
    // archive has to keep the last two apart.
    QString text, emptyText, nullText;
    qint32 small = 0;
    qint64 big = 0;
    double real = 0;
    bool flag = false;
    QByteArray bytes;
    QDateTime date;
    QStringList texts;
    QHash<QString, QString> textMap;
    std::shared_ptr<UserAccount> account;
    QList<std::shared_ptr<UserAccount>> accounts;
    QHash<QString, std::shared_ptr<UserAccount>> accountsByKey;
    ArchiveValue nested;

    QString archiveClassName() const override { return QStringLiteral("Sample"); }
    void encodeWithCoder(KeyedArchiver& c) const override
    {
        c.encodeString(text, QStringLiteral("text"));
        c.encodeString(emptyText, QStringLiteral("emptyText"));
        c.encodeString(nullText, QStringLiteral("nullText"));
        c.encodeInt32(small, QStringLiteral("small"));
        c.encodeInt64(big, QStringLiteral("big"));
        c.encodeDouble(real, QStringLiteral("real"));
        c.encodeBool(flag, QStringLiteral("flag"));
        c.encodeBytes(bytes, QStringLiteral("bytes"));
        c.encodeDate(date, QStringLiteral("date"));
        c.encodeStringList(texts, QStringLiteral("texts"));
        c.encodeStringMap(textMap, QStringLiteral("textMap"));
        c.encodeObject(account, QStringLiteral("account"));
        c.encodeObjectList(accounts, QStringLiteral("accounts"));
        c.encodeObjectMap(accountsByKey, QStringLiteral("accountsByKey"));
        c.encodeValue(nested, QStringLiteral("nested"));
    }
    // Keys are read by name, so each name here must match the one in encodeWithCoder. A misspelt
    // key would not fail outright: it would read as missing and leave an empty value.
    static ArchivablePtr decode(KeyedUnarchiver& c)
    {
        auto s = std::make_shared<Sample>();
        s->text = c.decodeString(QStringLiteral("text"));
        s->emptyText = c.decodeString(QStringLiteral("emptyText"));
        s->nullText = c.decodeString(QStringLiteral("nullText"));
        s->small = c.decodeInt32(QStringLiteral("small"));
        s->big = c.decodeInt64(QStringLiteral("big"));
        s->real = c.decodeDouble(QStringLiteral("real"));
        s->flag = c.decodeBool(QStringLiteral("flag"));
        s->bytes = c.decodeBytes(QStringLiteral("bytes"));
        s->date = c.decodeDate(QStringLiteral("date"));
        s->texts = c.decodeStringList(QStringLiteral("texts"));
        s->textMap = c.decodeStringMap(QStringLiteral("textMap"));
        s->account = c.decodeObject<UserAccount>(QStringLiteral("account"));
        s->accounts = c.decodeObjectList<UserAccount>(QStringLiteral("accounts"));
        s->accountsByKey = c.decodeObjectMap<UserAccount>(QStringLiteral("accountsByKey"));
        s->nested = c.decodeValue(QStringLiteral("nested"));
        return s;
    }
};

// A contact whose resources point back at it without owning it.
class Contact;
// The contact holds its resources by shared pointer, so an owning pointer back would form a cycle
// that never gets freed. The weak pointer avoids that, and the archive still records the link.
class Resource : public Archivable {
public:
    QString name;
    std::weak_ptr<Contact> owner;
    QString archiveClassName() const override { return QStringLiteral("Resource"); }
    void encodeWithCoder(KeyedArchiver& c) const override;
};
class Contact : public Archivable, public std::enable_shared_from_this<Contact> {
public:
    QString username;
    QList<std::shared_ptr<Resource>> resources;
    QString archiveClassName() const override { return QStringLiteral("Contact"); }
    void encodeWithCoder(KeyedArchiver& c) const override
    {
        c.encodeString(username, QStringLiteral("username"));
        c.encodeObjectList(resources, QStringLiteral("resources"));
    }
};
// Defined after Contact because turning the locked owner into a pointer to Archivable needs the
// complete class, not just its forward declaration.
void Resource::encodeWithCoder(KeyedArchiver& c) const
{
    c.encodeString(name, QStringLiteral("name"));
    // The lock gives null once the contact is gone, and null is then what gets encoded. While the
    // contact lives, this is the same object that is already being encoded further up, so it
    // becomes a reference and not a second copy.
    c.encodeObject(owner.lock(), QStringLiteral("owner"));
}

// A linked chain, to build loops and deep nesting.
class Node : public Archivable {
public:
    // An owning link, unlike the weak one in Resource. A node that leads back to itself therefore
    // cannot be rebuilt, and dropping a long chain would run one destructor inside another.
    std::shared_ptr<Node> next;
    QString archiveClassName() const override { return QStringLiteral("Node"); }
    void encodeWithCoder(KeyedArchiver& c) const override { c.encodeObject(next, QStringLiteral("next")); }
};

// Runs from SetUp, so the same names are registered again for each test in the fixture.
void registerClasses()
{
    KeyedUnarchiver::registerClass(QStringLiteral("UserAccount"), [](KeyedUnarchiver& c) {
        auto a = std::make_shared<UserAccount>();
        a->decode(c);
        return a;
    });
    KeyedUnarchiver::registerClass(QStringLiteral("HoxaAccount"), [](KeyedUnarchiver& c) {
        auto a = std::make_shared<HoxaAccount>();
        a->decode(c);
        // Reads the one key the base does not know. It has to be done here because
        // UserAccount::decode handles only the shared keys.
        a->hoxaUserId = c.decodeInt64(QStringLiteral("hoxa.userId"));
        return a;
    });
    KeyedUnarchiver::registerClass(QStringLiteral("Sample"), &Sample::decode);
    KeyedUnarchiver::registerClass(QStringLiteral("Resource"), [](KeyedUnarchiver& c) {
        auto r = std::make_shared<Resource>();
        r->name = c.decodeString(QStringLiteral("name"));
        // The resource is decoded while its contact is still being built, so the owner is handed
        // over through a callback and not as a return value. The lambda holds the resource by
        // shared pointer, which keeps it alive until the call. An owner of another class casts to
        // null and leaves the pointer empty.
        c.decodeWeakObject(QStringLiteral("owner"), [r](const ArchivablePtr& owner) {
            r->owner = std::dynamic_pointer_cast<Contact>(owner);
        });
        return r;
    });
    KeyedUnarchiver::registerClass(QStringLiteral("Contact"), [](KeyedUnarchiver& c) {
        auto contact = std::make_shared<Contact>();
        contact->username = c.decodeString(QStringLiteral("username"));
        // Decoding the resources runs their factory, and each one asks for this unfinished contact
        // as its owner.
        contact->resources = c.decodeObjectList<Resource>(QStringLiteral("resources"));
        return contact;
    });
    KeyedUnarchiver::registerClass(QStringLiteral("Node"), [](KeyedUnarchiver& c) {
        auto n = std::make_shared<Node>();
        // Decoding the next node runs this same factory again, so a chain costs one level of
        // nesting per node. That is what the depth cap in the loop test limits.
        n->next = c.decodeObject<Node>(QStringLiteral("next"));
        return n;
    });
}

std::shared_ptr<UserAccount> account(qint32 service, const QString& name)
{
    auto a = std::make_shared<UserAccount>();
    a->service = service;
    a->username = name;
    return a;
}

// Builds a reference to an archived object: a tagged integer that counts from zero into the
// "objects" array, so ref(0) names the first object.
QCborValue ref(qint64 index)
{
    return QCborValue(QCborTag(29), QCborValue(index));
}

// Puts an archive together without the writer, so a test can store contents that no encoder here
// would produce. Each entry in objects is an array of a class name and a map of keys, and top is
// the root value, which may be a reference, a list of references or a plain value.
QByteArray rawArchive(const QCborArray& objects, const QCborValue& top)
{
    QCborMap archive;
    archive.insert(QStringLiteral("archiver"), QStringLiteral("PelluneKeyedArchive"));
    archive.insert(QStringLiteral("version"), 1);
    archive.insert(QStringLiteral("objects"), objects);
    archive.insert(QStringLiteral("top"), top);
    return QCborValue(archive).toCbor();
}

class KeyedArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerClasses();
        // The sink captures the fixture and appends to its log, so it must not outlive the test.
        // TearDown removes it for that reason.
        setPlatformLogSink([this](PlatformLogLevel, const QString& line) { log << line; });
        path = dir.path() + QStringLiteral("/pelluneIMAccounts");
    }
    void TearDown() override { setPlatformLogSink(nullptr); }

    // Removes its directory when the fixture is destroyed, so a test starts with no file at path
    // and no copies from the test before.
    QTemporaryDir dir;
    QString path;
    QStringList log;
};
} // namespace

TEST_F(KeyedArchive, EveryValueTypeRoundTrips)
{
    auto shared = account(0, QStringLiteral("foo.bar"));
    shared->properties = {{QStringLiteral("fbUsername"), QStringLiteral("Foo")},
                          {QStringLiteral("empty"), QString()}};
    shared->editable = true;
    auto sample = std::make_shared<Sample>();
    sample->text = QStringLiteral("h\u00e9llo \U0001F600");
    sample->emptyText = QStringLiteral("");
    // The extremes of both integer widths. The 64-bit maximum, 9223372036854775807, has no exact
    // double, so a detour through floating point would change it.
    sample->small = std::numeric_limits<qint32>::min();
    sample->big = std::numeric_limits<qint64>::max();
    // 0.1 has no exact binary form. The strict comparison further down holds only if the full
    // double survives; narrowed to a float it would come back as about 0.100000001.
    sample->real = 0.1;
    sample->flag = true;
    // The length is given because the data starts with a zero byte, which would otherwise end it
    // at once and leave an empty array.
    sample->bytes = QByteArray("\x00\x01\xff", 3);
    // The 123 milliseconds past the full second show that dates are not cut to whole seconds.
    sample->date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // The null string in the middle has to keep its place, or "c" would move from index 2 to index
    // 1.
    sample->texts = {QStringLiteral("a"), QString(), QStringLiteral("c")};
    sample->textMap = {{QStringLiteral("k"), QStringLiteral("v")}};
    sample->account = shared;
    sample->accounts = {shared, account(7, QStringLiteral("yahoo"))};
    sample->accountsByKey = {{QStringLiteral("aim:foo.bar"), shared}};
    // A plain value tree with no object in it: a list that holds the integer 1 and a map from "x"
    // to 2.5.
    sample->nested = ArchiveValue::List{ArchiveValue(qint64(1)),
                                        ArchiveValue(ArchiveValue::Map{{QStringLiteral("x"), 2.5}})};

    ASSERT_TRUE(KeyedArchiver::archiveRootObject(sample, path));
    const std::optional<ArchiveValue> root = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(root.has_value());
    const auto back = root->toObject<Sample>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text, sample->text);
    // QString compares null and empty as equal, so EXPECT_EQ could not tell these two fields
    // apart. Only isNull shows that each came back as it went in.
    EXPECT_TRUE(!back->emptyText.isNull() && back->emptyText.isEmpty());
    EXPECT_TRUE(back->nullText.isNull());
    EXPECT_EQ(back->small, sample->small);
    EXPECT_EQ(back->big, sample->big);
    EXPECT_EQ(back->real, 0.1);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->bytes, sample->bytes);
    EXPECT_EQ(back->date, sample->date);
    EXPECT_EQ(back->texts, sample->texts);
    EXPECT_EQ(back->textMap, sample->textMap);
    ASSERT_NE(back->account, nullptr);
    EXPECT_EQ(back->account->username, QStringLiteral("foo.bar"));
    EXPECT_EQ(back->account->properties, shared->properties);
    EXPECT_TRUE(back->account->editable);
    ASSERT_EQ(back->accounts.size(), 2);
    EXPECT_EQ(back->accounts[1]->service, 7);
    // One object archived three times comes back as one object.
    EXPECT_EQ(back->accounts[0], back->account);
    // Compares pointers, not contents: the list, the map and the single field have to share one
    // decoded account.
    EXPECT_EQ(back->accountsByKey.value(QStringLiteral("aim:foo.bar")), back->account);
    EXPECT_EQ(back->nested, sample->nested);
    // A sound archive must leave no trace of a problem, neither a copy set aside nor a log line.
    EXPECT_TRUE(setAsideCopies(path).isEmpty());
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyedArchive, MissingAndMistypedKeysGiveEmptyValues)
{
    // An account written with the wrong types, as an older or foreign writer might.
    QCborMap keys;
    keys.insert(QStringLiteral("service"), QStringLiteral("zero"));
    keys.insert(QStringLiteral("username"), 12);
    // An array where a map of strings is expected. Together with the text for the integer and the
    // number for the text, that makes three keys of the wrong type.
    keys.insert(QStringLiteral("properties"), QCborArray{1, 2});
    const QByteArray data = rawArchive(QCborArray{QCborArray{QStringLiteral("UserAccount"), keys}}, ref(0));
    KeyedUnarchiver unarchiver = KeyedUnarchiver::fromData(data);
    const auto root = unarchiver.decodeRoot();
    ASSERT_TRUE(root.has_value());
    const auto decoded = root->toObject<UserAccount>();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->service, 0);
    // The mistyped number is not turned into the text "12"; the field stays null.
    EXPECT_TRUE(decoded->username.isNull());
    EXPECT_TRUE(decoded->properties.isEmpty());
    EXPECT_FALSE(decoded->editable); // missing: no problem
    // One problem for each of the three mistyped keys. The absent "editable" key adds none, so a
    // field that an archive lacks does not make it count as damaged.
    EXPECT_EQ(unarchiver.problems().size(), 3) << unarchiver.problems().join(QLatin1Char('\n')).toStdString();

    // Through the file API the partly read archive is answered and its bytes are kept aside.
    writeFile(path, data);
    const auto fromFile = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_NE(fromFile->toObject<UserAccount>(), nullptr);
    // Set aside means moved: exactly one copy exists and the original path is free again, although
    // the caller still received a root.
    ASSERT_EQ(setAsideCopies(path).size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(KeyedArchive, ClassTagsLetOneListHoldSeveralClasses)
{
    auto hoxa = std::make_shared<HoxaAccount>();
    hoxa->service = 11;
    hoxa->username = QStringLiteral("me@example.com");
    // This is 2 to the 53rd plus 1, the first whole number a double cannot hold. Read through a
    // double, it would end in 992 and not 993.
    hoxa->hoxaUserId = 9007199254740993LL;
    const QList<std::shared_ptr<UserAccount>> accounts{account(0, QStringLiteral("a")), hoxa,
                                                       account(3, QStringLiteral("b"))};
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::fromObjects(accounts), path));

    const auto root = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(root.has_value());
    const auto back = root->toObjectList<UserAccount>();
    ASSERT_EQ(back.size(), 3);
    // The list is declared with the base class, so only the stored class name can tell the reader
    // to build a HoxaAccount in the middle and plain accounts around it.
    EXPECT_EQ(back[0]->archiveClassName(), QStringLiteral("UserAccount"));
    const auto backHoxa = std::dynamic_pointer_cast<HoxaAccount>(back[1]);
    ASSERT_NE(backHoxa, nullptr);
    EXPECT_EQ(backHoxa->hoxaUserId, 9007199254740993LL);
    EXPECT_EQ(backHoxa->username, QStringLiteral("me@example.com"));
    EXPECT_EQ(back[2]->service, 3);
    // Asking for the subclass leaves out the elements that are not of it: one of the three
    // remains, and no null entries stand in for the other two.
    EXPECT_EQ(root->toObjectList<HoxaAccount>().size(), 1);
}

TEST_F(KeyedArchive, BackReferencesResolveToTheObjectBeingBuilt)
{
    auto contact = std::make_shared<Contact>();
    contact->username = QStringLiteral("bob");
    for (const char* name : {"home", "work"}) {
        auto resource = std::make_shared<Resource>();
        resource->name = QString::fromLatin1(name);
        // Assigned before the contact is encoded, so the graph holds a real loop: contact to
        // resource and back to the contact.
        resource->owner = contact;
        contact->resources.append(resource);
    }
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::fromObjects(QList{contact}), path));

    // Declared outside the block so that one resource outlives the root and the contact list, the
    // two things in there that own the contact.
    std::shared_ptr<Resource> kept;
    {
        const auto root = KeyedUnarchiver::unarchiveObjectWithFile(path);
        ASSERT_TRUE(root.has_value());
        const auto contacts = root->toObjectList<Contact>();
        ASSERT_EQ(contacts.size(), 1);
        ASSERT_EQ(contacts[0]->resources.size(), 2);
        for (const auto& resource : contacts[0]->resources)
            EXPECT_EQ(resource->owner.lock(), contacts[0]);
        kept = contacts[0]->resources[0];
    }
    EXPECT_TRUE(setAsideCopies(path).isEmpty());
    // The back-pointer does not own: the contact went with the last owner.
    EXPECT_TRUE(kept->owner.expired());
}

// The archive is put together from its objects one by one; its bytes are still those of the whole
// archive as one CBOR map, whatever the count of objects (two each; the length's head grows at
// 24, 256 and 65,536).
TEST_F(KeyedArchive, ArchivesOfManyObjectsAreOneCborMapByteForByte)
{
    // With two objects per contact the counts are 0, 22, 24, 254, 256 and 65536. They fall on both
    // sides of 24 and 256 and reach 65,536, so the head of the array takes one, two, three and
    // five bytes in turn.
    for (const int contacts : {0, 11, 12, 127, 128, 32768}) {
        QList<std::shared_ptr<Contact>> roster;
        for (int i = 0; i < contacts; ++i) {
            auto contact = std::make_shared<Contact>();
            contact->username = QStringLiteral("c%1").arg(i);
            auto resource = std::make_shared<Resource>();
            resource->name = QStringLiteral("home");
            // The reference back to the owner must not add an object, which the count of twice the
            // contacts confirms.
            resource->owner = contact;
            contact->resources.append(resource);
            roster.append(contact);
        }
        const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(roster));
        QCborParserError error;
        const QCborValue tree = QCborValue::fromCbor(bytes, &error);
        ASSERT_EQ(error.error, QCborError::NoError) << contacts;
        // Parsing and writing again through Qt yields the same bytes only if the archiver used the
        // same length heads and layout that Qt uses.
        EXPECT_EQ(tree.toCbor(), bytes) << contacts;
        EXPECT_EQ(tree.toMap().value(QStringLiteral("objects")).toArray().size(), 2 * contacts) << contacts;
        ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::fromObjects(roster), path));
        // Writing to a file and archiving into memory must agree byte for byte.
        EXPECT_EQ(readFile(path), bytes) << contacts;
        const auto root = KeyedUnarchiver::unarchiveObjectWithFile(path);
        ASSERT_TRUE(root.has_value()) << contacts;
        const auto back = root->toObjectList<Contact>();
        ASSERT_EQ(back.size(), contacts);
        // An empty roster has no last element, and calling back() on it would be undefined.
        if (contacts > 0) {
            EXPECT_EQ(back.back()->username, QStringLiteral("c%1").arg(contacts - 1));
            EXPECT_EQ(back.back()->resources.value(0)->owner.lock(), back.back());
        }
    }
}

// An owner that hands out a new object each time it is encoded, as a computed field would.
class Snapshot : public Archivable {
public:
    QString archiveClassName() const override { return QStringLiteral("Snapshot"); }
    void encodeWithCoder(KeyedArchiver& c) const override
    {
        // Nothing here keeps the new account once this call returns. If the writer told objects
        // apart by address alone and let this one go, a later object could get the same address
        // and be taken for it.
        c.encodeObject(account(7, QStringLiteral("made now")), QStringLiteral("account"));
    }
};

TEST_F(KeyedArchive, ObjectsMadeWhileEncodingAreWrittenAsWell)
{
    KeyedUnarchiver::registerClass(QStringLiteral("Snapshot"), [](KeyedUnarchiver& c) {
        auto s = std::make_shared<Snapshot>();
        const auto made = c.decodeObject<UserAccount>(QStringLiteral("account"));
        // Checked inside the factory because Snapshot has no field for the account: the decoded
        // object is gone again when the factory returns.
        EXPECT_TRUE(made != nullptr && made->username == QStringLiteral("made now"));
        return s;
    });
    // The second root follows the short-lived account, so a mix-up between the two would show as
    // "made now" where "kept" is expected.
    const QList<ArchivablePtr> roots{std::make_shared<Snapshot>(), account(1, QStringLiteral("kept"))};
    const ArchiveValue root = ArchiveValue::fromObjects(roots);
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(root, path));
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    // Encoding the root twice creates a different account each time, yet the bytes have to match,
    // so they may depend on content alone.
    EXPECT_EQ(readFile(path), KeyedArchiver::archivedDataWithRootObject(root));
    const auto back = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toList().size(), 2);
    EXPECT_EQ(back->toList().value(1).toObject<UserAccount>()->username, QStringLiteral("kept"));
    // Hidden files are listed too, because the filter looks for names that contain ".pellune". The
    // archive itself has no dot before that word and does not match.
    EXPECT_TRUE(
        QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".pellune")).isEmpty())
        << "no temporary file is left";
}

TEST_F(KeyedArchive, RootsCanBePlainValues)
{
    const QStringList lastChat{QStringLiteral("aim:me|bob"), QString(""), QStringLiteral("draft")};
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(lastChat, path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path)->toStringList(), lastChat);

    // An empty list is a value of its own: reading it must give a root of type List and not the
    // absence of a root.
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::List{}, path));
    const auto empty = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->type(), ArchiveValue::Type::List);

    // Three lists of objects, as the custom statuses are kept.
    auto shared = account(1, QStringLiteral("g"));
    // The account "g" stands in the first and the third list, with an empty list between them, so
    // sharing is tested across separate lists of one root.
    const ArchiveValue statuses(
        ArchiveValue::List{ArchiveValue::fromObjects(QList{shared, account(2, QStringLiteral("h"))}),
                           ArchiveValue::List{}, ArchiveValue::fromObjects(QList{shared})});
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(statuses, path));
    const auto back = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(back.has_value());
    const ArchiveValue::List lists = back->toList();
    ASSERT_EQ(lists.size(), 3);
    EXPECT_EQ(lists[0].toObjectList<UserAccount>().size(), 2);
    EXPECT_TRUE(lists[1].toList().isEmpty());
    // Equal pointers: the first entry of both lists is one decoded object.
    EXPECT_EQ(lists[2].toObjectList<UserAccount>().value(0), lists[0].toObjectList<UserAccount>().value(0));

    ArchiveValue::Map map{{QStringLiteral("count"), 3}, {QStringLiteral("name"), QStringLiteral("x")}};
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue(map), path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path)->toMap(), map);
}

TEST_F(KeyedArchive, MissingFileIsNothingAndDamagedFileIsSetAsideWithItsBytes)
{
    // A file that does not exist is an ordinary case, as on a first start. The answer is no root,
    // and nothing is logged.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path).has_value());
    EXPECT_TRUE(log.isEmpty());

    // The length is explicit because the text contains a zero byte. It counts 1 lead byte, 32
    // characters, the 2 final bytes and the terminating zero of the literal, 36 in all.
    const QByteArray garbage("\xa4garbage that was once an archive\x00\xff", 36);
    writeFile(path, garbage);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path).has_value());
    const QStringList aside = setAsideCopies(path);
    ASSERT_EQ(aside.size(), 1);
    // The copy must hold exactly the bytes that could not be read, so that nothing of the user's
    // file is lost.
    EXPECT_EQ(readFile(aside.first()), garbage);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(path)) << log.last().toStdString();

    // The next save writes a fresh file; the damaged one stays where it was put.
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(QStringList{QStringLiteral("x")}, path));
    EXPECT_EQ(setAsideCopies(path).size(), 1);

    // An unknown class: the rest of the list is read, and the file is kept aside too.
    QCborArray objects{QCborArray{QStringLiteral("UserAccount"), QCborMap{{QStringLiteral("service"), 4}}},
                       QCborArray{QStringLiteral("NoSuchClass"), QCborMap{}}};
    // The root is a list of two references, one to a class that is registered and one to a class
    // that is not.
    writeFile(path, rawArchive(objects, QCborArray{ref(0), ref(1)}));
    const auto partial = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(partial.has_value());
    const auto accounts = partial->toObjectList<UserAccount>();
    // The entry of unknown class drops out of the typed list and the known account before it
    // survives.
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0]->service, 4);
    // One copy from the garbage above and one from this file, so the second must not have replaced
    // the first.
    EXPECT_EQ(setAsideCopies(path).size(), 2);
    EXPECT_TRUE(log.last().contains(QStringLiteral("NoSuchClass")));
}

TEST_F(KeyedArchive, LoopsAndDeepNestingAreBounded)
{
    // An object that owns itself cannot be built; it decodes as far as it can.
    KeyedUnarchiver loop = KeyedUnarchiver::fromData(rawArchive(
        QCborArray{QCborArray{QStringLiteral("Node"), QCborMap{{QStringLiteral("next"), ref(0)}}}}, ref(0)));
    const auto node = loop.decodeRoot();
    ASSERT_TRUE(node.has_value());
    ASSERT_NE(node->toObject<Node>(), nullptr);
    // The node is still being built when its own "next" asks for it, and an owning link cannot
    // wait for a callback as a weak one does. It stays null and the archive counts as damaged.
    EXPECT_EQ(node->toObject<Node>()->next, nullptr);
    EXPECT_TRUE(loop.isDamaged());

    // A chain deeper than the cap stops at the cap.
    QCborArray chain;
    // Object i names object i + 1, so the chain runs from 0 to 199.
    for (int i = 0; i < 200; ++i)
        chain.append(QCborArray{QStringLiteral("Node"), QCborMap{{QStringLiteral("next"), ref(i + 1)}}});
    KeyedUnarchiver deep = KeyedUnarchiver::fromData(rawArchive(chain, ref(0)));
    const auto head = deep.decodeRoot();
    ASSERT_TRUE(head.has_value());
    int length = 0;
    for (auto n = head->toObject<Node>(); n != nullptr; n = n->next)
        ++length;
    // The bounds are loose on purpose of the check: any cap that lets ordinary nesting through and
    // cuts the chain before its 200 nodes passes, so the cap can change without breaking this
    // test.
    EXPECT_GT(length, 10);
    EXPECT_LT(length, 200);
    EXPECT_TRUE(deep.isDamaged());

    // Values nested past the cap, and nesting the writer refuses to produce.
    QCborValue nested = QCborArray{};
    for (int i = 0; i < 500; ++i)
        nested = QCborArray{nested};
    KeyedUnarchiver deepValues = KeyedUnarchiver::fromData(rawArchive(QCborArray{}, nested));
    EXPECT_TRUE(deepValues.decodeRoot().has_value());
    EXPECT_TRUE(deepValues.isDamaged());

    auto first = std::make_shared<Node>();
    auto last = first;
    // Adds 200 nodes to the first one, 201 in all.
    for (int i = 0; i < 200; ++i) {
        last->next = std::make_shared<Node>();
        last = last->next;
    }
    // The writer fails as a whole where the reader returns a part, and it must not leave an
    // incomplete file behind.
    EXPECT_FALSE(KeyedArchiver::archiveRootObject(first, path));
    EXPECT_FALSE(QFile::exists(path));
    // The exchange empties the link of the head before the head is released, so each node is
    // destroyed with a null next. Left to the destructors, the first node would free the second
    // from within its own, and so on down the chain.
    while (first != nullptr) // no deep recursion in the destructor
        first = std::exchange(first->next, nullptr);
}

TEST_F(KeyedArchive, VersionsOutsideTheSupportedRangeAreRefusedByName)
{
    // Numbers a damaged or foreign file may carry where the version belongs; none may be
    // converted to an integer unchecked on the way to the message.
    const struct {
        // An integer 1 is what rawArchive writes, yet the floating-point 1.0 is refused, as are
        // the integers on either side of it. Text is reported by its kind and not by its content.
        QCborValue version;
        const char* shown;
    } cases[] = {
        {QCborValue(1e300), "1e+300"},
        {QCborValue(-1e300), "-1e+300"},
        {QCborValue(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {QCborValue(std::numeric_limits<double>::infinity()), "inf"},
        {QCborValue(1.0), "1"},
        {QCborValue(0), "0"},
        {QCborValue(2), "2"},
        {QCborValue(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {QCborValue(QStringLiteral("1")), "text"},
        {QCborValue(), "nothing"},
    };
    for (const auto& c : cases) {
        QCborMap archive;
        archive.insert(QStringLiteral("archiver"), QStringLiteral("PelluneKeyedArchive"));
        // The undefined value stands for a missing key, so nothing is inserted and the message has
        // to say "nothing".
        if (!c.version.isUndefined())
            archive.insert(QStringLiteral("version"), c.version);
        archive.insert(QStringLiteral("objects"), QCborArray{});
        archive.insert(QStringLiteral("top"), QStringLiteral("x"));
        // The version is judged when the data is loaded: no root is decoded before the checks
        // below.
        const KeyedUnarchiver u = KeyedUnarchiver::fromData(QCborValue(archive).toCbor());
        EXPECT_FALSE(u.isValid()) << c.shown;
        // Joining the problems and comparing the whole text also proves that there is just one.
        // For the first row it must read "unsupported archive version 1e+300".
        EXPECT_EQ(u.problems().join(QLatin1Char('|')).toStdString(),
                  std::string("unsupported archive version ") + c.shown);
    }
}

TEST_F(KeyedArchive, GarbageNeverCrashes)
{
    auto sample = std::make_shared<Sample>();
    sample->text = QStringLiteral("text");
    sample->account = account(1, QStringLiteral("x"));
    sample->accounts = {sample->account, account(2, QStringLiteral("y"))};
    sample->nested = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    const QByteArray valid = KeyedArchiver::archivedDataWithRootObject(sample);
    // The root is decoded whether or not the data was accepted, so damaged input goes through both
    // stages. The answer says only whether the archive was valid.
    auto decodeAll = [](const QByteArray& data) {
        KeyedUnarchiver unarchiver = KeyedUnarchiver::fromData(data);
        (void)unarchiver.decodeRoot();
        return unarchiver.isValid();
    };
    ASSERT_TRUE(decodeAll(valid));

    // Covers every proper prefix, from no bytes at all up to one byte short of the full archive.
    // None of them may pass as valid.
    for (qsizetype cut = 0; cut < valid.size(); ++cut)
        EXPECT_FALSE(decodeAll(valid.left(cut))) << "truncated at " << cut;
    // The fixed seed gives the same sequence on every run, so a crash in one of the rounds can be
    // repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QByteArray mutated = valid;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            mutated[qsizetype(random() % mutated.size())] = char(random());
        // The result is not checked: a changed byte may lie inside a text, or be replaced by its
        // own value, and leave the archive valid. What counts is that the call returns.
        decodeAll(mutated);
    }
    for (int round = 0; round < 500; ++round) {
        // Noise is 0 to 199 bytes long, so empty input can occur here as well.
        QByteArray noise(qsizetype(random() % 200), '\0');
        for (char& byte : noise)
            byte = char(random());
        decodeAll(noise);
    }
    // Crafted: references out of range or of the wrong kind, malformed objects, a huge declared length.
    const QCborValue crafted[] = {ref(5), ref(-1), QCborValue(QCborTag(29), QStringLiteral("0")),
                                  QCborValue(QCborTag(29), QCborArray{ref(0)})};
    // Each root is a bad reference: an index past the single object, a negative one, a text for an
    // index and an array for an index. The only object is malformed too, since it has a class name
    // but no map of keys.
    for (const QCborValue& top : crafted) {
        KeyedUnarchiver u =
            KeyedUnarchiver::fromData(rawArchive(QCborArray{QCborArray{QStringLiteral("Node")}}, top));
        (void)u.decodeRoot();
        EXPECT_TRUE(u.isDamaged());
    }
    decodeAll(QByteArray::fromHex("a4686172636869766572735065"
                                  "6c6c756e654b65796564417263686976659b00ffffffffffffff"));
}

namespace {

// What a read in slices answers and does to the file, beside a read of the whole: the root as its
// bytes once archived again (nothing for none), and whether the file was set aside.
struct ReadResult {
    // Two reads build separate objects, so their roots cannot be compared by pointer. Archived
    // again, equal graphs give equal bytes.
    std::optional<QByteArray> root;
    bool setAside = false;
    // What the reader itself reports about leaving the file where it was, while setAside is found
    // by looking at the directory.
    bool keptInPlace = false;
};

} // namespace

TEST_F(KeyedArchive, AFileReadInSlicesGivesWhatAWholeReadGivesAndSetsTheSameFilesAside)
{
    QList<std::shared_ptr<Contact>> contacts;
    // Makes 1,400 objects, two per contact, which is enough work to need many steps.
    for (int i = 0; i < 700; ++i) {
        auto contact = std::make_shared<Contact>();
        contact->username = QStringLiteral("c%1").arg(i);
        auto resource = std::make_shared<Resource>();
        resource->name = QStringLiteral("home");
        resource->owner = contact;
        contact->resources = {resource};
        contacts.append(contact);
    }
    auto shared = account(1, QStringLiteral("g"));
    const QByteArray list = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(contacts));
    // The root mixes a nested list that names one account twice with a plain text, so a reader
    // working item by item meets both shared references and values.
    const QByteArray references = KeyedArchiver::archivedDataWithRootObject(
        ArchiveValue(ArchiveValue::List{ArchiveValue::fromObjects(QList{shared, shared}), QStringLiteral("x")}));
    const QByteArray plain = KeyedArchiver::archivedDataWithRootObject(QStringList{QStringLiteral("a")});
    const QCborArray unknown{QCborArray{QStringLiteral("UserAccount"), QCborMap{{QStringLiteral("service"), 4}}},
                             QCborArray{QStringLiteral("NoSuchClass"), QCborMap{}}};
    const struct {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file
    } cases[] = {
        {"a list of objects that name their owners", list},
        {"a list of one object twice and a text", references},
        {"a plain value", plain},
        {"an unknown class among the objects", rawArchive(unknown, QCborArray{ref(0), ref(1)})},
        {"garbage", QByteArray("\xa4garbage that was once an archive\x00\xff", 36)},
        {"a list cut short", list.left(list.size() / 2)},
        {"an empty file", QByteArray()},
        {"no file", std::nullopt},
    };
    // No root stays no root, so a failed read is never confused with a root that archives to a few
    // bytes.
    const auto again = [](const std::optional<ArchiveValue>& root) -> std::optional<QByteArray> {
        if (!root)
            return std::nullopt;
        return KeyedArchiver::archivedDataWithRootObject(*root);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult whole;
        ReadResult sliced;
        int steps = 0;
        for (ReadResult* result : {&whole, &sliced}) {
            // Clears away the copies left by the pass before, which would otherwise count as set
            // aside by this one. The directory is made again under the same name, so path stays
            // usable.
            QDir(dir.path()).removeRecursively();
            QDir().mkpath(dir.path());
            if (c.bytes)
                writeFile(path, *c.bytes);
            if (result == &whole) {
                result->root = again(KeyedUnarchiver::unarchiveObjectWithFile(path, &result->keptInPlace));
            } else {
                const auto slices = KeyedUnarchiver::unarchiveObjectWithFileInSlices(path);
                // The least work a step does: each reads a few items however late it comes.
                while (!slices->step(QDeadlineTimer(0)))
                    ++steps;
                result->root = again(slices->takeRoot());
                result->keptInPlace = slices->keptInPlace();
            }
            result->setAside = !setAsideCopies(path).isEmpty();
        }
        EXPECT_EQ(sliced.root, whole.root);
        EXPECT_EQ(sliced.setAside, whole.setAside);
        EXPECT_EQ(sliced.keptInPlace, whole.keptInPlace);
        if (c.bytes == list) {
            // Counts only the calls that left work to do. Without this check a reader that did
            // everything in its first step would pass the comparisons above.
            EXPECT_GT(steps, 20) << "the list was read in one go";
        }
    }
    // Cut anywhere, it reads as much as a whole read does, and never crashes.
    for (qsizetype cut = 0; cut < references.size(); ++cut) {
        writeFile(path, references.left(cut));
        const auto whole = again(KeyedUnarchiver::unarchiveObjectWithFile(path));
        // The file is written again because the whole read may have moved the damaged one away.
        writeFile(path, references.left(cut));
        const auto slices = KeyedUnarchiver::unarchiveObjectWithFileInSlices(path);
        while (!slices->step(QDeadlineTimer(0))) {
        }
        EXPECT_EQ(again(slices->takeRoot()), whole) << "cut at " << cut;
    }
    std::mt19937 random(20261225);
    for (int round = 0; round < 500; ++round) {
        QByteArray mutated = references;
        // The bound is drawn again at each check and lies between 1 and 4, so a round changes at
        // least one byte position and at most four.
        for (int i = 0; i < 1 + int(random() % 4); ++i)
            mutated[qsizetype(random() % mutated.size())] = char(random());
        writeFile(path, mutated);
        const auto slices = KeyedUnarchiver::unarchiveObjectWithFileInSlices(path);
        while (!slices->step(QDeadlineTimer(0))) {
        }
        // Archiving the result walks whatever was decoded from the mutated bytes. There is no
        // fixed answer to compare with, so reaching the next round is the test.
        again(slices->takeRoot());
    }
}
