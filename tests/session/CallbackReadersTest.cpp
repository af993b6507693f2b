/*
 * Checks how Parser turns the callback elements of a server answer into contacts, events and
 * requests. The XML is made by SimXml or written by hand, and the parser is either set on the
 * first child by onFirstChild() or led through a whole batch by walkBatch(). A reader starts at
 * the element's opening tag and leaves the parser within that same element, at its end tag if it
 * has one, so a single read() reaches the next sibling. Many checks concern that position, because
 * a reader that stops elsewhere spoils the elements after it. Elements for accounts that are not
 * registered yield null and must register nothing.
 */
#include "ParserTestSupport.h"

#include "foundation/DataCodecs.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomInvite.h"
#include "model/Icon.h"
#include "session/AccountPropertyChangeEvent.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ContactEvent.h"
#include "session/FileTransferRequest.h"
#include "session/InfoUpdatedEvent.h"
#include "session/ThreadInfo.h"
#include "session/ZWError.h"

#include <QBuffer>
#include <QImage>

using namespace stest;

namespace {

// Adds nothing to ParserTest; it gives these tests a suite name of their own.
class CallbackReadersTest : public ParserTest {};

// Makes a small PNG in memory and returns it as Base64, the form in which an icon travels in the
// XML. The sides differ, 4 by 3, so that a mix-up of width and height would show in the size
// check.
QString png()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return DataCodecs::base64EncodedString(bytes);
}

} // namespace

TEST_F(CallbackReadersTest, ContactWithResourcesGroupsAndExtendedProperties)
{
    SimXml::Contact c;
    c.account = aliceKey();
    // Sent in mixed case and expected back as bob smith: the user name is put in lower case, while
    // the nickname keeps its capitals.
    c.user = QStringLiteral("Bob Smith");
    c.nickname = QStringLiteral("Bobby");
    c.online = true;
    c.blocked = true;
    c.subscription = QStringLiteral("both");
    c.pending = QStringLiteral("in");
    c.pelluneUser = true;
    c.extended = {{QStringLiteral("buddyIconHash"), QStringLiteral("h1")},
                  {QStringLiteral("idle"), QStringLiteral("30")}};
    // The second resource has neither a name nor a status and a priority below zero, so missing
    // attributes and the sign are covered too.
    c.resources = {{QStringLiteral("home"), QStringLiteral("away"), QStringLiteral("lunch"), 5},
                   {QString(), QStringLiteral("dnd"), QString(), -1}};
    c.groups = {QStringLiteral("Friends"), QStringLiteral("Work")};
    // The element after the contact is there to show where reading stops: one read() after
    // readContact() has to arrive at it.
    auto parser = onFirstChild(SimXml::contact(c) + SimXml::info(QStringLiteral("next"), QString()));

    const auto contact = parser->readContact();
    ASSERT_TRUE(contact);
    // The resources and groups inside have been passed, and the parser stands at the contact's own
    // end tag.
    EXPECT_TRUE(parser->isAtElementEnd());
    EXPECT_TRUE(parser->isElement("c"));
    EXPECT_EQ(contact->userAccount(), alice);
    EXPECT_EQ(contact->username(), QLatin1String("bob smith"));
    EXPECT_EQ(contact->nickname(), QLatin1String("Bobby"));
    EXPECT_TRUE(contact->online());
    EXPECT_TRUE(contact->isBlocked());
    EXPECT_EQ(contact->subscription(), QLatin1String("both"));
    EXPECT_EQ(contact->pending(), QLatin1String("in"));
    EXPECT_TRUE(contact->pelluneUser());
    EXPECT_EQ(contact->extendedProperty(QStringLiteral("buddyIconHash")), QLatin1String("h1"));
    EXPECT_EQ(contact->extendedProperty(QStringLiteral("idle")), QLatin1String("30"));
    // Only "x_" attributes become properties, under the rest of their name.
    EXPECT_EQ(contact->extendedProperties().size(), 2);
    // Resources keep the order in which they were sent, so they can be checked by position.
    ASSERT_EQ(contact->resources().size(), 2);
    EXPECT_EQ(contact->resources().at(0)->name(), QLatin1String("home"));
    EXPECT_EQ(contact->resources().at(0)->mode(), ModeAway);
    EXPECT_EQ(contact->resources().at(0)->statusMessage(), QLatin1String("lunch"));
    EXPECT_EQ(contact->resources().at(0)->priority(), 5);
    EXPECT_EQ(contact->resources().at(1)->name(), QLatin1String(""));
    EXPECT_EQ(contact->resources().at(1)->mode(), ModeDND);
    EXPECT_EQ(contact->groups(), QStringList({QStringLiteral("Friends"), QStringLiteral("Work")}));
    // Detached: the registry does not know it.
    EXPECT_EQ(user().buddyAccountCount(), 0);
    parser->read();
    EXPECT_TRUE(parser->isElement("i"));
}

