// Sending from the chat window's input with real keys: what goes to the chat, what stays typed.
#include "ChatWindowTestSupport.h"

#include "chat/OutgoingText.h"

using cwtest::ChatWindowTest;

namespace {

class ChatViewSendingTest : public ChatWindowTest {
protected:
    void SetUp() override
    {
        ChatWindowTest::SetUp();
        open();
        chat = &show(annChat);
        waitForFocus(*chat);
    }
    ChatController* chat = nullptr;
};

} // namespace

TEST_F(ChatViewSendingTest, ReturnSendsTheTextTrimmedOnOneLineAndNothingForBlankText)
{
    struct Case {
        const char* name;
        QString inInput;
        QString sent; // none: nothing goes, the text stays
    };
    const Case cases[] = {
        {"spaces around", QStringLiteral("   hello there  "), QStringLiteral("hello there")},
        {"a line break inside", QStringLiteral("two\nlines"), QStringLiteral("twolines")},
        {"carriage returns and pairs", QStringLiteral("a\r\nb\rc\n"), QStringLiteral("abc")},
        {"line breaks only", QStringLiteral("\n\r\n"), QString()},
        {"spaces only", QStringLiteral("    "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue->sent.clear();
        AlphaInput& input = inputOf(*chat);
        input.clearText();
        input.setInitialText(c.inInput);
        waitForFocus(*chat);
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Return);
        if (c.sent.isNull()) {
            EXPECT_TRUE(queue->sent.isEmpty());
            EXPECT_FALSE(input.text().isEmpty()) << "the text stays to be mended";
            EXPECT_TRUE(OutgoingText::clean(input.text()).isEmpty());
        } else {
            EXPECT_EQ(sentTexts(), QStringList{c.sent});
            EXPECT_EQ(input.text(), QString()) << "a text the chat took is cleared";
            EXPECT_EQ(annChat->loadedMessages().last()->text(), c.sent);
        }
    }
}

TEST_F(ChatViewSendingTest, TypedKeysGoOutOnceAlsoWhenReturnIsHeld)
{
    type(QStringLiteral("hi Ann"));
    EXPECT_EQ(inputOf(*chat).fieldState(), AlphaInput::FieldPanel) << "the first key opens the panel";
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus(), &press);
    settle();
    for (int i = 0; i < 4; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(focus(), &repeat);
        settle();
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus(), &release);
    settle();
    EXPECT_EQ(sentTexts(), QStringList{QStringLiteral("hi Ann")});
    EXPECT_EQ(inputOf(*chat).text(), QString());
}

TEST_F(ChatViewSendingTest, ARefusedSendShowsTheAlertAndKeepsTheTypedText)
{
    // Nothing signed on: the session refuses at once.
    OutgoingMessagePort::install(nullptr);
    type(QStringLiteral("are you there?"));
    key(Qt::Key_Return);
    AlertView* alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Send Message Error"));
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    settle();
    EXPECT_EQ(OutgoingText::clean(inputOf(*chat).text()), QStringLiteral("are you there?"));
    EXPECT_TRUE(annChat->loadedMessages().isEmpty()) << "nothing was added to the chat";
}

TEST_F(ChatViewSendingTest, AResendThatGoesThroughLeavesTheTextBeingTyped)
{
    auto failed = add(annChat, QStringLiteral("lost on the way"), true);
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    settle();
    type(QStringLiteral("half a thought"));
    BubbleTableView& table = *chat->chatView()->bubble();
    BubbleTableViewCell* cell = nullptr;
    for (const auto& item : table.messageItems())
        if (item->message() == failed)
            cell = table.cellForMessageItem(item.get());
    ASSERT_NE(cell, nullptr);
    clickView(*cell->bubble());
    ASSERT_NE(ptest::showingAlert(), nullptr) << "the resend question";
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    settle();
    EXPECT_EQ(sentTexts(), QStringList{QStringLiteral("lost on the way")});
    EXPECT_EQ(inputOf(*chat).text(), QStringLiteral("half a thought"));
}
