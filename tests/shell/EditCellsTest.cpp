/*
 * Drives the rows of an edit screen and checks how they take new values. The row tests put a table
 * in a real window and send it mouse and key events, so a press passes through the table and its
 * delegate to the row. The other tests need no window: they call a cell through its delegate
 * interface, as a picker or text editor would, and the cell in turn asks a ValueOwner. The owner's
 * two flags settle separately whether the new value is shown and whether the caller is told to
 * close.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "shell/ActionCell.h"
#include "shell/ButtonWrapperTable.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueCellDelegate.h"
#include "shell/EditNameValueEditTextCell.h"
#include "shell/EditNameValuePushSelectionCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/NameValueParts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "TestSupport.h"
#include "ScreenClicks.h"

#include <memory>
#include <vector>

namespace {

// The owner's side of an edit screen: records what it is told and answers as it is set to.
class ValueOwner : public EditNameValueCellDelegate {
public:
    // Both flags are references that arrive true, so an owner that writes nothing accepts the
    // value and lets the screen close. The two are independent, and the value is recorded before
    // either is written, so refused values are in the lists too.
    void onValueChanged(NameValueCell* cell, const QVariant& value, bool& updateCellValue,
                        bool& finish) override
    {
        EXPECT_TRUE(updateCellValue) << "comes in set";
        EXPECT_TRUE(finish) << "comes in set";
        keys.push_back(cell->key());
        values.push_back(value);
        if (refuse)
            updateCellValue = false;
        if (keepOpen)
            finish = false;
    }
    bool refuse = false;
    bool keepOpen = false;
    QStringList keys;
    QVariantList values;
};

// A settings screen's table: a text row, a read-only text row, a switch and an action.
class SettingsRows : public TableViewDataSource, public TableViewDelegate, public TextFieldDelegate {
public:
    SettingsRows()
        : nickname(std::make_shared<EditNameValueCell>(QRectF(), QStringLiteral("nickname"))),
          port(std::make_shared<EditNameValueCell>(QRectF(), QStringLiteral("port"))),
          sounds(std::make_shared<EditNameValueSwitchCell>(QRectF(), QStringLiteral("sounds"))),
          logout(std::make_shared<ActionCell>(QRectF(), QStringLiteral("logout")))
    {
        nickname->setKey(QStringLiteral("nickname"));
        nickname->setNameString(QStringLiteral("Nickname"));
        nickname->value()->setDelegate(this);
        port->setNameString(QStringLiteral("Port"));
        port->setValueString(QStringLiteral("443"));
        port->setEnabled(false);
        sounds->name()->setText(QStringLiteral("Sounds"));
        logout->textLabel()->setText(QStringLiteral("Log Out"));
    }
    int numberOfRowsInSection(TableView*, int) override { return 4; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath& path) override
    {
        // The position in this array is the row number, so its order and length must agree with
        // the 4 that numberOfRowsInSection returns; row 4 would read past the end.
        const std::shared_ptr<TableViewCell> rows[] = {nickname, port, sounds, logout};
        return rows[path.row];
    }
    // An action row does its work here, before any selection takes place, and the empty answer
    // tells the table not to select it. Other rows get their own path back and are selected as
    // usual.
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        if (auto* action = dynamic_cast<ActionCell*>(table->cellForRowAtIndexPath(path))) {
            action->performAction();
            return std::nullopt;
        }
        return path;
    }
    // Asked before the text changes. A deletion arrives as an empty replacement, which is how
    // Backspace shows up in the list.
    bool shouldChangeCharactersInRange(TextField*, TextRange, const QString& replacement) override
    {
        replacements.push_back(replacement);
        return true;
    }
    bool textFieldShouldReturn(TextField* field) override
    {
        field->resignFirstResponder();
        return false;
    }
    void textFieldDidEndEditing(TextField* field) override { endedWith.push_back(field->text()); }

    std::shared_ptr<EditNameValueCell> nickname;
    std::shared_ptr<EditNameValueCell> port;
    std::shared_ptr<EditNameValueSwitchCell> sounds;
    std::shared_ptr<ActionCell> logout;
    QStringList replacements;
    QStringList endedWith;
};

// Whom an action row acts on.
struct Screen {
    // The context must hold a QString before the row is tapped: any_cast throws std::bad_any_cast
    // when it is empty or of another type.
    void onLogout(ActionCell* cell)
    {
        senders.push_back(cell);
        contexts.push_back(std::any_cast<QString>(cell->contextObject()));
    }
    std::vector<ActionCell*> senders;
    QStringList contexts;
};

class EditCellsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This setting is shared by all views, not just this window's, so TearDown has to switch
        // it off again or it would carry over into later tests.
        View::setAnimationsFinishAtOnce(true);
        window = std::make_shared<Window>(QRectF(0, 0, 320, 480));
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    void TearDown() override { View::setAnimationsFinishAtOnce(false); }

    // The table gets the address of rows as data source and delegate, so the caller keeps that
    // object alive while the table is in use. The layout at the end puts the rows in place before
    // a test clicks on them.
    std::shared_ptr<TableView> show(SettingsRows& rows)
    {
        auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Grouped);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        window->layoutIfNeeded();
        return table;
    }
    void click(const View& view) { ptest::clickOn(&view, std::nullopt, window.get()); }
    QWidget* focus() { return window->widget()->focusWidget(); }

    std::shared_ptr<Window> window;
};

// The values 1, 2, 3 sit at the indexes 0, 1, 2, so a mix-up of value and index shows at once:
// picking value 2 must give index 1 and the text Low. The index is passed on unchecked so that
// tests can start outside the range.
std::shared_ptr<EditNameValuePushSelectionCell> levels(int selectedIndex, std::vector<Image> images = {})
{
    auto cell = std::make_shared<EditNameValuePushSelectionCell>(
        QStringLiteral("Level"), QVariantList{1, 2, 3}, selectedIndex,
        QStringList{QStringLiteral("Off"), QStringLiteral("Low"), QStringLiteral("High")}, images,
        QStringLiteral("level"));
    cell->setKey(QStringLiteral("level"));
    return cell;
}

// Each call builds its own pixels, so results can be told apart with isSameObject. The callers all
// use alpha ff, where premultiplied and plain colour values are equal.
Image solidImage(unsigned argb)
{
    QImage pixels(10, 10, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(argb);
    return Image(pixels);
}

} // namespace

TEST_F(EditCellsTest, TypingIntoATextRowEditsItsFieldUntilTheOwnerEndsIt)
{
    SettingsRows rows;
    show(rows);
    TextField* field = rows.nickname->value();
    EXPECT_EQ(field->clearButtonMode(), TextFieldViewMode::WhileEditing);

    click(*field);
    ASSERT_TRUE(field->isEditing());
    QTest::keyClicks(focus(), QStringLiteral("Pat"));
    QTest::keyClick(focus(), Qt::Key_Backspace);
    EXPECT_EQ(rows.nickname->valueString(), QStringLiteral("Pa"));
    EXPECT_EQ(rows.replacements, (QStringList{"P", "a", "t", ""}));
    window->layoutIfNeeded();
    EXPECT_FALSE(field->clearButton()->isHidden()) << "while editing";

    // Return reaches textFieldShouldReturn, whose resignFirstResponder ends the edit; exactly one
    // entry in endedWith shows that the end is reported once.
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(rows.endedWith, QStringList{QStringLiteral("Pa")});
    window->layoutIfNeeded();
    EXPECT_TRUE(field->clearButton()->isHidden()) << "only while editing";

    // The disabled row takes no edit.
    click(*rows.port->value());
    EXPECT_FALSE(rows.port->value()->isEditing());
    // The nickname edit has ended and the click on the port row should start none, so there may be
    // no focused widget to type into. If there is one, the keys must still change neither row.
    if (focus() != nullptr)
        QTest::keyClicks(focus(), QStringLiteral("80"));
    EXPECT_EQ(rows.port->valueString(), QStringLiteral("443"));
    EXPECT_EQ(rows.nickname->valueString(), QStringLiteral("Pa"));
}

TEST_F(EditCellsTest, ASwitchRowTellsItsOwnerAndAnActionRowActsOnItsTarget)
{
    SettingsRows rows;
    auto table = show(rows);
    int switched = 0;
    rows.sounds->value()->addAction(ControlEventValueChanged, [&] { ++switched; });
    click(*rows.sounds->value());
    EXPECT_TRUE(rows.sounds->value()->isOn());
    EXPECT_EQ(switched, 1);

    auto screen = std::make_shared<Screen>();
    rows.logout->setTarget(screen);
    // The handler reaches the screen through a bare pointer, so the local shared_ptr has to keep
    // it alive for as long as the row can be tapped.
    rows.logout->setAction(
        {QStringLiteral("onLogout:"), [s = screen.get()](ActionCell* c) { s->onLogout(c); }});
    rows.logout->setContextObject(QStringLiteral("logout"));
    // The tap goes through the table to willSelectRowAtIndexPath, which calls performAction, which
    // runs the handler with the row itself as sender.
    click(*rows.logout);
    ASSERT_EQ(screen->senders.size(), 1u);
    EXPECT_EQ(screen->senders[0], rows.logout.get());
    EXPECT_EQ(screen->contexts, QStringList{QStringLiteral("logout")});
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());

    // The title reads like a button: centred, link blue, white while pressed.
    Label* title = rows.logout->textLabel();
    EXPECT_EQ(title->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(title->textColor(), NameValueParts::linkBlue());
    EXPECT_EQ(title->highlightedTextColor(), Color::whiteColor());
    EXPECT_FALSE(title->isOpaque());
    rows.logout->setSelected(true);
    EXPECT_TRUE(title->isHighlighted());
    rows.logout->setSelected(false);
    EXPECT_FALSE(title->isHighlighted());
}

// Unlike the settings table, this one gets no data source or delegate from the test: it supplies
// its single row and answers taps by itself. Two taps in a row show that the first leaves the row
// able to act again.
TEST_F(EditCellsTest, AOneButtonTablePerformsItsCellsActionOnATap)
{
    auto table = std::make_shared<ButtonWrapperTable>(QRectF(0, 0, 320, 120));
    table->cell()->textLabel()->setText(QStringLiteral("Delete Account"));
    auto screen = std::make_shared<Screen>();
    table->cell()->setTarget(screen);
    table->cell()->setAction(
        {QStringLiteral("onLogout:"), [s = screen.get()](ActionCell* c) { s->onLogout(c); }});
    table->cell()->setContextObject(QStringLiteral("delete"));
    window->addSubview(table);
    window->layoutIfNeeded();
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    ASSERT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0}), table->cell());

    click(*table->cell());
    click(*table->cell());
    EXPECT_EQ(screen->contexts, (QStringList{"delete", "delete"}));
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
}

// The cell is called with the option's value, not its index, and its answer tells the list whether
// to close. With value 3, refuse set and keepOpen clear, the index stays 0 and the text Off, yet
// the call returns true.
TEST(PushSelectionCellTest, APickIsShownOnlyWhenTheOwnerTakesItAndTheListClosesAsTheOwnerSays)
{
    struct Case {
        int picked;
        bool refuse;
        bool keepOpen;
        int index;
        const char* shown;
        bool closes;
    };
    // The first four rows cover each pairing of the two flags. In the last, the owner accepts 9
    // although it matches no option: the index drops to kNoSelection, but the old text remains.
    const Case cases[] = {
        {2, false, false, 1, "Low", true},
        {3, true, false, 0, "Off", true},   // refused: the old value stays
        {3, false, true, 2, "High", false}, // taken, the list stays open
        {3, true, true, 0, "Off", false},
        {9, false, false, EditNameValuePushSelectionCell::kNoSelection, "Off", true}, // not an option
    };
    for (const Case& c : cases) {
        auto cell = levels(0);
        ASSERT_EQ(cell->valueString(), QStringLiteral("Off"));
        ValueOwner owner;
        owner.refuse = c.refuse;
        owner.keepOpen = c.keepOpen;
        cell->setOnSelectionChangeDelegate(&owner);
        // Called through the base class, as a picker would do it. The controller argument is null,
        // so the cell must not depend on it.
        EditSelectionDelegate* asPicker = cell.get();
        EXPECT_EQ(asPicker->editSelectionSelected(nullptr, c.picked, false), c.closes) << c.picked;
        EXPECT_EQ(cell->selectedIndex(), c.index) << c.picked;
        EXPECT_EQ(cell->valueString(), QString::fromLatin1(c.shown)) << c.picked;
        EXPECT_EQ(owner.keys, QStringList{QStringLiteral("level")});
        EXPECT_EQ(owner.values, QVariantList{c.picked});
    }

    auto alone = levels(0);
    EXPECT_TRUE(alone->editSelectionSelected(nullptr, 3, false)) << "without an owner the pick is taken";
    EXPECT_EQ(alone->valueString(), QStringLiteral("High"));
    EXPECT_EQ(alone->selectedValue(), QVariant(3));
}

TEST(PushSelectionCellTest, AnIndexOutsideTheOptionsShowsNothingAndImagesCanStandForTheText)
{
    // Valid indexes are 0 to 2, so these lie one below, one past the end and far beyond.
    for (int outside : {-1, 3, 100}) {
        auto cell = levels(outside);
        EXPECT_EQ(cell->valueString(), QString()) << outside;
        EXPECT_FALSE(cell->selectedValue().isValid()) << outside;
        EXPECT_EQ(cell->nameString(), QStringLiteral("Level"));
    }

    const std::vector<Image> images = {solidImage(0xffff0000), solidImage(0xff00ff00)};
    auto cell = levels(1, images);
    EXPECT_TRUE(cell->valueImage().isNull());
    cell->setShowImageInValue(true);
    EXPECT_TRUE(cell->valueImage().isSameObject(images[1]));
    cell->setShowImageInValue(false);
    cell->setFrame(QRectF(0, 0, 320, 45));
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->valueImage().isNull()) << "the text is back";
    EXPECT_FALSE(cell->value()->isHidden());
    EXPECT_EQ(cell->valueString(), QStringLiteral("Low"));

    // Only two images for three options: the third keeps the image shown.
    cell->setShowImageInValue(true);
    ASSERT_TRUE(cell->editSelectionSelected(nullptr, 3, false));
    EXPECT_EQ(cell->selectedIndex(), 2);
    EXPECT_TRUE(cell->valueImage().isSameObject(images[1]));

    const std::vector<Image> more = {solidImage(0xff0000ff), solidImage(0xff000000), solidImage(0xffffffff)};
    // New images take effect at once for the index already selected: 2 now has an entry, so
    // more[2] appears without another pick.
    cell->setSelectionImages(more);
    EXPECT_TRUE(cell->valueImage().isSameObject(more[2]));
}

TEST(EditTextCellTest, SavedTextIsShownOnlyWhenTheOwnerTakesItAndCancelClosesWithoutAChange)
{
    struct Case {
        bool refuse;
        bool keepOpen;
        const char* shown;
        bool closes;
    };
    for (const Case& c : {Case{false, false, "at lunch", true}, Case{true, false, "busy", true},
                          Case{false, true, "at lunch", false}, Case{true, true, "busy", false}}) {
        EditNameValueEditTextCell cell(QStringLiteral("Status"), QStringLiteral("busy"),
                                       QStringLiteral("Your status"), QStringLiteral("status"));
        cell.setKey(QStringLiteral("status"));
        ValueOwner owner;
        owner.refuse = c.refuse;
        owner.keepOpen = c.keepOpen;
        cell.setOnTextChangeDelegate(&owner);
        EditTextDelegate* asEditor = &cell;
        EXPECT_EQ(asEditor->editTextSaved(nullptr, QStringLiteral("at lunch")), c.closes);
        EXPECT_EQ(cell.valueString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(owner.values, QVariantList{QStringLiteral("at lunch")});
        EXPECT_EQ(owner.keys, QStringList{QStringLiteral("status")});

        // Cancelling does not ask the owner, so it closes even in the cases with keepOpen set, and
        // the list still has just the one value from the save.
        EXPECT_TRUE(asEditor->editTextCancelled(nullptr));
        EXPECT_EQ(cell.valueString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(owner.values.size(), 1);
    }

    EditNameValueEditTextCell cell(QStringLiteral("Status"), QStringLiteral("busy"),
                                   QStringLiteral("Your status"), QString());
    EXPECT_EQ(cell.nameString(), QStringLiteral("Status"));
    EXPECT_EQ(cell.prompt(), QStringLiteral("Your status"));
    EXPECT_FALSE(cell.multiline());
    EXPECT_TRUE(cell.editTextSaved(nullptr, QStringLiteral("away"))) << "without an owner the text is taken";
    EXPECT_EQ(cell.valueString(), QStringLiteral("away"));
}
