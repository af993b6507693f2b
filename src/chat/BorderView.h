#pragma once

#include "platform/ui/View.h"

#include <memory>

class Toolbar;

// The chat panel of the chats pane: a toolbar along its top over the view it wraps (a chat
// window's view, or a blank one), and a thin black line along its right side.
class BorderView : public View {
public:
    // The wrapped view starts this far down under the toolbar, whatever the toolbar's height.
    static constexpr qreal kNavHeight = 40;

    BorderView(const std::shared_ptr<View>& wrappedView, bool showNav);

    bool isShowNav() const { return navView_ != nullptr; }
    void setShowNav(bool showNav);
    bool isShowSideBorder() const { return showSideBorder_; }
    void setShowSideBorder(bool show);
    const std::shared_ptr<View>& wrappedView() const { return wrappedView_; }
    void setWrappedView(const std::shared_ptr<View>& view);
    Toolbar* navView() const { return navView_.get(); }

    void setFrame(const QRectF& frame) override;
    // Lays out now when no layout has run yet.
    void forceInitialize();
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::shared_ptr<View> wrappedView_;
    std::shared_ptr<Toolbar> navView_;
    bool showSideBorder_ = false;
    bool initialized_ = false;
};
