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

TEST_F(ChatViewSendingTest, ReturnSendsTheTextTrimmedWithItsLineBreaksAndNothingForBlankText)
{
    struct Case {
        const char* name;
        QString inInput;
        QString sent; // none: nothing goes, the text stays
    };
    const Case cases[] = {
        {"spaces around", QStringLiteral("   hello there  "), QStringLiteral("hello there")},
        {"a line break inside", QStringLiteral("two\nlines"), QStringLiteral("two\nlines")},
        {"carriage returns and pairs", QStringLiteral("a\r\nb\rc\n"), QStringLiteral("a\nb\nc")},
        {"a next-line character", QStringLiteral("a\u0085b"), QStringLiteral("a\nb")},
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

namespace {

// Keys queued at once, as a fast typist's reach the client before its run loop turns again.
// In the stream "\r" is Return and "\n" is Shift+Return.
void postKeys(QWidget* target, const QString& stream)
{
    for (const QChar c : stream) {
        Qt::Key k = Qt::Key(c.toUpper().unicode());
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString text = c;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            k = Qt::Key_Return;
            modifiers = c == QLatin1Char('\n') ? Qt::ShiftModifier : Qt::NoModifier;
            text = QStringLiteral("\r");
        }
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, k, modifiers, text));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, k, modifiers, text));
    }
}

} // namespace

TEST_F(ChatViewSendingTest, KeysQueuedAtFullSpeedSendEachTextAsItStoodAtItsReturn)
{
    struct Case {
        const char* name;
        QString keys;
        QStringList sent;
        QString left; // in the input afterwards
    };
    const Case cases[] = {
        {"two lines",
         QStringLiteral("line one\rline two\r"),
         {QStringLiteral("line one"), QStringLiteral("line two")},
         QString()},
        {"the next one half typed",
         QStringLiteral("loop message number 61\rloop message num"),
         {QStringLiteral("loop message number 61")},
         QStringLiteral("loop message num")},
        {"one letter each",
         QStringLiteral("a\rb\rc\r"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         QString()},
        {"Returns on nothing send nothing", QStringLiteral("\r\rok\r\r"), {QStringLiteral("ok")}, QString()},
        {"Shift+Return breaks the line",
         QStringLiteral("line one\nline two\rnext\r"),
         {QStringLiteral("line one\nline two"), QStringLiteral("next")},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue->sent.clear();
        const qsizetype before = annChat->loadedMessages().size();
        AlphaInput& input = inputOf(*chat);
        input.clearText();
        waitForFocus(*chat);
        postKeys(focus(), c.keys);
        ASSERT_TRUE(ptest::waitUntil([&] { return queue->sent.size() >= c.sent.size(); }));
        settle();
        EXPECT_EQ(sentTexts(), c.sent);
        EXPECT_EQ(input.text(), c.left);
        QStringList shown;
        for (qsizetype i = before; i < annChat->loadedMessages().size(); ++i)
            shown << annChat->loadedMessages().at(i)->text();
        EXPECT_EQ(shown, c.sent) << "the chat holds what went out";
    }
    EXPECT_FALSE(Screenshot::save(*window, QLatin1String("chat-sent-at-full-speed")).isEmpty());
}

TEST_F(ChatViewSendingTest, ShiftReturnOpensThePanelWithALineBreakAndSendsNothingOnItsOwn)
{
    key(Qt::Key_Return, Qt::ShiftModifier);
    AlphaInput& input = inputOf(*chat);
    EXPECT_EQ(input.text(), QStringLiteral("\n"));
    EXPECT_EQ(input.fieldState(), AlphaInput::FieldPanel);
    type(QStringLiteral("hi"));
    key(Qt::Key_Enter, Qt::ShiftModifier);
    type(QStringLiteral("there"));
    EXPECT_TRUE(queue->sent.isEmpty());
    key(Qt::Key_Return);
    EXPECT_EQ(sentTexts(), QStringList{QStringLiteral("hi\nthere")}) << "trimmed at both ends";
    EXPECT_EQ(input.text(), QString());
}

TEST_F(ChatViewSendingTest, AClickOnTheEmptyInputsSquareKeepsItAndTheNextKeyOpensThePanel)
{
    AlphaInput& input = inputOf(*chat);
    ASSERT_EQ(input.fieldState(), AlphaInput::FieldHidden);
    clickView(input);
    EXPECT_TRUE(input.isFieldShown()) << "not a tap on the messages";
    EXPECT_TRUE(hasFocus(*chat));
    type(QStringLiteral("x"));
    EXPECT_EQ(input.fieldState(), AlphaInput::FieldPanel);
    EXPECT_EQ(input.text(), QStringLiteral("x"));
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

TEST_F(ChatViewSendingTest, ARefusedSendAtFullSpeedKeepsEveryTextInTheInputInOrder)
{
    OutgoingMessagePort::install(nullptr);
    postKeys(focus(), QStringLiteral("are you there?\rhello\rhal"));
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    settle();
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    settle();
    EXPECT_EQ(ptest::showingAlert(), nullptr) << "one refusal, one alert";
    EXPECT_EQ(inputOf(*chat).text(), QStringLiteral("are you there?\nhello\nhal"));
    EXPECT_TRUE(annChat->loadedMessages().isEmpty());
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
