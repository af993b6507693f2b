/*
 * Puts oversized texts, names and lists into message, contact and account status elements and
 * compares what the parser's readers return with the limits in InputCaps. SimXml builds each
 * element, readOne parses it, and the returned model object shows whether a value was shortened or
 * the reader answered null. The 1 MiB string from mebibyte() serves as the oversized value
 * throughout, while texts and names of exactly the permitted length pin down the border.
 */
#include "ParserTestSupport.h"

#include "model/BuddyAccount.h"
#include "model/InstantMessage.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/InputCaps.h"

using namespace stest;

namespace {

// What the relay hands over is bounded where it comes in: free texts are cut, names that identify
// something are dropped with their element, and the reader goes on with the next element.
class InputCapsTest : public ParserTest {
protected:
    // Reads the first element with `read`, then checks the reader stands before the next one.
    template <class Read> auto readOne(const QString& elementXml, Read read)
    {
        auto parser = onFirstChild(elementXml + SimXml::info(QStringLiteral("after"), QString()));
        auto result = read(*parser);
        // A reader leaves the parser on the end of its own element, so a single step must land on
        // the appended "i". A reader that stopped early, or ran on after cutting a text, would
        // land somewhere else.
        parser->read();
        EXPECT_TRUE(parser->isElement("i")) << "the reader must stop at the element's end";
        return result;
    }

    SimXml::Message message(const QString& from, const QString& text)
    {
        SimXml::Message m;
        m.account = aliceKey();
        m.from = from;
        m.text = text;
        m.ts = 1700000000000LL;
        return m;
    }

    static const QString& mebibyte()
    {
        static const QString text(1024 * 1024, QLatin1Char('w'));
        return text;
    }
};

} // namespace

TEST_F(InputCapsTest, MessageTextsAreCutAndSendersBeyondANameAreDropped)
{
    const auto readMessage = [](Parser& p) { return p.readMessage(); };
    const auto big = readOne(SimXml::message(message(QStringLiteral("bob"), mebibyte())), readMessage);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->text().size(), InputCaps::kMessageText);
    // The log names both lengths, 1024 * 1024 = 1048576 before and 65536 after, so a cut can be
    // traced later.
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("message text of 1048576 characters cut to 65536")));

    // Never half a character: the pair that would straddle the cap goes.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji is one character but two UTF-16 units in a QString, which makes this text 65535 +
    // 2 = 65537 units long. A cut at 65536 would keep only the first half of the pair, so the
    // result ends at 65535.
    const QString straddling = QString(InputCaps::kMessageText - 1, QLatin1Char('a')) + pair;
    const auto cut = readOne(SimXml::message(message(QStringLiteral("bob"), straddling)), readMessage);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text(), QString(InputCaps::kMessageText - 1, QLatin1Char('a')));

    // The limit is inclusive: a text of exactly 65536 units comes back unchanged.
    const QString atCap = QString(InputCaps::kMessageText, QLatin1Char('b'));
    EXPECT_EQ(readOne(SimXml::message(message(QStringLiteral("bob"), atCap)), readMessage)->text(), atCap);

    EXPECT_EQ(readOne(SimXml::message(message(mebibyte(), QStringLiteral("hi"))), readMessage), nullptr)
        << "a 1 MiB sender would name a chat";
    SimXml::Message inRoom = message(QStringLiteral("bob"), QStringLiteral("hi"));
    inRoom.room = mebibyte();
    EXPECT_EQ(readOne(SimXml::message(inRoom), readMessage), nullptr);
    EXPECT_TRUE(
        readOne(SimXml::message(message(QString(InputCaps::kName, QLatin1Char('n')), QStringLiteral("hi"))),
                readMessage))
        << "a name right at the cap is kept";
}

TEST_F(InputCapsTest, RosterEntriesAndStatusTextsAreBounded)
{
    const auto readContact = [](Parser& p) { return p.readContact(); };
    SimXml::Contact c;
    c.account = aliceKey();
    c.user = QStringLiteral("bob");
    c.nickname = mebibyte();
    c.resources = {{QStringLiteral("home"), QStringLiteral("away"), mebibyte(), 1}};
    for (int i = 0; i < 1000; ++i)
        c.groups.append(QStringLiteral("group %1").arg(i));
    // Put in front so that it is among the groups that are kept. Of the 1001 groups only the first
    // kEntryParts - 1 survive, and the first of them is itself cut to kName.
    c.groups.prepend(mebibyte());
    const auto bob = readOne(SimXml::contact(c), readContact);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->nickname().size(), InputCaps::kName);
    // Ends the test here if there is no resource, because first() must not be called on an empty
    // list.
    ASSERT_FALSE(bob->resources().isEmpty());
    EXPECT_EQ(bob->resources().first()->statusMessage().size(), InputCaps::kStatusText);
    EXPECT_EQ(bob->groups().size(), InputCaps::kEntryParts - 1) << "one part is the resource";
    EXPECT_EQ(bob->groups().first().size(), InputCaps::kName);

    SimXml::Contact huge;
    huge.account = aliceKey();
    huge.user = mebibyte();
    EXPECT_EQ(readOne(SimXml::contact(huge), readContact), nullptr);

    const auto status = readOne(SimXml::accountStatus(aliceKey(), QStringLiteral("away"), mebibyte()),
                                [](Parser& p) { return p.readAccountStatusChange(); });
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message().size(), InputCaps::kStatusText);
}
