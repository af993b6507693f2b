/*
 * Checks the chat's text input as it moves between a small square with dots, an open panel and a
 * minimised square that may show a draft. The fixture places an AlphaInput in an area view with
 * ChatArea as its delegate, which counts callbacks, records what would be sent and can refuse a
 * message. Keys are sent as Qt events to whichever widget has the focus, so the keyboard must be
 * shown before a test types. Layout is checked by expectLayout after a transition, and counters
 * are read after waiting or flushing, since callbacks may come late. The last test puts the plain
 * Input behind the same delegate.
 */
#include "../platform_graphics/PixelSupport.h"
#include "../platform_ui/ControllerTestSupport.h"

#include "chat/AlphaBackgroundView.h"
#include "chat/AlphaInput.h"
#include "chat/Input.h"
#include "chat/InputDelegate.h"

#include "foundation/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SteadyClock.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

// The owner's side of an input, as the chat view answers it: it sends the text trimmed and on
// one line, and clears the input when the chat takes the message.
class ChatArea : public InputDelegate {
public:
    QRectF boundsWithKeyboardUp() override { return area->bounds(); }
    ViewController* viewController() override { return nullptr; }
    bool hideFieldIfEmpty() override { return hideIfEmpty; }
    void didCancelEditing() override { ++cancelled; }
    void didBeginEditing() override { ++began; }
    // The count goes up even when nothing is left to send, so finished shows how often a Return
    // got through while sent holds only real messages. Line breaks are removed, not replaced by
    // blanks: " a\nb " is recorded as "ab".
    void didFinishEditing() override
    {
        ++finished;
        QString text = input->text().trimmed();
        text.remove(QLatin1Char('\n'));
        text.remove(QLatin1Char('\r'));
        if (text.isEmpty())
            return;
        sent.push_back(text);
        // Starting the send animation is what empties the input. With accepts off the text stays,
        // which lets the tests hold Return over text that could be sent again.
        if (accepts)
            input->beginAnimateSending();
    }
    void didDoubleEnter() override { ++doubled; }

    // Neither pointer is owned; the fixture's shared pointers keep the views alive, and both must
    // be set before the input calls back.
    View* area = nullptr;
    InputProtocol* input = nullptr;
    bool hideIfEmpty = true;
    bool accepts = true;
    int began = 0;
    int cancelled = 0;
    int finished = 0;
    int doubled = 0;
    std::vector<QString> sent;
};

