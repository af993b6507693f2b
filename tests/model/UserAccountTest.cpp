/*
 * Exercises account objects from naming and status changes up to being archived and read back,
 * from whole, older and damaged archives. The first tests work on accounts in memory. The archive
 * tests write accounts with KeyedArchiver, in some cases rewrite single values in the bytes with
 * withValue, and decode them again with KeyedUnarchiver. Damage to one secret must cost only that
 * secret: the other fields and accounts still load. A damaged accounts file must also leave its
 * original path, so a later save can't overwrite it.
 */
#include "model/UserAccount.h"
#include "foundation/CryptoUtil.h"
#include "model/HoxaAccount.h"
#include "platform/core/ArchiveValue.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include "ModelTestSupport.h"

#include <QCborMap>
#include <QCborValue>
#include <QFile>

using modeltest::ModelTest;

namespace {

// Archives the accounts as one root list and decodes them again, failing the calling test if the
// reader reports damage. Without a root it returns an empty list, so callers must check the size
// before indexing. When bytes is given, it receives the raw archive for searching.
QList<std::shared_ptr<UserAccount>> roundTrip(const QList<std::shared_ptr<UserAccount>>& accounts,
                                              QByteArray* bytes = nullptr)
{
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(accounts));
    if (bytes != nullptr)
        *bytes = data;
    KeyedUnarchiver reader = KeyedUnarchiver::fromData(data);
    const std::optional<ArchiveValue> root = reader.decodeRoot();
    EXPECT_TRUE(root.has_value());
    EXPECT_FALSE(reader.isDamaged()) << reader.problems().join(QStringLiteral("; ")).toStdString();
    return root ? root->toObjectList<UserAccount>() : QList<std::shared_ptr<UserAccount>>();
}

// Rewrites one value inside the archived objects: every "key" of every object is given the value.
QByteArray withValue(const QByteArray& archive, const QString& key, const QCborValue& value)
{
    // The archive is a CBOR map whose objects array holds one array per object, with that object's
    // keys in the map at index 1. QCbor containers are values, so each level taken out here is a
    // copy; the changed copies have to be put back from the inside out, or the edit is lost.
    QCborMap top = QCborValue::fromCbor(archive).toMap();
    QCborArray objects = top.value(QStringLiteral("objects")).toArray();
    // The loop ends at the first object that has the key. With two accounts in the archive,
    // replacing password therefore changes the first account's and leaves the second's alone.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        QCborArray entry = objects.at(i).toArray();
        QCborMap keys = entry.at(1).toMap();
        if (keys.contains(key)) {
            keys.insert(key, value);
            entry[1] = keys;
            objects[i] = entry;
            break; // the first object only
        }
    }
    top.insert(QStringLiteral("objects"), objects);
    return QCborValue(top).toCbor();
}

} // namespace

class UserAccountTest : public ModelTest {};

TEST_F(UserAccountTest, NamesAreLowerCaseAndIdentityFollowsServiceAndName)
{
    UserAccount a(ServiceAIM, QStringLiteral("Foo.Bar"));
    EXPECT_EQ(a.username(), QStringLiteral("foo.bar"));
    EXPECT_EQ(a.key(), QStringLiteral("aim:foo.bar"));
    a.setUsername(QStringLiteral("Other Name"));
    EXPECT_EQ(a.key(), QStringLiteral("aim:other name"));

    UserAccount b(ServiceAIM, QStringLiteral("other name"));
    UserAccount icq(ServiceICQ, QStringLiteral("other name"));
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqual(icq));
    EXPECT_LT(a.compareByServiceAndUsername(icq), 0);
    EXPECT_EQ(a.compareByServiceAndUsername(b), 0);
    EXPECT_EQ(a.mode(), ModeOffline);
    EXPECT_EQ(a.lastOnlineMode(), ModeAvailable);
    EXPECT_FALSE(a.isEditable());

    EXPECT_EQ(UserAccount::zwAccount()->key(), QStringLiteral("zw:ugffdyq baivjmx"));
    EXPECT_EQ(UserAccount::zwAccount(), UserAccount::zwAccount());
}

TEST_F(UserAccountTest, StatusChangesKeepTheLastOnlineMode)
{
    UserAccount a(ServiceJabber, QStringLiteral("me"));
    a.setEditable(true);
    a.updateStatus(ModeAvailable, QStringLiteral("here"));
    // A status change clears the editable flag, which matters for the order of calls in the
    // archive test below.
    EXPECT_FALSE(a.isEditable());
    a.updateStatus(ModeAway, QStringLiteral("out"));
    EXPECT_EQ(a.lastOnlineMode(), ModeAway);
    EXPECT_EQ(a.lastOnlineStatusMessage(), QStringLiteral("out"));
    // Going offline with a null message must not touch the remembered pair, so away and out from
    // the step before are still there.
    a.updateStatus(ModeOffline, QString());
    EXPECT_FALSE(a.online());
    EXPECT_EQ(a.lastOnlineMode(), ModeAway);
    EXPECT_EQ(a.lastOnlineStatusMessage(), QStringLiteral("out"));
}

