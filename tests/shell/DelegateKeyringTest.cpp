// Account and room passwords kept in the user's keyring (a real gnome-keyring-daemon on a private
// bus), the archives holding none; the enciphered field where no keyring takes them.
#include "DelegateTestSupport.h"
#include "DesktopTestBus.h"
#include "KeyringDaemon.h"

#include "foundation/CryptoUtil.h"
#include "model/GroupChatKey.h"
#include "shell/DesktopKeyring.h"

using namespace dtest;

namespace {

const QString kAccounts = QStringLiteral("pelluneIMAccounts");
const QString kBookmarks = QStringLiteral("pelluneIMGCBookmarks");
const QString kAccountPassword = QStringLiteral("secret");
const QString kRoomPassword = QStringLiteral("r00m-pw");

} // namespace

class DelegateKeyringTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        if (const QString missing = desktoptest::KeyringDaemon::missingReason(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_FALSE(desktoptest::busAddress().isEmpty());
        KeyringPort::install(nullptr);
    }

    void TearDown() override
    {
        KeyringPort::install(nullptr);
        DelegateTest::TearDown();
    }

    // The keyring as a new start of the client has it.
    static void useKeyring(bool on)
    {
        KeyringPort::install(on ? std::make_shared<DesktopKeyring>(QDBusConnection::sessionBus()) : nullptr);
    }

    static std::shared_ptr<UserAccount> alice()
    {
        return user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
    }

    // The account (password "secret") and a bookmarked room with a password, written by the
    // client's own code with the keyring as installed now.
    static void seedAccountAndRoom()
    {
        seedAccounts({QStringLiteral("aim:alice")}, false);
        PelluneDelegate writer;
        writer.loadUserAccounts();
        ASSERT_TRUE(writeArchive(kBookmarks, ArchiveValue::fromObjects(QList<std::shared_ptr<GroupChatKey>>{
                                                 std::make_shared<GroupChatKey>(
                                                     alice(), QStringLiteral("lounge"), kRoomPassword)})));
        User::resetForTesting();
    }

    // Whether the file's bytes hold the password, plain or enciphered as the field keeps it.
    static bool fileHolds(const QString& name, const QString& password)
    {
        const QByteArray bytes = ptest::readFile(archivePath(name));
        EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
        return bytes.contains(password.toUtf8()) || bytes.contains(CryptoUtil::zwEncrypt(password.toUtf8()));
    }

    // A start's reading of both archives, as the launch does it.
    void load()
    {
        delegate = std::make_unique<PelluneDelegate>();
        delegate->loadUserAccounts();
        delegate->loadBuddyAccounts();
    }

    static QString roomPassword()
    {
        const auto keys = user().bookmarkedGroupChatKeys();
        return keys && keys->size() == 1 ? keys->first().password() : QStringLiteral("<no bookmark>");
    }

    // What a reader without a keyring gets from the archives.
    void expectReadableWithoutKeyring(const QString& accountPassword, const QString& room)
    {
        restart();
        useKeyring(false);
        load();
        ASSERT_TRUE(alice());
        EXPECT_EQ(alice()->password(), accountPassword);
        EXPECT_EQ(roomPassword(), room);
        restart();
    }

    desktoptest::KeyringDaemon daemon;
};

TEST_F(DelegateKeyringTest, SavedPasswordsGoToTheKeyringAndNotIntoTheArchives)
{
    ASSERT_TRUE(daemon.start());
    useKeyring(true);
    seedAccountAndRoom();
    EXPECT_FALSE(fileHolds(kAccounts, kAccountPassword));
    EXPECT_FALSE(fileHolds(kBookmarks, kRoomPassword));
    EXPECT_EQ(daemon.labelsOf(KeptPassword::accountAttributes(QStringLiteral("aim:alice"))),
              QStringList{QStringLiteral("Pellune IM password of aim:alice")});
    EXPECT_EQ(
        daemon.labelsOf(KeptPassword::roomAttributes(QStringLiteral("aim:alice"), QStringLiteral("lounge"))),
        QStringList{QStringLiteral("Pellune IM password of room lounge (aim:alice)")});

    useKeyring(true);
    load();
    ASSERT_TRUE(alice());
    EXPECT_EQ(alice()->password(), kAccountPassword);
    EXPECT_EQ(roomPassword(), kRoomPassword);
    // A changed password replaces the keyring's; the file still holds none.
    alice()->setPassword(QStringLiteral("changed-pw"));
    ASSERT_TRUE(delegate->saveUserAccounts());
    EXPECT_FALSE(fileHolds(kAccounts, QStringLiteral("changed-pw")));
    restart();
    useKeyring(true);
    load();
    EXPECT_EQ(alice()->password(), QStringLiteral("changed-pw"));
    EXPECT_EQ(daemon.labelsOf(KeptPassword::accountAttributes(QStringLiteral("aim:alice"))).size(), 1);

    // The files still read where no keyring runs, without the passwords.
    expectReadableWithoutKeyring(QString(), QString());
}

