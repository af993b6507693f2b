#pragma once

#include "platform/graphics/Color.h"

#include <QString>

#include <functional>

class TableView;
class ViewController;

// What the account screens share: their texts, the blue of status lines and chosen values, the
// set-up of their grouped tables, and their answer to a memory warning.
class AccountScreenSupport {
public:
    // The localized text of the key, its English default otherwise.
    static QString text(const char* key, const char* defaultValue);
    static Color valueColor();
    // Narrow section gaps, room below the last row, rows selectable while editing, the theme.
    static void prepareTable(TableView& table, double bottomInset, const char* className);
    // A loaded view that is on no screen is let go (by the base class) and the screen marked
    // unloaded; each case leaves a log line.
    static void didReceiveMemoryWarning(ViewController& screen, const char* className, bool& loaded,
                                        const std::function<void()>& baseHandler);
};
