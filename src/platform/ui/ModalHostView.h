#pragma once

#include "platform/ui/ControllerTypes.h"
#include "platform/ui/View.h"

#include <memory>

// Holds the view of a modally presented controller on the window's overlay and places it by
// its presentation style: over the whole window, as a page (768 points wide, full height) or a
// form (540 x 620, centred) over a dimmed window, or over the presenter's own view. Sheets and
// full-screen views keep touches from what lies behind; a current-context presentation lets
// touches outside it through.
class ModalHostView : public View {
public:
    static constexpr qreal kPageSheetWidth = 768;
    static constexpr qreal kFormSheetWidth = 540;
    static constexpr qreal kFormSheetHeight = 620;
    static constexpr double kAnimationDuration = 0.3;

    ModalHostView(const QRectF& frame, ModalPresentationStyle style, const std::shared_ptr<View>& context);

    ModalPresentationStyle style() const { return style_; }
    View* presentedView() const { return presented_.get(); }
    void setPresentedView(const std::shared_ptr<View>& view);
    // Where the presented view goes for the host's bounds now.
    QRectF presentedFrame() const;

    // Slides the presented view up from below the window (and the dimming in), or back down.
    void animateIn(bool animated, std::function<void()> done);
    void animateOut(bool animated, std::function<void()> done);

    View* hitTest(const QPointF& point, TouchEvent* event) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override {}
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override {}
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override {}
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override {}
    void layoutSubviews() override;

private:
    void slide(const QRectF& to, qreal dimAlpha, std::function<void()> done);

    ModalPresentationStyle style_;
    std::weak_ptr<View> context_;
    std::shared_ptr<View> dim_;
    std::shared_ptr<View> presented_;
};
