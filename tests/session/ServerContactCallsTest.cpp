// The calls on status, contacts, properties, icons and the log, against the simulator: what it
// received, and what its answer and callbacks change.
#include "CallsTestSupport.h"

#include "foundation/PelluneParams.h"
#include "model/Icon.h"
#include "session/NetworkException.h"

using namespace stest;

namespace {

// The form in which alice's account appears in a request's parameters: service name, colon, user
// name. The two-account row below shows the same form for heidi, as yahoo:heidi.
const QString kAlice = QStringLiteral("aim:alice");

// A row holds the test's name, the call to make, the request name expected at the simulator, the
// parameters expected with it, and the callback its answer should bring, or nullopt where the row
// names none. The lambdas take the fixture as an argument because the table is built outside any
// test.
std::vector<CallCase> contactCases()
{
    // In the IconUpload row the length 6 is passed because the data contains a zero byte: without
    // it QByteArray would stop after "PNG" and lose the last two bytes. The six bytes 89 50 4E 47
    // 00 FF make two groups of three, which in Base64 are iVBO and RwD/.
    return {
        {"StatusWithoutAccounts",
         [](CallsTest& t) { t.server->setStatusForAccounts({}, ModeAway, QStringLiteral("At lunch")); },
         QStringLiteral("setstatus"),
         {{"mode", "away"}, {"message", "At lunch"}},
         ServerCallback::accountStatusChangesReceived},
        {"StatusOfTwoAccountsInOrder",
         [](CallsTest& t) {
             // The accounts are joined with "|" in the order given here, heidi before alice, so
             // sorting them on the way would fail this row. The null message has no entry among
             // the expected parameters.
             t.server->setStatusForAccounts({t.heidi, t.alice}, ModeAvailable, QString());
         },
         QStringLiteral("setstatus"),
         {{"account", "yahoo:heidi|aim:alice"}, {"mode", "available"}},
         ServerCallback::accountStatusChangesReceived},
        {"AddWithoutGroupOrNickname",
         [](CallsTest& t) {
             // A null QString stands for a value that was not given, so neither nickname nor group
             // is listed among the expected parameters.
             t.server->addContact(CallsTest::contact(t.alice, "dave", QString()), QString());
         },
         QStringLiteral("addcontact"),
         {{"account", kAlice}, {"contact", "dave"}},
         ServerCallback::contactChangesReceived},
        {"AddWithGroupAndNickname",
         [](CallsTest& t) { t.server->addContact(CallsTest::contact(t.alice, "dave", "Dave"), "Work"); },
         QStringLiteral("addcontact"),
         {{"account", kAlice}, {"contact", "dave"}, {"group", "Work"}, {"nickname", "Dave"}},
         ServerCallback::contactChangesReceived},
        {"EditSendsAnEmptyNickname",
         [](CallsTest& t) {
             // QString(QLatin1String("")) is empty but not null, and the difference matters: this
             // row expects a nickname parameter with no text, while the next row, which gives no
             // nickname, lists none. Writing QString() here would turn this case into that one.
             t.server->updateContact(CallsTest::contact(t.alice, "bob", QString(QLatin1String(""))), "Work",
                                     "Friends");
         },
         QStringLiteral("editcontact"),
         {{"account", kAlice},
          {"contact", "bob"},
          {"group", "Work"},
          {"oldgroup", "Friends"},
          {"nickname", ""}},
         ServerCallback::contactChangesReceived},
        {"EditWithoutNicknameOrGroups",
         [](CallsTest& t) {
             // Both groups are null and the nickname is left to the helper's default, so the row
             // lists just the account and the contact.
             t.server->updateContact(CallsTest::contact(t.alice, "bob"), QString(), QString());
         },
         QStringLiteral("editcontact"),
         {{"account", kAlice}, {"contact", "bob"}},
         ServerCallback::contactChangesReceived},
        {"Remove",
         [](CallsTest& t) { t.server->removeContact(CallsTest::contact(t.alice, "bob")); },
         QStringLiteral("removecontact"),
         {{"account", kAlice}, {"contact", "bob"}},
         ServerCallback::contactEventReceived},
        {"Block",
         [](CallsTest& t) { t.server->setBuddyBlocking(true, CallsTest::contact(t.alice, "bob")); },
         QStringLiteral("blockcontact"),
         {{"account", kAlice}, {"contact", "bob"}},
         ServerCallback::contactChangesReceived},
        {"Unblock",
         [](CallsTest& t) { t.server->setBuddyBlocking(false, CallsTest::contact(t.alice, "bob")); },
         QStringLiteral("unblockcontact"),
         {{"account", kAlice}, {"contact", "bob"}},
         ServerCallback::contactChangesReceived},
        {"Deny",
         [](CallsTest& t) { t.server->denyAddRequest("erin", t.alice); },
         QStringLiteral("denycontact"),
         {{"account", kAlice}, {"contact", "erin"}},
         std::nullopt},
        {"AcceptWithoutAddingIgnoresNicknameAndGroup",
         [](CallsTest& t) { t.server->acceptAddRequest("erin", t.alice, false, "Erin", "Work"); },
         QStringLiteral("acceptcontact"),
         {{"account", kAlice}, {"contact", "erin"}},
         std::nullopt},
        {"AcceptAndAdd",
         [](CallsTest& t) { t.server->acceptAddRequest("erin", t.alice, true, "Erin", "Work"); },
         QStringLiteral("acceptcontact"),
         {{"account", kAlice}, {"contact", "erin"}, {"add", "true"}, {"nickname", "Erin"}, {"group", "Work"}},
         ServerCallback::contactChangesReceived},
        {"AcceptAndAddWithoutNicknameOrGroup",
         [](CallsTest& t) { t.server->acceptAddRequest("erin", t.alice, true, QString(), QString()); },
         QStringLiteral("acceptcontact"),
         {{"account", kAlice}, {"contact", "erin"}, {"add", "true"}},
         ServerCallback::contactChangesReceived},
        {"Property",
         [](CallsTest& t) { t.server->setAccountProperty(t.alice, "profile", "Hello & bye"); },
         QStringLiteral("setproperty"),
         {{"account", kAlice}, {"name", "profile"}, {"value", "Hello & bye"}},
         ServerCallback::accountPropertyChanged},
        {"ContactIcon",
         [](CallsTest& t) { t.server->requestBuddyIconOnAccount(t.alice, "bob"); },
         QStringLiteral("requestbuddyicon"),
         {{"account", kAlice}, {"buddy", "bob"}},
         ServerCallback::buddyIconEventReceived},
        {"OwnIcon",
         [](CallsTest& t) { t.server->requestBuddyIconOnAccount(t.alice, QString()); },
         QStringLiteral("requestbuddyicon"),
         {{"account", kAlice}},
         ServerCallback::buddyIconEventReceived},
        {"IconUpload",
         [](CallsTest& t) { t.server->setBuddyIconOnAccount(t.alice, QByteArray("\x89PNG\0\xff", 6)); },
         QStringLiteral("requestsetbuddyicon"),
         {{"account", kAlice}, {"buddyIconData", "iVBORwD/"}},
         ServerCallback::buddyIconEventReceived},
        {"IconRemoval",
         [](CallsTest& t) { t.server->setBuddyIconOnAccount(t.alice, QByteArray()); },
         QStringLiteral("requestsetbuddyicon"),
         {{"account", kAlice}},
         ServerCallback::buddyIconEventReceived},
        {"Log",
         [](CallsTest& t) { t.server->sendApplicationLogWithProgressTarget(); },
         QStringLiteral("emaillog"),
         {{"deviceid", "*"}, {"log", "*"}},
         std::nullopt},
    };
}

} // namespace

