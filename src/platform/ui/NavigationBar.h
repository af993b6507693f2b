#pragma once

#include "platform/ui/Bar.h"
#include "platform/ui/NavigationItem.h"

#include <memory>
#include <vector>

class BarItemButton;
class Button;
class Label;
class NavigationBar;

// What a navigation bar asks when its back button is tapped.
class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    virtual bool navigationBarShouldPopItem(NavigationBar* bar, NavigationItem* item) { return true; }
    virtual void navigationBarDidPopItem(NavigationBar* bar, NavigationItem* item) {}
};

// The bar above a navigation stack: a stack of navigation items, of which it shows the top one's
// title (or title view) in the middle, its left item or else a back button titled for the item
// below at the left, its right item at the right and its prompt in a line above. 44 points
// high, 74 with a prompt. The default style is a blue-grey gradient in the tint colour, the
// black styles black, the translucent ones letting the content show through.
class NavigationBar : public Bar {
public:
    static constexpr qreal kHeight = 44;
    static constexpr qreal kPromptHeight = 30;

    explicit NavigationBar(const QRectF& frame = QRectF());
    ~NavigationBar() override;

    NavigationBarDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationBarDelegate* delegate) { delegate_ = delegate; }

    const std::vector<NavigationItem::Ptr>& items() const { return items_; }
    void setItems(const std::vector<NavigationItem::Ptr>& items, bool animated = false);
    NavigationItem* topItem() const;
    NavigationItem* backItem() const;
    void pushNavigationItem(const NavigationItem::Ptr& item, bool animated = false);
    NavigationItem::Ptr popNavigationItem(bool animated = false);

    // What shows now, for tests and callers that place things beside it; none when not shown.
    Button* backButton() const;
    Label* titleLabel() const;
    Label* promptLabel() const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

protected:
    void appearanceChanged() override { refresh(); }

private:
    friend class NavigationItem;

    void itemChanged(NavigationItem* item);
    void refresh();
    void backTapped();
    void adopt(const NavigationItem::Ptr& item);
    void release(const NavigationItem::Ptr& item);

    NavigationBarDelegate* delegate_ = nullptr;
    std::vector<NavigationItem::Ptr> items_;
    std::shared_ptr<BarItemButton> backButton_;
    // The back item's own title; the button may show a shorter one where the bar has no room.
    QString backTitle_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> promptLabel_;
    // What the top item shows, as placed by refresh().
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<View> rightView_;
    qreal lastHeight_ = kHeight;
};
