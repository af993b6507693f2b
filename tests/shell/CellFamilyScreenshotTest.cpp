#include "foundation/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "shell/ActionCell.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/DropDownSectionCell.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueEditTextCell.h"
#include "shell/EditNameValuePushSelectionCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/LabelImageCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/TableStyling.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "TestSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One row of every kind, in the sections of a settings screen.
class FamilyRows : public TableViewDataSource, public TableViewDelegate {
public:
    FamilyRows()
    {
        auto nickname = std::make_shared<EditNameValueCell>(QRectF(), QString());
        nickname->setNameString(QStringLiteral("Nickname"));
        nickname->setValueString(QStringLiteral("Pat"));
        auto port = std::make_shared<EditNameValueCell>(QRectF(), QString());
        port->setNameString(QStringLiteral("Port"));
        port->setValueString(QStringLiteral("443"));
        port->setEnabled(false);
        auto profile = std::make_shared<LabelNameValueCell>();
        profile->setNameString(QStringLiteral("Profile"));
        profile->setValueString(
            QStringLiteral("Coffee first, then chat. Replies slowly on weekends and not at all "
                           "during the match."));
        auto status = std::make_shared<EditNameValueEditTextCell>(
            QStringLiteral("Status"), QStringLiteral("At lunch"), QStringLiteral("Your status"), QString());
        auto ssl = std::make_shared<EditNameValuePushSelectionCell>(
            QStringLiteral("SSL Option"), QVariantList{0, 1}, 1,
            QStringList{QStringLiteral("TLS"), QStringLiteral("Legacy SSL")}, std::vector<Image>{},
            QString());
        ssl->setEnabled(false);
        account = {nickname, port, profile, status, ssl};

        auto sounds = std::make_shared<EditNameValueSwitchCell>(QRectF(), QString());
        sounds->name()->setText(QStringLiteral("Sounds"));
        sounds->value()->setOn(true);
        auto vibrate = std::make_shared<EditNameValueSwitchCell>(QRectF(), QString());
        vibrate->name()->setText(QStringLiteral("Vibrate"));
        vibrate->setAlignOutside(true);
        auto icon = std::make_shared<LabelImageCell>(QRectF(), QString(), ptest::pngData(24, 24, 0xff4a90d9));
        icon->setNameString(QStringLiteral("Icon"));
        auto section = std::make_shared<DropDownSectionCell>();
        section->setNameString(QStringLiteral("Advanced"));
        section->setAlignOutside(true);
        section->setOpen(true);
        options = {sounds, vibrate, icon, section};

        auto logout = std::make_shared<ActionCell>(QRectF(), QString());
        logout->textLabel()->setText(QStringLiteral("Log Out"));
        actions = {logout};
    }
    const std::vector<std::shared_ptr<TableViewCell>>& rowsOf(int section) const
    {
        return section == 0 ? account : section == 1 ? options : actions;
    }
    int numberOfSectionsInTableView(TableView*) override { return 3; }
    int numberOfRowsInSection(TableView*, int section) override { return int(rowsOf(section).size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        auto cell = rowsOf(path.section)[size_t(path.row)];
        TableStyling::setPelluneStyleGrouped(*cell, int(heightForRowAtIndexPath(table, path)));
        return cell;
    }
    double heightForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        auto* row = dynamic_cast<LabelNameValueCell*>(rowsOf(path.section)[size_t(path.row)].get());
        // The width of the row's content: grouped rows keep a margin at each side.
        const qreal width = table->bounds().width() - 2 * table->groupedMargin();
        return row ? std::max(44.0, row->minimumHeight(width)) : 44.0;
    }
    QString titleForHeaderInSection(TableView*, int section) override
    {
        return section == 0   ? QStringLiteral("Account")
               : section == 1 ? QStringLiteral("Options")
                              : QString();
    }

    std::vector<std::shared_ptr<TableViewCell>> account;
    std::vector<std::shared_ptr<TableViewCell>> options;
    std::vector<std::shared_ptr<TableViewCell>> actions;
};

} // namespace

TEST(CellFamilyScreenshotTest, EveryKindOfRowInTwoThemes)
{
    View::setAnimationsFinishAtOnce(true);
    for (const char* scheme : {"default", "purple"}) {
        UserDefaults::standardUserDefaults().setString(QString::fromLatin1(scheme),
                                                       QStringLiteral("colorScheme"));
        Preferences::invalidate();
        BackgroundsAndColors::refresh();
        FamilyRows rows;
        auto window = std::make_shared<Window>(QRectF(0, 0, 400, 720));
        auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Grouped);
        TableStyling::setPelluneStyle(*table);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        window->layoutIfNeeded();
        EXPECT_EQ(table->visibleCells().size(), 10u) << scheme;
        auto* profile = static_cast<LabelNameValueCell*>(rows.account[2].get());
        EXPECT_GT(profile->frame().height(), 44) << "the wrapped profile gets its height";
        EXPECT_EQ(profile->value()->frame().y(), 10) << "the row holds its value within the margins";
        EXPECT_FALSE(
            Screenshot::save(*window, QStringLiteral("cell-family-%1").arg(QLatin1String(scheme))).isEmpty());
    }
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("colorScheme"));
    Preferences::invalidate();
    BackgroundsAndColors::refresh();
    View::setAnimationsFinishAtOnce(false);
}