// A chat's area beside the chat-list column of a landscape window, with the input over it.
class AlphaInputTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        // The area ends at 256 + 768 = 1024 and 44 + 724 = 768, the lower right corner of a
        // landscape window.
        area = std::make_shared<View>(QRectF(256, 44, 768, 724));
        area->setBackgroundColor(Color(0.93, 0.94, 0.96));
        window->addSubview(area);
        // The empty frame is only a start: the input works out its own frame from the area, as
        // expectLayout checks.
        input = std::make_shared<AlphaInput>(QRectF());
        chat.area = area.get();
        chat.input = input.get();
        input->setInputDelegate(&chat);
        area->addSubview(input);
    }
    void TearDown() override
    {
        // The clock is shared by all tests, and one of them installs a lambda that refers to its
        // own local variable. Resetting here takes it out even when that test stops early at an
        // assertion.
        SteadyClock::setForTests({});
        ctest::WindowTest::TearDown();
    }

    QWidget* focus() const { return QApplication::focusWidget(); }
    // First responder and Qt focus are checked separately, because type() and key() go to Qt's
    // focus widget and would otherwise reach some other one.
    void focusInput()
    {
        input->showKeyboard();
        ASSERT_TRUE(ptest::waitUntil([&] { return input->textView()->isFirstResponder(); }));
        ASSERT_EQ(focus(), input->textView()->editor());
    }
    void type(const QString& keys) { QTest::keyClicks(focus(), keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), k, modifiers);
    }
    // A held key repeats: presses marked as repeats reach the focused editor, each on its own turn.
    void repeatReturn(int times)
    {
        for (int i = 0; i < times; ++i) {
            // The last argument marks the event as an automatic repeat, which is how the input can
            // tell a held key from a new press.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(focus(), &press);
            flush();
        }
    }
    // Runs the run loop until every call already due has run.
    static void flush()
    {
        // This is what makes a check that something did not happen worth having: calls put off to
        // a later turn get to run before the counter is read.
        bool ran = false;
        RunLoop::performLater(Owner(), 0, [&ran] { ran = true; });
        ASSERT_TRUE(ptest::waitUntil([&ran] { return ran; }));
    }
    // Compares every visible part with what the given state calls for. The square's place is
    // worked out from 768 by 724, so this holds only while the area keeps the size given in SetUp.
    void expectLayout(int state)
    {
        SCOPED_TRACE(state);
        EXPECT_EQ(input->fieldState(), state);
        const QRectF panel = AlphaInput::panelRect(area->bounds());
        const QRectF square(768 - 30, 724 - 30, 28, 28);
        // In the small states the text view keeps its panel size but starts at (28, 28), just past
        // the square's corner. It stays in the view tree, so it can keep the focus and go on
        // receiving keys.
        const QRectF aside(28, 28, panel.width() - 5, panel.height() - 2);
        AlphaBackgroundView* background = input->background();
        // Only a minimised input with a non-empty draft line is widened; with no text to show it
        // is the plain square.
        const bool draft =
            state == AlphaInput::FieldMinimized && !AlphaInput::draftLine(input->text()).isEmpty();
        if (state == AlphaInput::FieldPanel) {
            // With the panel at (8, 504, 752, 200) the frame comes to (2, 504, 764, 235).
            EXPECT_EQ(input->frame(), panel.adjusted(-6, 0, 6, 35)) << "with the margins of tail and shadow";
            // The bounds start at -6, so subviews are still placed relative to the panel's own
            // corner and not to the margin around it.
            EXPECT_EQ(input->bounds(), QRectF(-6, 0, panel.width() + 12, panel.height() + 35));
            EXPECT_EQ(background->frame(), QRectF(-6, 0, panel.width() + 12, panel.height() + 35));
            EXPECT_FALSE(background->isMinimized());
            EXPECT_EQ(input->textView()->frame(), QRectF(5, 2, panel.width() - 5, panel.height() - 2));
            EXPECT_FALSE(input->clearButton()->isHidden());
            // A 22-point button placed 26 points in from the right and bottom leaves a gap of 4 on
            // both sides.
            EXPECT_EQ(input->clearButton()->frame(), QRectF(panel.width() - 26, panel.height() - 26, 22, 22));
            EXPECT_EQ(area->hitTest(QPointF(panel.x() + 20, panel.y() - 20), nullptr), area.get())
                << "a tap above the panel reaches the messages";
            EXPECT_EQ(area->hitTest(QPointF(panel.x() + 20, panel.bottom() - 20), nullptr),
                      input->textView());
            EXPECT_EQ(input->autoresizingMask(), AutoresizingMask(FlexibleWidth | FlexibleTopMargin));
        } else {
            if (draft) {
                // Widened to the left by the draft's words, the "+" at its right end.
                EXPECT_EQ(input->frame().right(), square.right());
                EXPECT_EQ(input->frame().top(), square.top());
                EXPECT_EQ(input->frame().height(), 28);
                EXPECT_GT(input->frame().width(), 28 + 10);
                EXPECT_EQ(background->frame(), input->bounds());
                // Half of 28 is 14, so the button sits over the same spot as in the unwidened
                // square.
                EXPECT_EQ(input->expandButton()->frame().center().x(), input->bounds().right() - 14);
            } else {
                EXPECT_EQ(input->frame(), square);
                EXPECT_EQ(input->bounds(), QRectF(0, 0, 28, 28));
                EXPECT_EQ(background->frame(), QRectF(0, 0, 28, 28));
            }
            EXPECT_TRUE(background->isMinimized());
            EXPECT_EQ(input->textView()->frame(), aside) << "out of sight beyond the square";
            EXPECT_TRUE(input->clearButton()->isHidden());
            EXPECT_EQ(input->autoresizingMask(), AutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin))
                << "it keeps its corner";
        }
        // A label counts as shown only if it is both attached to the input and not hidden, so the
        // input may put it away in either manner.
        EXPECT_EQ(input->draftLabel()->superview() == input.get() && !input->draftLabel()->isHidden(), draft);
        if (draft) {
            EXPECT_EQ(input->draftLabel()->text(), AlphaInput::draftLine(input->text()));
        }
        EXPECT_EQ(background->fillColor().alpha(), state == AlphaInput::FieldHidden ? 0.5 : 0.75);
        const bool minimised = state == AlphaInput::FieldMinimized;
        EXPECT_EQ(input->expandButton()->superview() == input.get() && !input->expandButton()->isHidden(),
                  minimised);
        const bool hidden = state == AlphaInput::FieldHidden;
        EXPECT_EQ(input->editingLabel()->superview() == input.get() && !input->editingLabel()->isHidden(),
                  hidden);
        EXPECT_EQ(input->emoticonButton()->superview(), nullptr) << "never shown on the tablet";
        EXPECT_EQ(input->textView()->alpha(), 1);
    }

    std::shared_ptr<View> area;
    std::shared_ptr<AlphaInput> input;
    ChatArea chat;
};