// One body serves the whole table: a row added to contactCases() becomes a test of its own, run on
// a new fixture object.
TEST_P(CallParametersTest, ServerReceivesTheParametersAndAnswers)
{
    checkCall(GetParam());
}

// ValuesIn copies the rows, so the temporary vector may go away afterwards. The row's name ends
// the test's name, as in
// ContactCalls/CallParametersTest.ServerReceivesTheParametersAndAnswers/Block, so names must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ContactCalls, CallParametersTest, ::testing::ValuesIn(contactCases()),
                         [](const ::testing::TestParamInfo<CallCase>& info) { return info.param.name; });

TEST_F(CallsTest, ContactAddedArrivesWithItsGroupAndNickname)
{
    signOnAll();
    // Drops what sign-on recorded, so that the wait and the front() below cannot pick up an
    // earlier contact list.
    delegate.received.clear();
    server->addContact(contact(alice, "dave", "Dave"), QStringLiteral("Work"));
    ASSERT_TRUE(delegate.waitFor(ServerCallback::contactChangesReceived));
    const auto contacts = delegate.all(ServerCallback::contactChangesReceived)
                              .front()
                              .as<QList<std::shared_ptr<BuddyAccount>>>();
    // The callback carries the added contact alone, not the whole contact list. Being an ASSERT,
    // it also keeps front() from running on an empty list.
    ASSERT_EQ(contacts.size(), 1);
    EXPECT_EQ(contacts.front()->username(), QStringLiteral("dave"));
    EXPECT_EQ(contacts.front()->nickname(), QStringLiteral("Dave"));
    EXPECT_EQ(contacts.front()->userAccount(), alice);
}

