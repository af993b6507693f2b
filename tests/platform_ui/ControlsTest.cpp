/*
 * Checks text fields, text views, buttons, switches, segments and sliders by driving them as a
 * user would: clicks and keys go into a shown window, and the tests then read the control's state
 * and what its delegate or actions recorded. ControlsTest makes a new window for each test; the
 * first test needs none, as it works on plain strings. RecordingFieldDelegate logs a proposed edit
 * together with the text held at that moment, which tells a question before the edit from a report
 * after it. Click points are computed from the views' own frames, so a view has to be in the
 * window before it is clicked.
 */
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextEditChange.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "TestSupport.h"
#include "ScreenClicks.h"

#include <memory>
#include <vector>

namespace {

struct Change {
    TextRange range;
    QString replacement;
    // What the field or view held at the moment it asked, which shows whether the edit had already
    // been made.
    QString textDuring;
};

class RecordingFieldDelegate : public TextFieldDelegate {
public:
    bool shouldChangeCharactersInRange(TextField* field, TextRange range, const QString& replacement) override
    {
        changes.push_back({range, replacement, field->text()});
        // An edit is turned down when its whole replacement equals the refused text: typing "#" is
        // refused, while pasting "a#" would pass.
        return replacement != refuse;
    }
    bool textFieldShouldClear(TextField*) override
    {
        ++clears;
        return true;
    }
    bool textFieldShouldReturn(TextField*) override
    {
        ++returns;
        return true;
    }
    std::vector<Change> changes;
    QString refuse = QStringLiteral("#");
    int clears = 0;
    int returns = 0;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        View::setAnimationsFinishAtOnce(true);
        window = std::make_shared<Window>(QRectF(0, 0, 400, 300));
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test clicks into a
        // window that never showed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    void TearDown() override { View::setAnimationsFinishAtOnce(false); }

    void click(const QPointF& p) { ptest::clickAt(*window, p, ptest::AfterClick::Nothing); }
    // A null target view means window coordinates, which is what click() takes.
    QPointF centerOf(const View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }

    std::shared_ptr<Window> window;
};

} // namespace

// The two texts alone can't tell which of several equal letters was typed, so the cursor decides.
// In the second case "a" becomes "aa" with the cursor at 1: the letter behind the cursor is the
// old one, so the new one went in at 0, giving {0, 0} and "a". In the sixth, cursor 3 in "abbb"
// leaves one "b" behind it, so the insertion is at 2.
TEST(TextEditChangeTest, EditsComeOutAsOneRangeOfTheOldText)
{
    struct Case {
        const char* before;
        int selection;
        const char* after;
        int cursor;
        TextRange range;
        const char* replacement;
    };
    const Case cases[] = {
        {"abc", 3, "abcd", 4, {3, 0}, "d"},     // typing at the end
        {"a", 0, "aa", 1, {0, 0}, "a"},         // typing a letter before the same letter
        {"abc", 3, "ab", 2, {2, 1}, ""},        // Backspace
        {"abc", 1, "ac", 1, {1, 1}, ""},        // Delete
        {"abcd", 1, "axd", 2, {1, 2}, "x"},     // a selection typed over
        {"abb", 2, "abbb", 3, {2, 0}, "b"},     // repeated letters
        {"", 0, "hello", 5, {0, 0}, "hello"},   // a paste into nothing
        {"hello", 0, "", 0, {0, 5}, ""},        // cut of everything
    };
    for (const Case& c : cases) {
        const TextEditChange change = TextEditChange::between(QString::fromUtf8(c.before), c.selection,
                                                              QString::fromUtf8(c.after), c.cursor);
        EXPECT_EQ(change.range, c.range) << c.before << " -> " << c.after;
        EXPECT_EQ(change.replacement, QString::fromUtf8(c.replacement)) << c.before << " -> " << c.after;
        // Applying the change to the old text has to rebuild the new one, which catches a range
        // and a replacement that don't fit together.
        EXPECT_EQ(change.applyTo(QString::fromUtf8(c.before)), QString::fromUtf8(c.after));
    }
}

