// Two logins of one user on one profile: each start comes from a runtime folder of its own, and
// still only one client uses the profile's history and session. A later start hands its launch
// to the client it finds, or says the profile is in use and leaves it alone.
#include "RoadFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class OneProfileRoadTest : public RoadFixture {
protected:
    void SetUp() override
    {
        RoadFixture::SetUp();
        ASSERT_TRUE(otherRuntime.isValid());
        ASSERT_TRUE(QFile::setPermissions(
            otherRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        other.useRuntimeFolder(otherRuntime.path());
        ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
        ASSERT_TRUE(client.start());
        ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
        ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
    }
    void TearDown() override
    {
        if (HasFailure() && other.running())
            std::cerr << "the other start shows: " << other.labels().join(QStringLiteral(" | ")).toStdString()
                      << "\nits output:\n"
                      << other.output().toStdString() << "\n";
        other.kill();
        RoadFixture::TearDown();
    }

    bool message(const QString& text)
    {
        return sim.ask(QStringLiteral("message %1 ann@jabber.example %2").arg(kAccount, text)) ==
               QLatin1String("ok");
    }

    QTemporaryDir otherRuntime;
    ClientProgram other{profile};
};

TEST_F(OneProfileRoadTest, AStartFromAnotherRuntimeFolderHandsItsLaunchToTheClientOnTheProfile)
{
    EXPECT_FALSE(other.start({QStringLiteral("pellune://chat/jabber/ann@jabber.example")}))
        << "a second client ran on the profile";
    EXPECT_EQ(other.waitForExit(), 0);
    EXPECT_TRUE(ptest::waitUntil([&] { return client.labels().count(QStringLiteral("Ann")) >= 2; }))
        << "the handed launch opens Ann's chat in the running client";
    client.screenshot(QStringLiteral("one-profile-handed-over"));

    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1);
    ASSERT_TRUE(message(QStringLiteral("still one client")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("still one client")).isEmpty());
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
}

// The client's own socket is gone (its runtime folder was cleared at a logout, say): nothing can
// be handed over, and the start says so instead of running on the same history.
TEST_F(OneProfileRoadTest, AStartThatCannotReachTheClientSaysTheProfileIsInUseAndTouchesNothing)
{
    ASSERT_TRUE(QFile::remove(profile.runtime.filePath(QStringLiteral("pellune-im.socket"))));
    const int listensBefore = sim.count(QStringLiteral("listen"));

    ASSERT_TRUE(other.start()) << "the other start ended without a word: " << other.output().toStdString();
    EXPECT_FALSE(other.waitForLabel(QStringLiteral("Profile In Use")).isEmpty());
    const QStringList said = other.labels();
    const bool namesTheProfile = std::any_of(said.cbegin(), said.cend(), [&](const QString& text) {
        return text.contains(profile.documentsPath()) &&
               text.contains(QStringLiteral("process %1").arg(client.processId()));
    });
    EXPECT_TRUE(namesTheProfile) << said.join(QStringLiteral(" | ")).toStdString();
    other.screenshot(QStringLiteral("one-profile-in-use"));
    EXPECT_FALSE(other.labels().contains(QStringLiteral("Ann"))) << "it shows nothing of the profile";
    ASSERT_TRUE(other.clickLabel(QStringLiteral("OK")));
    EXPECT_EQ(other.waitForExit(), 1);
    EXPECT_TRUE(other.output().contains(QStringLiteral("already runs with the profile")));

    // The running client kept its session to itself.
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1);
    EXPECT_LE(sim.count(QStringLiteral("listen")), listensBefore + 3)
        << "listens cancelled by another client";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    ASSERT_TRUE(message(QStringLiteral("after the other start")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("after the other start")).isEmpty());

    // A crash leaves no lock behind: the next start from the other folder has the profile (once
    // the roster is saved, so that the start shows it).
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return QFileInfo::exists(profile.documents.filePath(QStringLiteral("pelluneIMBuddies"))); }));
    client.kill();
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }))
        << "the next start did not sign on";
    EXPECT_FALSE(other.waitForLabel(QStringLiteral("Ann")).isEmpty());
    EXPECT_FALSE(other.labels().contains(QStringLiteral("Profile In Use")));
    EXPECT_EQ(other.quitByClosingTheWindow(), 0);
}

// The command line writes the accounts archive: a client that has the profile open would save its
// own accounts over the one added.
TEST_F(OneProfileRoadTest, AnAccountIsAddedOnlyWhileNoClientHasTheProfile)
{
    const QString accounts = profile.documents.filePath(QStringLiteral("pelluneIMAccounts"));
    const QByteArray before = ptest::readFile(accounts);
    EXPECT_FALSE(addAccountByProgram(QStringLiteral("jabber:two@jabber.example"), QStringLiteral("pw")));
    EXPECT_EQ(ptest::readFile(accounts), before);

    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    EXPECT_TRUE(addAccountByProgram(QStringLiteral("jabber:two@jabber.example"), QStringLiteral("pw")));
    EXPECT_NE(ptest::readFile(accounts), before);
}

} // namespace