TEST_F(UserAccountTest, Capabilities)
{
    struct Row {
        std::int32_t service;
        bool online, icon, sms, rooms, group;
    };
    // Jabber appears twice because group chat depends on being online, while icon and room support
    // don't: offline it still has both.
    const Row rows[] = {
        {ServiceJabber, false, true, false, true, false},   {ServiceJabber, true, true, false, true, true},
        {ServiceMSN, true, true, false, false, true},       {ServiceGTalk, true, true, false, false, true},
        {ServiceAIM, true, true, true, true, true},         {ServiceYahoo, true, false, true, false, true},
        {ServiceMySpace, true, false, false, false, false}, {ServiceHoxa, true, true, false, true, true},
    };
    for (const Row& r : rows) {
        UserAccount a(r.service, QStringLiteral("x"));
        if (r.online)
            a.updateStatus(ModeAvailable, QString());
        EXPECT_EQ(a.isSettingBuddyIconSupported(), r.icon) << r.service;
        EXPECT_EQ(a.isSMSOutSupported(), r.sms) << r.service;
        EXPECT_EQ(a.isChatRoomCapable(), r.rooms) << r.service;
        EXPECT_EQ(a.isChatRoomCapableAndOnline(), r.rooms && r.online) << r.service;
        EXPECT_EQ(a.isGroupChatSupported(), r.group) << r.service;
    }
}

TEST_F(UserAccountTest, DisplayAndProperties)
{
    UserAccount fb(ServiceFacebook, QStringLiteral("12345"));
    // setExtendedProperty takes the value first and the name second. display() prefers the
    // nickname, then a non-empty fbUsername, then the user name, so this empty value leaves 12345
    // showing.
    fb.setExtendedProperty(QStringLiteral(""), QStringLiteral("fbUsername"));
    EXPECT_EQ(fb.display(), QStringLiteral("12345"));
    fb.setExtendedProperty(QStringLiteral("Jane"), QStringLiteral("fbUsername"));
    EXPECT_EQ(fb.display(), QStringLiteral("Jane"));
    fb.setNickname(QStringLiteral("Work"));
    EXPECT_EQ(fb.display(), QStringLiteral("Work"));
    EXPECT_FALSE(fb.pelluneUser());
    // Presence counts, not content: an empty registeredAcct makes the account a pelluneUser, and a
    // null one undoes it.
    fb.setExtendedProperty(QStringLiteral(""), QStringLiteral("registeredAcct"));
    EXPECT_TRUE(fb.pelluneUser());
    fb.setExtendedProperty(QString(), QStringLiteral("registeredAcct"));
    EXPECT_FALSE(fb.pelluneUser());
}

TEST_F(UserAccountTest, HoxaAccounts)
{
    // A user id of 0 means not registered, even though a credential id of 7 is already given.
    HoxaAccount h(QStringLiteral("Me@Mail"), 0, 7);
    EXPECT_EQ(h.service(), ServiceHoxa);
    EXPECT_EQ(h.key(), QStringLiteral("hoxa:me@mail"));
    EXPECT_FALSE(h.isRegistered());
    h.setHoxaUserId(99, 8);
    EXPECT_TRUE(h.isRegistered());
    h.setVerified(true);
    EXPECT_TRUE(h.isVerified());
    EXPECT_EQ(h.extendedProperty(QStringLiteral("verified")), QStringLiteral("true"));
    h.setVerified(false);
    EXPECT_FALSE(h.isVerified());
}