TEST_F(AlphaInputTest, TypingOpensThePanelAndReturnSendsTheTextOnce)
{
    focusInput();
    expectLayout(AlphaInput::FieldHidden);
    EXPECT_EQ(input->editingLabel()->text(), QStringLiteral("..."));
    EXPECT_EQ(input->textView()->returnKeyType(), ReturnKeyType::Send);
    EXPECT_TRUE(input->textView()->enablesReturnKeyAutomatically());
    EXPECT_EQ(chat.began, 1);

    type(QStringLiteral("Hello"));
    expectLayout(AlphaInput::FieldPanel);
    EXPECT_EQ(input->text(), QStringLiteral("Hello"));
    EXPECT_EQ(chat.began, 2) << "entering the panel";

    key(Qt::Key_Return);
    // The owner hears of the Return on a later turn, so its count is waited for.
    ASSERT_TRUE(ptest::waitUntil([&] { return chat.finished == 1; }));
    EXPECT_EQ(chat.sent, std::vector<QString>{QStringLiteral("Hello")});
    EXPECT_EQ(input->text(), QString());
    flush();
    EXPECT_EQ(input->fieldState(), AlphaInput::FieldPanel) << "cleared by the owner, the panel stays";

    // Return held on the emptied input: nothing to send, and the repeats are no double Return.
    key(Qt::Key_Return);
    repeatReturn(3);
    EXPECT_EQ(chat.finished, 1);
    EXPECT_EQ(chat.doubled, 0);

    // The chat refuses the next one, so the text stays: holding Return still sends it once.
    chat.accepts = false;
    type(QStringLiteral("Again"));
    // Press and release are sent apart here, since a key click would send both at once and the
    // repeats have to fall between them to stand for one held key.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus(), &press);
    ASSERT_TRUE(ptest::waitUntil([&] { return chat.finished == 2; }));
    repeatReturn(4);
    // The release ends the hold; the next Return then counts as a press of its own and sends the
    // refused text again.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus(), &release);
    flush();
    EXPECT_EQ(chat.finished, 2);
    EXPECT_EQ(input->text(), QStringLiteral("Again")) << "kept as typed: the Return's line break is no text";

    // A new press is a new send.
    key(Qt::Key_Return);
    ASSERT_TRUE(ptest::waitUntil([&] { return chat.finished == 3; }));
    EXPECT_EQ(chat.sent, (std::vector<QString>{QStringLiteral("Hello"), QStringLiteral("Again"),
                                               QStringLiteral("Again")}));
}

// One row of the transition table. The two counts are running totals up to and including this
// step, not what the step adds.
struct Step {
    std::string what;
    std::function<void()> act;
    int state;
    int began;
    int cancelled;
};

