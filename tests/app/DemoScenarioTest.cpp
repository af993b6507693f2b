// The client as `make run` starts it: the demo scenario's account added by the program itself,
// signed on at launch, its roster and the echo peer's messages arriving, an answer to what is sent.
#include "RelaySim.h"
#include "TestSupport.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/InstantMessage.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "session/Server.h"
#include "shell/PelluneDelegate.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// A null chat gives an empty list, so the waits below can poll before the chat exists.
QStringList texts(const std::shared_ptr<Chat>& chat)
{
    QStringList out;
    if (chat)
        for (const auto& m : chat->allMessages())
            out << m->text();
    return out;
}

} // namespace

// Works through two processes that share one profile: a child adds the account and ends, then this
// process launches the delegate and reads what the child saved. The steps depend on each other in
// that order.
TEST(DemoScenario, AddedAccountSignsOnAndTheEchoPeerAnswers)
{
    // A profile of its own, as `make run` gives it: a session another case saved would be
    // re-attached instead of signing the new account on.
    Log::shutdown();
    QDir documents(Paths::documentsPath());
    // Hidden entries are listed too, since leftovers of that kind would otherwise survive the
    // clearing. Folders need a recursive removal, files a plain one.
    for (const QString& name : documents.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QFileInfo(documents.filePath(name)).isDir() ? QDir(documents.filePath(name)).removeRecursively()
                                                               : documents.remove(name));
    SQL::setPersistence(nullptr);

    RelaySim sim;
    QString error;
    ASSERT_TRUE(sim.loadScenarioFile(qEnvironmentVariable("PELLUNE_SOURCE_DIR") +
                                         QStringLiteral("/tools/relaysim/scenarios/demo.scenario"),
                                     &error))
        << error.toStdString();
    sim.setScriptTimeScale(0.01);
    ASSERT_TRUE(sim.start());
    // The simulator's address exists only after start(). It is synchronized so that the child
    // process can read it from disk, and the preferences cached here are dropped so that this
    // process sees it as well.
    UserDefaults::standardUserDefaults().setObject(sim.bootstrapUrl(), QStringLiteral("bootstrapUrl"));
    UserDefaults::standardUserDefaults().synchronize();
    Preferences::invalidate();

    // The account as run.sh adds it: by the program, password on standard input.
    QProcess add;
    // Passing on this process's environment makes the child use the same folders, so the account
    // lands where the delegate will look.
    add.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    add.start(QStringLiteral(PELLUNE_BINARY), {QStringLiteral("--add-account"), QStringLiteral("aim:demo")});
    add.write("demo\n");
    add.closeWriteChannel();
    ASSERT_TRUE(add.waitForFinished(30000));
    ASSERT_EQ(add.exitCode(), 0);

    StoreDomainPort::install();
    // Drops the user held in memory, so the accounts come from the archive that the child has just
    // written.
    User::resetForTesting();
    auto delegate = std::make_unique<PelluneDelegate>();
    delegate->didFinishLaunchingWithOptions();
    // online() alone would not do: --add-account already saves the account with that flag set. The
    // login state held by the server is what shows a finished sign-on.
    ASSERT_TRUE(ptest::waitUntil([&] {
        const auto demo = user().existingUserAccountFromKey(QStringLiteral("aim:demo"));
        return demo && demo->online() && delegate->server() && delegate->server()->isLoggedInForAccount(demo);
    })) << "the demo account did not sign on";

    // Looked up on every call, because the contact is missing until the roster has arrived.
    const auto echobot = [] { return user().buddyAccountFromKey(QStringLiteral("aim:demo|echobot")); };
    ASSERT_TRUE(ptest::waitUntil([&] {
        return echobot() && user().buddyAccountFromKey(QStringLiteral("aim:demo|alice"));
    })) << "no roster";
    // Asks for an active chat first, as the second call would create one. The chat then has to
    // come from the peer's greeting and not from this check.
    const auto chat = [&] {
        return user().hasActiveChat(echobot()) ? user().chatFromBuddyAccountAndCreateIfNotExists(echobot())
                                               : nullptr;
    };
    ASSERT_TRUE(ptest::waitUntil([&] {
        return texts(chat()).contains(QStringLiteral("Hello! Send me anything and I will say it back."));
    })) << "no greeting";

    ASSERT_TRUE(chat()->generateMessage(QStringLiteral("hello from the test")));
    ASSERT_TRUE(ptest::waitUntil([&] {
        return texts(chat()).contains(QStringLiteral("You said: hello from the test"));
    })) << "no echo";
    bool ok = false;
    // Exactly one row: the echo reached the database and was not stored twice.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT count(*) FROM Message WHERE Message=?"),
                             {QStringLiteral("You said: hello from the test")}, &ok),
              1);

    // The delegate goes first, while the user and the store it works with are still in place.
    delegate.reset();
    User::resetForTesting();
    SQL::setPersistence(nullptr);
}