TEST_F(CallbackReadersTest, SelfClosingContactAndUnknownChildren)
{
    // Two contacts, one without any content and one full of odd children: an unknown element with
    // a group inside it, two groups without text, and a resource whose priority is not a number.
    auto parser =
        onFirstChild(QStringLiteral("<c a=\"aim:alice\" u=\"carol\" o=\"1\"/><c a=\"aim:alice\" u=\"dave\">"
                                    "<zz><g>Hidden</g><yy/></zz><g></g><g/><p r=\"phone\" m=\"chat\" "
                                    "p=\"x\"></p></c>"));
    const auto carol = parser->readContact();
    ASSERT_TRUE(carol);
    EXPECT_TRUE(carol->online());
    EXPECT_TRUE(carol->resources().isEmpty());
    EXPECT_TRUE(carol->groups().isEmpty());
    // The next sibling is not consumed.
    EXPECT_TRUE(parser->isElement("c"));
    // A self-closing element has no end tag to move to, so the parser still stands at the opening
    // tag of carol, and the read() that follows brings it to dave.
    EXPECT_TRUE(parser->isAtElementBegin());
    parser->read();
    const auto dave = parser->readContact();
    ASSERT_TRUE(dave);
    EXPECT_TRUE(dave->groups().isEmpty()) << "a group inside an unknown child, or without text, is none";
    ASSERT_EQ(dave->resources().size(), 1);
    EXPECT_EQ(dave->resources().at(0)->mode(), ModeChat);
    // The priority was sent as x, which is no number and counts as 0; the rest of the resource is
    // kept.
    EXPECT_EQ(dave->resources().at(0)->priority(), 0);
    // The unknown element is logged once by its own name and skipped with its content, which is
    // why the group inside it did not reach the contact.
    EXPECT_TRUE(logText().contains(QLatin1String("UNEXPECTED TAG INSIDE CALLBACK: zz")));
}

TEST_F(CallbackReadersTest, ContactAttributesInAnyOrderWithEntities)
{
    // Properties first, the name last; a namespaced attribute is not the contact's.
    auto parser = onFirstChild(QStringLiteral(
        "<c x_idle=\"3&#48;\" xmlns:q=\"urn:q\" q:u=\"mallory\" q:x_evil=\"1\" n=\"Tom &amp; Jerry\" "
        "x_buddyIconHash=\"h&lt;2\" o=\"true\" sp=\"to\" a=\"aim:alice\" u=\"tom\">"
        "<p m=\"away\" s=\"at &quot;lunch&quot;\" p=\"3\" r=\"desk\"/></c>"));
    const auto tom = parser->readContact();
    ASSERT_TRUE(tom);
    // The attribute q:u=mallory stands earlier in the tag than u=tom. A reader that compared local
    // names without regard to the namespace could take the wrong one.
    EXPECT_EQ(tom->username(), QLatin1String("tom"));
    EXPECT_EQ(tom->nickname(), QLatin1String("Tom & Jerry"));
    EXPECT_TRUE(tom->online());
    EXPECT_EQ(tom->subscription(), QLatin1String("to"));
    // An attribute that was not sent gives a null string, which can be told from one sent empty.
    EXPECT_TRUE(tom->pending().isNull());
    // The value was written as 3&#48;, and character 48 is the digit 0, so the text is 30 once the
    // reference is resolved.
    EXPECT_EQ(tom->extendedProperty(QStringLiteral("idle")), QLatin1String("30"));
    EXPECT_EQ(tom->extendedProperty(QStringLiteral("buddyIconHash")), QLatin1String("h<2"));
    // Counts x_idle and x_buddyIconHash. Neither q:x_evil nor the namespace declaration may add a
    // third.
    EXPECT_EQ(tom->extendedProperties().size(), 2);
    ASSERT_EQ(tom->resources().size(), 1);
    EXPECT_EQ(tom->resources().at(0)->name(), QLatin1String("desk"));
    EXPECT_EQ(tom->resources().at(0)->mode(), ModeAway);
    EXPECT_EQ(tom->resources().at(0)->statusMessage(), QLatin1String("at \"lunch\""));
    EXPECT_EQ(tom->resources().at(0)->priority(), 3);
    EXPECT_TRUE(parser->isElement("c"));
}

