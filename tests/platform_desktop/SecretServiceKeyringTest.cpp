// The user's keyring through the Secret Service, against a real gnome-keyring-daemon.
#include "DesktopTestBus.h"
#include "KeyringDaemon.h"

#include "platform/desktop/SecretServiceKeyring.h"

#include <gtest/gtest.h>

using namespace desktoptest;
using Answer = SecretServiceKeyring::Answer;

namespace {

// An item is found by these attributes and not by its label, so the tests share one set for
// storing, looking up and removing.
const SecretServiceKeyring::Attributes kAttributes{
    {QStringLiteral("xdg:schema"), QStringLiteral("test.Password")},
    {QStringLiteral("account"), QStringLiteral("aim:alice")}};

// Each test gets its own KeyringDaemon and with it a new, empty folder. Nothing runs until the
// test calls start(), and the destructor stops whatever is left.
class SecretServiceKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests
        // need no check of their own.
        if (const QString missing = KeyringDaemon::missingReason(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_FALSE(busAddress().isEmpty());
    }

    // A keyring of the client's as a new start has it: nothing known yet.
    static std::unique_ptr<SecretServiceKeyring> freshKeyring()
    {
        return std::make_unique<SecretServiceKeyring>(QDBusConnection::sessionBus());
    }

    // Checks the answer and returns the secret, which stays null if lookup() writes nothing.
    // QString's comparison treats null and empty alike, so comparing with QString() accepts both.
    static QString lookedUp(SecretServiceKeyring& keyring, Answer expected = Answer::Done)
    {
        QString secret;
        EXPECT_EQ(keyring.lookup(kAttributes, &secret), expected);
        return secret;
    }

    KeyringDaemon daemon;
};

} // namespace

TEST_F(SecretServiceKeyringTest, StoresReplacesAndRemovesOneItem)
{
    ASSERT_TRUE(daemon.start());
    auto keyring = freshKeyring();
    EXPECT_TRUE(keyring->isAvailable());
    EXPECT_EQ(lookedUp(*keyring, Answer::NotFound), QString());
    ASSERT_EQ(keyring->store(QStringLiteral("Test password"), kAttributes, QStringLiteral("s3cret é")),
              Answer::Done);
    // Asked of the daemon directly, so the item is confirmed without the code under test.
    EXPECT_EQ(daemon.labelsOf(kAttributes), QStringList{QStringLiteral("Test password")});
    // A new object has to get the secret from the daemon and cannot answer from anything the
    // storing one remembers. The accented letter shows that text beyond ASCII survives the round
    // trip.
    EXPECT_EQ(lookedUp(*freshKeyring()), QStringLiteral("s3cret é"));

    // Another password replaces the item; an attribute set that only overlaps is another item.
    ASSERT_EQ(keyring->store(QStringLiteral("Test password"), kAttributes, QStringLiteral("n3w")),
              Answer::Done);
    EXPECT_EQ(daemon.labelsOf(kAttributes).size(), 1);
    EXPECT_EQ(lookedUp(*freshKeyring()), QStringLiteral("n3w"));
    SecretServiceKeyring::Attributes room = kAttributes;
    // Now the two stored attributes plus a third. A search matches only items that have all the
    // attributes asked for, so the stored item does not fit.
    room.insert(QStringLiteral("room"), QStringLiteral("lounge"));
    QString none;
    EXPECT_EQ(freshKeyring()->lookup(room, &none), Answer::NotFound);

    EXPECT_EQ(keyring->remove(kAttributes), Answer::Done);
    EXPECT_TRUE(daemon.labelsOf(kAttributes).isEmpty());
    EXPECT_EQ(lookedUp(*freshKeyring(), Answer::NotFound), QString());
    EXPECT_EQ(keyring->remove(kAttributes), Answer::NotFound);
}

TEST_F(SecretServiceKeyringTest, AKeyringThatCannotTakeThePasswordSaysWhy)
{
    // An empty start leaves the daemon off, lock locks the collection after an item was stored,
    // and logged is text the client's log must contain.
    struct Case {
        const char* name;
        std::optional<KeyringDaemon::Start> start;
        bool lock;
        Answer answer;
        const char* logged;
    } cases[] = {
        {"no Secret Service", std::nullopt, false, Answer::Unavailable, "no Secret Service runs"},
        {"no collection to keep it in", KeyringDaemon::Start::WithoutCollection, false, Answer::Refused,
         "CreateItem failed"},
        {"locked", KeyringDaemon::Start::Unlocked, true, Answer::Locked, "IsLocked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.stop();
        if (c.start) {
            ASSERT_TRUE(daemon.start(*c.start));
        }
        if (c.lock) {
            // What was stored before the lock stays there, unread.
            ASSERT_EQ(
                freshKeyring()->store(QStringLiteral("Test password"), kAttributes, QStringLiteral("old")),
                Answer::Done);
            ASSERT_TRUE(daemon.lockDefaultCollection());
        }
        // Begins after the preparation, so the captured lines come only from the attempts that
        // should fail.
        LogCapture log;
        auto keyring = freshKeyring();
        // Not one of them takes a password now.
        EXPECT_FALSE(keyring->isAvailable());
        EXPECT_EQ(keyring->store(QStringLiteral("Test password"), kAttributes, QStringLiteral("s3cret")),
                  c.answer);
        EXPECT_TRUE(log.contains(QLatin1String(c.logged)))
            << log.lines().join(QLatin1Char('\n')).toStdString();
        // The log has to give the reason without giving away the password that was being stored.
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(QLatin1String("s3cret")));
        if (c.lock) {
            // Locked and not NotFound, so a caller can tell a closed keyring from a missing
            // password. The count of 1 shows that the failed store added no second item.
            EXPECT_EQ(lookedUp(*keyring, Answer::Locked), QString());
            EXPECT_EQ(daemon.labelsOf(kAttributes).size(), 1);
        } else if (c.start) {
            // The refused store left nothing behind, and looking up still works where storing does
            // not.
            EXPECT_EQ(lookedUp(*keyring, Answer::NotFound), QString());
        }
    }
}
