#pragma once

#include "platform/ui/Bar.h"

#include <memory>
#include <vector>

class BarButtonItem;

// A bar of items, 44 points high: buttons, custom views and spaces from left to right. Fixed
// spaces take their width, flexible spaces share what is left, items stand 10 points apart.
class Toolbar : public Bar {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    static constexpr qreal kHeight = 44;

    explicit Toolbar(const QRectF& frame = QRectF());
    ~Toolbar() override;

    const Items& items() const { return items_; }
    void setItems(const Items& items, bool animated = false);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

protected:
    void appearanceChanged() override { refresh(); }

private:
    void refresh();

    Items items_;
    std::vector<std::shared_ptr<View>> shown_; // one per item; none for spaces
};
