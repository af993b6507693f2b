#pragma once

#include "platform/ui/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Button;

// The edit menu's look: a dark rounded bar of commands with an arrow towards the target, on a
// layer of the overlay that lets every touch through, noting those that miss the bar.
class MenuView : public View {
public:
    static constexpr qreal kHeight = 38;
    static constexpr qreal kArrowHeight = 10;

    MenuView();

    void setCommands(const std::vector<QString>& titles, std::function<void(int index)> tapped);
    // Places the bar at the target (window coordinates) within the window's bounds.
    void placeAt(const QRectF& target, const QRectF& windowBounds);
    void setTouchElsewhere(std::function<void()> handler) { elsewhere_ = std::move(handler); }
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    View* hitTest(const QPointF& point, TouchEvent* event) override;
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::vector<std::shared_ptr<Button>> buttons_;
    std::function<void()> elsewhere_;
    bool arrowDown_ = true;
    qreal arrowX_ = 0;
};