TEST_F(CallbackReadersTest, ConnectionEvents)
{
    // Starts as true, so that false afterwards shows the reader has set it.
    bool connected = true;
    std::shared_ptr<ZWError> error;
    auto withError =
        onFirstChild(SimXml::disconnected(aliceKey(), true, QStringLiteral("signed on elsewhere")));
    // The account is the return value, while the state and the error come back through the
    // references.
    EXPECT_EQ(withError->readConnectionEvent(connected, error), alice);
    EXPECT_FALSE(connected);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), QLatin1String("DisconnectedException"));
    EXPECT_EQ(error->message(), QLatin1String("signed on elsewhere"));
    EXPECT_TRUE(withError->isElement("cn"));
    EXPECT_TRUE(withError->isAtElementEnd());

    auto plain = onFirstChild(SimXml::disconnected(QStringLiteral("aim:ALICE"), false, QString()));
    EXPECT_EQ(plain->readConnectionEvent(connected, error), alice) << "keys name accounts in any case";
    // The variable still held the error of the first element. A disconnect without one must clear
    // it, or a caller that uses the same variable again would report an old error.
    EXPECT_FALSE(error);
}

TEST_F(CallbackReadersTest, BuddyIcons)
{
    const QString data = png();
    // Three icons with different shapes: a contact's with data, one with no contact name and the
    // hash for no icon, and one written by hand with a separate end tag.
    auto parser =
        onFirstChild(SimXml::buddyIcon(aliceKey(), QStringLiteral("bob"), QStringLiteral("h2"), data) +
                     SimXml::buddyIcon(aliceKey(), QString(), Icon::noIconHash(), QString()) +
                     QStringLiteral("<bi a=\"aim:alice\" c=\"eve\" h=\"h3\"></bi><i n=\"after\"></i>"));
    const auto contactIcon = parser->readBuddyIconEvent();
    ASSERT_TRUE(contactIcon);
    EXPECT_TRUE(parser->isElement("bi"));
    EXPECT_EQ(contactIcon->account(), alice);
    EXPECT_EQ(contactIcon->contactUsername(), QLatin1String("bob"));
    EXPECT_EQ(contactIcon->hash(), QLatin1String("h2"));
    EXPECT_TRUE(contactIcon->isBuddyAccountEvent());
    EXPECT_TRUE(contactIcon->hasIconData());
    // Compared with the decoded bytes, so the event hands out the picture itself and not its
    // Base64 text.
    EXPECT_EQ(contactIcon->iconData(), DataCodecs::dataWithBase64EncodedString(data));
    EXPECT_EQ(contactIcon->iconImage().size(), QSizeF(4, 3));
    EXPECT_FALSE(contactIcon->isNoIconHash());
    const auto bob = contactIcon->contact();
    ASSERT_TRUE(bob);
    // The event leads to the same object that the registry gives for this handle and account, not
    // to a detached copy as readContact() does.
    EXPECT_EQ(bob, user().buddyAccountByHandle(QStringLiteral("bob"), alice));
    EXPECT_EQ(contactIcon->buddyIconOwner(), bob);

    parser->read();
    const auto ownIcon = parser->readBuddyIconEvent();
    ASSERT_TRUE(ownIcon);
    // With no contact named, the icon belongs to the user's own account, so contact() is null and
    // the owner is alice. Code that handles both kinds should go through buddyIconOwner().
    EXPECT_TRUE(ownIcon->isUserAccountEvent());
    EXPECT_FALSE(ownIcon->contact());
    EXPECT_EQ(ownIcon->buddyIconOwner(), alice);
    EXPECT_FALSE(ownIcon->hasIconData());
    EXPECT_TRUE(ownIcon->iconData().isEmpty());
    EXPECT_TRUE(ownIcon->iconImage().isNull());
    // The hash was sent but no data: this is how the absence of an icon is told, and iconData()
    // and iconImage() are empty accordingly.
    EXPECT_TRUE(ownIcon->isNoIconHash());

    // Written with an end tag after all: read through, so the walk goes on after it.
    parser->read();
    ASSERT_TRUE(parser->readBuddyIconEvent());
    EXPECT_TRUE(parser->isAtElementEnd());
    parser->read();
    EXPECT_TRUE(parser->isElement("i"));
}

