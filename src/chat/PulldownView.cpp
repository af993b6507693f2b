/*
 * Drives a loading header that sits just above a table's content, at a negative y. Scroll reports
 * arm or disarm it as the offset crosses the trigger, and the end of a drag or a click starts
 * loading and tells the delegate. The owner then calls refreshEndedWithResult, which reloads the
 * table, corrects the offset and resets the header. The header's alpha doubles as its active flag,
 * and the table's top inset grows by the header's height only while refreshing.
 */
#include "chat/PulldownView.h"

#include "chat/PulldownViewDelegate.h"
#include "foundation/Log.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDelegate.h"
#include "shell/AlertUtils.h"
#include "shell/Shadows.h"

#include <algorithm>

PulldownView::PulldownView() : parts_(*this, QStringLiteral("Pull down for more..."))
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setAutoresizingMask(FlexibleWidth);
    // Zero alpha means inactive, so a new header ignores scrolling and clicks until
    // updateActiveState shows it.
    setAlpha(0);
    setHeight(kDefaultHeight);
}

PulldownView::~PulldownView() = default;

std::shared_ptr<PulldownView> PulldownView::initWithTableView(TableView* table, qreal height,
                                                              PulldownViewDelegate* delegate)
{
    auto header = std::make_shared<PulldownView>();
    header->setHeight(height);
    header->table_ = table;
    header->delegate_ = delegate;
    header->updateActiveState();
    return header;
}

void PulldownView::setHeight(qreal height)
{
    height_ = height;
    parts_.setHeight(height);
}

void PulldownView::setPullText(const QString& text)
{
    parts_.setPullText(text);
    if (isActive())
        setNeedsDisplay();
}

void PulldownView::setReleaseText(const QString& text)
{
    parts_.setReleaseText(text);
    if (isActive())
        setNeedsDisplay();
}

void PulldownView::setLoadingText(const QString& text)
{
    parts_.setLoadingText(text);
    if (isRefreshing())
        setNeedsDisplay();
}

void PulldownView::setToLoadByline(const QString& text)
{
    parts_.setToLoadByline(text);
    if (isActive())
        setNeedsDisplay();
}

void PulldownView::updateActiveState()
{
    const bool wanted = delegate_ != nullptr && delegate_->shouldPulldownBeActive();
    const bool inTable = table_ != nullptr && superview() == table_;
    if (isActive() && wanted && inTable)
        return;
    if (isActive() && !wanted) {
        setAlpha(0);
        // Ends a running refresh as well, which takes the header's height back out of the table's
        // inset.
        setRefreshing(false);
        return;
    }
    // Also reached by an active header that is not in its current table, for instance after
    // setTableView; it is then added there.
    if (wanted)
        updateToActiveNotRefreshing();
}

void PulldownView::updateToActiveNotRefreshing()
{
    setAlpha(1);
    // Must come before setFrame: the inset is reduced by the current frame height, which has to be
    // the height that was added.
    setRefreshing(false);
    const qreal width = table_ != nullptr ? table_->bounds().width() : bounds().width();
    setFrame(QRectF(0, -height_, width, height_));
    if (table_ != nullptr && superview() != table_)
        table_->addSubview(shared_from_this());
    setArmed(false, false);
}

qreal PulldownView::pullDownTriggerY() const
{
    // A header 50 high has its top at -50, so the trigger is -50 without an inset and -60 with a
    // top inset of 10.
    return frame().y() - (table_ != nullptr ? table_->contentInset().top : 0);
}

bool PulldownView::canPlaySounds() const
{
    return isActive() && superview() != nullptr && Shadows::isOnHierarchy(*this);
}

void PulldownView::setArmed(bool armed, bool animated)
{
    // Idle is the unturned arrow here; the pull-up cell passes the two angles the other way round.
    if (!parts_.setArmed(armed, animated, PullIndicator::kTurnedOver, 0))
        return;
    if (canPlaySounds() && !isRefreshing())
        PullIndicator::playArmSound(armed);
}

void PulldownView::setRefreshing(bool refreshing)
{
    if (!parts_.setRefreshing(refreshing))
        return;
    if (refreshing) {
        if (canPlaySounds())
            AlertUtils::playScrollRefreshSound();
        // Kept from before the new rows arrive, so that refreshEndedWithResult can work out how
        // much the content grew.
        contentHeightPreRefresh_ = table_ != nullptr ? table_->contentSize().height() : 0;
    } else {
        contentHeightPreRefresh_ = 0;
    }
    if (table_ == nullptr)
        return;
    // The header stays in view while loading.
    EdgeInsets inset = table_->contentInset();
    // Added and removed as a difference, so an inset set by others survives: 10 becomes 60 with a
    // 50 high header, then 10 again.
    inset.top += refreshing ? frame().height() : -frame().height();
    table_->setContentInset(inset);
}