// Whatever stands in the way before sending is the caller's to show; nothing goes out.
TEST_F(CallsTest, CallsForAnAccountNotSignedOnRaiseAndSendNothing)
{
    // carol stays signed off after this, and the calls below depend on it.
    signOnAll();
    // The first member is the request name and serves as the label in failure messages. The last
    // entry passes no contact at all, and must raise the same exception as a contact of a
    // signed-off account.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"setstatus",
         [&] {
             // alice is signed on and carol is not: one signed-off account refuses the whole call,
             // so alice's status must not go out either.
             server->setStatusForAccounts({alice, carol}, ModeAway, {});
         }},
        {"addcontact", [&] { server->addContact(contact(carol, "bob"), {}); }},
        {"editcontact", [&] { server->updateContact(contact(carol, "bob"), {}, {}); }},
        {"removecontact", [&] { server->removeContact(contact(carol, "bob")); }},
        {"blockcontact", [&] { server->setBuddyBlocking(true, contact(carol, "bob")); }},
        {"denycontact", [&] { server->denyAddRequest("bob", carol); }},
        {"acceptcontact", [&] { server->acceptAddRequest("bob", carol, true, {}, {}); }},
        {"setproperty", [&] { server->setAccountProperty(carol, "profile", "x"); }},
        {"requestsetbuddyicon", [&] { server->setBuddyIconOnAccount(carol, "icon"); }},
        {"addcontact", [&] { server->addContact(nullptr, {}); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // ADD_FAILURE records the failure and lets the loop go on, so one call that does not
            // raise does not hide the result of those after it.
            ADD_FAILURE() << name << " did not raise";
        } catch (const NetworkException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("not.logged.in")) << name;
        }
    }
    // The icon request only logs.
    EXPECT_NO_THROW(server->requestBuddyIconOnAccount(carol, "bob"));
    // Requests travel asynchronously, so a count of zero read straight after the calls would prove
    // nothing. The barrier comes first to give a wrongly sent request time to show up.
    ASSERT_TRUE(barrier());
    for (const char* name :
         {"setstatus", "addcontact", "editcontact", "removecontact", "blockcontact", "denycontact",
          "acceptcontact", "setproperty", "requestsetbuddyicon", "requestbuddyicon"})
        EXPECT_EQ(sim.callCount(name), 0) << name;
    // The exception is the caller's sole notice: the same failure must not reach the delegate as
    // well.
    EXPECT_TRUE(errors().empty());
    // The icon request neither raises nor reports an error, so its refusal has to be looked for in
    // the log.
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("network not valid")));
}

TEST_F(CallsTest, WithoutAnySessionStatusRaisesAndTheIconRequestOnlyLogs)
{
    // The account list is empty, so no single account can be the cause: the missing session alone
    // must make the call raise.
    EXPECT_THROW(server->setStatusForAccounts({}, ModeAway, {}), NetworkException);
    EXPECT_NO_THROW(server->requestBuddyIconOnAccount(alice, {}));
    signOn({alice});
    sim.closeSocket(token);
    // The client learns of the closed socket some time later. Calling before it has let go of the
    // connection could still find the old one and send on it.
    ASSERT_TRUE(ptest::waitUntil([&] { return server->socketConnection() == nullptr; }));
    EXPECT_THROW(server->setStatusForAccounts({}, ModeAway, {}), NetworkException);
    EXPECT_EQ(sim.callCount("setstatus"), 0);
}

// An error answer to a call the server reacts to through callbacks is only logged.
TEST_F(CallsTest, ErrorAnswersOfRecordedCallsAreOnlyLogged)
{
    signOnAll();
    // Sign-on may already have brought contact lists, so the count is kept here and compared at
    // the end instead of being expected to be zero.
    const int rosters = delegate.count(ServerCallback::contactChangesReceived);
    // Two ways to fail are covered: an error code in place of a normal answer, and a readable
    // answer that itself says the call failed.
    sim.answerCode("addcontact", 500);
    sim.answerWith("setproperty", SimXml::failure("not allowed"));
    server->addContact(contact(alice, "dave"), {});
    server->setAccountProperty(alice, "profile", "x");
    // The checks below are for things that must not happen, so both answers have to be dealt with
    // first.
    ASSERT_TRUE(barrier());
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(delegate.count(ServerCallback::contactChangesReceived), rosters);
}

