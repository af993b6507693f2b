#pragma once

#include <QString>

#include <memory>

class BarButtonItem;
class NavigationBar;
class View;

// What a navigation bar shows while a controller is on top: the title (or a view in its
// place), a prompt line above it, the items at the left and right, and what the back button of
// the next screen says (the back item's title, else this item's title, else "Back"). Changes
// show on the bar at once.
class NavigationItem {
public:
    using Ptr = std::shared_ptr<NavigationItem>;

    explicit NavigationItem(const QString& title = QString());
    ~NavigationItem();
    NavigationItem(const NavigationItem&) = delete;
    NavigationItem& operator=(const NavigationItem&) = delete;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(const std::shared_ptr<View>& view);
    // Empty for none.
    const QString& prompt() const { return prompt_; }
    void setPrompt(const QString& prompt);
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(const std::shared_ptr<BarButtonItem>& item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    // A left item takes the back button's place.
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return leftItem_; }
    void setLeftBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return rightItem_; }
    void setRightBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated = false);

private:
    friend class NavigationBar;

    void changed();

    QString title_;
    std::shared_ptr<View> titleView_;
    QString prompt_;
    std::shared_ptr<BarButtonItem> backItem_;
    std::shared_ptr<BarButtonItem> leftItem_;
    std::shared_ptr<BarButtonItem> rightItem_;
    bool hidesBackButton_ = false;
    NavigationBar* bar_ = nullptr; // the bar whose stack holds the item
};
