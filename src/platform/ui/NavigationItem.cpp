/*
 * Stores what a bar shows for one controller and reports changes to the bar that holds the item.
 * Setters write the new value first and then call changed(), because the bar is handed only the
 * item and has to read the value from it. While bar_ is null, values are just kept.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"

NavigationItem::NavigationItem(const QString& title) : title_(title) {}

NavigationItem::~NavigationItem() = default;

void NavigationItem::setTitle(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    changed();
}

void NavigationItem::setTitleView(const std::shared_ptr<View>& view)
{
    if (titleView_ == view)
        return;
    // Done before titleView_ is overwritten, while the old view can still be reached. A view that
    // has since moved to another parent is left there.
    if (titleView_ && bar_ != nullptr && titleView_->superview() == bar_)
        titleView_->removeFromSuperview();
    titleView_ = view;
    changed();
}

void NavigationItem::setPrompt(const QString& prompt)
{
    if (prompt_ == prompt)
        return;
    prompt_ = prompt;
    changed();
}

void NavigationItem::setBackBarButtonItem(const std::shared_ptr<BarButtonItem>& item)
{
    backItem_ = item;
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    if (hidesBackButton_ == hides)
        return;
    hidesBackButton_ = hides;
    changed();
}

void NavigationItem::setLeftBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool)
{
    if (leftItem_ == item)
        return;
    leftItem_ = item;
    changed();
}

void NavigationItem::setRightBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool)
{
    if (rightItem_ == item)
        return;
    rightItem_ = item;
    changed();
}

void NavigationItem::changed()
{
    if (bar_ != nullptr)
        bar_->itemChanged(this);
}
