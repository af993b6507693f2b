/*
 * Checks how a message stores the outcome of cutting its text: a text that stays plain leaves only
 * a parse state, while one with a link also keeps its segment list. The fixture installs a
 * ContentSplicer in TextSplicerPort before each test and takes it out afterwards, so no splicer
 * stays installed between tests.
 */
#include "content/ContentSplicer.h"
#include "content/Segment.h"
#include "content/Splice.h"
#include "model/InstantMessage.h"
#include "model/TextSplicerPort.h"
#include "model/UserAccount.h"

#include <gtest/gtest.h>

namespace {

class MessageSegmentsTest : public ::testing::Test {
protected:
    void SetUp() override { TextSplicerPort::install(std::make_shared<ContentSplicer>()); }
    void TearDown() override { TextSplicerPort::install(nullptr); }

    std::shared_ptr<InstantMessage> message(const QString& text)
    {
        return InstantMessage::initWithUserAccount(account, QStringLiteral("bob"), QString(), false,
                                                   QDateTime::currentDateTime(), text);
    }
    std::shared_ptr<UserAccount> account = std::make_shared<UserAccount>(ServiceGTalk, QStringLiteral("me"));
};

} // namespace

TEST_F(MessageSegmentsTest, AMessageKeepsTheContentSegmentsOnlyWhenItsTextIsNotPlain)
{
    auto plain = message(QStringLiteral("see you at eight"));
    ASSERT_TRUE(plain->parse());
    EXPECT_EQ(plain->parseState(), InstantMessage::ParsePlainText);
    EXPECT_TRUE(plain->cachedSegments().isEmpty());

    auto linked = message(QStringLiteral("see http://example.org/a at eight"));
    ASSERT_TRUE(linked->parse());
    EXPECT_EQ(linked->parseState(), InstantMessage::ParseSegments);
    const SegmentList& segments = linked->cachedSegments();
    // The pieces are "see ", the link and " at eight", which puts the link at index 1.
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments.at(1)->kind(), Segment::Kind::URL);
    EXPECT_EQ(segments.at(1)->text(), QStringLiteral("http://example.org/a"));
    // The first call returned true; a repeat on the already parsed message answers false.
    EXPECT_FALSE(linked->parse());
}
