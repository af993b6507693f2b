#pragma once

#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"

#include <QLatin1String>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class MenuView;
class View;

inline constexpr Notice<> MenuControllerWillShowMenuNotification("UIMenuControllerWillShowMenuNotification");
inline constexpr Notice<> MenuControllerDidShowMenuNotification("UIMenuControllerDidShowMenuNotification");
inline constexpr Notice<> MenuControllerWillHideMenuNotification("UIMenuControllerWillHideMenuNotification");
inline constexpr Notice<> MenuControllerDidHideMenuNotification("UIMenuControllerDidHideMenuNotification");

// A command of the edit menu besides the standard ones.
struct MenuItem {
    QString title;
    std::function<void()> action;
};

// The edit menu: a dark bar of commands above (or, without room, below) a target rectangle,
// on the window's overlay. It offers the standard commands (Cut, Copy, Paste, Select, Select
// All, Delete) that the first responder or one of its next responders can perform, then the
// menu items. A tap on a command performs it and hides the menu; a touch anywhere else hides it
// once that touch is handled, and goes on to what it touched. Showing and hiding post the
// notices above with the menu controller as object.
class MenuController {
public:
    static MenuController& sharedMenuController();

    bool isMenuVisible() const { return visible_; }
    void setMenuVisible(bool visible, bool animated = false);
    // The rectangle the menu points at, in the view's bounds coordinates.
    void setTargetRect(const QRectF& rect, View* view);
    // In window coordinates; empty while hidden.
    QRectF menuFrame() const;
    const std::vector<MenuItem>& menuItems() const { return items_; }
    void setMenuItems(std::vector<MenuItem> items);
    // Asks the first responder again which commands it can perform.
    void update();
    // The titles of the commands shown now.
    std::vector<QString> shownTitles() const;

private:
    MenuController() = default;
    void show();
    void hide();
    void commandTapped(int index);
    void touchedElsewhere();

    std::vector<MenuItem> items_;
    std::weak_ptr<View> targetView_;
    QRectF targetRect_;
    bool visible_ = false;
    std::shared_ptr<MenuView> view_;
    std::vector<MenuItem> shown_;
    Lifetime lifetime_;
};