TEST_F(AlphaInputTest, TheThreeStatesAndTheirTransitions)
{
    focusInput();
    // Taking the focus has already counted as one beginning, so the totals in the table start
    // again from zero.
    chat.began = 0;
    // The steps build on each other: text, state and the owner's answers carry over from row to
    // row, so a row can't be moved or left out without recounting those after it.
    const std::vector<Step> steps = {
        {"the first character opens the panel", [&] { type(QStringLiteral("x")); }, AlphaInput::FieldPanel, 1,
         0},
        {"a tap on the messages minimises it", [&] { EXPECT_TRUE(input->hideField()); },
         AlphaInput::FieldMinimized, 1, 1},
        {"minimising again changes nothing", [&] { EXPECT_FALSE(input->hideField()); },
         AlphaInput::FieldMinimized, 1, 1},
        {"the + button opens it", [&] { clickView(input->expandButton()); }, AlphaInput::FieldPanel, 2, 1},
        {"typing into the minimised square opens it",
         [&] {
             input->hideField();
             type(QStringLiteral("y"));
         },
         AlphaInput::FieldPanel, 3, 2},
        {"emptied while minimised, it shrinks to the dots",
         [&] {
             // Folding accounts for the one new cancellation, from 2 to 3. Emptying the text
             // afterwards adds none, because the editing had already been given up.
             input->hideField();
             key(Qt::Key_A, Qt::ControlModifier);
             key(Qt::Key_Backspace);
         },
         AlphaInput::FieldHidden, 3, 3},
        {"emptied in the panel, likewise",
         [&] {
             // Here the panel is open when its last character goes, so shrinking to the dots is
             // itself the cancellation, from 3 to 4.
             type(QStringLiteral("z"));
             key(Qt::Key_Backspace);
         },
         AlphaInput::FieldHidden, 4, 4},
        {"the clear button empties the panel without closing it",
         [&] {
             // Typing opens the panel and raises the beginnings to 5. Clearing by button is not a
             // cancellation, so that total stays at 4.
             type(QStringLiteral("abc"));
             clickView(input->clearButton());
             EXPECT_EQ(input->text(), QString());
         },
         AlphaInput::FieldPanel, 5, 4},
        {"and the next key goes on in it", [&] { type(QStringLiteral("d")); }, AlphaInput::FieldPanel, 5, 4},
        {"showField opens the minimised square",
         [&] {
             input->hideField();
             EXPECT_TRUE(input->showField());
         },
         AlphaInput::FieldPanel, 6, 5},
        {"an owner that keeps an empty panel open",
         [&] {
             // The text is just "d" from two steps before, so one Backspace empties it. The
             // owner's new answer keeps the panel open, and it stays in force for the next step.
             chat.hideIfEmpty = false;
             key(Qt::Key_Backspace);
             EXPECT_EQ(input->text(), QString());
         },
         AlphaInput::FieldPanel, 6, 5},
        {"the state laid out again", [&] { input->reShowIfNecessary(); }, AlphaInput::FieldPanel, 6, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        expectLayout(step.state);
        EXPECT_EQ(chat.began, step.began);
        EXPECT_EQ(chat.cancelled, step.cancelled);
        EXPECT_EQ(focus(), input->textView()->editor()) << "the keys still go to the text";
    }
    EXPECT_TRUE(input->isFieldShown());
    input->setAlpha(0);
    EXPECT_FALSE(input->isFieldShown()) << "the owner hides the input as a whole";
    EXPECT_TRUE(input->hideKeyboard());
    EXPECT_FALSE(input->textView()->isFirstResponder());
}

TEST_F(AlphaInputTest, ThePanelIsDockedAtTheBottomAcrossTheAreaWhateverItsShape)
{
    struct Shape {
        QRectF window;
        QRectF area;
        QRectF panel;
    };
    // The figures follow one pattern: 8 points free at either side, 20 below, and a height of 200
    // or half the area, whichever is less. For the last shape that is 400 - 16 = 384 wide, 256 / 2
    // = 128 high and 256 - 128 - 20 = 108 from the top. In the third, 301.7 - 16 = 285.7 is cut to
    // 285.
    const std::vector<Shape> shapes = {
        {QRectF(0, 0, 768, 1024), QRectF(0, 44, 768, 980), QRectF(8, 760, 752, 200)},
        {QRectF(0, 0, 1024, 768), QRectF(256, 44, 768, 724), QRectF(8, 504, 752, 200)},
        {QRectF(0, 0, 300, 500), QRectF(0, 0, 301.7, 500), QRectF(8, 280, 285, 200)},
        {QRectF(0, 0, 1440, 900), QRectF(256, 44, 928, 856), QRectF(8, 636, 912, 200)},
        {QRectF(0, 0, 400, 300), QRectF(0, 44, 400, 256), QRectF(8, 108, 384, 128)},
    };
    // Setting a draft opens the panel, so every shape below is measured in the panel state without
    // any typing.
    input->setInitialText(QStringLiteral("Turning"));
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.area.width());
        window->setFrame(s.window);
        area->setFrame(s.area);
        // The resizing mask lets only the width and the top margin give, so the lower panel of the
        // last shape needs a fresh layout.
        input->reShowIfNecessary();
        EXPECT_EQ(input->frame(), s.panel.adjusted(-6, 0, 6, 35));
        EXPECT_EQ(input->clearButton()->frame().topLeft(),
                  QPointF(s.panel.width() - 26, s.panel.height() - 26));
        // The panel ends 20 above the edge and the margin adds 35, which leaves 15 beyond it.
        EXPECT_LE(input->frame().bottom(), s.area.height() + 15) << "only the shadow passes the edge";
    }
}

