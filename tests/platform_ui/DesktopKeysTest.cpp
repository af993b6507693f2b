/*
 * Checks that screens can be worked from a desktop keyboard: Tab order, default and cancel
 * buttons, arrows in lists and alerts, shortcuts and the focus ring. The fixture sends key presses
 * through the native window and settles after them, so a test reads the state after due calls and
 * layout. Steps within a test build on each other: the stop where one key leaves the focus is
 * where the next one begins, so adding or dropping a key shifts what follows. Form, Rows and
 * FormRows supply the screens and lists and log what the keys set off.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SheetButton.h"
#include "platform/ui/Switch.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QTest>
#include <QWindow>

#include "ControllerTestSupport.h"

using ctest::RecordingController;

namespace {

// A form of three fields, top to bottom, with Cancel at the left and Save at the right, which
// counts what its buttons did.
class Form : public ViewController {
public:
    explicit Form(bool inPopover) : inPopover_(inPopover) {}

    void loadView() override
    {
        ViewController::loadView();
        // Added bottom first: Tab follows the screen, not the order of the views.
        for (int i = 2; i >= 0; --i) {
            auto field = std::make_shared<TextField>(QRectF(20, 20 + 50 * i, 280, 31));
            field->setBorderStyle(TextBorderStyle::RoundedRect);
            view()->addSubview(field);
            // The index follows the screen, not the order of adding: fields[0] is the top one at
            // 20, fields[2] the lowest at 120.
            fields[size_t(i)] = field;
        }
        // The actions capture the form itself, so it has to be alive when a button is pressed; the
        // tests hold it in a shared_ptr until their checks are done.
        save =
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Save, [this](BarButtonItem*) { ++saved; });
        navigationItem()->setRightBarButtonItem(save);
        navigationItem()->setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [this](BarButtonItem*) {
                ++cancelled;
                // A form in a sheet dismisses itself on Cancel. One in a popover just counts the
                // press, and the test closes the popover.
                if (!inPopover_)
                    dismissModalViewController(false);
            }));
        setContentSizeForViewInPopover(QSizeF(320, 200));
    }

    std::array<std::shared_ptr<TextField>, 3> fields;
    std::shared_ptr<BarButtonItem> save;
    int saved = 0;
    int cancelled = 0;

private:
    bool inPopover_;
};

class DesktopKeysTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        screen = std::make_shared<RecordingController>(QStringLiteral("screen"), journal);
        window->setRootViewController(screen);
        // Keys reach the focus widget of the active window, so the window asks to be activated
        // before any are sent.
        window->widget()->activateWindow();
        settle();
    }
    // A real key press through the desktop window, to whatever has the keyboard focus there.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->widget()->windowHandle(), key, modifiers);
        // Settles after each key, as the next one may depend on focus or layout that this one
        // changed.
        settle();
    }
    void type(const QString& text)
    {
        // With no focus the text goes to the window's widget, so a lost focus shows up as missing
        // text and not as a null widget handed to QTest.
        QTest::keyClicks(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window->widget(), text);
        settle();
    }

    // A list of the rows on the screen.
    template <class Rows> std::shared_ptr<TableView> addList(Rows& rows, const QRectF& frame)
    {
        auto table = std::make_shared<TableView>(frame);
        // One object serves as data source and delegate; the table gets its address, so it has to
        // stay alive while the table asks it.
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        screen->view()->addSubview(table);
        return table;
    }

    std::shared_ptr<RecordingController> screen;
};

} // namespace

TEST_F(DesktopKeysTest, FormsTabBetweenFieldsAndAnswerReturnAndEscape)
{
    // The same form is shown in three ways, and Tab, Return and Enter must work alike in each.
    // Escape differs: the sheet's Cancel dismisses it, the popover's Cancel is just counted, and
    // the pushed form, once its Cancel is gone, goes back to the controller below it.
    enum class Shown { Sheet, Popover, Pushed };
    for (const Shown shown : {Shown::Sheet, Shown::Popover, Shown::Pushed}) {
        SCOPED_TRACE(int(shown));
        auto form = std::make_shared<Form>(shown == Shown::Popover);
        std::shared_ptr<NavigationController> nav;
        std::shared_ptr<PopoverController> popover;
        auto anchor = std::make_shared<View>(QRectF(500, 10, 40, 40));
        screen->view()->addSubview(anchor);
        if (shown == Shown::Pushed) {
            // Pushed on a list: Escape is Back once the form has no Cancel.
            nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
            nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
            screen->presentModalViewController(nav, false);
            nav->pushViewController(form, false);
        } else {
            nav = std::make_shared<NavigationController>(form);
            if (shown == Shown::Sheet) {
                nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
                screen->presentModalViewController(nav, false);
            } else {
                popover = std::make_shared<PopoverController>(nav);
                popover->presentPopoverFromRect(anchor->bounds(), anchor.get(), PopoverArrowDirectionAny,
                                                false);
            }
        }
        settle();
        ASSERT_TRUE(form->fields[0]->becomeFirstResponder());
        settle();

        type(QStringLiteral("demo"));
        press(Qt::Key_Tab);
        type(QStringLiteral("secret"));
        press(Qt::Key_Tab);
        type(QStringLiteral("My AIM"));
        EXPECT_EQ(form->fields[0]->text(), QStringLiteral("demo"));
        EXPECT_EQ(form->fields[1]->text(), QStringLiteral("secret"));
        EXPECT_EQ(form->fields[2]->text(), QStringLiteral("My AIM"));
        // The bar's buttons stand above the fields: Tab comes to them after the last field.
        View* cancel = form->navigationItem()->leftBarButtonItem()->view();
        press(Qt::Key_Tab);
        EXPECT_TRUE(cancel->isFirstResponder()) << "Tab goes on to the bar's buttons";
        press(Qt::Key_Tab);
        EXPECT_TRUE(form->save->view()->isFirstResponder());
        press(Qt::Key_Tab);
        EXPECT_TRUE(form->fields[0]->isFirstResponder()) << "Tab wraps to the first field";
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift still set. The stops
        // form a ring of five: three fields, Cancel and Save. Going back from the first field
        // gives Save, then Cancel, then the third field.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(form->save->view()->isFirstResponder()) << "Shift+Tab goes back";
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(form->fields[2]->isFirstResponder());

        // The focus is in the third field here, so Return has to reach Save as the form's default
        // button and not because Save has the focus.
        form->save->setEnabled(false);
        press(Qt::Key_Return);
        EXPECT_EQ(form->saved, 0) << "a default button that is off does nothing";
        form->save->setEnabled(true);
        press(Qt::Key_Return);
        EXPECT_EQ(form->saved, 1);
        // The keypad's Enter is a different key in Qt and arrives with the keypad modifier; it has
        // to press Save too.
        press(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(form->saved, 2);

        if (shown == Shown::Pushed) {
            // Escape presses Cancel while there is one, so Cancel is removed to let the key mean
            // Back.
            form->navigationItem()->setLeftBarButtonItem(nullptr);
            press(Qt::Key_Escape);
            EXPECT_EQ(nav->topViewController(), nav->viewControllers().front().get()) << "Back";
            screen->dismissModalViewController(false);
        } else {
            press(Qt::Key_Escape);
            EXPECT_EQ(form->cancelled, 1);
            if (shown == Shown::Sheet)
                EXPECT_EQ(screen->modalViewController(), nullptr);
            else
                popover->dismissPopover(false);
        }
        // Each round adds its own anchor, so it is taken out again and the next form starts on an
        // empty screen.
        anchor->removeFromSuperview();
        settle();
    }
}

TEST_F(DesktopKeysTest, APopoverClosesOnEscapeAndBeforeTheSheetItOpens)
{
    auto content = std::make_shared<RecordingController>(QStringLiteral("accounts"), journal);
    content->setContentSizeForViewInPopover(QSizeF(320, 600));
    auto popover = std::make_shared<PopoverController>(content);
    auto anchor = std::make_shared<View>(QRectF(900, 10, 40, 40));
    screen->view()->addSubview(anchor);
    popover->presentPopoverFromRect(anchor->bounds(), anchor.get(), PopoverArrowDirectionAny, false);
    settle();
    press(Qt::Key_Escape);
    EXPECT_FALSE(popover->isPopoverVisible());

    // The popover opens a form sheet: it goes first, and the sheet's Save takes the first click.
    popover->presentPopoverFromRect(anchor->bounds(), anchor.get(), PopoverArrowDirectionAny, false);
    settle();
    auto form = std::make_shared<Form>(false);
    auto nav = std::make_shared<NavigationController>(form);
    nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // The controller inside the popover presents the sheet, so the popover has to close by itself.
    // If it stayed in front, the first click on Save could be spent on closing it.
    content->presentModalViewController(nav, false);
    settle();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(PopoverController::visiblePopover(), nullptr);
    clickItem(*form->save);
    EXPECT_EQ(form->saved, 1) << "the sheet's Save is reachable at the first click";
    press(Qt::Key_Escape);
    EXPECT_EQ(form->cancelled, 1);
}

TEST_F(DesktopKeysTest, AlertsAndActionSheetsAnswerReturnEscapeAndArrows)
{
    // One object answers for both kinds of view and logs the chosen index; comparing the whole
    // list afterwards also shows that the answer came just once.
    struct Answer : AlertViewDelegate, ActionSheetDelegate {
        void alertViewClickedButtonAtIndex(AlertView*, int index) override { clicked.push_back(index); }
        void actionSheetClickedButtonAtIndex(ActionSheet*, int index) override { clicked.push_back(index); }
        std::vector<int> clicked;
    } answer;
    const auto alert = [&] {
        auto a = std::make_shared<AlertView>(QStringLiteral("Delete?"), QStringLiteral("For good."), &answer,
                                             QStringLiteral("Cancel"), QStringList{QStringLiteral("Delete")});
        a->show();
        settle();
        return a;
    };
    struct Case {
        std::vector<Qt::Key> keys;
        int expected;
    };
    // Cancel is button 0 and Delete button 1. Return alone gives 1, so Delete is the default, and
    // Escape gives 0. Left moves to Cancel, so Return then gives 0; Left and Right end on Delete
    // again, which gives 1.
    for (const Case& c :
         {Case{{Qt::Key_Return}, 1}, Case{{Qt::Key_Escape}, 0}, Case{{Qt::Key_Left, Qt::Key_Return}, 0},
          Case{{Qt::Key_Left, Qt::Key_Right, Qt::Key_Return}, 1}}) {
        auto a = alert();
        for (const Qt::Key key : c.keys)
            press(key);
        EXPECT_EQ(answer.clicked, std::vector<int>{c.expected});
        EXPECT_FALSE(a->isVisible());
        answer.clicked.clear();
    }
    // A lone OK is both.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // Without a cancel title OK is the single button, with index 0, and both keys have to give
        // it.
        auto ok = std::make_shared<AlertView>(QStringLiteral("Error"),
                                              QStringLiteral("Invalid username or password"), &answer,
                                              QString(), QStringList{QStringLiteral("OK")});
        ok->show();
        settle();
        press(key);
        EXPECT_EQ(answer.clicked, std::vector<int>{0});
        answer.clicked.clear();
    }

    auto anchor = std::make_shared<View>(QRectF(400, 300, 40, 40));
    screen->view()->addSubview(anchor);
    auto sheet = std::make_shared<ActionSheet>(QString(), &answer, QStringLiteral("Cancel"),
                                               QStringLiteral("Delete Buddy"),
                                               QStringList{QStringLiteral("Email"), QStringLiteral("Copy")});
    sheet->showFromRect(anchor->bounds(), anchor.get(), false);
    settle();
    press(Qt::Key_Escape);
    EXPECT_EQ(answer.clicked, std::vector<int>{sheet->cancelButtonIndex()});
    EXPECT_FALSE(sheet->isVisible());
    answer.clicked.clear();
    sheet->showFromRect(anchor->bounds(), anchor.get(), false);
    settle();
    // Delete Buddy is 0, Email 1 and Copy 2. One Down and Return giving 2 means that the keys
    // start at Email and not at the destructive button, where a Return alone would pick the
    // deletion.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(answer.clicked, std::vector<int>{2}) << "from Email one down to Copy";
}

namespace {

// Thirty rows are more than the 400-high lists of the tests can show at once, so End has to
// scroll. The opened list logs rows chosen by a click or Return, not those the arrows merely
// passed.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRowsInSection(TableView*, int) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, QStringLiteral("row"));
        // Set on each call, as a reused cell still carries the text of the row it showed before.
        cell->textLabel()->setText(QStringLiteral("Row %1").arg(path.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& path) override { opened.push_back(path.row); }
    std::vector<int> opened;
};

} // namespace

TEST_F(DesktopKeysTest, ListsWalkWithArrowsAndOpenWithReturn)
{
    Rows rows;
    auto table = addList(rows, QRectF(0, 0, 300, 400));
    settle();
    // Row 2 covers 88 to 132 at 44 a row, so 108 lies inside it.
    click(QPointF(100, 44 * 2 + 20));
    EXPECT_EQ(rows.opened, std::vector<int>{2});
    EXPECT_TRUE(table->isFirstResponder());

    // The click left row 2 selected, so two steps down end at 4. The arrows move the selection
    // without opening, and the opened list grows again only at Return.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(4, 0));
    ASSERT_NE(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0)), nullptr);
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0))->isSelected())
        << "the selection is drawn";
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    EXPECT_EQ(rows.opened, (std::vector<int>{2, 3}));
    press(Qt::Key_End);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(29, 0));
    EXPECT_NE(table->cellForRowAtIndexPath(IndexPath::forRow(29, 0)), nullptr) << "scrolled to the last row";
    press(Qt::Key_Home);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(0, 0));
    EXPECT_EQ(table->contentOffset().y(), 0);
    press(Qt::Key_PageDown);
    EXPECT_GT(table->contentOffset().y(), 300);
    press(Qt::Key_End, Qt::ControlModifier);
    // The bottom offset is the content height less the visible 400: 30 rows of 44 make 1320, so
    // 920.
    EXPECT_EQ(table->contentOffset().y(), table->contentSize().height() - 400);
}

namespace {

// Rows of a short list; the second row holds a field and draws no selection, as form rows do.
class FormRows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRowsInSection(TableView*, int) override { return 4; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        // Built new on each call instead of taken from the reusable ones, so the field of row 1
        // cannot turn up in another row.
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, QString());
        cell->textLabel()->setText(QStringLiteral("Choice %1").arg(path.row));
        if (path.row == 1) {
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            auto field = std::make_shared<TextField>(QRectF(10, 6, 200, 31));
            cell->contentView()->addSubview(field);
            // Keeps the field of the row built last; the test compares it with the first
            // responder, so the row must not be built anew in between.
            rowField = field;
        }
        return cell;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        // Opens a page, as a settings row does, and keeps no selection.
        opened.push_back(path.row);
        // No path means that the selection is refused. The keys' own place in the list has to
        // survive this, as the test goes on from row 2 with Up.
        return std::nullopt;
    }
    std::vector<int> opened;
    std::shared_ptr<TextField> rowField;
};

// Whether the view's picture shows the keyboard's ring along its left edge.
bool showsFocusRing(View& view)
{
    const QImage picture = view.renderImage(1).toQImage();
    const QColor ring = SystemColors::keyboardFocusColor().toQColor();
    // A single match is enough. The column bound is capped by the width, so a picture narrower
    // than four pixels isn't read past its edge, and an empty one gives false.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < std::min(4, picture.width()); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // A channel may be off by up to 39, which lets blended pixels count: with a ring value
            // of 100, 61 to 139 pass.
            if (std::abs(c.red() - ring.red()) < 40 && std::abs(c.green() - ring.green()) < 40 &&
                std::abs(c.blue() - ring.blue()) < 40)
                return true;
        }
    return false;
}

} // namespace

TEST_F(DesktopKeysTest, TabReachesEveryControlAndSpacePressesIt)
{
    View& form = *screen->view();
    auto name = std::make_shared<TextField>(QRectF(20, 20, 280, 31));
    name->setBorderStyle(TextBorderStyle::RoundedRect);
    auto secure = std::make_shared<Switch>(QRectF(20, 70, 94, 27));
    auto mode = std::make_shared<SegmentedControl>(
        std::vector<QString>{QStringLiteral("Plain"), QStringLiteral("Rich")});
    mode->setFrame(QRectF(140, 70, 160, 30));
    mode->setSelectedSegmentIndex(0);
    int pressed = 0;
    const auto apply = addCountingButton(form, QRectF(20, 400, 120, 37), pressed);
    apply->setTitle(QStringLiteral("Apply"));
    auto off = Button::buttonWithType(ButtonType::RoundedRect);
    off->setFrame(QRectF(160, 400, 120, 37));
    off->setEnabled(false);
    FormRows rows;
    auto list = std::make_shared<TableView>(QRectF(20, 120, 300, 44 * 4), TableViewStyle::Plain);
    list->setDataSource(&rows);
    list->setDelegate(&rows);
    // Added in another order than they stand: Tab follows the screen.
    for (const View::Ptr& v : std::vector<View::Ptr>{off, apply, list, mode, secure, name})
        form.addSubview(v);
    int flips = 0;
    secure->addAction(ControlEventValueChanged, [&flips] { ++flips; });
    int modes = 0;
    mode->addAction(ControlEventValueChanged, [&modes] { ++modes; });
    settle();
    ASSERT_TRUE(name->becomeFirstResponder());
    settle();

    // The stops go from top to bottom and from left to right within a row: the switch at (20, 70)
    // before the segments at (140, 70), then the list's field before the list itself, then Apply.
    // The button that is off has no stop, and the sixth Tab wraps to the name field, where the
    // walk began.
    const std::vector<View*> expected{secure.get(), mode.get(),  rows.rowField.get(),
                                      list.get(),   apply.get(), name.get()};
    for (size_t i = 0; i < expected.size(); ++i) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(expected[i]->isFirstResponder()) << "stop " << i << " in the order on screen";
    }
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(apply->isFirstResponder()) << "Shift+Tab goes back; a button that is off is passed over";
    EXPECT_TRUE(showsFocusRing(*apply)) << "the button shows it has the keyboard";
    Screenshot::save(*window, QStringLiteral("keys-focus-ring-on-button"));
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_EQ(pressed, 2) << "Space and Return press the focused button";

    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(list->isFirstResponder());
    EXPECT_FALSE(showsFocusRing(*apply)) << "the ring goes with the focus";
    // Nothing was selected in the list, so taking the focus marks the first row as the place for
    // the arrows to start.
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(0, 0)) << "a list shows where its keys are";
    press(Qt::Key_Down);
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(2, 0)) << "the field's row is passed over";
    press(Qt::Key_Return);
    EXPECT_EQ(rows.opened, std::vector<int>{2});
    press(Qt::Key_Up);
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(0, 0));
    press(Qt::Key_Up);
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(0, 0)) << "the top stays";
    press(Qt::Key_End);
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(3, 0));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(rows.rowField->isFirstResponder());
    EXPECT_EQ(list->indexPathForSelectedRow(), std::nullopt) << "the keys' selection goes when they leave";

    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(mode->isFirstResponder());
    // The selection is at 0, so the first Right moves it to 1 and the second finds no segment
    // further on; it must neither wrap nor send another change.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(mode->selectedSegmentIndex(), 1);
    EXPECT_EQ(modes, 1) << "a segment is chosen once; the last one stays";
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(secure->isFirstResponder());
    // Space and Return both flip the switch, on and then off again, and each flip sends its
    // change, hence 2.
    press(Qt::Key_Space);
    EXPECT_TRUE(secure->isOn());
    press(Qt::Key_Return);
    EXPECT_FALSE(secure->isOn());
    EXPECT_EQ(flips, 2);
    EXPECT_TRUE(showsFocusRing(*secure));

    // Turning off the focused switch takes the keyboard from it, so the next Tab has no place to
    // go on from and takes the first stop, the name field.
    secure->setEnabled(false);
    EXPECT_FALSE(secure->isFirstResponder()) << "a control turned off lets the keyboard go";
    press(Qt::Key_Tab);
    EXPECT_TRUE(name->isFirstResponder()) << "Tab starts again from the first stop";
}

TEST_F(DesktopKeysTest, AnArrowWithNothingFocusedGoesToTheFirstListAndGivesBackItsSelection)
{
    Rows rows;
    auto list = addList(rows, QRectF(0, 60, 300, 400));
    int pressed = 0;
    addCountingButton(*screen->view(), QRectF(10, 10, 100, 37), pressed);
    settle();
    // The list marks what is shown, as the chat list does.
    list->selectRowAtIndexPath(IndexPath::forRow(5, 0), false, TableViewScrollPosition::None);
    // Selecting from code must not take the keyboard; the arrow below has to find the list by
    // itself.
    ASSERT_EQ(Responder::firstResponder(), nullptr);

    press(Qt::Key_Down);
    EXPECT_TRUE(list->isFirstResponder()) << "the first list takes the arrow";
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(6, 0)) << "from the row it marks";
    // This second step leaves the selection at 7; on Tab it returns to 5, the row marked before
    // the keys came, because neither 6 nor 7 was opened.
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(5, 0))
        << "moved by keys and not opened, the mark goes back when the keys leave";
    EXPECT_TRUE(rows.opened.empty());

    list->deselectRowAtIndexPath(IndexPath::forRow(5, 0), false);
    ASSERT_NE(Responder::firstResponder(), nullptr) << "Tab went on to the button";
    Responder::firstResponder()->resignFirstResponder();
    // Even Up lands on row 0: with no row to count from, the direction of the arrow does not
    // matter.
    press(Qt::Key_Up);
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(0, 0))
        << "without a mark, the first arrow shows the first row";
    press(Qt::Key_Down);
    // Opening row 1 makes it the row to keep, so leaving with Tab no longer puts back the earlier
    // state.
    press(Qt::Key_Return);
    EXPECT_EQ(rows.opened, std::vector<int>{1});
    press(Qt::Key_Tab);
    EXPECT_EQ(list->indexPathForSelectedRow(), IndexPath::forRow(1, 0)) << "an opened row stays selected";
}

TEST_F(DesktopKeysTest, ButtonsTakeTheirShortcutsInTheScreenInFrontAndTheirTooltipsNameThem)
{
    int composed = 0;
    auto compose = std::make_shared<BarButtonItem>(BarButtonSystemItem::Compose,
                                                   [&composed](BarButtonItem*) { ++composed; });
    compose->setToolTip(QStringLiteral("New Chat"));
    compose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    nav->topViewController()->navigationItem()->setRightBarButtonItem(compose);
    nav->view()->setFrame(QRectF(0, 0, 400, 300));
    screen->view()->addSubview(nav->view());
    auto field = std::make_shared<TextField>(QRectF(20, 400, 200, 31));
    screen->view()->addSubview(field);
    settle();
    ASSERT_NE(compose->view(), nullptr);

    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(composed, 1);
    ASSERT_TRUE(field->becomeFirstResponder());
    settle();
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(composed, 2) << "from a field that does not take the key";
    // Plain N goes into the field as text, and Ctrl+Shift+N does nothing, so the field holds one
    // "n" and the count stays.
    press(Qt::Key_N);
    press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(composed, 2) << "only the key with its modifiers";
    EXPECT_EQ(field->text(), QStringLiteral("n"));

    // toolTipAt() is asked in window coordinates, hence the conversion of the view's frame.
    const QPointF at = frameInWindow(*compose->view()).center();
    EXPECT_EQ(window->toolTipAt(at), QStringLiteral("New Chat (Ctrl+N)")) << "the tooltip names the key";

    compose->setEnabled(false);
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(composed, 2) << "a button that is off";
    compose->setEnabled(true);

    // A popover in front takes the keys: its buttons' shortcuts work, those behind it do not.
    int added = 0;
    auto content = std::make_shared<ViewController>();
    content->setContentSizeForViewInPopover(QSizeF(320, 300));
    auto add =
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Add, [&added](BarButtonItem*) { ++added; });
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    content->navigationItem()->setRightBarButtonItem(add);
    auto popover = std::make_shared<PopoverController>(std::make_shared<NavigationController>(content));
    auto anchor = std::make_shared<View>(QRectF(700, 10, 40, 40));
    screen->view()->addSubview(anchor);
    popover->presentPopoverFromRect(anchor->bounds(), anchor.get(), PopoverArrowDirectionAny, false);
    settle();
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(composed, 2) << "behind the popover";
    EXPECT_EQ(added, 1);
    popover->dismissPopover(false);
    settle();
    // The item and the popover still exist as objects here, so a shortcut has to go by what is on
    // the screen and not by which items are alive.
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(added, 1) << "gone with its popover";
}
