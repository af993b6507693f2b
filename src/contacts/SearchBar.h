#pragma once

#include "platform/ui/View.h"

#include <QString>

#include <memory>

class TextField;

// A bar with one rounded search field, the header of a searchable list. It does no searching
// itself: a SearchDisplayController follows its field.
class SearchBar : public View {
public:
    static constexpr qreal kHeight = 44;

    explicit SearchBar(const QRectF& frame = QRectF(0, 0, 320, kHeight));
    ~SearchBar() override;

    TextField* searchField() const { return field_.get(); }
    QString text() const;
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);

    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::shared_ptr<TextField> field_;
};
