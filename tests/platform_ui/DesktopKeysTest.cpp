#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/SheetButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <QApplication>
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
            fields[size_t(i)] = field;
        }
        save =
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Save, [this](BarButtonItem*) { ++saved; });
        navigationItem()->setRightBarButtonItem(save);
        navigationItem()->setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [this](BarButtonItem*) {
                ++cancelled;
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
        window->widget()->activateWindow();
        settle();
    }
    // A real key press through the desktop window, to whatever has the keyboard focus there.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->widget()->windowHandle(), key, modifiers);
        settle();
    }
    void type(const QString& text)
    {
        QTest::keyClicks(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window->widget(), text);
        settle();
    }

    std::shared_ptr<RecordingController> screen;
};

} // namespace

TEST_F(DesktopKeysTest, FormsTabBetweenFieldsAndAnswerReturnAndEscape)
{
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
        press(Qt::Key_Tab);
        EXPECT_TRUE(form->fields[0]->isFirstResponder()) << "Tab wraps to the first field";
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(form->fields[2]->isFirstResponder()) << "Shift+Tab goes back";

        form->save->setEnabled(false);
        press(Qt::Key_Return);
        EXPECT_EQ(form->saved, 0) << "a default button that is off does nothing";
        form->save->setEnabled(true);
        press(Qt::Key_Return);
        EXPECT_EQ(form->saved, 1);
        press(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(form->saved, 2);

        if (shown == Shown::Pushed) {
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
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(answer.clicked, std::vector<int>{2}) << "from Email one down to Copy";
}

namespace {

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRowsInSection(TableView*, int) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, QStringLiteral("row"));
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
    auto table = std::make_shared<TableView>(QRectF(0, 0, 300, 400));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    screen->view()->addSubview(table);
    settle();
    click(QPointF(100, 44 * 2 + 20));
    EXPECT_EQ(rows.opened, std::vector<int>{2});
    EXPECT_TRUE(table->isFirstResponder());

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
    EXPECT_EQ(table->contentOffset().y(), table->contentSize().height() - 400);
}
