/*
 * Takes the text editor and the option picker through their life in a window: pushed from a home
 * screen or shown in a popover, worked by clicks and keys, and closed when the delegate agrees. A
 * true answer lets the screen go and a false one keeps it, so the recording delegates steer the
 * tests through their answer member. A picked row closes the picker only after a delay, and the
 * editor opened for a new option reports back through the picker. Typing has to wait for the
 * focus, since keys go to the widget that has it at that moment.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/EditableCell.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/UICache.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

namespace {

// One answer serves both save and cancel. It is returned after the call is recorded, so refused
// attempts count as well.
class RecordingTextDelegate : public EditTextDelegate {
public:
    bool editTextSaved(EditTextController*, const QString& savedText) override
    {
        saved.push_back(savedText);
        return answer;
    }
    bool editTextCancelled(EditTextController*) override
    {
        ++cancelled;
        return answer;
    }
    bool answer = true;
    std::vector<QString> saved;
    int cancelled = 0;
};

class RecordingSelectionDelegate : public EditSelectionDelegate {
public:
    struct Choice {
        QVariant object;
        bool isNewText;
    };
    bool editSelectionSelected(EditSelectionController*, const QVariant& object, bool isNewText) override
    {
        choices.push_back({object, isNewText});
        return answer;
    }
    bool answer = true;
    std::vector<Choice> choices;
};

// A navigation stack in the window with a plain first screen, on which the edit screens are pushed.
class EditScreensTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        home = std::make_shared<ViewController>();
        home->setTitle(QStringLiteral("Home"));
        nav = std::make_shared<NavigationController>(home);
        window->setRootViewController(nav);
        settle();
    }

    QWidget* focus() const { return QApplication::focusWidget(); }
    // The top screen is looked up at the moment of the click, so the button hit depends on what is
    // on top just then. That screen must have a button on this side, because the item is
    // dereferenced without a check.
    void clickRight() { clickItem(*nav->topViewController()->navigationItem()->rightBarButtonItem()); }
    void clickLeft() { clickItem(*nav->topViewController()->navigationItem()->leftBarButtonItem()); }
    // The layout pass comes first so that the row has a cell to find. A failed ASSERT_NE leaves
    // only this helper, and the calling test runs on.
    void clickRow(TableView* table, const IndexPath& path)
    {
        window->layoutIfNeeded();
        TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr);
        clickView(cell);
    }
    // The delegate is passed as a bare pointer and has to outlive the editor's use of it. The
    // returned shared_ptr lets a test go on reading the editor after it has been popped.
    std::shared_ptr<EditTextController> launchEditor(bool multiLine, const QString& text,
                                                     EditTextDelegate* delegate)
    {
        auto editor = std::make_shared<EditTextController>(
            QStringLiteral("Nickname"), QStringLiteral("Your nickname"), text, multiLine, delegate);
        editor->launchFromViewController(*home);
        settle();
        return editor;
    }

    std::shared_ptr<ViewController> home;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(EditScreensTest, TypedTextIsSavedTrimmedAndTheEditorCloses)
{
    RecordingTextDelegate delegate;
    auto editor = launchEditor(false, QStringLiteral("Old"), &delegate);
    ASSERT_EQ(nav->topViewController(), editor.get());
    EXPECT_EQ(editor->navigationItem()->leftBarButtonItem()->systemItem(), BarButtonSystemItem::Cancel);
    EXPECT_EQ(editor->navigationItem()->rightBarButtonItem()->systemItem(), BarButtonSystemItem::Save);

    // The field has the keyboard focus as soon as the editor shows.
    auto* field = editor->cell()->textField();
    ASSERT_NE(field, nullptr);
    // The focus may arrive after settle has returned, and the keys below go to whatever
    // QApplication names as focused, so typing waits for it.
    ASSERT_TRUE(ptest::waitUntil([&] { return field->isFirstResponder(); }));
    EXPECT_EQ(focus(), field->editor());
    EXPECT_EQ(editor->cell()->reuseIdentifier(), QStringLiteral("text"));
    EXPECT_EQ(field->textColor(), UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1));

    // Selects Old, so that the typed text replaces it instead of joining it.
    QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus(), QStringLiteral("   Bob the builder  "));
    // The field keeps its spaces; the trimming happens on saving and only at the ends, so the
    // spaces between the words stay.
    EXPECT_EQ(field->text(), QStringLiteral("   Bob the builder  "));
    Screenshot::save(*window, QStringLiteral("edit-text-single-line"));

    clickRight();
    settle();
    ASSERT_EQ(delegate.saved, std::vector<QString>{QStringLiteral("Bob the builder")});
    EXPECT_EQ(nav->topViewController(), home.get()) << "the delegate agreed: popped";
    EXPECT_FALSE(field->isFirstResponder()) << "the keyboard goes with the editor";
}

TEST_F(EditScreensTest, ADelegateThatSaysNoKeepsTheEditorAndAQuickSecondTapIsNotReported)
{
    RecordingTextDelegate delegate;
    delegate.answer = false;
    auto editor = launchEditor(false, QStringLiteral("x"), &delegate);

    // Neither click closes anything, so both buttons are there to be hit: one save and one cancel
    // are reported.
    clickRight();
    clickLeft();
    settle();
    EXPECT_EQ(delegate.saved.size(), 1u);
    EXPECT_EQ(delegate.cancelled, 1);
    EXPECT_EQ(nav->topViewController(), editor.get()) << "NO keeps it open";
    EXPECT_EQ(editor->cell()->text(), QStringLiteral("x")) << "nothing rolled back or cleared";

    // A double click on Save: the first agreed close is the only one reported and the stack
    // loses only the editor, even with the pop still animating.
    View::setAnimationsFinishAtOnce(false);
    delegate.answer = true;
    View* save = editor->navigationItem()->rightBarButtonItem()->view();
    window->layoutIfNeeded();
    // Worked out once, before the first click, because that click starts the pop and the button
    // begins to leave with its screen.
    const QPoint at = save->convertPointToView(save->bounds().center(), nullptr).toPoint();
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(window->widget(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(ptest::waitUntil([&] { return editor->view()->window() == nullptr; }));
    View::setAnimationsFinishAtOnce(true);
    settle();
    // The refused save earlier and the agreed one now make 2; reporting the second half of the
    // double click as well would make 3.
    EXPECT_EQ(delegate.saved.size(), 2u);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), home.get());
}

TEST_F(EditScreensTest, RowHeightsAndTheSingleLineTopInset)
{
    RecordingTextDelegate delegate;
    struct Case {
        bool multiLine;
        double height;
        double topInset;
    };
    for (const Case& c : {Case{false, 56, 20}, Case{true, 140, 0}}) {
        SCOPED_TRACE(c.multiLine ? "multi-line" : "single line");
        // These editors are never shown: tableView() has to work on a controller that is on no
        // navigation stack, and the editor itself answers the questions a table asks its delegate.
        EditTextController editor(QStringLiteral("T"), QString(), QString(), c.multiLine, &delegate);
        TableView* table = editor.tableView();
        EXPECT_EQ(editor.heightForRowAtIndexPath(table, IndexPath{}), c.height);
        EXPECT_EQ(table->contentInset().top, c.topInset);
        EXPECT_FALSE(table->isScrollEnabled());
        EXPECT_EQ(table->style(), TableViewStyle::Grouped);
        EXPECT_EQ(editor.willSelectRowAtIndexPath(table, IndexPath{}), std::nullopt);
        EXPECT_EQ(editor.cell()->isTextView(), c.multiLine);
    }
}

TEST_F(EditScreensTest, TheMultiLineClearButtonFollowsTheText)
{
    RecordingTextDelegate delegate;
    auto editor = launchEditor(true, QString(), &delegate);
    EditableCell* cell = editor->cell();
    ASSERT_TRUE(ptest::waitUntil([&] { return cell->textView()->isFirstResponder(); }));
    EXPECT_FALSE(cell->isClearButtonShown());

    QTest::keyClicks(focus(), QStringLiteral("H"));
    EXPECT_TRUE(cell->isClearButtonShown()) << "from the first character";
    QTest::keyClicks(focus(), QStringLiteral("i"));
    QTest::keyClick(focus(), Qt::Key_Return);
    QTest::keyClicks(focus(), QStringLiteral("there"));
    EXPECT_EQ(cell->text(), QStringLiteral("Hi\nthere"));
    window->layoutIfNeeded();
    const QRectF b = cell->contentView()->bounds();
    const QRectF button = cell->clearButton()->frame();
    // The button hangs in the lower right corner, 16 from the right edge and 8 from the bottom; in
    // a content view 300 wide its right edge would be at 284.
    EXPECT_EQ(button.right(), b.width() - 16);
    EXPECT_EQ(button.bottom(), b.height() - 8);
    Screenshot::save(*window, QStringLiteral("edit-text-multi-line"));

    QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focus(), Qt::Key_Backspace);
    EXPECT_FALSE(cell->isClearButtonShown()) << "cleared by keys";

    QTest::keyClicks(focus(), QStringLiteral("again"));
    ASSERT_TRUE(cell->isClearButtonShown());
    clickView(cell->clearButton());
    EXPECT_EQ(cell->text(), QString());
    EXPECT_FALSE(cell->isClearButtonShown()) << "cleared by the button itself";

    // The text view must still have the focus after its clear button was clicked, or these keys
    // would go astray. Trimming takes the two leading spaces and the final space and line break,
    // but keeps the break between the words.
    QTest::keyClicks(focus(), QStringLiteral("  two"));
    QTest::keyClick(focus(), Qt::Key_Return);
    QTest::keyClicks(focus(), QStringLiteral("lines "));
    QTest::keyClick(focus(), Qt::Key_Return);
    clickRight();
    settle();
    EXPECT_EQ(delegate.saved, std::vector<QString>{QStringLiteral("two\nlines")});
}

TEST_F(EditScreensTest, InAMultiLineTextReturnBreaksTheLineAndCtrlReturnSaves)
{
    RecordingTextDelegate delegate;
    auto editor = launchEditor(true, QString(), &delegate);
    ASSERT_TRUE(ptest::waitUntil([&] { return editor->cell()->textView()->isFirstResponder(); }));
    // Keys go to the native window here rather than to a chosen widget, so they are delivered as
    // real ones would be, to whichever widget has the focus.
    QWindow* handle = window->widget()->windowHandle();
    const auto type = [handle](const char* text) {
        for (const char* c = text; *c != 0; ++c)
            QTest::keyClick(handle, *c);
    };
    type("Back at");
    QTest::keyClick(handle, Qt::Key_Return);
    type("five");
    EXPECT_TRUE(delegate.saved.empty()) << "Return only broke the line";
    // The order matters: Return is answered with false, which keeps the editor open for the second
    // round, and Enter with true, which closes it. Both rounds expect the same text, so a break
    // added by the first shortcut would show in the second.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Ctrl+Return" : "Ctrl+Enter");
        delegate.saved.clear();
        delegate.answer = key == Qt::Key_Enter;
        QTest::keyClick(handle, key, Qt::ControlModifier);
        settle();
        EXPECT_EQ(delegate.saved, std::vector<QString>{QStringLiteral("Back at\nfive")});
        EXPECT_EQ(editor->cell()->text(), QStringLiteral("Back at\nfive")) << "no line break added";
    }
    EXPECT_EQ(nav->topViewController(), home.get()) << "the delegate agreed: popped";
}

TEST_F(EditScreensTest, AnEditorAsTheFirstScreenOfAPopoverClosesThePopover)
{
    RecordingTextDelegate delegate;
    auto editor = std::make_shared<EditTextController>(QStringLiteral("Status"), QString(),
                                                       QStringLiteral("Busy"), false, &delegate);
    // The editor is the root of its own stack, so there is no screen beneath to go back to, and an
    // agreed save has to dismiss the popover instead of popping.
    auto popoverNav = std::make_shared<NavigationController>(editor);
    auto popover =
        PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(popoverNav);
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
        *popover, QRectF(500, 300, 10, 10), window.get());
    settle();
    ASSERT_TRUE(popover->isPopoverVisible());
    ASSERT_TRUE(ptest::waitUntil([&] { return editor->cell()->textField()->isFirstResponder(); }));
    QTest::keyClicks(focus(), QStringLiteral("!"));
    // Clicked through the editor's own item, since clickRight looks at nav, whose top screen is
    // still home.
    clickItem(*editor->navigationItem()->rightBarButtonItem());
    settle();
    EXPECT_EQ(delegate.saved, std::vector<QString>{QStringLiteral("Busy!")});
    EXPECT_FALSE(popover->isPopoverVisible());
}

class EditSelectionTest : public EditScreensTest {
protected:
    // The two lists run in parallel: Family at position 1 belongs to 20. Without a new option the
    // choices are in section 0; with one they move to section 1, which changes the paths a test
    // has to use.
    std::shared_ptr<EditSelectionController> launchPicker(bool newOption)
    {
        auto picker = std::make_shared<EditSelectionController>(
            QStringLiteral("Group"), QStringLiteral("Choose a group"),
            QStringList{QStringLiteral("Friends"), QStringLiteral("Family"), QStringLiteral("Work")},
            std::vector<QVariant>{QVariant(10), QVariant(20), QVariant(30)});
        if (newOption)
            picker->setNewOptionDisplay(QStringLiteral("New group..."), QStringLiteral("New group"),
                                        QStringLiteral("Name of the group"), false);
        picker->setDelegate(&delegate);
        picker->launchFromViewController(*home);
        settle();
        return picker;
    }
    // A mark is the checkmark and the blue text together. A null cell counts as unmarked, so an
    // expected false also holds for a row that has no cell.
    static bool marked(TableViewCell* cell)
    {
        return cell != nullptr && cell->accessoryType() == TableViewCellAccessoryType::Checkmark &&
               cell->textLabel()->textColor() == UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1);
    }

    RecordingSelectionDelegate delegate;
};

TEST_F(EditSelectionTest, TheNewOptionTakesTheFirstSectionAndTheMarkFollowsTheObject)
{
    auto picker = launchPicker(true);
    TableView* table = picker->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(picker->indexPathForNewItem(), IndexPath::forRow(0, 0));
    EXPECT_EQ(picker->titleForHeaderInSection(table, 0), QStringLiteral("Choose a group"));
    EXPECT_EQ(picker->titleForHeaderInSection(table, 1), QString());

    picker->setSelectedObject(QVariant(30));
    // 30 is the third option, hence row 2, and the new-option row has taken section 0, hence
    // section 1.
    EXPECT_EQ(picker->selectedIndex(), IndexPath::forRow(2, 1));
    window->layoutIfNeeded();
    EXPECT_TRUE(marked(table->cellForRowAtIndexPath(IndexPath::forRow(2, 1))));
    EXPECT_FALSE(marked(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0))));

    // Unknown objects and none leave the mark where it is.
    picker->setSelectedObject(QVariant(99));
    picker->setSelectedObject(QVariant());
    EXPECT_EQ(picker->selectedIndex(), IndexPath::forRow(2, 1));
    Screenshot::save(*window, QStringLiteral("edit-selection"));
}

TEST_F(EditSelectionTest, AnAgreedChoiceClosesHalfASecondLaterAndARefusedOneStaysMarked)
{
    auto picker = launchPicker(false);
    picker->setSelectedObject(QVariant(10));
    TableView* table = picker->tableView();

    delegate.answer = false;
    // The mark moves whatever the answer: the delegate refuses 20, yet row 1 gets the checkmark
    // and row 0 loses it. The row's selection is a separate state and is cleared.
    clickRow(table, IndexPath::forRow(1, 0));
    settle();
    ASSERT_EQ(delegate.choices.size(), 1u);
    EXPECT_EQ(delegate.choices[0].object, QVariant(20));
    EXPECT_FALSE(delegate.choices[0].isNewText);
    EXPECT_EQ(nav->topViewController(), picker.get());
    EXPECT_TRUE(marked(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))));
    EXPECT_FALSE(marked(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0)))) << "the old mark went";
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->isSelected()) << "deselected";

    // Two quick taps on rows the delegate agrees to: one close, later, of the picker only.
    delegate.answer = true;
    QElapsedTimer sinceTaps;
    // Started before the taps, so the measured time is never shorter than the age of the pending
    // close. The check below runs only within the delay; on a slow machine the picker may rightly
    // be gone by then.
    sinceTaps.start();
    clickRow(table, IndexPath::forRow(2, 0));
    clickRow(table, IndexPath::forRow(0, 0));
    settle();
    EXPECT_EQ(delegate.choices.size(), 3u);
    if (ptest::within(sinceTaps, EditSelectionController::kCloseDelay)) {
        EXPECT_EQ(nav->topViewController(), picker.get()) << "the checkmark is seen first";
    }
    ASSERT_TRUE(ptest::waitUntil([&] { return nav->topViewController() == home.get(); }));
    // Waits once more for longer than the half-second delay, so that a second close left over from
    // the second tap would have had time to act.
    ptest::spin(std::chrono::milliseconds(600));
    EXPECT_EQ(nav->topViewController(), home.get());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(EditSelectionTest, ThePendingCloseGoesWithThePicker)
{
    auto picker = launchPicker(false);
    std::weak_ptr<EditSelectionController> watch = picker;
    clickRow(picker->tableView(), IndexPath::forRow(0, 0));
    ASSERT_EQ(delegate.choices.size(), 1u);
    // Taken away by someone else before its close comes: the close must not act on it, nor on
    // the screen that is now on top.
    auto other = std::make_shared<ViewController>();
    nav->setViewControllers({home, other}, false);
    // The stack has let go of the picker, and this drops the test's own pointer. The expired
    // weak_ptr then proves that the pending close does not keep the picker alive.
    picker.reset();
    ASSERT_TRUE(watch.expired());
    // Longer than the delay, so the close would have come due by now; both screens must still be
    // on the stack.
    ptest::spin(std::chrono::milliseconds(700));
    EXPECT_EQ(nav->topViewController(), other.get());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(EditSelectionTest, TheNewOptionEditorReportsTrimmedTextAsNew)
{
    struct Case {
        const char* typed;
        const char* reported;
    };
    // Blank input is still reported: three spaces and no typing at all each give one choice with
    // empty text. Each round pushes a new picker from home, so the round before must have closed
    // both its screens.
    for (const Case& c : {Case{"  Poker night ", "Poker night"}, Case{"   ", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.typed);
        delegate.choices.clear();
        auto picker = launchPicker(true);
        clickRow(picker->tableView(), IndexPath::forRow(0, 0));
        settle();
        auto* editor = dynamic_cast<EditTextController*>(nav->topViewController());
        ASSERT_NE(editor, nullptr) << "the new-option row opens an editor";
        EXPECT_TRUE(delegate.choices.empty()) << "nothing chosen yet";
        EXPECT_EQ(editor->title(), QStringLiteral("New group"));
        ASSERT_TRUE(ptest::waitUntil([&] { return editor->cell()->textField()->isFirstResponder(); }));
        QTest::keyClicks(focus(), QString::fromLatin1(c.typed));
        // Save in the editor hands the text to the picker, which passes it on as a new choice. No
        // wait for the close delay follows, so both screens have to go within settle.
        clickRight();
        settle();
        ASSERT_EQ(delegate.choices.size(), 1u);
        EXPECT_EQ(delegate.choices[0].object, QVariant(QString::fromLatin1(c.reported)));
        EXPECT_TRUE(delegate.choices[0].isNewText);
        EXPECT_EQ(nav->topViewController(), home.get()) << "editor and picker both closed";
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

TEST_F(EditSelectionTest, CancellingTheNewOptionEditorKeepsThePickerAndTheCancelButtonCanGo)
{
    auto picker = launchPicker(true);
    clickRow(picker->tableView(), IndexPath::forRow(0, 0));
    settle();
    ASSERT_NE(dynamic_cast<EditTextController*>(nav->topViewController()), nullptr);
    // The editor is on top, so this is its Cancel; the same call further down reaches the
    // picker's.
    clickLeft();
    settle();
    EXPECT_EQ(nav->topViewController(), picker.get());
    EXPECT_TRUE(delegate.choices.empty());

    // The picker's own Cancel closes it without a choice; without the button nothing is there.
    ASSERT_NE(picker->navigationItem()->leftBarButtonItem(), nullptr);
    picker->setShowCancelButton(false);
    EXPECT_EQ(picker->navigationItem()->leftBarButtonItem(), nullptr);
    // Needed before the next click, because clickLeft dereferences the item and would otherwise
    // meet a null pointer.
    picker->setShowCancelButton(true);
    clickLeft();
    settle();
    EXPECT_EQ(nav->topViewController(), home.get());
    EXPECT_TRUE(delegate.choices.empty());
}

} // namespace
