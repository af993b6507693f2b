/*
 * Runs the pull-to-load control at the end of a table, drawing through a background view inside
 * the cell. Each scroll report compares the offset with the trigger to arm or disarm, and ending a
 * drag beyond it starts loading and tells the delegate. The owner finishes with
 * refreshEndedWithNewCells, which takes back the bottom inset that setRefreshing added.
 */
#include "chat/PullupViewCell.h"

#include "chat/PulldownViewDelegate.h"
#include "chat/PullupBgView.h"
#include "foundation/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "shell/AlertUtils.h"
#include "shell/Shadows.h"

// The background view must be built before the indicator that uses it as host; the order of the
// member declarations ensures this.
PullupViewCell::PullupViewCell(TableViewCellStyle style, TableView* table, qreal height,
                               PulldownViewDelegate* delegate)
    : TableViewCell(style, QString()), bgView_(std::make_shared<PullupBgView>(*this)),
      parts_(*bgView_, QStringLiteral("Pull up for more...")), table_(table), delegate_(delegate)
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setBackgroundColor(Color::clearColor());
    bgView_->setFrame(QRectF(0, 0, table != nullptr ? table->bounds().width() : 0, height));
    contentView()->addSubview(bgView_);
    parts_.setHeight(height);
    QTransform turn;
    turn.rotateRadians(PullIndicator::kTurnedOver);
    // Set directly, because the indicator starts disarmed and setArmed(false) would return without
    // turning the arrow.
    parts_.arrow().setTransform(turn);
}

PullupViewCell::~PullupViewCell() = default;

qreal PullupViewCell::pullUpTriggerY() const
{
    if (table_ == nullptr)
        return 0;
    // With content 1000 high, a cell of 50, a table of 600 and no top inset, the trigger is 1000 +
    // 50 - 600 = 450.
    return table_->contentSize().height() + bgView_->frame().height() -
           (table_->bounds().height() - table_->contentInset().top);
}

void PullupViewCell::setArmed(bool armed, bool animated)
{
    // The state is updated first, so it changes even where the sound is held back.
    if (!parts_.setArmed(armed, animated, 0, PullIndicator::kTurnedOver) || isRefreshing() ||
        !Shadows::isOnHierarchy(*this))
        return;
    PullIndicator::playArmSound(armed);
}

void PullupViewCell::setRefreshing(bool refreshing)
{
    // Without a table the refreshing state does not change at all, as there is no inset to go with
    // it.
    if (table_ == nullptr || !parts_.setRefreshing(refreshing))
        return;
    Log::debug([&] {
        return QStringLiteral("before refreshing %1 inset: %2")
            .arg(int(refreshing))
            .arg(table_->contentInset().bottom);
    });
    EdgeInsets inset = table_->contentInset();
    // Only the cell's own height is added or removed, leaving the rest of the bottom inset to its
    // owner.
    inset.bottom += refreshing ? bgView_->frame().height() : -bgView_->frame().height();
    table_->setContentInset(inset);
    Log::debug([&] {
        return QStringLiteral("after refreshing %1 inset: %2").arg(int(refreshing)).arg(inset.bottom);
    });
    if (refreshing && Shadows::isOnHierarchy(*this))
        AlertUtils::playScrollRefreshSound();
}

void PullupViewCell::refreshEndedWithNewCells(bool animated)
{
    if (!isRefreshing())
        return;
    const auto end = [this] {
        setRefreshing(false);
        setArmed(false, false);
    };
    if (animated)
        View::animate(0.3, end);
    else
        end();
    if (Shadows::isOnHierarchy(*this))
        AlertUtils::playScrollPullDisarmedSound();
}

void PullupViewCell::scrollViewDidScroll(ScrollView* scrollView)
{
    if (scrollView != table_ || isRefreshing())
        return;
    // Runs on every report; setArmed drops repeated values, so the arrow and sound follow only
    // real changes.
    setArmed(scrollView->contentOffset().y() > pullUpTriggerY(), true);
}

void PullupViewCell::scrollViewDidEndDragging(ScrollView* scrollView, bool)
{
    if (scrollView != table_ || isRefreshing() || scrollView->contentOffset().y() <= pullUpTriggerY())
        return;
    setRefreshing(true);
    // The delegate's parameter is a PulldownView, which this cell is not, so it gets null.
    if (delegate_ != nullptr)
        delegate_->onPulldownAction(nullptr);
}

void PullupViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    parts_.layout(bgView_->bounds().size());
}

void PullupViewCell::drawBgRect(Graphics& g, const QRectF& rect)
{
    parts_.draw(g, rect, bgView_->bounds(), transparentBackground_, backgroundImage_);
}