TEST_F(CallbackReadersTest, ContactEventsOfEveryType)
{
    struct Case {
        const char* type;
        std::int32_t code;
    };
    // The type's text becomes a number: removed is 0, addreq is 1 and removereq is 2.
    for (const Case& c : {Case{"removed", 0}, Case{"addreq", 1}, Case{"removereq", 2}}) {
        auto parser = onFirstChild(SimXml::contactEvent(
            aliceKey(), QStringLiteral("bob"), QLatin1String(c.type), QStringLiteral("please add me")));
        const auto event = parser->readContactEvent();
        ASSERT_TRUE(event) << c.type;
        EXPECT_EQ(event->type(), c.code);
        // Exactly one of the three questions may be answered with yes, so all are asked for each
        // type.
        EXPECT_EQ(event->isRemovedEvent(), c.code == 0);
        EXPECT_EQ(event->isAddRequest(), c.code == 1);
        EXPECT_EQ(event->isRemoveRequest(), c.code == 2);
        EXPECT_EQ(event->account(), alice);
        EXPECT_EQ(event->contactUsername(), QLatin1String("bob"));
        EXPECT_EQ(event->message(), QLatin1String("please add me"));
        EXPECT_TRUE(parser->isElement("ce"));
    }
    auto silent =
        onFirstChild(SimXml::contactEvent(aliceKey(), QStringLiteral("bob"), QStringLiteral("removed"), {}));
    // An event sent without a message gives a null string rather than an empty one.
    EXPECT_TRUE(silent->readContactEvent()->message().isNull());
}

TEST_F(CallbackReadersTest, FileOffer)
{
    auto parser =
        onFirstChild(SimXml::fileOffer(aliceKey(), QStringLiteral("bob"), QStringLiteral("Xf3rT0k"),
                                       QStringLiteral("holiday.jpg"), 123456, QStringLiteral("look")));
    const auto offer = parser->readFileTransferRequest();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->account(), alice);
    EXPECT_EQ(offer->buddyUsername(), QLatin1String("bob"));
    // The request keeps the real token, as the transfer needs it; the description checked below
    // shows asterisks in its place.
    EXPECT_EQ(offer->transferToken(), QLatin1String("Xf3rT0k"));
    EXPECT_EQ(offer->fileName(), QLatin1String("holiday.jpg"));
    EXPECT_EQ(offer->size(), 123456);
    EXPECT_EQ(offer->message(), QLatin1String("look"));
    const auto bob = offer->buddyAccount();
    ASSERT_TRUE(bob);
    // As with the icons, the offer leads to the registry's object for bob.
    EXPECT_EQ(bob, user().buddyAccountByHandle(QStringLiteral("bob"), alice));
    // The description is for the log: everything but the token.
    EXPECT_EQ(offer->description(), QLatin1String("FT request from bob to aim:alice, fileName=holiday.jpg, "
                                                  "size=123456, token=****, messsage=look"));
}

TEST_F(CallbackReadersTest, PropertiesInfoAndStatus)
{
    // Four elements in a row are read with a single read() between them, so each reader must also
    // leave the parser in the right place for the next one.
    auto parser = onFirstChild(
        SimXml::accountProperty(aliceKey(), QStringLiteral("displayname"), QStringLiteral("Alice A.")) +
        SimXml::info(QStringLiteral("timeout"), QStringLiteral("7200")) +
        SimXml::accountStatus(aliceKey(), QStringLiteral("away"), QStringLiteral("back soon")) +
        SimXml::accountStatus(QStringLiteral("yahoo:heidi"), QStringLiteral("offline"), QString()));
    const auto property = parser->readAccountProperty();
    ASSERT_TRUE(property);
    EXPECT_EQ(property->account(), alice);
    EXPECT_EQ(property->name(), QLatin1String("displayname"));
    EXPECT_EQ(property->value(), QLatin1String("Alice A."));
    parser->read();
    const auto info = parser->readInfoUpdate();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name(), QLatin1String("timeout"));
    EXPECT_EQ(info->value(), QLatin1String("7200"));
    parser->read();
    const auto away = parser->readAccountStatusChange();
    ASSERT_TRUE(away);
    EXPECT_EQ(away->account(), alice);
    EXPECT_EQ(away->mode(), ModeAway);
    EXPECT_EQ(away->message(), QLatin1String("back soon"));
    parser->read();
    const auto offline = parser->readAccountStatusChange();
    ASSERT_TRUE(offline);
    // The second status names another account than the first, so the account must come from the
    // element itself and not from the one read before.
    EXPECT_EQ(offline->account(), yahoo);
    EXPECT_EQ(offline->mode(), ModeOffline);
    // No status text was sent, so the message is null.
    EXPECT_TRUE(offline->message().isNull());
    // Nothing follows the last element, so this read() arrives at the end tag of the surrounding
    // body.
    parser->read();
    EXPECT_TRUE(parser->isAtElementEnd());
    EXPECT_TRUE(parser->isElement("body"));
}