TEST_F(UserAccountTest, ArchiveRoundTripOfBothClassesKeepsSecretsEnciphered)
{
    auto plain = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@host"));
    plain->setPassword(QStringLiteral("Sw0rdfish-secret"));
    plain->setNickname(QStringLiteral("Home"));
    plain->updateStatus(ModeAway, QStringLiteral("later"));
    plain->setResourceName(QStringLiteral("desk"));
    plain->setPriority(-5);
    plain->setHost(QStringLiteral("talk.example"));
    plain->setPort(5223);
    plain->setLegacySSL(true);
    // Must follow updateStatus, which would clear the flag again.
    plain->setEditable(true);
    plain->setExtendedProperty(QStringLiteral("custom"), QStringLiteral("x"));

    auto fb = std::make_shared<UserAccount>(ServiceFacebook, QStringLiteral("42"));
    fb->setExtendedProperty(QStringLiteral("EAAB-token-value-0123"), QStringLiteral("fbAccessToken"));
    fb->setExtendedProperty(QStringLiteral("2030-01-01"), QStringLiteral("fbAccesTokenExpireDate"));

    // The user id needs more than 32 bits, so a narrower type anywhere on the way would change it.
    auto hoxa = std::make_shared<HoxaAccount>(QStringLiteral("me@mail"), 1234567890123LL, 42);
    hoxa->setVerified(true);

    QByteArray bytes;
    const auto back = roundTrip({plain, fb, hoxa}, &bytes);
    ASSERT_EQ(back.size(), 3);
    // Searches the raw archive for the plain text. The expiry date is found there, which shows
    // that ordinary values are readable and that these two searches would have hit an unenciphered
    // secret.
    EXPECT_FALSE(bytes.contains("Sw0rdfish-secret"));
    EXPECT_FALSE(bytes.contains("EAAB-token-value-0123"));
    EXPECT_TRUE(bytes.contains("2030-01-01")); // not a secret

    const auto& p = back[0];
    EXPECT_EQ(p->archiveClassName(), QStringLiteral("UserAccount"));
    EXPECT_EQ(p->key(), QStringLiteral("jabber:me@host"));
    EXPECT_EQ(p->password(), QStringLiteral("Sw0rdfish-secret"));
    EXPECT_EQ(p->nickname(), QStringLiteral("Home"));
    EXPECT_EQ(p->mode(), ModeAway);
    EXPECT_EQ(p->statusMessage(), QStringLiteral("later"));
    EXPECT_EQ(p->lastOnlineMode(), ModeAway);
    EXPECT_EQ(p->lastOnlineStatusMessage(), QStringLiteral("later"));
    EXPECT_EQ(p->resourceName(), QStringLiteral("desk"));
    EXPECT_EQ(p->priority(), -5);
    EXPECT_EQ(p->host(), QStringLiteral("talk.example"));
    EXPECT_EQ(p->port(), 5223);
    EXPECT_TRUE(p->isLegacySSL());
    EXPECT_TRUE(p->isEditable());
    EXPECT_EQ(p->extendedProperty(QStringLiteral("x")), QStringLiteral("custom"));

    EXPECT_EQ(back[1]->extendedProperty(QStringLiteral("fbAccessToken")),
              QStringLiteral("EAAB-token-value-0123"));
    EXPECT_EQ(back[1]->extendedProperty(QStringLiteral("fbAccesTokenExpireDate")),
              QStringLiteral("2030-01-01"));
    // Never given a password: an empty text, not none.
    EXPECT_FALSE(back[1]->password().isNull());
    EXPECT_TRUE(back[1]->password().isEmpty());

    // The list is typed UserAccount, so the cast is what shows that a real HoxaAccount was rebuilt
    // and not just its base.
    auto h = std::dynamic_pointer_cast<HoxaAccount>(back[2]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->hoxaUserId(), 1234567890123LL);
    EXPECT_EQ(h->credentialId(), 42);
    EXPECT_TRUE(h->isVerified());
}

TEST_F(UserAccountTest, PlainTokenOfAnOlderArchiveIsStillRead)
{
    auto fb = std::make_shared<UserAccount>(ServiceFacebook, QStringLiteral("42"));
    fb->setExtendedProperty(QStringLiteral("tok"), QStringLiteral("fbAccessToken"));
    QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{fb}));
    // Unlike a password, a token stored as text is taken as it stands and not reported as damage.
    // The same property stored as bytes has to decipher, as a later test shows.
    QCborMap props;
    props.insert(QStringLiteral("fbAccessToken"), QStringLiteral("old-plain-token"));
    bytes = withValue(bytes, QStringLiteral("properties"), props);
    KeyedUnarchiver reader = KeyedUnarchiver::fromData(bytes);
    const auto back = reader.decodeRoot()->toObjectList<UserAccount>();
    ASSERT_EQ(back.size(), 1);
    EXPECT_FALSE(reader.isDamaged());
    EXPECT_EQ(back[0]->extendedProperty(QStringLiteral("fbAccessToken")), QStringLiteral("old-plain-token"));
}

