/*
 * Keeps the armed and refreshing state of a pull control and turns it into an arrow, a spinner and
 * a label inside a host view. The two state setters report whether anything changed, which the
 * hosts use to run sounds and inset changes once per change. The host forwards its layout and
 * drawing here; both work out the horizontal place from the same text width, so the subviews and
 * the drawn text line up.
 */
#include "chat/PullIndicator.h"

#include "foundation/Util.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "shell/AlertUtils.h"
#include "shell/GUI.h"
#include "shell/UICache.h"

#include <algorithm>
#include <cmath>

// The host is kept by reference and gets the arrow and spinner as subviews at once, so it must
// already be constructed and must outlive this object.
PullIndicator::PullIndicator(View& host, QString defaultPullText)
    : host_(host), defaultPullText_(std::move(defaultPullText))
{
    arrow_ = std::make_shared<ImageView>(Image::named(QStringLiteral("downarrow.png")));
    arrow_->setBackgroundColor(Color::clearColor());
    arrow_->setOpaque(false);
    spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
    // A stopped spinner is not hidden by itself; its alpha alone decides whether it shows, and
    // setRefreshing swaps that with the arrow's.
    spinner_->setHidesWhenStopped(false);
    spinner_->setAlpha(0);
    host_.addSubview(arrow_);
    host_.addSubview(spinner_);
}

PullIndicator::~PullIndicator() = default;

bool PullIndicator::setArmed(bool armed, bool animated, qreal armedRotation, qreal idleRotation)
{
    if (armed == armed_)
        return false;
    armed_ = armed;
    QTransform turn;
    // The angle is absolute, starting from a fresh transform, so repeated arming and disarming
    // does not add up turns.
    turn.rotateRadians(armed ? armedRotation : idleRotation);
    if (animated)
        View::animate(View::kDefaultAnimationDuration, 0, AnimationCurve::EaseInOut,
                      [this, turn] { arrow_->setTransform(turn); });
    else
        arrow_->setTransform(turn);
    host_.setNeedsLayout();
    host_.setNeedsDisplay();
    return true;
}

bool PullIndicator::setRefreshing(bool refreshing)
{
    // Callers add or remove a table inset only on true; a repeated value answered with true would
    // move the inset twice.
    if (refreshing == refreshing_)
        return false;
    refreshing_ = refreshing;
    spinner_->setAlpha(refreshing ? 1 : 0);
    arrow_->setAlpha(refreshing ? 0 : 1);
    if (refreshing)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
    host_.setNeedsLayout();
    host_.setNeedsDisplay();
    return true;
}

void PullIndicator::playArmSound(bool armed)
{
    if (armed)
        AlertUtils::playScrollPullArmedSound();
    else
        AlertUtils::playScrollPullDisarmedSound();
}

QString PullIndicator::pullText() const
{
    return pullText_.isEmpty() ? defaultPullText_ : pullText_;
}

QString PullIndicator::releaseText() const
{
    return releaseText_.isEmpty() ? QStringLiteral("Release for more...") : releaseText_;
}

QString PullIndicator::loadingText() const
{
    return loadingText_.isEmpty() ? QStringLiteral("Loading more...") : loadingText_;
}

QString PullIndicator::labelText() const
{
    // Loading wins over armed, since a pull can still be armed when its load begins.
    return refreshing_ ? loadingText() : armed_ ? releaseText() : pullText();
}

void PullIndicator::setHeight(qreal height)
{
    height_ = height;
    // Exactly 58 still takes the short arrow.
    arrow_->setImage(
        Image::named(height > 58 ? QStringLiteral("downarrow_long.png") : QStringLiteral("downarrow.png")));
    host_.setNeedsLayout();
}

qreal PullIndicator::textWidth() const
{
    // Measured from the pull text even while another label shows, so the arrow stays put when the
    // label changes.
    const qreal pull = StringDrawing::sizeWithFont(pullText(), UICache::boldSystemFontOfSize(14)).width();
    const qreal byline =
        byline_.isEmpty() ? 0 : StringDrawing::sizeWithFont(byline_, UICache::systemFontOfSize(12)).width();
    return std::max(pull, byline);
}

void PullIndicator::layout(const QSizeF& size)
{
    const QSizeF arrowSize = arrow_->image().size();
    // The transform turns the arrow about its centre, so its frame is set through its centre.
    const qreal x = std::trunc((size.width() - (textWidth() + 84)) * 0.5);
    // The cast drops the fraction before halving: a height of 50 with an arrow 35 high gives 7.5.
    const qreal y = qreal(int(size.height() - arrowSize.height()) / 2);
    const QTransform turn = arrow_->transform();
    // The frame is set without the turn, which would otherwise distort it, and the turn is put
    // back afterwards.
    arrow_->setTransform(QTransform());
    arrow_->setFrame(QRectF(QPointF(x, y), arrowSize));
    arrow_->setTransform(turn);
    spinner_->sizeToFit();
    const QSizeF s = spinner_->bounds().size();
    const QPointF c = arrow_->center();
    spinner_->setFrame(
        QRectF(std::trunc(c.x() - s.width() / 2), std::trunc(c.y() - s.height() / 2), s.width(), s.height()));
}

void PullIndicator::draw(Graphics& g, const QRectF& rect, const QRectF& bounds, bool transparentBackground,
                         const Image& backgroundImage) const
{
    if (transparentBackground)
        GUI::fill(g, QRectF(10, 4, rect.width() - 20, rect.height() - 8), 12,
                  UICache::colorWithWhite(1, 0.5f));
    else if (!backgroundImage.isNull())
        backgroundImage.drawInRect(g, bounds);
    const int h = int(height_);
    // Whole-number halving: a height of 65 gives 7, and one below 50 moves the text up, as 40
    // gives -5.
    const qreal base = qreal((h - 50) / 2);
    const qreal width = textWidth();
    // The arrow's place without its turn.
    const qreal arrowRight =
        std::trunc((bounds.width() - (width + 84)) * 0.5) + arrow_->image().size().width();
    // This repeats the arrow position from layout, so the two must change together. With bounds
    // 320 wide, text 136 wide and an arrow 20 wide, the arrow starts at 50 and the text at 80.
    const qreal x = arrowRight + 10;
    g.saveGState();
    g.setFillColor(Color::darkGrayColor());
    CGContextSetSinglePointShadowWithColor_BackwardsCompatible(g, 0, UICache::colorWithWhite(1, 0.5f));
    // Without a byline the label sits at 15 below the base; with one it moves up to 8 to make room
    // for the second line at 26.
    StringDrawing::drawInRect(g, labelText(), QRectF(x, base + (byline_.isEmpty() ? 15 : 8), width, 20),
                              UICache::boldSystemFontOfSize(14), LineBreakMode::WordWrap,
                              TextAlignment::Center);
    if (!byline_.isEmpty())
        StringDrawing::drawInRect(g, byline_, QRectF(x, base + 26, width, 14), UICache::systemFontOfSize(12),
                                  LineBreakMode::WordWrap, TextAlignment::Center);
    g.restoreGState();
}