TEST_F(DelegateKeyringTest, AStartWithOldArchivesMovesThePasswordsIntoTheKeyring)
{
    useKeyring(false);
    seedAccountAndRoom();
    ASSERT_TRUE(fileHolds(kAccounts, kAccountPassword));
    ASSERT_TRUE(fileHolds(kBookmarks, kRoomPassword));

    ASSERT_TRUE(daemon.start());
    useKeyring(true);
    load();
    EXPECT_EQ(alice()->password(), kAccountPassword);
    EXPECT_EQ(roomPassword(), kRoomPassword);
    EXPECT_TRUE(logText().contains(QLatin1String("moving 1 account passwords into the keyring")));
    EXPECT_TRUE(logText().contains(QLatin1String("moving 1 room passwords into the keyring")));
    EXPECT_FALSE(fileHolds(kAccounts, kAccountPassword));
    EXPECT_FALSE(fileHolds(kBookmarks, kRoomPassword));
    EXPECT_EQ(daemon.labelsOf(KeptPassword::accountAttributes(QStringLiteral("aim:alice"))).size(), 1);

    // The next start reads them from the keyring and moves nothing.
    restart();
    useKeyring(true);
    load();
    EXPECT_EQ(alice()->password(), kAccountPassword);
    EXPECT_EQ(roomPassword(), kRoomPassword);
    EXPECT_EQ(logText().count(QLatin1String("moving 1 account passwords")), 1);
}