TEST_F(AlphaInputTest, TextCanBeSetInsertedAtTheCaretAndCleared)
{
    focusInput();
    input->setInitialText(QString());
    EXPECT_EQ(input->fieldState(), AlphaInput::FieldHidden) << "an empty draft changes nothing";
    input->setInitialText(QStringLiteral("Draft"));
    EXPECT_EQ(input->text(), QStringLiteral("Draft"));
    EXPECT_EQ(input->fieldState(), AlphaInput::FieldPanel);

    struct Insert {
        TextRange selection;
        QString text;
        QString result;
        qsizetype caret;
    };
    // Each row works on the text left by the one before. In the second, the selection covers
    // "Draft", yet the new text goes in at its start and the selected word is kept. In the last,
    // position 99 lies past the 11 characters present and is taken as the end.
    const std::vector<Insert> inserts = {
        {{0, 0}, QStringLiteral("> "), QStringLiteral("> Draft"), 2},
        {{2, 5}, QStringLiteral("my "), QStringLiteral("> my Draft"), 5},
        {{10, 0}, QStringLiteral("!"), QStringLiteral("> my Draft!"), 11},
        {{99, 0}, QStringLiteral("?"), QStringLiteral("> my Draft!?"), 12},
    };
    for (const Insert& c : inserts) {
        SCOPED_TRACE(c.result.toStdString());
        input->textView()->setSelectedRange(c.selection);
        input->insertTextAtCursor(c.text);
        EXPECT_EQ(input->text(), c.result);
        EXPECT_EQ(input->textView()->selectedRange(), (TextRange{c.caret, 0}));
    }
    input->textView()->setSelectedRange({2, 0});
    input->insertTextAtCursor(QStringLiteral("so "));
    type(QStringLiteral("far "));
    EXPECT_EQ(input->text(), QStringLiteral("> so far my Draft!?")) << "typing goes on after the insert";

    input->clearAutoCorrectLayer();
    EXPECT_EQ(input->text(), QStringLiteral("> so far my Draft!?"));

    // Folded away, the draft is out of sight: an insert shows it, on a line of its own.
    input->hideField();
    // The caret set here has no effect on the result: while the input is folded the text goes to
    // the end, after a line break, and not to position 2.
    input->textView()->setSelectedRange({2, 0});
    input->insertTextAtCursor(QStringLiteral("copied"));
    EXPECT_EQ(input->text(), QStringLiteral("> so far my Draft!?\ncopied"));
    EXPECT_EQ(input->fieldState(), AlphaInput::FieldPanel);
    // Clearing from code leaves the panel open although it is now empty, unlike deleting the last
    // character by key.
    input->clearText();
    EXPECT_EQ(input->text(), QString());
    EXPECT_EQ(input->fieldState(), AlphaInput::FieldPanel);
}

TEST_F(AlphaInputTest, TwoReturnsOnAnEmptyInputWithinAThirdOfASecondAreADoubleReturn)
{
    double now = 100.0;
    // The lambda reads now by reference, so assigning to it moves the clock and no real time has
    // to pass.
    SteadyClock::setForTests([&now] { return now; });
    focusInput();
    struct Press {
        double at;
        int doubled;
    };
    // A double Return uses up both presses. The one at 100.2 pairs with 100.0; 100.4 is as close
    // to 100.2 but only starts a new pair, which 100.6 completes. The gaps of 0.4 and 0.5 seconds
    // after that are too long.
    for (const Press& p : {Press{100.0, 0}, Press{100.2, 1}, Press{100.4, 1}, Press{100.6, 2},
                           Press{101.0, 2}, Press{101.5, 2}}) {
        now = p.at;
        key(Qt::Key_Return);
        flush();
        EXPECT_EQ(chat.doubled, p.doubled) << p.at;
    }
    EXPECT_EQ(input->text(), QString()) << "Return on an empty input types nothing";
    EXPECT_EQ(chat.finished, 0);
}

TEST_F(AlphaInputTest, KeyboardSettingsApplyToTheOpenInput)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    struct Setting {
        bool correct;
        bool capitalise;
    };
    for (const Setting& s : {Setting{false, false}, Setting{true, false}, Setting{true, true}}) {
        defaults.setBool(s.correct, QStringLiteral("keyboardAutocorrect"));
        defaults.setBool(s.capitalise, QStringLiteral("keyboardAutocapitalization"));
        // The invalidation comes after both writes, so whoever reads the preferences again finds
        // the two new values together.
        Preferences::invalidate();
        const auto correction = s.correct ? TextAutocorrectionType::Yes : TextAutocorrectionType::No;
        const auto capitals =
            s.capitalise ? TextAutocapitalizationType::Sentences : TextAutocapitalizationType::None;
        // The input is neither rebuilt nor focused anew between settings; the existing text view
        // has to take the change, and it is polled because that may happen later.
        EXPECT_TRUE(ptest::waitUntil([&] {
            return input->textView()->autocorrectionType() == correction &&
                   input->textView()->autocapitalizationType() == capitals;
        })) << s.correct
            << s.capitalise;
    }
}