TEST_F(CallbackReadersTest, RoomInvitationAndThreadInformation)
{
    // After an invitation come two thread elements: one for a thread-service account with its
    // details filled in, and one that names alice's account, which is not of that kind. The last
    // element marks the place to be reached after both.
    auto parser = onFirstChild(SimXml::roomInvite(aliceKey(), QStringLiteral("lobby"), QStringLiteral("bob"),
                                                  QStringLiteral("Ch4tT0k"), QStringLiteral("join us")) +
                               SimXml::threadInfo(QStringLiteral("hoxa:dana@pellune.example"),
                                                  QStringLiteral("t-17"), QStringLiteral("m-3"),
                                                  QStringLiteral("Trip"), QStringLiteral("trip-2024")) +
                               SimXml::threadInfo(aliceKey(), QStringLiteral("t-18"), {}, {}, {}) +
                               SimXml::info(QStringLiteral("end"), {}));
    const auto invite = parser->readRoomInvite();
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->userAccount(), alice);
    EXPECT_EQ(invite->from(), QLatin1String("bob"));
    EXPECT_EQ(invite->roomName(), QLatin1String("lobby"));
    EXPECT_EQ(invite->invitationMessage(), QLatin1String("join us"));
    EXPECT_EQ(invite->token(), QLatin1String("Ch4tT0k"));
    EXPECT_TRUE(parser->isElement("ri"));

    parser->read();
    const auto info = parser->readThreadInfo();
    ASSERT_TRUE(info);
    // The thread carries its account under a getter of its own, separate from the userAccount()
    // that an invitation has.
    EXPECT_EQ(info->hoxaAccount(), hoxa);
    EXPECT_EQ(info->threadId(), QLatin1String("t-17"));
    EXPECT_EQ(info->membershipId(), QLatin1String("m-3"));
    EXPECT_EQ(info->subject(), QLatin1String("Trip"));
    EXPECT_EQ(info->uniqueName(), QLatin1String("trip-2024"));
    EXPECT_TRUE(parser->isAtElementEnd());

    // A thread needs a thread-service account.
    parser->read();
    EXPECT_FALSE(parser->readThreadInfo());
    // The refused element was still read through, so one step is enough to reach the element after
    // it.
    parser->read();
    EXPECT_TRUE(parser->isElement("i"));
}

