#include "shell/BackgroundsAndColors.h"
#include "foundation/Preferences.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "shell/PelluneTableViewCell.h"
#include "shell/TableStyling.h"

#include <gtest/gtest.h>

#include <QTest>

#include "TestSupport.h"

namespace {

void set(const char* key, const QString& value)
{
    UserDefaults::standardUserDefaults().setString(value, QString::fromLatin1(key));
    Preferences::invalidate();
}

int countChanges(const std::function<void()>& change)
{
    int posted = 0;
    Lifetime owner;
    PelluneColorThemeChangedNotification.observe(owner, {}, [&] { ++posted; });
    change();
    ptest::runDueCalls();
    return posted;
}

} // namespace

TEST(BackgroundsAndColorsTest, TheSchemeNamePicksTheThemeExactly)
{
    BackgroundsAndColors::instance();
    set("colorScheme", QStringLiteral("Green"));
    BackgroundsAndColors::refresh();
    EXPECT_TRUE(BackgroundsAndColors::instance()->barTintColor.isNull()) << "capital G is the default theme";
    set("colorScheme", QStringLiteral("green"));
    BackgroundsAndColors::refresh();
    const auto green = BackgroundsAndColors::instance();
    EXPECT_NEAR(green->barTintColor.green(), 0.664, 1e-3);
    EXPECT_TRUE(green->groupTableBackgroundColor.isPattern()) << "stripes";
    for (const char* scheme : {"blue", "default"}) {
        set("colorScheme", QString::fromLatin1(scheme));
        BackgroundsAndColors::refresh();
        EXPECT_FALSE(BackgroundsAndColors::instance()->groupTableBackgroundColor.isPattern()) << scheme;
    }
}

TEST(BackgroundsAndColorsTest, OnlyChangesOfTheThemeSettingsPostTheNotice)
{
    EXPECT_EQ(countChanges([] { BackgroundsAndColors::refresh(); }), 0) << "no theme built yet";
    const auto first = BackgroundsAndColors::instance();
    EXPECT_EQ(countChanges([] {
                  set("sortBy", QStringLiteral("status"));
                  BackgroundsAndColors::refresh();
              }),
              0);
    EXPECT_EQ(BackgroundsAndColors::instance(), first);
    EXPECT_EQ(countChanges([] {
                  set("tableCellDividerStyle", QStringLiteral("Alternating Colors"));
                  BackgroundsAndColors::refresh();
              }),
              1);
    EXPECT_NE(BackgroundsAndColors::instance(), first);
}

TEST(BackgroundsAndColorsTest, PatternsArePaintedOncePerHeightAndKind)
{
    set("tableCellDividerStyle", QStringLiteral("Lines"));
    const auto theme = BackgroundsAndColors::instance();
    const Color even = theme->cellBackgroundColorForPlainTable(43, false);
    const Color odd = theme->cellBackgroundColorForPlainTable(43, true);
    EXPECT_TRUE(even.isSameObject(theme->cellBackgroundColorForPlainTable(43, false)));
    EXPECT_TRUE(theme->gradientCache().contains(432));
    EXPECT_TRUE(theme->gradientCache().contains(433));
    EXPECT_EQ(odd.patternImage().qimage().pixel(1, 10), even.patternImage().qimage().pixel(1, 10))
        << "without alternating colours odd rows look like even ones";
    EXPECT_TRUE(theme->gradientSelectedBackgroundColorForTile(44).isSameObject(
        theme->gradientBackgroundColorForTile(44)));
    EXPECT_EQ(theme->gradientImage(44).size(), QSizeF(3, 44));
    theme->gradientTableSectionHeaderBackgroundColor(22, true);
    EXPECT_TRUE(theme->gradientCache().contains(224));

    // A plain cell of 44 points takes the pattern of 43; its height must change to repaint.
    PelluneTableViewCell cell;
    cell.setUseGradient(true);
    cell.setPlainStyle(true);
    cell.setFrame(QRectF(0, 0, 320, 44));
    EXPECT_TRUE(cell.backgroundColor().isSameObject(theme->cellBackgroundColorForPlainTable(43, false)));
    cell.setBackgroundColor(Color::redColor());
    cell.setFrame(QRectF(0, 50, 320, 44));
    EXPECT_EQ(cell.backgroundColor(), Color::redColor()) << "same height, no repaint";
    PelluneTableViewCell still;
    still.setFrame(QRectF(0, 0, 320, 60));
    EXPECT_EQ(still.lastHeight(), 0);
}

TEST(BackgroundsAndColorsTest, GroupedTableScreenshotsInTwoThemes)
{
    class Data : public TableViewDataSource {
    public:
        int numberOfSectionsInTableView(TableView*) override { return 2; }
        int numberOfRowsInSection(TableView*, int s) override { return s == 0 ? 3 : 2; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath& p) override
        {
            auto cell = std::make_shared<PelluneTableViewCell>(TableViewCellStyle::Value1);
            TableStyling::setPelluneStyleGrouped(*cell, 44);
            cell->textLabel()->setText(QStringLiteral("Row %1").arg(p.row + 1));
            cell->detailTextLabel()->setText(QStringLiteral("Value"));
            return cell;
        }
        QString titleForHeaderInSection(TableView*, int s) override { return s == 0 ? "Accounts" : "Sounds"; }
    } data;
    View::setAnimationsFinishAtOnce(true);
    for (const char* scheme : {"default", "purple"}) {
        set("colorScheme", QString::fromLatin1(scheme));
        BackgroundsAndColors::refresh();
        auto window = std::make_shared<Window>(QRectF(0, 0, 320, 400));
        auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Grouped);
        TableStyling::setPelluneStyle(*table);
        table->setDataSource(&data);
        window->addSubview(table);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        EXPECT_EQ(table->visibleCells().size(), 5u);
        EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("grouped-table-%1").arg(QLatin1String(scheme)))
                         .isEmpty());
    }
    View::setAnimationsFinishAtOnce(false);
}