TEST_F(ControlsTest, TypingAndBackspaceAskTheDelegateWithTheOldText)
{
    auto field = std::make_shared<TextField>(QRectF(20, 20, 300, 31));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder(QStringLiteral("Name"));
    RecordingFieldDelegate delegate;
    field->setDelegate(&delegate);
    window->addSubview(field);
    window->layoutIfNeeded();
    int changed = 0;
    field->addAction(ControlEventEditingChanged, [&] { ++changed; });

    click(centerOf(*field));
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(field->isEditing());
    ASSERT_NE(field->editor(), nullptr);
    // The keys below go to the window's focus widget, so this makes sure that it is the field's
    // own editor.
    EXPECT_EQ(window->widget()->focusWidget(), field->editor());

    QTest::keyClicks(window->widget()->focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    // One question per key: "a" at {0, 0}, then "b" at {1, 0}, a zero-length range behind the
    // first letter.
    ASSERT_EQ(delegate.changes.size(), 2u);
    EXPECT_EQ(delegate.changes[1].range, (TextRange{1, 0}));
    EXPECT_EQ(delegate.changes[1].replacement, QStringLiteral("b"));
    EXPECT_EQ(delegate.changes[1].textDuring, QStringLiteral("a")) << "the field still holds the old text";

    QTest::keyClick(window->widget()->focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    ASSERT_EQ(delegate.changes.size(), 3u);
    EXPECT_EQ(delegate.changes[2].range, (TextRange{1, 1}));
    EXPECT_EQ(delegate.changes[2].replacement, QString()) << "Backspace replaces by nothing";
    // Two letters and one Backspace; the counter moves once per accepted edit.
    EXPECT_EQ(changed, 3);

    // A refused edit leaves the text and the editor as they were.
    QTest::keyClicks(window->widget()->focusWidget(), QStringLiteral("#"));
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(field->editor()->text(), QStringLiteral("a"));
    EXPECT_EQ(changed, 3);
    QTest::keyClicks(window->widget()->focusWidget(), QStringLiteral("z"));
    EXPECT_EQ(field->text(), QStringLiteral("az")) << "typing goes on where it was";

    // Selecting all and cutting is one replacement of the whole text.
    QTest::keyClick(window->widget()->focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->widget()->focusWidget(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(delegate.changes.back().range, (TextRange{0, 2}));
    // The cut left "az" on the clipboard, so this paste depends on the cut just before it.
    QTest::keyClick(window->widget()->focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("az")) << "paste through the clipboard";
    EXPECT_EQ(delegate.changes.back().replacement, QStringLiteral("az"));

    QTest::keyClick(window->widget()->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(delegate.returns, 1);

    // Text set from code asks nobody.
    const size_t asked = delegate.changes.size();
    field->setText(QStringLiteral("from code"));
    EXPECT_EQ(field->editor()->text(), QStringLiteral("from code"));
    EXPECT_EQ(delegate.changes.size(), asked);
    Screenshot::save(*window, QStringLiteral("control-text-field"));
}

// The button's visibility rests on three things: the mode, whether the field is editing and
// whether it holds text. The first half keeps the mode and changes the other two; the second half
// switches the mode, refills the field and then ends the editing.
TEST_F(ControlsTest, TheClearButtonFollowsItsModeAndClears)
{
    auto field = std::make_shared<TextField>(QRectF(20, 20, 300, 31));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    RecordingFieldDelegate delegate;
    field->setDelegate(&delegate);
    window->addSubview(field);
    field->setText(QStringLiteral("something"));
    window->layoutIfNeeded();
    EXPECT_TRUE(field->clearButton()->isHidden()) << "not while not editing";
    ASSERT_TRUE(field->becomeFirstResponder());
    window->layoutIfNeeded();
    ASSERT_FALSE(field->clearButton()->isHidden());
    click(centerOf(*field->clearButton()));
    EXPECT_EQ(delegate.clears, 1);
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(field->clearButton()->isHidden()) << "nothing left to clear";

    field->setClearButtonMode(TextFieldViewMode::UnlessEditing);
    field->setText(QStringLiteral("x"));
    // The field is still editing here, so UnlessEditing hides the button although there is text
    // again.
    EXPECT_TRUE(field->clearButton()->isHidden());
    field->resignFirstResponder();
    EXPECT_FALSE(field->clearButton()->isHidden());
    EXPECT_FALSE(field->isEditing());
}

TEST_F(ControlsTest, ASecondFieldTakesTheKeyboardFromTheFirst)
{
    auto first = std::make_shared<TextField>(QRectF(20, 20, 300, 31));
    auto second = std::make_shared<TextField>(QRectF(20, 80, 300, 31));
    second->setSecureTextEntry(true);
    window->addSubview(first);
    window->addSubview(second);
    window->layoutIfNeeded();
    click(centerOf(*first));
    QTest::keyClicks(window->widget()->focusWidget(), QStringLiteral("one"));
    // The click alone moves the keyboard: the second field becoming first responder has to make
    // the first one give it up, after which keys reach just the second.
    click(centerOf(*second));
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_TRUE(second->isFirstResponder());
    QTest::keyClicks(window->widget()->focusWidget(), QStringLiteral("two"));
    EXPECT_EQ(first->text(), QStringLiteral("one"));
    EXPECT_EQ(second->text(), QStringLiteral("two"));
    EXPECT_EQ(second->editor()->echoMode(), QLineEdit::Password);
    // Hiding the characters isn't enough: this hint also asks Qt's input methods not to keep the
    // typed text in their dictionaries.
    EXPECT_TRUE(second->editor()->inputMethodHints() & Qt::ImhSensitiveData);
}

TEST_F(ControlsTest, AFieldThatLostTheKeyboardWhileCoveredTakesItBackOnATap)
{
    auto field = std::make_shared<TextField>(QRectF(20, 20, 300, 31));
    window->addSubview(field);
    window->layoutIfNeeded();
    click(centerOf(*field));
    ASSERT_EQ(QApplication::focusWidget(), field->editor());
    // A screen pushed over it hides its widget: Qt moves the focus away, the field stays first
    // responder.
    field->editor()->clearFocus();
    ASSERT_NE(QApplication::focusWidget(), field->editor());
    ASSERT_TRUE(field->isFirstResponder());
    // The field is already first responder, so a tap that acted only on a change of responder
    // would leave the keyboard lost.
    click(centerOf(*field));
    EXPECT_EQ(QApplication::focusWidget(), field->editor());
    QTest::keyClicks(field->editor(), QStringLiteral("back"));
    EXPECT_EQ(field->text(), QStringLiteral("back"));
}

TEST_F(ControlsTest, ATextViewTakesLinesAndAsksBeforeEachEdit)
{
    class Delegate : public TextViewDelegate {
    public:
        bool shouldChangeTextInRange(TextView* v, TextRange range, const QString& replacement) override
        {
            changes.push_back({range, replacement, v->text()});
            return true;
        }
        std::vector<Change> changes;
    } delegate;
    auto view = std::make_shared<TextView>(QRectF(20, 20, 300, 120));
    view->setDelegate(&delegate);
    window->addSubview(view);
    window->layoutIfNeeded();
    click(centerOf(*view));
    ASSERT_TRUE(view->isFirstResponder());
    QTest::keyClicks(window->widget()->focusWidget(), QStringLiteral("hi"));
    QTest::keyClick(window->widget()->focusWidget(), Qt::Key_Return);
    QTest::keyClicks(window->widget()->focusWidget(), QStringLiteral("there"));
    EXPECT_EQ(view->text(), QStringLiteral("hi\nthere"));
    // "h", "i" and the line break are entries 0 to 2, and the break goes in at position 2 with
    // nothing replaced.
    ASSERT_GE(delegate.changes.size(), 3u);
    EXPECT_EQ(delegate.changes[2].replacement, QStringLiteral("\n"));
    EXPECT_EQ(delegate.changes[2].range, (TextRange{2, 0}));
    QTest::keyClick(window->widget()->focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(delegate.changes.back().replacement, QString());
    Screenshot::save(*window, QStringLiteral("control-text-view"));
}

TEST_F(ControlsTest, ButtonsSendTheirTouchEvents)
{
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setTitle(QStringLiteral("Press"));
    button->setFrame(QRectF(20, 20, 120, 37));
    window->addSubview(button);
    std::vector<ControlEvents> seen;
    button->addAction(ControlEventAllTouchEvents, [&](Control*, TouchEvent*) {});
    // One action per event, each with its own copy of the event, as the loop variable is gone by
    // the time the button is clicked; seen then holds the events in the order they were sent.
    for (ControlEvents e : {ControlEventTouchDown, ControlEventTouchUpInside, ControlEventTouchUpOutside,
                            ControlEventTouchDragOutside, ControlEventTouchDragExit})
        button->addAction(e, [&seen, e] { seen.push_back(e); });
    click(centerOf(*button));
    EXPECT_EQ(seen, (std::vector<ControlEvents>{ControlEventTouchDown, ControlEventTouchUpInside}));
    seen.clear();
    // Positions are in window coordinates: the button covers 20 to 140 across and 20 to 57 down,
    // so (60, 40) is on it and (390, 290) is far off it but still inside the window.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_TRUE(button->isHighlighted());
    QTest::mouseMove(window->widget(), QPoint(390, 290));
    EXPECT_FALSE(button->isHighlighted()) << "dragged out of reach";
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, QPoint(390, 290));
    // The last event must be the release outside; how many drag events came before it is left
    // open, so the exit is merely looked for among them.
    EXPECT_EQ(seen.back(), ControlEventTouchUpOutside);
    EXPECT_NE(std::find(seen.begin(), seen.end(), ControlEventTouchDragExit), seen.end());

    button->setEnabled(false);
    seen.clear();
    click(centerOf(*button));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), QStringLiteral("Press")) << "falls back to normal";
}

TEST_F(ControlsTest, SwitchesAndSegmentsChangeByTaps)
{
    auto toggle = std::make_shared<Switch>(QRectF(20, 20, 10, 10));
    // The 10 by 10 asked for is not kept: the switch takes its standard size instead.
    EXPECT_EQ(toggle->frame().size(), Switch::standardSize());
    window->addSubview(toggle);
    int switchChanges = 0;
    toggle->addAction(ControlEventValueChanged, [&] { ++switchChanges; });
    click(centerOf(*toggle));
    EXPECT_TRUE(toggle->isOn());
    click(centerOf(*toggle));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(switchChanges, 2);
    toggle->setOn(true);
    EXPECT_EQ(switchChanges, 2) << "code sends nothing";
    // Dragging the knob to the off side and letting go there.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, QPoint(100, 33));
    QTest::mouseMove(window->widget(), QPoint(60, 33));
    QTest::mouseMove(window->widget(), QPoint(25, 33));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, QPoint(25, 33));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(switchChanges, 3);

    auto segments = std::make_shared<SegmentedControl>(
        std::vector<QString>{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    segments->setFrame(QRectF(20, 80, 300, 44));
    // Index 3 is one past the last of the three segments, so the insertion appends.
    segments->insertSegmentWithImage(Image(), 3);
    EXPECT_EQ(segments->numberOfSegments(), 4);
    window->addSubview(segments);
    int segmentChanges = 0;
    segments->addAction(ControlEventValueChanged, [&] { ++segmentChanges; });
    click(segments->convertPointToView(segments->rectForSegment(1).center(), nullptr));
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    click(segments->convertPointToView(segments->rectForSegment(1).center(), nullptr));
    EXPECT_EQ(segmentChanges, 1) << "the selected segment again changes nothing";
    segments->setEnabled(false, 2);
    click(segments->convertPointToView(segments->rectForSegment(2).center(), nullptr));
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);

    auto slider = std::make_shared<Slider>(QRectF(20, 140, 200, 23));
    window->addSubview(slider);
    float last = -1;
    slider->addAction(ControlEventValueChanged, [&] { last = slider->value(); });
    // The slider spans 20 to 220 across. The drag runs from 25, near its low end, to 215, five
    // short of its right edge, and that already has to give the full value 1.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, QPoint(25, 151));
    QTest::mouseMove(window->widget(), QPoint(215, 151));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, QPoint(215, 151));
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_FLOAT_EQ(last, 1.0f);
}

// Sets up one window with the controls in fixed states for a picture to look at. The size and
// layout checks before the views are added work on controls that are not in a window yet.
TEST_F(ControlsTest, ScreenshotsOfEachControl)
{
    auto label = std::make_shared<Label>(QRectF(10, 10, 120, 24));
    label->setText(QStringLiteral("A label that is far too long"));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(11);
    label->setShadowColor(Color::fromWhite(0.8));
    label->setShadowOffset(QSizeF(0, 1));
    auto multi = std::make_shared<Label>(QRectF(140, 10, 120, 60));
    multi->setNumberOfLines(0);
    multi->setText(QStringLiteral("Several lines of text wrap here"));
    // Zero lines stands for no limit, so at 120 wide the text has to wrap and measure higher than
    // one line.
    EXPECT_GT(multi->sizeThatFits(QSizeF(120, 0)).height(), label->font().lineHeight());
    auto image = std::make_shared<ImageView>(Image::named(QStringLiteral("em_smile.png")));
    image->setFrame(QRectF(270, 10, 20, 20));
    auto rounded = Button::buttonWithType(ButtonType::RoundedRect);
    rounded->setTitle(QStringLiteral("Rounded"));
    rounded->setFrame(QRectF(10, 80, 110, 37));
    auto detail = Button::buttonWithType(ButtonType::DetailDisclosure);
    detail->setFrame(QRectF(130, 83, 29, 31));
    auto custom = Button::buttonWithType(ButtonType::Custom);
    custom->setImage(Image::named(QStringLiteral("em_wink.png")));
    custom->setTitle(QStringLiteral("Custom"));
    custom->setTitleColor(Color::blackColor());
    custom->setFrame(QRectF(170, 80, 110, 37));
    // The picture stands left of the title; the added 1 lets them touch or overlap by less than
    // one unit.
    EXPECT_LT(custom->imageRectForContentRect(custom->bounds()).right(),
              custom->titleRectForContentRect(custom->bounds()).left() + 1);
    auto toggle = std::make_shared<Switch>(QRectF(10, 130, 0, 0));
    toggle->setOn(true);
    auto segments = std::make_shared<SegmentedControl>(std::vector<QString>{QStringLiteral("Mode"), QStringLiteral("Grid")});
    segments->setFrame(QRectF(120, 130, 160, 30));
    segments->setSelectedSegmentIndex(0);
    auto slider = std::make_shared<Slider>(QRectF(10, 180, 180, 23));
    slider->setValue(0.4f);
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
    spinner->setFrame(QRectF(210, 180, 20, 20));
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    auto progress = std::make_shared<ProgressView>();
    progress->setFrame(QRectF(10, 220, 200, 30));
    progress->setProgress(0.6f);
    // The bar keeps its own height of 9 although the frame asked for 30.
    EXPECT_EQ(progress->frame().height(), 9);
    for (const View::Ptr& v : std::vector<View::Ptr>{label, multi, image, rounded, detail, custom, toggle, segments,
                                                     slider, spinner, progress})
        window->addSubview(v);
    const QString path = Screenshot::save(*window, QStringLiteral("controls"));
    EXPECT_FALSE(path.isEmpty());
    // The picture has to be taken before this, as a stopped spinner hides itself.
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
}

TEST_F(ControlsTest, TheGlyphButtonsShowOnAWhiteForm)
{
    window->setBackgroundColor(Color::whiteColor());
    const ButtonType types[] = {ButtonType::ContactAdd, ButtonType::DetailDisclosure, ButtonType::InfoDark};
    qreal x = 10;
    for (ButtonType type : types) {
        auto button = Button::buttonWithType(type);
        button->setFrame(QRectF(x, 10, 29, 29));
        window->addSubview(button);
        x += 40;
    }
    window->layoutIfNeeded();
    // grab() renders the widget itself, so the check doesn't depend on what covers the window on
    // the desktop.
    const QImage shot = window->widget()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Between the glyph at the centre and the rim the circle itself shows.
        const QPoint ring(int(10 + 40 * i + 14.5 + 6), int(10 + 14.5 + 6));
        // The buttons are 29 wide and 40 apart, so a centre is 14.5 in and the point lies 6
        // further right and down: for i = 1 that is 10 + 40 + 20.5 = 70.5, cut to 70, at height
        // 30. White has a grey value of 255, so anything under 200 is clearly not the background.
        EXPECT_LT(qGray(shot.pixel(ring)), 200) << "the circle stands out from the white";
    }
}
