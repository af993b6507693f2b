/*
 * Drives a settings table whose rows push a list of options or a text editor, with real clicks and
 * key presses in a window. A tap reaches the will-select handler of the settings screen, which
 * asks the row to open its edit screen; that screen reports to the row, and the row asks the
 * settings screen through onValueChanged. Two flags set by a test decide there whether the row
 * takes the value and whether the edit screen closes. Tests then compare the recorded values, the
 * row's own text and the top of the navigation stack, letting the event loop settle between steps.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/TextView.h"
#include "shell/EditNameValueCellDelegate.h"
#include "shell/EditNameValueEditTextCell.h"
#include "shell/EditNameValuePushSelectionCell.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/EditableCell.h"
#include "shell/UITableViewPelluneController.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The callers' colours have full alpha, so the premultiplied format stores them unchanged:
// 0xffff0000 stays plain red.
Image solidImage(unsigned argb)
{
    QImage pixels(10, 10, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(argb);
    return Image(pixels);
}

// A settings screen: its rows open their edit screens from its will-select handler, and it
// stores what they report, refusing or keeping the screen open as it is set to.
class SettingsScreen : public UITableViewPelluneController, public EditNameValueCellDelegate {
public:
    SettingsScreen() : UITableViewPelluneController(TableViewStyle::Grouped)
    {
        setTitle(QStringLiteral("Settings"));
    }

    // The row is stored before the reload because the table reads its count and cells from rows.
    // Until the view is loaded, storing is enough.
    void addRow(const std::shared_ptr<TableViewCell>& row)
    {
        rows.push_back(row);
        if (isViewLoaded())
            tableView()->reloadData();
    }
    // Drops this screen's ownership of the rows, then reloads so that the table stops showing
    // them. A row lives on only while someone else still holds it.
    void removeRows()
    {
        rows.clear();
        tableView()->reloadData();
    }

    int numberOfRowsInSection(TableView*, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        return rows[size_t(path.row)];
    }
    // Finds out by cast which kind of row was tapped, since each kind opens its own screen. No
    // path is handed back in either case: the opening is already done here.
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        TableViewCell* row = table->cellForRowAtIndexPath(path);
        if (auto* choice = dynamic_cast<EditNameValuePushSelectionCell*>(row))
            choice->cellSelectedOnViewController(*this);
        else if (auto* text = dynamic_cast<EditNameValueEditTextCell*>(row))
            text->cellSelectedOnViewController(*this, traitsBlock);
        return std::nullopt;
    }

    // Records the value before answering, so refused values appear in the list too. The two
    // answers are independent: by default the row is updated and the screen closes, while refuse
    // with keepOpen leaves the old row text under an editor that stays open.
    void onValueChanged(NameValueCell* cell, const QVariant& value, bool& updateCellValue,
                        bool& finish) override
    {
        keys.push_back(cell->key());
        values.push_back(value);
        updateCellValue = !refuse;
        finish = !keepOpen;
    }

    std::vector<std::shared_ptr<TableViewCell>> rows;
    // Empty unless a test sets it; handed to a text row at each tap, so a change takes effect with
    // the next editor opened.
    EditNameValueEditTextCell::UpdateTextInputTraitsBlock traitsBlock;
    bool refuse = false;
    bool keepOpen = false;
    QStringList keys;
    QVariantList values;
};

// Puts the settings screen at the root of a navigation controller in the test window. The fixture
// holds the settings screen for the whole test, which keeps the plain delegate pointer given to
// the rows valid.
class EditCellScreensTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        settings = std::make_shared<SettingsScreen>();
        nav = std::make_shared<NavigationController>(settings);
        window->setRootViewController(nav);
        settle();
    }

    // Options are the values 1, 2, 3 shown as Off, Low, High, so a value is its index plus one:
    // picking row 2 must report 3. Mixing up index and value would therefore fail a test.
    std::shared_ptr<EditNameValuePushSelectionCell>
    addLevelRow(int selectedIndex, const std::vector<Image>& images = {},
                const QString& reuseIdentifier = QStringLiteral("level"))
    {
        auto row = std::make_shared<EditNameValuePushSelectionCell>(
            QStringLiteral("Level"), QVariantList{1, 2, 3}, selectedIndex,
            QStringList{QStringLiteral("Off"), QStringLiteral("Low"), QStringLiteral("High")}, images,
            reuseIdentifier);
        row->setKey(QStringLiteral("level"));
        row->setOnSelectionChangeDelegate(settings.get());
        settings->addRow(row);
        settle();
        return row;
    }
    std::shared_ptr<EditNameValueEditTextCell> addStatusRow()
    {
        auto row = std::make_shared<EditNameValueEditTextCell>(
            QStringLiteral("Status"), QStringLiteral("busy"), QStringLiteral("Your status"),
            QStringLiteral("status"));
        row->setKey(QStringLiteral("status"));
        row->setOnTextChangeDelegate(settings.get());
        settings->addRow(row);
        settle();
        return row;
    }
    // Taps the row on the settings screen; the screen it opens is on top afterwards.
    template <typename Screen> Screen* open(const TableViewCell& row)
    {
        EXPECT_EQ(nav->topViewController(), settings.get());
        clickView(&row);
        settle();
        // The cast gives null if the tap opened nothing or another kind of screen. The check is an
        // EXPECT because ASSERT cannot be used in a function that returns a value, so callers
        // assert on the pointer themselves.
        auto* screen = dynamic_cast<Screen*>(nav->topViewController());
        EXPECT_NE(screen, nullptr) << "the row opened nothing";
        return screen;
    }
    void clickRow(EditSelectionController& picker, int row)
    {
        // Pending layout is finished first, so that the cell is in its final place when the click
        // is sent.
        window->layoutIfNeeded();
        clickView(picker.tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
    }
    // Looks at each row instead of stopping at the first checkmark, so that a second one is
    // reported as a failure. No mark gives an empty result; rows without a cell are skipped.
    static std::optional<int> markedRow(EditSelectionController& picker)
    {
        TableView* table = picker.tableView();
        std::optional<int> marked;
        for (int i = 0; i < table->numberOfRowsInSection(0); ++i) {
            TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(i, 0));
            if (cell != nullptr && cell->accessoryType() == TableViewCellAccessoryType::Checkmark) {
                EXPECT_FALSE(marked.has_value()) << "two rows marked";
                marked = i;
            }
        }
        return marked;
    }
    bool backOnSettings() const { return nav->topViewController() == settings.get(); }
    QWidget* focus() const { return QApplication::focusWidget(); }

    std::shared_ptr<SettingsScreen> settings;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(EditCellScreensTest, APushedListShowsTheOptionsAndAPickReachesTheRowThroughItsOwner)
{
    auto level = addLevelRow(1);
    auto* picker = open<EditSelectionController>(*level);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), QStringLiteral("Level"));
    // The list reports to the row, not to the settings screen; the row then passes the pick on to
    // its owner.
    EXPECT_EQ(picker->delegate(), level.get());
    TableView* table = picker->tableView();
    ASSERT_EQ(table->numberOfSections(), 1) << "no new-option row";
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(picker->titleForHeaderInSection(table, 0), QString()) << "no prompt";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(i, 0))->textLabel()->text(),
                  level->selectionDisplays().at(i));
    EXPECT_EQ(markedRow(*picker), 1);
    EXPECT_EQ(picker->navigationItem()->leftBarButtonItem(), nullptr) << "no Cancel unless asked";

    // The owner takes the pick: the row shows it and the list goes after the checkmark is seen.
    clickRow(*picker, 2);
    // Waits on the condition because the list closes with a delay, not within the click.
    ASSERT_TRUE(ptest::waitUntil([&] { return backOnSettings(); }));
    EXPECT_EQ(settings->keys, QStringList{QStringLiteral("level")});
    EXPECT_EQ(settings->values, QVariantList{3});
    EXPECT_EQ(level->selectedIndex(), 2);
    EXPECT_EQ(level->valueString(), QStringLiteral("High"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // The next list marks the new value; a refused pick leaves the row as it was.
    settings->refuse = true;
    // The earlier list has left the navigation stack, so its pointer is replaced by the newly
    // opened one before any further use.
    picker = open<EditSelectionController>(*level);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(markedRow(*picker), 2);
    clickRow(*picker, 0);
    ASSERT_TRUE(ptest::waitUntil([&] { return backOnSettings(); }));
    // The refused pick of row 0 is recorded as 1 after the earlier 3, though the row stays at
    // index 2.
    EXPECT_EQ(settings->values, (QVariantList{3, 1}));
    EXPECT_EQ(level->selectedIndex(), 2);
    EXPECT_EQ(level->valueString(), QStringLiteral("High"));

    // An owner that keeps the list open gets every pick while the row follows each one.
    settings->refuse = false;
    settings->keepOpen = true;
    picker = open<EditSelectionController>(*level);
    ASSERT_NE(picker, nullptr);
    clickRow(*picker, 0);
    settle();
    EXPECT_EQ(level->valueString(), QStringLiteral("Off"));
    clickRow(*picker, 1);
    settle();
    EXPECT_EQ(level->valueString(), QStringLiteral("Low"));
    // Rows 0 and 1 add the values 1 and 2 to the earlier 3 and 1, one report for each click in the
    // same open list.
    EXPECT_EQ(settings->values, (QVariantList{3, 1, 1, 2}));
    EXPECT_EQ(nav->topViewController(), picker);
}

TEST_F(EditCellScreensTest, TheListTakesTheImagesAndTheCancelButtonAndMarksNothingForAnUnknownValue)
{
    const std::vector<Image> images = {solidImage(0xffff0000), solidImage(0xff00ff00),
                                       solidImage(0xff0000ff)};
    // Three options have the indexes 0 to 2, so these are the nearest values outside on either
    // side.
    for (int outside : {-1, 3}) {
        SCOPED_TRACE(outside);
        // Removes the row of the round before, so the settings table holds just the one under
        // test.
        settings->removeRows();
        auto level = addLevelRow(outside, images);
        level->setShowCancelButton(true);
        auto* picker = open<EditSelectionController>(*level);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(markedRow(*picker), std::nullopt);
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_TRUE(picker->tableView()
                            ->cellForRowAtIndexPath(IndexPath::forRow(int(i), 0))
                            ->imageView()
                            ->image()
                            .isSameObject(images[i]));

        // Cancel closes the list without telling anyone.
        BarButtonItem* cancel = picker->navigationItem()->leftBarButtonItem().get();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->systemItem(), BarButtonSystemItem::Cancel);
        clickItem(*cancel);
        settle();
        EXPECT_TRUE(backOnSettings());
        EXPECT_TRUE(settings->values.isEmpty());
        // An index outside the options gives the row an empty text, and cancelling must not change
        // that.
        EXPECT_EQ(level->valueString(), QString());
    }
}

TEST_F(EditCellScreensTest, ARowGoneWhileItsListIsOpenIsNotToldOfAPick)
{
    // Watches the row without keeping it alive. The list pointer is declared out here as well,
    // because it is used after the inner scope has released the row.
    std::weak_ptr<EditNameValuePushSelectionCell> gone;
    EditSelectionController* picker = nullptr;
    {
        // Without a reuse identifier the table keeps no row it no longer shows.
        auto level = addLevelRow(0, {}, QString());
        gone = level;
        picker = open<EditSelectionController>(*level);
        ASSERT_NE(picker, nullptr);
    }
    // The local pointer is already gone, so clearing the rows gives up the last owner. The next
    // check proves that neither the table nor the open list still holds the row.
    settings->removeRows();
    ASSERT_TRUE(gone.expired());
    // The list must see its delegate become null when the row dies; otherwise the click below
    // would call into a destroyed row.
    EXPECT_EQ(picker->delegate(), nullptr);
    clickRow(*picker, 1);
    settle();
    EXPECT_TRUE(settings->values.isEmpty());
}

TEST_F(EditCellScreensTest, TypedTextIsSavedIntoTheRowAndCancelLeavesIt)
{
    auto status = addStatusRow();
    auto* editor = open<EditTextController>(*status);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), QStringLiteral("Status"));
    EXPECT_EQ(editor->delegate(), status.get());
    EXPECT_EQ(editor->titleForHeaderInSection(editor->tableView(), 0), QStringLiteral("Your status"));
    TextField* field = editor->cell()->textField();
    ASSERT_NE(field, nullptr) << "a one-line row gets a text field";
    EXPECT_EQ(field->text(), QStringLiteral("busy"));
    // Keys are sent to whichever widget has the focus, so typing has to wait until the field has
    // it.
    ASSERT_TRUE(ptest::waitUntil([&] { return field->isFirstResponder(); }));

    // Selects the old text so that the typing replaces it. The spaces around the new text are
    // typed on purpose: "  at lunch " must be saved as "at lunch".
    QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus(), QStringLiteral("  at lunch "));
    clickItem(*editor->navigationItem()->rightBarButtonItem());
    settle();
    EXPECT_TRUE(backOnSettings());
    EXPECT_EQ(settings->keys, QStringList{QStringLiteral("status")});
    EXPECT_EQ(settings->values, QVariantList{QStringLiteral("at lunch")});
    EXPECT_EQ(status->valueString(), QStringLiteral("at lunch"));

    // The next editor starts from the new text; what is typed and cancelled goes nowhere.
    editor = open<EditTextController>(*status);
    ASSERT_NE(editor, nullptr);
    field = editor->cell()->textField();
    EXPECT_EQ(field->text(), QStringLiteral("at lunch"));
    ASSERT_TRUE(ptest::waitUntil([&] { return field->isFirstResponder(); }));
    // Nothing is selected this time, so the keys are added at the end of the saved text.
    QTest::keyClicks(focus(), QStringLiteral(" again"));
    EXPECT_EQ(field->text(), QStringLiteral("at lunch again"));
    clickItem(*editor->navigationItem()->leftBarButtonItem());
    settle();
    EXPECT_TRUE(backOnSettings());
    EXPECT_EQ(settings->values.size(), 1);
    EXPECT_EQ(status->valueString(), QStringLiteral("at lunch"));

    // Refused, the row keeps its text; kept open, the editor stays with the typed text.
    settings->refuse = true;
    settings->keepOpen = true;
    editor = open<EditTextController>(*status);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return editor->cell()->textField()->isFirstResponder(); }));
    QTest::keyClicks(focus(), QStringLiteral("!"));
    clickItem(*editor->navigationItem()->rightBarButtonItem());
    settle();
    EXPECT_EQ(nav->topViewController(), editor);
    // The owner was asked about the new text, so it is recorded, yet the row below still shows the
    // old one.
    EXPECT_EQ(settings->values.last(), QVariant(QStringLiteral("at lunch!")));
    EXPECT_EQ(status->valueString(), QStringLiteral("at lunch"));
}

TEST_F(EditCellScreensTest, TheTraitsBlockGetsTheEditorsTextWidgetBeforeItShows)
{
    struct Case {
        bool multiLine;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.multiLine ? "multi-line" : "one line");
        settings->removeRows();
        auto status = addStatusRow();
        // Set before the tap, because the row's choice of a text field or a text view is made for
        // the editor it opens.
        status->setMultiline(c.multiLine);
        std::vector<View*> widgets;
        // The block refers to the local list of widgets, so it must not run after this round. The
        // next round replaces it before opening an editor, and it is cleared after the loop.
        settings->traitsBlock = [&](View* widget, TextInputTraits* traits) {
            widgets.push_back(widget);
            EXPECT_EQ(widget->window(), nullptr) << "not shown yet";
            // A failed ASSERT leaves only this block, not the test; the traits would then stay
            // unset and the input hint checks below would fail too.
            ASSERT_EQ(dynamic_cast<TextInputTraits*>(widget), traits) << "the traits are the widget's";
            traits->setKeyboardType(KeyboardType::URL);
            traits->setAutocorrectionType(TextAutocorrectionType::No);
            traits->setAutocapitalizationType(TextAutocapitalizationType::None);
        };
        auto* editor = open<EditTextController>(*status);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(widgets.size(), 1u);
        EXPECT_EQ(widgets[0], editor->textWidget());
        EXPECT_EQ(editor->isMultiLine(), c.multiLine);
        EXPECT_EQ(editor->cell()->isTextView(), c.multiLine);

        // What the block set reaches the real editor on screen.
        QWidget* qtEditor = c.multiLine ? static_cast<QWidget*>(editor->cell()->textView()->editor())
                                        : editor->cell()->textField()->editor();
        ASSERT_NE(qtEditor, nullptr);
        ASSERT_TRUE(ptest::waitUntil([&] { return focus() == qtEditor; }));
        // The three hints match the three traits set in the block: URL keyboard, no
        // autocorrection, no automatic capitals.
        EXPECT_TRUE(qtEditor->inputMethodHints().testFlag(Qt::ImhUrlCharactersOnly));
        EXPECT_TRUE(qtEditor->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
        EXPECT_TRUE(qtEditor->inputMethodHints().testFlag(Qt::ImhNoAutoUppercase));
        QTest::keyClicks(focus(), QStringLiteral(".example"));
        clickItem(*editor->navigationItem()->rightBarButtonItem());
        settle();
        EXPECT_TRUE(backOnSettings());
        EXPECT_EQ(status->valueString(), QStringLiteral("busy.example"));
    }

    // Without a block the editor opens all the same.
    settings->traitsBlock = nullptr;
    // The row is the multi-line one from the last round, kept alive by the settings screen. Its
    // new editor has the default keyboard, so the URL type set earlier belonged to the old widget
    // and not to the row.
    auto* editor = open<EditTextController>(*settings->rows.back());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->textInputTraits()->keyboardType(), KeyboardType::Default);
}

} // namespace
