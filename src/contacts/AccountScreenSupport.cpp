/*
 * Static helpers for the account screens' texts, shared colour, table set-up and memory warnings.
 * They keep no state of their own: the caller's loaded flag comes in by reference and is changed
 * here.
 */
#include "contacts/AccountScreenSupport.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

QString AccountScreenSupport::text(const char* key, const char* defaultValue)
{
    return localized(key, defaultValue);
}

Color AccountScreenSupport::valueColor()
{
    return UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1);
}

void AccountScreenSupport::prepareTable(TableView& table, double bottomInset, const char* className)
{
    table.setSectionHeaderHeight(6);
    table.setSectionFooterHeight(0);
    table.setContentInset(EdgeInsets{0, 0, bottomInset, 0});
    table.setAllowsSelectionDuringEditing(true);
    TableStyling::setPelluneStyle(table);
    Log::info([&] { return QStringLiteral("loadView, %1").arg(QLatin1String(className)); });
}

void AccountScreenSupport::didReceiveMemoryWarning(ViewController& screen, const char* className,
                                                   bool& loaded, const std::function<void()>& baseHandler)
{
    const QString name = QString::fromLatin1(className);
    // A screen without a view has nothing to let go, so the base handler is not called at all.
    if (!screen.isViewLoaded()) {
        Log::info(
            [&] { return QStringLiteral("skipping didReceiveMemoryWarning, not loaded, %1").arg(name); });
        return;
    }
    baseHandler();
    // The base handler decides whether the view goes. The flag is cleared only when the view is
    // gone afterwards, so a screen that keeps its view stays marked as loaded.
    if (!screen.isViewLoaded()) {
        loaded = false;
        Log::info([&] { return QStringLiteral("removed view on didReceiveMemoryWarning, %1").arg(name); });
    } else {
        Log::info(
            [&] { return QStringLiteral("skipping didReceiveMemoryWarning, has super, %1").arg(name); });
    }
}