TEST_F(CallsTest, UnansweredCallsReachTheDelegateAsTimeOuts)
{
    signOnAll();
    // Silence is treated differently from an error answer: with no answer at all, the same kind of
    // call does report to the delegate.
    sim.dropAnswer("removecontact");
    sim.dropAnswer("setstatus");
    server->removeContact(contact(alice, "bob"));
    server->setStatusForAccounts({alice}, ModeAway, {});
    // Two calls go unanswered and two reports are awaited, so one time-out must not stand for
    // both.
    ASSERT_TRUE(delegate.waitFor(ServerCallback::exceptionOccurred, 2));
    for (const auto& error : errors())
        EXPECT_EQ(error->type(), QStringLiteral("TimeOutException"));
}

// ---- the icon upload ------------------------------------------------------------------------------

struct IconAnswerCase {
    const char* name;
    // Runs after sign-on and just before the upload, to set the answer the simulator will give. An
    // empty function leaves its normal answer in place.
    std::function<void(RelaySim&)> arrange;
    // When false, no icon event of any kind may arrive, not even the simulator's own announcement.
    bool expectIcon;
    // nullopt means that no error may be reported; "*" means exactly one error whose text is not
    // compared.
    std::optional<QString> errorMessage; // the reported failure's message, when one is reported
    // The value the progress callback must get. It is separate from expectIcon because the two can
    // differ: WithoutSetIcon expects true here and no icon.
    bool progress;
};

// GoogleTest finds this overload through the parameter's type and prints the case name with it;
// otherwise it would print the struct as raw bytes.
void PrintTo(const IconAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds GetParam() to the ordinary fixture, so CallsTest itself stays usable
// with TEST_F.
class IconUploadAnswerTest : public CallsTest, public ::testing::WithParamInterface<IconAnswerCase> {};

// The result of an upload shows in two places, the progress callback and the delegate's icon and
// error callbacks. They are checked separately, since a case may expect something in one and
// nothing in the other.
TEST_P(IconUploadAnswerTest, ProgressTellsWhatTheServerDid)
{
    signOnAll();
    const QByteArray icon("a small icon");
    delegate.received.clear();
    GetParam().arrange(sim);
    server->setBuddyIconOnAccount(alice, icon, progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return !progress.outcomes.empty(); }));
    ASSERT_TRUE(barrier());
    // The wait above ends at the first outcome, and the barrier leaves room for a second.
    // Comparing the whole vector then proves that the callback ran exactly once.
    EXPECT_EQ(progress.outcomes, std::vector<bool>{GetParam().progress});

    const auto icons = delegate.all(ServerCallback::buddyIconEventReceived);
    // The simulator also announces the new icon to the session: only the answer's event names the
    // data that was sent.
    std::vector<std::shared_ptr<BuddyIconEvent>> fromAnswer;
    for (const Received& r : icons) {
        auto event = r.as<std::shared_ptr<BuddyIconEvent>>();
        // An event counts as the answer's when it carries the Base64 text of the bytes sent and
        // concerns the user's own account, not a contact.
        if (event->iconDataBase64() == QString::fromLatin1(icon.toBase64()) && event->isUserAccountEvent())
            fromAnswer.push_back(event);
    }
    if (GetParam().expectIcon) {
        ASSERT_FALSE(fromAnswer.empty());
        // The hash must match the one the simulator computes from the same bytes.
        EXPECT_EQ(fromAnswer.front()->hash(), RelaySim::iconHash(icon));
        EXPECT_EQ(fromAnswer.front()->account(), alice);
    } else {
        // Tests the unfiltered list on purpose: after a failed upload an announcement would be as
        // wrong as an event from the answer.
        EXPECT_TRUE(icons.empty());
    }
    if (GetParam().errorMessage) {
        // Exactly one report is required, which also makes front() valid below.
        ASSERT_EQ(errors().size(), 1u);
        if (*GetParam().errorMessage != QLatin1String("*")) {
            EXPECT_EQ(errors().front()->message(), *GetParam().errorMessage);
        }
    } else {
        EXPECT_TRUE(errors().empty());
    }
}