TEST_F(AlphaInputTest, ScreenshotsOfTheThreeStates)
{
    focusInput();
    Screenshot::save(*area, QStringLiteral("alpha-input-hidden"));
    Image screen = area->renderImage(1);
    // The area's bare background, taken far from the input, is the colour the other samples are
    // compared with.
    const QColor plain = pixels::at(screen, 10, 10);
    // The square runs from 738 to 766 across, so 768 - 16 = 752 is its middle, and 724 - 16 = 708
    // likewise downwards.
    EXPECT_NE(pixels::at(screen, 768 - 16, 724 - 16), plain) << "the dots' square";
    EXPECT_EQ(pixels::at(screen, 768 - 30, 724 - 30), plain) << "its rounded corner";

    type(QStringLiteral("Running late, see you at eight by the fountain"));
    Screenshot::save(*area, QStringLiteral("alpha-input-panel"));
    screen = area->renderImage(1);
    // Takes the margins off the frame again to get the panel itself. The value is kept because the
    // frame shrinks once the field is hidden, and the later check needs the old place.
    const QRectF panel = input->frame().adjusted(6, 0, -6, -35);
    EXPECT_LT(pixels::at(screen, int(panel.x()) + 20, int(panel.bottom()) - 10).lightness(), 100)
        << "the bubble";
    // Eight points below the panel's lower edge lies within the 35-point margin, where only the
    // tail and the shadow are drawn.
    EXPECT_LT(pixels::at(screen, int(panel.right()) - 47, int(panel.bottom()) + 8).lightness(), 140)
        << "its tail";
    EXPECT_EQ(pixels::at(screen, int(panel.x()) + 100, int(panel.y()) - 20), plain) << "above the bubble";

    input->hideField();
    Screenshot::save(*area, QStringLiteral("alpha-input-minimised"));
    screen = area->renderImage(1);
    EXPECT_EQ(pixels::at(screen, int(panel.x()) + 20, int(panel.y()) + 20), plain) << "the panel is gone";
    EXPECT_NE(pixels::at(screen, 768 - 16, 724 - 16), plain);
}

// ---- the plain input

TEST_F(AlphaInputTest, ThePlainInputSendsOnReturnOnceAndClearsWhenSent)
{
    auto plain = std::make_shared<Input>(QRectF(0, 680, 320, 30));
    // The delegate is pointed at the plain input before it is attached, otherwise didFinishEditing
    // would read the text of the fixture's AlphaInput.
    chat.input = plain.get();
    plain->setInputDelegate(&chat);
    area->addSubview(plain);
    // The plain field has no folded state: it counts as shown from the start, and a request to
    // hide it is answered with false.
    EXPECT_TRUE(plain->isFieldShown());
    EXPECT_TRUE(plain->showField());
    EXPECT_FALSE(plain->hideField());
    plain->showKeyboard();
    ASSERT_TRUE(ptest::waitUntil([&] { return plain->textField()->isFirstResponder(); }));
    ASSERT_EQ(focus(), plain->textField()->editor());
    EXPECT_EQ(chat.began, 1);

    // A refused message leaves its text in the field, so a repeat that counted as a new Return
    // would show up as a second finish.
    chat.accepts = false;
    type(QStringLiteral("hi there"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus(), &press);
    repeatReturn(3);
    EXPECT_EQ(chat.finished, 1) << "held Return sends once";
    EXPECT_EQ(plain->text(), QStringLiteral("hi there"));

    // The owner refused the message, so no send was begun; finishing one is called directly to
    // show that this clears the field.
    plain->finishAnimateSending(true);
    EXPECT_EQ(plain->text(), QString());
    plain->setInitialText(QStringLiteral("draft"));
    // Setting the text leaves the caret at its end, so the insert is appended.
    plain->insertTextAtCursor(QStringLiteral(" more"));
    EXPECT_EQ(plain->text(), QStringLiteral("draft more"));
    Screenshot::save(*area, QStringLiteral("plain-input"));
    plain->setInitialText(QString());
    EXPECT_EQ(plain->text(), QString()) << "even an empty text is set";
}

} // namespace
