/*
 * Wraps a text field in a bar with a painted background. Text and placeholder are not stored in
 * the bar but read from and written to the field, so the two cannot differ. Layout places the
 * field inside the margins, and drawing fills the area behind it.
 */
#include "contacts/SearchBar.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/TextField.h"

#include "shell/UICache.h"
#include <QLineEdit>

SearchBar::SearchBar(const QRectF& frame) : View(frame), field_(std::make_shared<TextField>())
{
    setAutoresizingMask(FlexibleWidth);
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setAutocorrectionType(TextAutocorrectionType::No);
    field_->setAutocapitalizationType(TextAutocapitalizationType::None);
    field_->setFont(UICache::systemFontOfSize(15));
    addSubview(field_);
    setNeedsLayout();
}

SearchBar::~SearchBar() = default;

QString SearchBar::text() const
{
    return field_->text();
}

void SearchBar::setText(const QString& text)
{
    field_->setText(text);
}

QString SearchBar::placeholder() const
{
    return field_->placeholder();
}

void SearchBar::setPlaceholder(const QString& placeholder)
{
    field_->setPlaceholder(placeholder);
}

void SearchBar::layoutSubviews()
{
    // At the default 320 by 44 this gives a field of 304 by 30, starting at 8, 7.
    field_->setFrame(bounds().adjusted(8, 7, -8, -7));
}

void SearchBar::drawRect(Graphics& g, const QRectF& rect)
{
    const QRectF b = bounds();
    // The saved state confines the clip to the gradient.
    g.saveGState();
    g.clipToRect(b);
    g.drawLinearGradient(Gradient({UICache::colorWithRGB(QStringLiteral("DCE1E6")),
                                   UICache::colorWithRGB(QStringLiteral("B4BCC5"))}),
                         b.topLeft(), b.bottomLeft());
    g.restoreGState();
    g.setFillColor(UICache::colorWithRGB(QStringLiteral("8C959F")));
    // The dividing line takes the last unit of the height, at y 43 in a bar 44 high, and is
    // painted after the gradient so that it stays visible.
    g.fillRect(QRectF(b.left(), b.bottom() - 1, b.width(), 1));
}