TEST_F(CallbackReadersTest, SignOnAnswer)
{
    // The sign-on answer is read with a Parser of its own instead of onFirstChild(), so the test
    // takes the opening steps itself: one read() to reach the body, the check of the call's
    // result, and another read() to reach the first child.
    Parser parser(SimXml::body(
        SimXml::sessionToken(QStringLiteral("T0k3n"), QStringLiteral("http://127.0.0.1:9/c2"),
                             QStringLiteral("socket://127.0.0.1:5222"), 41, 1700000000123LL) +
        SimXml::loginAccount(aliceKey(), false, QString()) +
        SimXml::loginAccount(QStringLiteral("yahoo:heidi"), true, QStringLiteral("bad password")) +
        QStringLiteral("<account aimRL=\"true\">aim:x</account><sessionToken/>")));
    parser.read();
    parser.checkCallResultIsSuccessful();
    parser.read();
    QString socketUrl, directUrl;
    // -1 is neither a value sent here nor the 0 expected for a missing one, so a number that the
    // reader left alone would be noticed.
    std::int32_t stanza = -1;
    // The time sent, 1700000000123, is far above 2147483647, the largest 32-bit value, so it needs
    // a 64-bit variable all the way.
    std::int64_t timestamp = -1;
    // The socket address is the first argument here and the direct one the second, the reverse of
    // the order in which SimXml::sessionToken() takes them. Both are strings, so the compiler
    // would not notice a swap.
    EXPECT_EQ(parser.readSessionToken(socketUrl, directUrl, stanza, timestamp), QLatin1String("T0k3n"));
    EXPECT_EQ(socketUrl, QLatin1String("socket://127.0.0.1:5222"));
    EXPECT_EQ(directUrl, QLatin1String("http://127.0.0.1:9/c2"));
    EXPECT_EQ(stanza, 41);
    EXPECT_EQ(timestamp, 1700000000123LL);

    // Both flags start as true, so the first account, which has no error and no limit, shows that
    // the reader clears them.
    bool isError = true, rateLimited = true;
    QString message;
    parser.read();
    // Returns the account's key as text, not an account object as the other readers do.
    EXPECT_EQ(parser.readLoginAccount(isError, message, rateLimited), aliceKey());
    EXPECT_FALSE(isError);
    EXPECT_FALSE(rateLimited);
    EXPECT_TRUE(message.isNull());
    parser.read();
    EXPECT_EQ(parser.readLoginAccount(isError, message, rateLimited), QLatin1String("yahoo:heidi"));
    EXPECT_TRUE(isError);
    EXPECT_EQ(message, QLatin1String("bad password"));
    parser.read();
    EXPECT_EQ(parser.readLoginAccount(isError, message, rateLimited), QLatin1String("aim:x"));
    // The account before had an error and this one has none, so the flag must be set anew for each
    // element; aimRL sets the other flag alone.
    EXPECT_FALSE(isError);
    EXPECT_TRUE(rateLimited);
    parser.read();
    // The empty element has none of the attributes. The token and the address come back null and
    // the numbers become 0, so nothing of the first session token, such as 41, is left in the
    // caller's variables.
    EXPECT_TRUE(parser.readSessionToken(socketUrl, directUrl, stanza, timestamp).isNull());
    EXPECT_EQ(timestamp, 0);
    EXPECT_EQ(stanza, 0);
    EXPECT_TRUE(socketUrl.isNull());
}