void PulldownView::refreshStarted()
{
    if (isRefreshing())
        return;
    View::animate(0.2, [this] {
        setAlpha(1);
        setRefreshing(true);
    });
}

void PulldownView::refreshEndedWithResult(bool success, const std::vector<IndexPath>& newCellsAddedToTop)
{
    // With no load running there is no offset to correct; only the header's visibility is brought
    // up to date.
    if (!isRefreshing()) {
        updateActiveState();
        return;
    }
    // Holds the header alive to the end of this method, whatever the delegate and table calls
    // below release.
    const std::shared_ptr<View> keep = shared_from_this();
    const bool wanted = delegate_ != nullptr && delegate_->shouldPulldownBeActive();
    // After a failure with more still to load the table is left alone, and only the header goes
    // back to idle.
    if (table_ != nullptr && (!wanted || success)) {
        // Read before the reload, which may move the offset.
        qreal y = table_->contentOffset().y();
        table_->reloadData();
        if (wanted && !newCellsAddedToTop.empty()) {
            // Three new rows of 60 take an offset of -50 to 130, so the rows that were on screen
            // stay under the user's eyes.
            for (const IndexPath& path : newCellsAddedToTop)
                y += table_->delegate() != nullptr ? table_->delegate()->heightForRowAtIndexPath(table_, path)
                                                   : table_->rectForRowAtIndexPath(path).height();
        } else {
            const qreal newHeight = table_->contentSize().height();
            Log::error([&] {
                return QStringLiteral("newHeight: %1, oldHeight: %2")
                    .arg(newHeight, 0, 'f', 6)
                    .arg(contentHeightPreRefresh_, 0, 'f', 6);
            });
            // Content growing from 800 to 1100 moves an offset of -50 to 250; shrinking content
            // moves it back, and the clamp below stops it at 0.
            y += newHeight - contentHeightPreRefresh_;
        }
        table_->setContentOffset(QPointF(0, std::max<qreal>(0, y)), false);
    }
    if (!wanted)
        updateActiveState();
    else if (success)
        updateToActiveNotRefreshing();
    else
        View::animate(0.3, [this] { updateToActiveNotRefreshing(); });
    if (Shadows::isOnHierarchy(*this))
        AlertUtils::playScrollPullDisarmedSound();
}

void PulldownView::scrollViewDidScroll(ScrollView* scrollView)
{
    if (scrollView != table_ || !isActive())
        return;
    const qreal y = scrollView->contentOffset().y();
    const qreal trigger = pullDownTriggerY();
    // Acts on the crossing only, by comparing with the previous offset: with a trigger of -50,
    // going from -40 to -55 arms, while going on to -60 does nothing.
    if (y < trigger && trigger <= lastOffsetY_)
        setArmed(true, true);
    else if (y >= trigger && trigger > lastOffsetY_)
        setArmed(false, true);
    lastOffsetY_ = y;
}

void PulldownView::scrollViewDidEndDragging(ScrollView* scrollView, bool)
{
    if (scrollView != table_ || !isActive() || isRefreshing())
        return;
    // Decided from the offset itself, not from the armed flag; an offset exactly at the trigger
    // does not load.
    if (scrollView->contentOffset().y() < pullDownTriggerY())
        startLoading();
}

void PulldownView::startLoading()
{
    // Comes before the delegate call, because refreshEndedWithResult treats an answer outside a
    // refresh as nothing to finish.
    refreshStarted();
    if (delegate_ != nullptr)
        delegate_->onPulldownAction(this);
}

void PulldownView::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    // A click on the header asks for the page as a pull would.
    if (isActive() && !isRefreshing()) {
        startLoading();
        return;
    }
    View::touchesEnded(touches, event);
}

void PulldownView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    setNeedsLayout();
    setNeedsDisplay();
}

void PulldownView::layoutSubviews()
{
    parts_.layout(bounds().size());
}

void PulldownView::drawRect(Graphics& g, const QRectF& rect)
{
    parts_.draw(g, rect, bounds(), transparentBackground_, backgroundImage_);
}