TEST_F(DelegateKeyringTest, WithoutAKeyringThatTakesThemPasswordsStayEncipheredAndItIsLogged)
{
    struct Case {
        const char* name;
        std::optional<desktoptest::KeyringDaemon::Start> start;
        const char* logged;
    } cases[] = {
        {"no Secret Service", std::nullopt,
         "password of aim:alice kept enciphered in the archive: no keyring runs"},
        {"no collection", desktoptest::KeyringDaemon::Start::WithoutCollection,
         "password of aim:alice kept enciphered in the archive: the keyring refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        daemon.stop();
        if (c.start) {
            ASSERT_TRUE(daemon.start(*c.start));
        }
        useKeyring(true);
        seedAccountAndRoom();
        EXPECT_TRUE(logText().contains(QLatin1String(c.logged))) << logText().toStdString();
        EXPECT_TRUE(logText().contains(QLatin1String("password of room aim:alice|lounge kept enciphered")));
        EXPECT_FALSE(logText().contains(kRoomPassword));
        EXPECT_TRUE(fileHolds(kAccounts, kAccountPassword));
        EXPECT_TRUE(fileHolds(kBookmarks, kRoomPassword));
        // Nothing to move to: the start leaves the files as they are.
        useKeyring(true);
        load();
        EXPECT_EQ(alice()->password(), kAccountPassword);
        EXPECT_FALSE(logText().contains(QLatin1String("into the keyring")));
        expectReadableWithoutKeyring(kAccountPassword, kRoomPassword);
    }
}

TEST_F(DelegateKeyringTest, ALockedKeyringKeepsThePasswordsForALaterStart)
{
    ASSERT_TRUE(daemon.start());
    useKeyring(true);
    seedAccountAndRoom();
    ASSERT_TRUE(daemon.lockDefaultCollection());

    useKeyring(true);
    load();
    EXPECT_EQ(alice()->password(), QString());
    EXPECT_TRUE(logText().contains(QLatin1String(
        "password of aim:alice is in the keyring, which cannot be read: the keyring is locked")));
    // Saves meanwhile neither lose the keyring's password nor put an empty one there.
    ASSERT_TRUE(delegate->saveUserAccounts());
    delegate->saveBL();
    restart();

    // Unlocked again (the login keyring at the next session), a start reads them.
    daemon.stop();
    ASSERT_TRUE(daemon.start());
    useKeyring(true);
    load();
    EXPECT_EQ(alice()->password(), kAccountPassword);
    EXPECT_EQ(roomPassword(), kRoomPassword);

    // A password typed while the keyring is locked is kept in the field until it can move.
    ASSERT_TRUE(daemon.lockDefaultCollection());
    alice()->setPassword(QStringLiteral("typed-pw"));
    ASSERT_TRUE(delegate->saveUserAccounts());
    EXPECT_TRUE(fileHolds(kAccounts, QStringLiteral("typed-pw")));
    EXPECT_TRUE(logText().contains(
        QLatin1String("password of aim:alice kept enciphered in the archive: the keyring is locked")));
}

TEST_F(DelegateKeyringTest, RemovedBookmarksAndDeletedOrRenamedAccountsLeaveNoPasswordInTheKeyring)
{
    ASSERT_TRUE(daemon.start());
    useKeyring(true);
    seedAccountAndRoom();
    const auto accountItem = [this](const char* key) {
        return daemon.labelsOf(KeptPassword::accountAttributes(QLatin1String(key))).size();
    };
    const KeyringPort::Attributes room =
        KeptPassword::roomAttributes(QStringLiteral("aim:alice"), QStringLiteral("lounge"));
    ASSERT_EQ(daemon.labelsOf(room).size(), 1);

    useKeyring(true);
    load();
    user().setBookmarkedGroupChatKeys({});
    delegate->saveBL();
    EXPECT_TRUE(daemon.labelsOf(room).isEmpty());
    EXPECT_EQ(accountItem("aim:alice"), 1);

    // A new name is a new account, as the account form makes it: the password moves with it.
    user().removeUserAccount(alice());
    user().userIMAccountFromService(ServiceAIM, QStringLiteral("alice2"))->setPassword(kAccountPassword);
    delegate->saveBL();
    EXPECT_EQ(accountItem("aim:alice"), 0);
    EXPECT_EQ(accountItem("aim:alice2"), 1);
    restart();
    useKeyring(true);
    load();
    const auto renamed = user().existingUserAccountFromKey(QStringLiteral("aim:alice2"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->password(), kAccountPassword);

    user().removeUserAccount(renamed);
    delegate->saveBL();
    EXPECT_EQ(accountItem("aim:alice2"), 0);
    EXPECT_FALSE(fileHolds(kAccounts, kAccountPassword));
}

TEST_F(DelegateKeyringTest, AFacebookAccessTokenIsKeptInTheKeyringAndAnArchivedOneMovesThereAtTheNextStart)
{
    const QString key = QStringLiteral("fbim:100042");
    const QString token = QStringLiteral("EAAB-fb-token-7f3a");
    const KeyringPort::Attributes item = KeptPassword::facebookTokenAttributes(key);
    const auto facebook = [&] { return user().existingUserAccountFromKey(key); };
    const auto tokenRead = [&] {
        return facebook() ? facebook()->extendedProperty(QStringLiteral("fbAccessToken"))
                          : QStringLiteral("<no account>");
    };

    // Written where no keyring runs: enciphered in the archive, and logged.
    useKeyring(true);
    {
        PelluneDelegate writer;
        writer.loadUserAccounts();
        user().userAccountFromKey(key)->setExtendedProperty(token, QStringLiteral("fbAccessToken"));
        ASSERT_TRUE(writer.saveUserAccounts());
        User::resetForTesting();
    }
    ASSERT_TRUE(fileHolds(kAccounts, token));
    restart();
    useKeyring(true);
    load();
    EXPECT_EQ(tokenRead(), token);
    restart();
    EXPECT_TRUE(logText().contains(QLatin1String(
        "password of fbim:100042 (Facebook access token) kept enciphered in the archive: no keyring runs")));

    // The first start with a keyring moves it there; the archive no longer holds it.
    ASSERT_TRUE(daemon.start());
    useKeyring(true);
    load();
    EXPECT_EQ(tokenRead(), token);
    EXPECT_TRUE(logText().contains(QLatin1String("moving 1 Facebook access tokens into the keyring")));
    EXPECT_FALSE(fileHolds(kAccounts, token));
    EXPECT_EQ(daemon.labelsOf(item),
              QStringList{QStringLiteral("Pellune IM Facebook access token of fbim:100042")});
    restart();
    useKeyring(true);
    load();
    EXPECT_EQ(tokenRead(), token);
    EXPECT_EQ(logText().count(QLatin1String("Facebook access tokens into the keyring")), 1);

    // A new token replaces the keyring's; a deleted account takes its token along.
    facebook()->setExtendedProperty(QStringLiteral("EAAB-renewed"), QStringLiteral("fbAccessToken"));
    ASSERT_TRUE(delegate->saveUserAccounts());
    EXPECT_FALSE(fileHolds(kAccounts, QStringLiteral("EAAB-renewed")));
    restart();
    useKeyring(true);
    load();
    EXPECT_EQ(tokenRead(), QStringLiteral("EAAB-renewed"));
    EXPECT_EQ(daemon.labelsOf(item).size(), 1);
    user().removeUserAccount(facebook());
    ASSERT_TRUE(delegate->saveUserAccounts());
    EXPECT_TRUE(daemon.labelsOf(item).isEmpty());
}