TEST_F(UserAccountTest, UndecipherablePasswordLosesOnlyThatPasswordAndSetsTheFileAside)
{
    // Two accounts, so that the loss can be seen to stop at the first. The good archive is made
    // once, and each case damages a fresh copy of it.
    auto first = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("first"));
    first->setPassword(QStringLiteral("one"));
    auto second = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("second"));
    second->setPassword(QStringLiteral("two"));
    const QByteArray good =
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{first, second}));

    struct Case {
        const char* what;
        QCborValue password;
    };
    // A text value is refused although it is readable, and an empty byte string counts as damage,
    // not as an account without a password.
    const Case cases[] = {
        {"wrong cipher text", QCborValue(QByteArray(32, '\x5a'))},
        {"shorter than a block", QCborValue(QByteArray("abc"))},
        {"empty", QCborValue(QByteArray())},
        {"not bytes", QCborValue(QStringLiteral("plain"))},
    };
    for (const Case& c : cases) {
        // Each case must start from an empty folder, since it ends by expecting exactly one
        // document.
        clearDocuments();
        const QString path = Util::docPath() + QStringLiteral("/pelluneIMAccounts");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(withValue(good, QStringLiteral("password"), c.password));
        file.close();

        // The damage isn't fatal: the root still comes back with both accounts, and the file has
        // been renamed by the time this call returns.
        const std::optional<ArchiveValue> root = KeyedUnarchiver::unarchiveObjectWithFile(path);
        ASSERT_TRUE(root.has_value()) << c.what;
        const auto accounts = root->toObjectList<UserAccount>();
        ASSERT_EQ(accounts.size(), 2) << c.what;
        EXPECT_EQ(accounts[0]->key(), QStringLiteral("aim:first")) << c.what;
        EXPECT_TRUE(accounts[0]->password().isEmpty()) << c.what;
        EXPECT_EQ(accounts[1]->password(), QStringLiteral("two")) << c.what;
        // The damaged file was moved aside before anything could write over it.
        EXPECT_FALSE(QFile::exists(path)) << c.what;
        const QStringList docs = documents();
        ASSERT_EQ(docs.size(), 1) << c.what;
        EXPECT_TRUE(docs[0].startsWith(QStringLiteral("pelluneIMAccounts.corrupt-"))) << c.what;
    }
}

TEST_F(UserAccountTest, UndecipherableTokenLosesOnlyTheToken)
{
    auto fb = std::make_shared<UserAccount>(ServiceFacebook, QStringLiteral("42"));
    fb->setPassword(QStringLiteral("pw"));
    fb->setExtendedProperty(QStringLiteral("tok"), QStringLiteral("fbAccessToken"));
    fb->setExtendedProperty(QStringLiteral("Jane"), QStringLiteral("fbUsername"));
    QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{fb}));
    QCborMap props;
    // Sixteen bytes that don't decipher. The whole properties map is replaced, so fbUsername has
    // to be put in again for the check that it survives.
    props.insert(QStringLiteral("fbAccessToken"), QByteArray(16, '\x01'));
    props.insert(QStringLiteral("fbUsername"), QStringLiteral("Jane"));
    bytes = withValue(bytes, QStringLiteral("properties"), props);
    KeyedUnarchiver reader = KeyedUnarchiver::fromData(bytes);
    const auto back = reader.decodeRoot()->toObjectList<UserAccount>();
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(reader.isDamaged());
    EXPECT_TRUE(back[0]->extendedProperty(QStringLiteral("fbAccessToken")).isNull());
    EXPECT_EQ(back[0]->extendedProperty(QStringLiteral("fbUsername")), QStringLiteral("Jane"));
    EXPECT_EQ(back[0]->password(), QStringLiteral("pw"));
    // The search is case-sensitive, so a problem that names the property fbAccessToken still
    // passes.
    for (const QString& problem : reader.problems())
        EXPECT_FALSE(problem.contains(QStringLiteral("tok")));
}

TEST_F(UserAccountTest, OutOfRangeModesFromAnArchiveReadAsOffline)
{
    auto a = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("me"));
    QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{a}));
    // Both numbers lie outside the mode range, one on each side. The last mode reads as offline as
    // well, not as the available a new account starts with.
    bytes = withValue(bytes, QStringLiteral("mode"), QCborValue(77));
    bytes = withValue(bytes, QStringLiteral("lastMode"), QCborValue(-4));
    const auto back = KeyedUnarchiver::fromData(bytes).decodeRoot()->toObjectList<UserAccount>();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->mode(), ModeOffline);
    EXPECT_EQ(back[0]->lastOnlineMode(), ModeOffline);
    EXPECT_EQ(Resource::stringFromMode(back[0]->mode()), QStringLiteral("offline"));
}

TEST_F(UserAccountTest, CorruptAccountsFileReadsAsNothingAndIsKept)
{
    const QString path = Util::docPath() + QStringLiteral("/pelluneIMAccounts");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xa5garbage that is no archive");
    file.close();
    // With nothing decodable there is no root at all, unlike with the damaged password, but the
    // file is moved aside the same way: gone from its path, with one document still in the folder.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path).has_value());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(documents().size(), 1);
}
