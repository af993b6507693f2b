// Sending from the chat window's input with real keys: what goes to the chat, what stays typed.
#include "ChatWindowTestSupport.h"

#include "chat/OutgoingText.h"
#include "platform/ui/Label.h"

#include "DrawnTexts.h"

using cwtest::ChatWindowTest;

namespace {

// Drives the chat window's input with key events and clicks, then compares what reached the send
// queue, what the input still holds and what the chat lists. The set-up opens the window on Ann's
// chat and waits for the input's focus, so a test can type at once. Keys go in one by one, or are
// posted in a batch to the focused widget or to the window itself, which is how typing faster than
// the event loop is imitated. Installing a null outgoing port makes sends fail. Tests with a table
// of cases share one window, so they empty the queue and the input before each case, while the
// chat keeps its earlier messages.
class ChatViewSendingTest : public ChatWindowTest {
protected:
    void SetUp() override
    {
        ChatWindowTest::SetUp();
        open();
        chat = &show(annChat);
        waitForFocus(*chat);
    }
    // A case's start: nothing sent, the input empty and holding the keys.
    AlphaInput& emptiedInput()
    {
        // Only the queue and the input are emptied. Messages sent by earlier cases stay in the
        // chat, so a count taken there has to allow for them.
        queue->sent.clear();
        AlphaInput& input = inputOf(*chat);
        input.clearText();
        waitForFocus(*chat);
        return input;
    }
    // A plain pointer to the controller that show returned; the fixture doesn't own it through
    // this field.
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
    // In the third case "\r\n" counts as one break, the lone "\r" becomes "\n" and the last "\n"
    // is trimmed, so "a\r\nb\rc\n" goes out as "a\nb\nc". The null QString() marks a case that
    // sends nothing, and the loop asks isNull to tell.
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
        // Control+End goes to the end of the whole text; End alone would stop at the end of a line
        // in the cases that hold several.
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Return);
        if (c.sent.isNull()) {
            EXPECT_TRUE(queue->sent.isEmpty());
            EXPECT_FALSE(input.text().isEmpty()) << "the text stays to be mended";
            // Together with the check above this says that something is left but nothing worth
            // sending. The exact text isn't compared, so a line break added by the Return itself
            // would pass.
            EXPECT_TRUE(OutgoingText::clean(input.text()).isEmpty());
        } else {
            EXPECT_EQ(sentTexts(), QStringList{c.sent});
            EXPECT_EQ(input.text(), QString()) << "a text the chat took is cleared";
            // Earlier cases have left their messages in the chat, so only the last one belongs to
            // this case.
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
        // Qt's key codes for plain Latin letters are those of the capitals, so "a" becomes Key_A.
        // The text passed along keeps the letter as it was written, which is why case survives
        // although no Shift is set.
        Qt::Key k = Qt::Key(c.toUpper().unicode());
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString text = c;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            k = Qt::Key_Return;
            modifiers = c == QLatin1Char('\n') ? Qt::ShiftModifier : Qt::NoModifier;
            // Both kinds of Return carry the text "\r"; the Shift modifier alone tells a line
            // break from a send.
            text = QStringLiteral("\r");
        }
        // postEvent takes ownership of the event, which must therefore come from new. Nothing is
        // delivered until the event loop runs, so the whole stream is waiting before the first key
        // is handled.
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
    // In the last case Shift+Return only breaks the line, so the first "\r" sends "line one\nline
    // two" as one message and the second sends "next". In the case before it, four of the five
    // keys that are not letters meet an empty input or follow a send, and only "ok" goes out.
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
        // The chat still holds what earlier cases sent. The first case leaves two messages, so the
        // second starts reading at index 2.
        const qsizetype before = annChat->loadedMessages().size();
        AlphaInput& input = inputOf(*chat);
        input.clearText();
        waitForFocus(*chat);
        postKeys(focus(), c.keys);
        // The wait ends once enough messages are out. Settling afterwards lets the remaining keys
        // arrive, so that a surplus send shows up in the comparison and the half-typed text is
        // complete.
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
    // Key_Enter is the keypad's key and a different code from Key_Return; with Shift it has to
    // break the line just the same.
    key(Qt::Key_Enter, Qt::ShiftModifier);
    type(QStringLiteral("there"));
    EXPECT_TRUE(queue->sent.isEmpty());
    key(Qt::Key_Return);
    // The input held "\nhi\nthere": the leading break is trimmed and the inner one is kept.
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
    // sendEvent delivers at once and doesn't take ownership, so this event may live on the stack,
    // unlike the posted ones.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus(), &press);
    settle();
    for (int i = 0; i < 4; ++i) {
        // The last argument marks the press as an auto-repeat. The four repeats meet an input the
        // first press has already emptied, and must neither send again nor leave line breaks in
        // it.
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
    // Compared after cleaning, so a line break left at the end by the refused Return makes no
    // difference.
    EXPECT_EQ(OutgoingText::clean(inputOf(*chat).text()), QStringLiteral("are you there?"));
    EXPECT_TRUE(annChat->loadedMessages().isEmpty()) << "nothing was added to the chat";
}

TEST_F(ChatViewSendingTest, ARefusedSendAtFullSpeedKeepsEveryTextInTheInputInOrder)
{
    OutgoingMessagePort::install(nullptr);
    postKeys(focus(), QStringLiteral("are you there?\rhello\rhal"));
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    // The rest of the queued keys arrive here, while the alert is up, when they could most easily
    // be lost or raise another alert.
    settle();
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    settle();
    EXPECT_EQ(ptest::showingAlert(), nullptr) << "one refusal, one alert";
    // Each refused Return ends up as a line break: the first text stays, "hello" follows on its
    // own line, and "hal" on the third.
    EXPECT_EQ(inputOf(*chat).text(), QStringLiteral("are you there?\nhello\nhal"));
    EXPECT_TRUE(annChat->loadedMessages().isEmpty());
}

TEST_F(ChatViewSendingTest, AResendThatGoesThroughLeavesTheTextBeingTyped)
{
    auto failed = add(annChat, QStringLiteral("lost on the way"), true);
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    settle();
    // Typed before the resend, since a send from the input clears it. The resend starts from the
    // bubble, so the same clearing would wipe out a draft that was never sent.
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

namespace {

// Keys as the window system delivers them: to the window, which hands each to whatever has the
// focus when its turn comes.
void postToWindow(QWidget* top, const QString& stream)
{
    for (const QChar c : stream) {
        const bool ret = c == QLatin1Char('\r');
        const Qt::Key k = ret ? Qt::Key_Return : Qt::Key(c.toUpper().unicode());
        // windowHandle is null until the native window exists, so the widget must have been shown
        // first. Unlike postKeys, this function has no Shift+Return: a "\n" in the stream would go
        // as an ordinary character.
        QCoreApplication::postEvent(top->windowHandle(),
                                    new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(top->windowHandle(),
                                    new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier, QString(c)));
    }
}

} // namespace

TEST_F(ChatViewSendingTest, AFoldedDraftShowsItsWordsAndTheFirstKeyTypedShowsItWholeBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        bool lineBreakAfterDraft; // Shift+Return before folding
        QString typed;            // into the folded draft; "\r" is Return
        QString shown;            // the panel's text then, which the next Return sends
    };
    // The first key into a folded draft opens it and starts a new line, so "draft one" and "second
    // message" are joined by "\n". In the third case the draft already ends in a break, and "x"
    // follows it directly. A Return as the first key adds nothing and sends nothing.
    const Case cases[] = {
        {"typing goes on a line of its own", false, QStringLiteral("second message"),
         QStringLiteral("draft one\nsecond message")},
        {"Return only shows the draft", false, QStringLiteral("\r"), QStringLiteral("draft one")},
        {"a draft ending in a line break takes no second one", true, QStringLiteral("x"),
         QStringLiteral("draft one\nx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlphaInput& input = emptiedInput();
        type(QStringLiteral("draft one"));
        if (c.lineBreakAfterDraft)
            key(Qt::Key_Return, Qt::ShiftModifier);
        key(Qt::Key_Escape);
        ASSERT_EQ(input.fieldState(), AlphaInput::FieldMinimized) << "Escape folds the panel";
        // Folded, it still says what it holds, where a click reaches it.
        Label* words = input.draftLabel();
        ASSERT_FALSE(words->isHidden());
        // Holds for the third case too, where the draft is "draft one\n": the label leaves out the
        // break at the end.
        EXPECT_EQ(words->text(), QStringLiteral("draft one"));
        const QRectF shown = words->convertRectToView(words->bounds(), nullptr);
        EXPECT_TRUE(window->bounds().contains(shown));
        // The hit test yields the view that a click at the label's centre would reach. Walking up
        // its superviews must meet the input; if something else lay on top, the chain would miss
        // it.
        bool onInput = false;
        for (View* v = window->hitTest(shown.center(), nullptr); v != nullptr; v = v->superview())
            onInput = onInput || v == &input;
        EXPECT_TRUE(onInput) << "covered";
        EXPECT_TRUE(ptest::textsDrawnWhole(*window).contains(QStringLiteral("draft one")));
        Screenshot::save(*window, QStringLiteral("chat-input-folded-draft"));

        postKeys(focus(), c.typed);
        settle();
        EXPECT_EQ(input.fieldState(), AlphaInput::FieldPanel) << "the draft shows";
        EXPECT_EQ(input.text(), c.shown);
        EXPECT_TRUE(queue->sent.isEmpty()) << "nothing went unseen";
        postKeys(focus(), QStringLiteral("\r"));
        ASSERT_TRUE(ptest::waitUntil([&] { return !queue->sent.isEmpty(); }));
        EXPECT_EQ(sentTexts(), QStringList{c.shown});
    }
}

TEST_F(ChatViewSendingTest, AClickOnTheFoldedDraftOpensItWithTheCaretAtItsEnd)
{
    type(QStringLiteral("half a thought"));
    tapMessages(*chat);
    AlphaInput& input = inputOf(*chat);
    ASSERT_EQ(input.fieldState(), AlphaInput::FieldMinimized);
    clickView(*input.draftLabel());
    EXPECT_EQ(input.fieldState(), AlphaInput::FieldPanel);
    // The leading space shows that the caret continues the same line. Had these keys gone into the
    // folded draft, they would have begun a new one.
    type(QStringLiteral(" and more"));
    EXPECT_EQ(input.text(), QStringLiteral("half a thought and more")) << "opened by hand, it goes on";
}

TEST_F(ChatViewSendingTest, KeysThatNoFieldTookReachTheInputWithTheirReturnAtFullSpeed)
{
    struct Case {
        const char* name;
        bool signedOn;
        QString draft; // folded away before
        QStringList sent;
        QString left;
    };
    // With the draft folded, "h" opens the panel on a new line, so the Return after "hello" finds
    // the text in view and sends "draft\nhello" whole. A Return as the first key would only have
    // opened it.
    const Case cases[] = {
        {"signed on", true, QString(), {QStringLiteral("hello")}, QString()},
        {"behind a folded draft", true, QStringLiteral("draft"), {QStringLiteral("draft\nhello")}, QString()},
        {"the account offline", false, QString(), {}, QStringLiteral("hello")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlphaInput& input = emptiedInput();
        if (!c.draft.isEmpty()) {
            type(c.draft);
            key(Qt::Key_Escape);
        }
        if (!c.signedOn)
            OutgoingMessagePort::install(nullptr);
        // The focus is elsewhere, as after a popover or a list had it: the keys reach the window.
        input.hideKeyboard();
        window->widget()->setFocus();
        settle();
        // If the editor still had the focus, the keys would take the ordinary way and the case
        // would prove nothing.
        ASSERT_NE(focus(), input.textView()->editor());
        postToWindow(window->widget(), QStringLiteral("hello\r"));
        if (c.signedOn) {
            ASSERT_TRUE(ptest::waitUntil([&] { return !queue->sent.isEmpty(); })) << "the Return was lost";
        } else {
            ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }))
                << "Return while offline says nothing";
            AlertView* alert = ptest::showingAlert();
            EXPECT_EQ(alert->title(), QStringLiteral("Send Message Error"));
            Screenshot::save(*window, QStringLiteral("chat-send-refused-offline"));
            // Escape answers the alert; the next one folds the panel that kept the text.
            QTest::keyClick(focus(), Qt::Key_Escape);
            settle();
            EXPECT_EQ(ptest::showingAlert(), nullptr);
            // The focus may return only some turns of the event loop after the alert closes, and
            // the second Escape must not be sent before that.
            ASSERT_TRUE(ptest::waitUntil([&] { return hasFocus(*chat); }))
                << "the keys come back to the input";
            EXPECT_EQ(input.fieldState(), AlphaInput::FieldPanel);
            key(Qt::Key_Escape);
            EXPECT_EQ(input.fieldState(), AlphaInput::FieldMinimized) << "the second Escape folds it";
            // Sending works again for whatever case follows this one in the table.
            OutgoingMessagePort::install(queue);
        }
        settle();
        EXPECT_EQ(sentTexts(), c.sent);
        // The refused Return may leave a break behind "hello", so the text is cleaned before
        // comparing.
        EXPECT_EQ(OutgoingText::clean(input.text()), c.left);
    }
}