// Success depends on more than the answer's overall result. Refused puts a failure inside the
// set-icon part and ends in false with a fixed message; WithoutSetIcon succeeds with no such part
// and ends in true with no event and no error; CallFailed passes the server's own text, "too big",
// on to the delegate.
INSTANTIATE_TEST_SUITE_P(
    Answers, IconUploadAnswerTest,
    ::testing::Values(
        IconAnswerCase{"Stored", [](RelaySim&) {}, true, std::nullopt, true},
        IconAnswerCase{"Refused",
                       [](RelaySim& sim) {
                           sim.answerWith("requestsetbuddyicon",
                                          SimXml::body(SimXml::setIcon(QStringLiteral("failure"), "h")));
                       },
                       false, QStringLiteral("invalid set icon response"), false},
        IconAnswerCase{"WithoutSetIcon",
                       [](RelaySim& sim) { sim.answerWith("requestsetbuddyicon", SimXml::success()); }, false,
                       std::nullopt, true},
        IconAnswerCase{
            "CallFailed",
            [](RelaySim& sim) { sim.answerWith("requestsetbuddyicon", SimXml::failure("too big")); }, false,
            QStringLiteral("too big"), false},
        IconAnswerCase{"ServerError", [](RelaySim& sim) { sim.answerCode("requestsetbuddyicon", 500); },
                       false, QStringLiteral("*"), false},
        IconAnswerCase{"Unanswered", [](RelaySim& sim) { sim.dropAnswer("requestsetbuddyicon"); }, false,
                       QStringLiteral("*"), false}),
    [](const ::testing::TestParamInfo<IconAnswerCase>& info) { return info.param.name; });

// ---- the log upload ---------------------------------------------------------------------------------

TEST_F(CallsTest, LogGoesOverHttpWithoutASocketAndOnTheSocketWithOne)
{
    // The level is set first so that the line written next is kept in the log and can be found in
    // the upload.
    Log::setLevel(Log::Info);
    Log::info(QStringLiteral("a line for the log upload"));
    // Nobody has signed on yet, so there is no socket and the request has to go over HTTP.
    server->sendApplicationLogWithProgressTarget(progress.lifetime, progress.callback());
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 1; }));
    auto call = sim.lastCall("emaillog");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->transport, SimCall::Transport::Http);
    EXPECT_TRUE(call->param("log").contains(QStringLiteral("a line for the log upload")));
    EXPECT_EQ(call->param("deviceid"), PelluneParams::deviceId());

    signOn({alice});
    // Makes the second upload fail, so the test covers the other transport and the failing outcome
    // in one step.
    sim.answerCode("emaillog", 500);
    server->sendApplicationLogWithProgressTarget(progress.lifetime, progress.callback());
    // The same recorder serves both uploads and keeps its entries, so the second is awaited as a
    // count of two.
    ASSERT_TRUE(ptest::waitUntil([&] { return progress.outcomes.size() == 2; }));
    EXPECT_EQ(sim.lastCall("emaillog")->transport, SimCall::Transport::Socket);
    // The target still learns of the failure as false, although no error reaches the delegate. The
    // icon upload differs: there a 500 is reported as well.
    EXPECT_EQ(progress.outcomes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(errors().empty()) << "an error answer is only logged";
}

TEST_F(CallsTest, PingTellsItsTargetTheOutcome)
{
    std::vector<std::shared_ptr<ZWError>> outcomes;
    // Stores the pointer as it comes, null included, because a null error is how a ping reports
    // success.
    const auto record = [&](const std::shared_ptr<ZWError>& e) { outcomes.push_back(e); };
    server->pingServerAsyncForTarget(lifetime, record);
    ASSERT_TRUE(ptest::waitUntil([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes[0], nullptr);
    EXPECT_EQ(sim.lastCall("ping")->transport, SimCall::Transport::Http);
    signOn({alice});
    // The answer arrives but says the call failed; its text must reach the target as the error's
    // message.
    sim.answerWith("ping", SimXml::failure("busy"));
    server->pingServerAsyncForTarget(lifetime, record);
    ASSERT_TRUE(ptest::waitUntil([&] { return outcomes.size() == 2; }));
    // Stops the test on a null pointer, which the next line would otherwise dereference.
    ASSERT_NE(outcomes[1], nullptr);
    EXPECT_EQ(outcomes[1]->message(), QStringLiteral("busy"));
    // The first ping went over HTTP; once signed on, the same call must use the socket.
    EXPECT_EQ(sim.lastCall("ping")->transport, SimCall::Transport::Socket);
}