// Elements naming no registered own account tell nothing, register nothing and leave the rest of
// the batch readable.
TEST_F(CallbackReadersTest, UnknownAccountsYieldNothingAndCreateNothing)
{
    const QString stranger = QStringLiteral("aim:mallory");
    SimXml::Contact c;
    c.account = stranger;
    c.user = QStringLiteral("bob");
    c.resources = {{QStringLiteral("home")}};
    c.groups = {QStringLiteral("G")};
    // Eleven elements that must yield nothing, then one for alice that must arrive. Besides the
    // unregistered key there is a contact with no account attribute at all, a key without a colon,
    // and a thread account nobody has registered.
    const QStringList elements = {
        SimXml::contact(c),
        QStringLiteral("<c u=\"bob\"/>"),
        SimXml::disconnected(stranger, true, QStringLiteral("x")),
        SimXml::buddyIcon(stranger, QStringLiteral("bob"), QStringLiteral("h"), QString()),
        SimXml::contactEvent(stranger, QStringLiteral("bob"), QStringLiteral("addreq"), QStringLiteral("hi")),
        SimXml::fileOffer(stranger, QStringLiteral("bob"), QStringLiteral("t"), QStringLiteral("f"), 1, {}),
        SimXml::accountProperty(stranger, QStringLiteral("n"), QStringLiteral("v")),
        SimXml::accountStatus(stranger, QStringLiteral("available"), {}),
        SimXml::accountStatus(QStringLiteral("nocolon"), QStringLiteral("available"), {}),
        SimXml::roomInvite(stranger, QStringLiteral("r"), QStringLiteral("bob"), QStringLiteral("t"), {}),
        SimXml::threadInfo(QStringLiteral("hoxa:nobody@pellune.example"), QStringLiteral("t"), {}, {}, {}),
        SimXml::accountProperty(aliceKey(), QStringLiteral("last"), QStringLiteral("delivered")),
    };
    // Taken before the walk, so the comparison at the end does not depend on how many accounts the
    // fixture registers.
    const int accountsBefore = user().imAccountCount() + user().hoxaAccountCount();
    int results = 0;
    std::shared_ptr<AccountPropertyChangeEvent> last;
    // Adds one for a reader that returned an object. The handlers below share it, so one total
    // covers the different kinds of element.
    auto count = [&results](bool produced) { results += produced ? 1 : 0; };
    Parser parser(SimXml::batch(elements));
    // Each handler is listed under the element name it reads, so an element of the batch finds its
    // reader by its tag.
    walkBatch(parser, {{"c", [&](Parser& p) { count(p.readContact() != nullptr); }},
                       {"cn",
                        [&](Parser& p) {
                            bool connected = false;
                            std::shared_ptr<ZWError> error;
                            count(p.readConnectionEvent(connected, error) != nullptr);
                            // The element does carry an error text, but with no account to attach
                            // it to, no error may be handed out.
                            EXPECT_FALSE(error);
                        }},
                       {"bi", [&](Parser& p) { count(p.readBuddyIconEvent() != nullptr); }},
                       {"ce", [&](Parser& p) { count(p.readContactEvent() != nullptr); }},
                       {"ft", [&](Parser& p) { count(p.readFileTransferRequest() != nullptr); }},
                       {"ap",
                        [&](Parser& p) {
                            // Runs twice: the stranger's property gives null and alice's, the last
                            // in the batch, gives the event. Had the walk stopped early, last
                            // would still be null at the end.
                            last = p.readAccountProperty();
                            count(last != nullptr);
                        }},
                       {"s", [&](Parser& p) { count(p.readAccountStatusChange() != nullptr); }},
                       {"ri", [&](Parser& p) { count(p.readRoomInvite() != nullptr); }},
                       {"th", [&](Parser& p) { count(p.readThreadInfo() != nullptr); }}});
    EXPECT_EQ(results, 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->value(), QLatin1String("delivered"));
    // Looking up an unknown key must not register it as an account, and the contact names in these
    // elements must not create buddies either.
    EXPECT_EQ(user().imAccountCount() + user().hoxaAccountCount(), accountsBefore);
    EXPECT_FALSE(user().existingUserAccountFromKey(stranger));
    EXPECT_EQ(user().buddyAccountCount(), 0);
    EXPECT_TRUE(
        logText().contains(QLatin1String("callback element ce names no own account (aim:mallory), skipped")));
}

// An unknown contact-event or connection type skips that element alone.
TEST_F(CallbackReadersTest, UnknownEventTypesSkipOneElement)
{
    // Three elements without a usable type, namely an unknown word, no type at all and a
    // connection type that is not expected, followed by two good ones that must still be
    // delivered.
    const QStringList elements = {
        SimXml::contactEvent(aliceKey(), QStringLiteral("bob"), QStringLiteral("poke"), QStringLiteral("x")),
        QStringLiteral("<ce a=\"aim:alice\" c=\"bob\"></ce>"),
        QStringLiteral("<cn a=\"aim:alice\" t=\"connected\" e=\"true\">x</cn>"),
        SimXml::contactEvent(aliceKey(), QStringLiteral("carol"), QStringLiteral("addreq"), QString()),
        SimXml::disconnected(aliceKey(), false, QString()),
    };
    QStringList delivered;
    Parser parser(SimXml::batch(elements));
    walkBatch(parser, {{"ce",
                        [&](Parser& p) {
                            // Null means that the element was refused, so only the names of
                            // accepted events are collected.
                            if (const auto e = p.readContactEvent())
                                delivered.append(e->contactUsername());
                        }},
                       {"cn", [&](Parser& p) {
                            bool connected = true;
                            std::shared_ptr<ZWError> error;
                            if (const auto account = p.readConnectionEvent(connected, error))
                                delivered.append(account->key());
                            // Checked for both connection elements: the one of unknown type
                            // returns no account, yet it too sets the flag to false.
                            EXPECT_FALSE(connected);
                        }}});
    // The result keeps the order of the batch and holds nothing for bob, whose two events had no
    // valid type.
    EXPECT_EQ(delivered, QStringList({QStringLiteral("carol"), aliceKey()}));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("invalid contact event type: poke")));
    // A type that was not sent is logged as (null), so the log tells it apart from an unknown word
    // such as poke.
    EXPECT_TRUE(log.contains(QLatin1String("invalid contact event type: (null)")));
    EXPECT_TRUE(log.contains(QLatin1String("Unexpected connection type: connected")));
}
