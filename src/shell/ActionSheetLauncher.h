#pragma once

class ActionSheet;
class BarButtonItem;
class View;

// Announces an action sheet ("PellunePopoverLaunching", so other popovers close) and shows it
// from the item, from the view's bounds, or in the application window.
class ActionSheetLauncher {
public:
    static void showActionSheet(ActionSheet& sheet, BarButtonItem* sender);
    static void showActionSheet(ActionSheet& sheet, View* sender);
    static void showActionSheet(ActionSheet& sheet);
};
