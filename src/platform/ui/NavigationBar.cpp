/*
 * Shows the top of a stack of navigation items and keeps the stack in order. Changes to the stack
 * first settle which bar an item belongs to, then refresh() chooses the views for the left, middle
 * and right from the top two items and puts them on the bar, and layoutSubviews() divides the
 * width among them. An item points back to its bar with a plain pointer, so that pointer has to be
 * set and cleared together with the stack. A prompt changes the bar's height, which the superview
 * is asked to take up.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/core/DispatchGuard.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarItemButton.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kSideMargin = 5;
// Between the title and the items beside it: a narrow bar keeps its items' names and its title
// whole on fewer points.
constexpr qreal kTitleGap = 6;
// Every bar's title takes one size, small enough for two lines in the bar's height: a long title
// wraps where its bar is narrow rather than showing smaller than the titles of other bars.
constexpr qreal kTitleFontSize = 16;
constexpr int kTitleLines = 2;

QString backTitle()
{
    return QStringLiteral("Back");
}

// The narrowest width at which the title shows whole on at most its two lines: the wider part of
// its best split at a blank, or the whole line.
qreal leastTitleWidth(const QString& text, const Font& font)
{
    const qreal oneLine = StringDrawing::sizeWithFont(text, font).width();
    const qreal lineHeight = font.lineHeight();
    // Wraps the text at the given width in a box 16 lines tall, so that a title needing three
    // lines reports its real height and is turned down. The half point absorbs rounding in the
    // measured height.
    const auto fitsAt = [&](qreal width) {
        const QSizeF s =
            StringDrawing::sizeWithFont(text, font, QSizeF(width, lineHeight * 16), LineBreakMode::WordWrap);
        return s.width() <= width && s.height() <= lineHeight * kTitleLines + 0.5;
    };
    qreal least = oneLine;
    // With words 40, 50 and 60 wide and blanks of 4, the whole line takes 158. Splitting after the
    // first word needs 114, after the second 94, so the result is 94. A title without a blank
    // keeps its one-line width.
    for (qsizetype i = text.indexOf(QLatin1Char(' ')); i > 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
        const qreal width =
            std::ceil(std::max(StringDrawing::sizeWithFont(text.left(i).trimmed(), font).width(),
                               StringDrawing::sizeWithFont(text.mid(i + 1).trimmed(), font).width()));
        // The split was measured as two separate pieces; wrapping the real text confirms that it
        // breaks into two lines at this width.
        if (width < least && fitsAt(width))
            least = width;
    }
    return least;
}

} // namespace

NavigationBar::NavigationBar(const QRectF& frame) : Bar(frame)
{
    setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);

    // The back button and both labels are made once and reused for each top item. They are not on
    // the bar yet: refresh() adds them when there is something to show.
    backButton_ = std::make_shared<BarItemButton>();
    backButton_->setShape(BarItemButton::Shape::Back);
    backButton_->addAction(ControlEventTouchUpInside, [this] { backTapped(); });

    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(kTitleFontSize));
    titleLabel_->setTextColor(Color::whiteColor());
    titleLabel_->setShadowColor(Color::fromWhite(0, 0.5));
    titleLabel_->setShadowOffset(QSizeF(0, -1));
    titleLabel_->setBackgroundColor(Color::clearColor());
    titleLabel_->setOpaque(false);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(kTitleLines);
    titleLabel_->setLineBreakMode(LineBreakMode::TailTruncation);
    titleLabel_->setShowsTextWhole(true);

    promptLabel_ = std::make_shared<Label>();
    promptLabel_->setFont(Font::systemFont(13));
    promptLabel_->setTextColor(Color::whiteColor());
    promptLabel_->setShadowColor(Color::fromWhite(0, 0.5));
    promptLabel_->setBackgroundColor(Color::clearColor());
    promptLabel_->setOpaque(false);
    promptLabel_->setTextAlignment(TextAlignment::Center);
}

NavigationBar::~NavigationBar()
{
    // Items are shared and can outlive the bar, so their pointers to it must not stay behind. An
    // item that has since gone to another bar keeps its pointer.
    for (const NavigationItem::Ptr& item : items_)
        if (item->bar_ == this)
            item->bar_ = nullptr;
}

// Keeps an item on one bar at a time: it leaves the other bar's stack, and that bar is redrawn
// without it, before it is marked as belonging here.
void NavigationBar::adopt(const NavigationItem::Ptr& item)
{
    if (item->bar_ != nullptr && item->bar_ != this) {
        NavigationBar* other = item->bar_;
        auto& theirs = other->items_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), item), theirs.end());
        other->refresh();
    }
    item->bar_ = this;
}

void NavigationBar::release(const NavigationItem::Ptr& item)
{
    // Checks the stack as it is now, so callers must change items_ first. That lets setItems()
    // pass its whole old stack, including items that stay.
    if (item->bar_ == this && std::find(items_.begin(), items_.end(), item) == items_.end())
        item->bar_ = nullptr;
}

// Null entries and repeats are dropped, the first occurrence staying: going from [A, B] to [B, C,
// B] leaves [B, C], and A loses its link to this bar while B keeps it.
void NavigationBar::setItems(const std::vector<NavigationItem::Ptr>& items, bool)
{
    const std::vector<NavigationItem::Ptr> old = std::move(items_);
    items_.clear();
    for (const NavigationItem::Ptr& item : items) {
        if (!item || std::find(items_.begin(), items_.end(), item) != items_.end())
            continue;
        adopt(item);
        items_.push_back(item);
    }
    for (const NavigationItem::Ptr& item : old)
        release(item);
    refresh();
}

NavigationItem* NavigationBar::topItem() const
{
    return items_.empty() ? nullptr : items_.back().get();
}

NavigationItem* NavigationBar::backItem() const
{
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get();
}

// A null item or one already on the stack changes nothing.
void NavigationBar::pushNavigationItem(const NavigationItem::Ptr& item, bool)
{
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end())
        return;
    adopt(item);
    items_.push_back(item);
    refresh();
}

NavigationItem::Ptr NavigationBar::popNavigationItem(bool)
{
    if (items_.empty())
        return nullptr;
    // The local pointer keeps the item alive for the caller once the stack has let go of it.
    // Unlike a tap on the back button, this does not ask the delegate, and it may take the last
    // item.
    NavigationItem::Ptr item = items_.back();
    items_.pop_back();
    release(item);
    refresh();
    return item;
}

Button* NavigationBar::backButton() const
{
    // The button lives as long as the bar, so what counts is whether refresh() last chose it for
    // the left side.
    return leftView_ == backButton_ ? backButton_.get() : nullptr;
}

Label* NavigationBar::titleLabel() const
{
    return titleView_ == titleLabel_ ? titleLabel_.get() : nullptr;
}

Label* NavigationBar::promptLabel() const
{
    return promptLabel_->superview() == this ? promptLabel_.get() : nullptr;
}

void NavigationBar::itemChanged(NavigationItem* item)
{
    // Items further down do not show. The one below the top does, since its title names the back
    // button.
    if (item == topItem() || item == backItem())
        refresh();
}

void NavigationBar::refresh()
{
    NavigationItem* top = topItem();
    NavigationItem* back = backItem();
    const Color tint = effectiveTint();

    std::shared_ptr<View> left;
    if (top != nullptr && top->leftItem_) {
        // The top item's own left item takes precedence over the back button.
        left = top->leftItem_->viewForBar(true, tint);
    } else if (top != nullptr && back != nullptr && !top->hidesBackButton_) {
        // A bar button item set for going back names the button ahead of the item's title, even
        // with an empty title, in which case the text becomes "Back".
        backTitle_ = back->backItem_ ? back->backItem_->title() : back->title_;
        if (backTitle_.isEmpty())
            backTitle_ = backTitle();
        backButton_->setTitle(backTitle_);
        backButton_->setTint(tint);
        left = backButton_;
    }
    std::shared_ptr<View> middle;
    if (top != nullptr && top->titleView_) {
        middle = top->titleView_;
    } else if (top != nullptr) {
        titleLabel_->setText(top->title_);
        middle = titleLabel_;
    }
    std::shared_ptr<View> right =
        top != nullptr && top->rightItem_ ? top->rightItem_->viewForBar(true, tint) : nullptr;
    const bool prompt = top != nullptr && !top->prompt_.isEmpty();
    if (prompt)
        promptLabel_->setText(top->prompt_);

    // Old views leave before new ones come, except those needed again, possibly in another place.
    // The check of the superview spares a view that another parent has taken over in the meantime.
    for (const std::shared_ptr<View>& old : {leftView_, titleView_, rightView_})
        if (old && old != left && old != middle && old != right && old->superview() == this)
            old->removeFromSuperview();
    leftView_ = left;
    titleView_ = middle;
    rightView_ = right;
    // Views that stayed are not added a second time.
    for (const std::shared_ptr<View>& shown : {leftView_, titleView_, rightView_})
        if (shown && shown->superview() != this)
            addSubview(shown);
    if (prompt && promptLabel_->superview() != this)
        addSubview(promptLabel_);
    else if (!prompt && promptLabel_->superview() == this)
        promptLabel_->removeFromSuperview();

    // A new title is placed before it is drawn: in the old title's frame it would not fit.
    setNeedsLayout();
    layoutIfNeeded();
    const qreal height = sizeThatFits(bounds().size()).height();
    // The superview sets the bar's frame, so it must lay out again when a prompt comes or goes,
    // between 44 and 74 points. Remembering the last height avoids asking on refreshes that leave
    // it alone.
    if (height != lastHeight_) {
        lastHeight_ = height;
        if (View* super = superview())
            super->setNeedsLayout();
    }
}

void NavigationBar::backTapped()
{
    NavigationItem* top = topItem();
    if (top == nullptr)
        return;
    bool pop = true;
    // A delegate that answers false stops the bar from popping; it may already have taken the item
    // off itself. Without a delegate the bar pops by its own decision.
    if (delegate_ != nullptr)
        pop = delegate_->navigationBarShouldPopItem(this, top);
    if (!pop)
        return;
    // Holds the item so that the delegate can still be given it after it has left the stack.
    const NavigationItem::Ptr popped = popNavigationItem(true);
    if (delegate_ != nullptr && popped)
        delegate_->navigationBarDidPopItem(this, popped.get());
}

QSizeF NavigationBar::sizeThatFits(const QSizeF& size) const
{
    const NavigationItem* top = topItem();
    const bool prompt = top != nullptr && !top->prompt().isEmpty();
    // Depends on the top item's prompt and not on the current frame, so a container can ask before
    // it resizes the bar.
    return QSizeF(size.width(), kHeight + (prompt ? kPromptHeight : 0));
}

void NavigationBar::layoutSubviews()
{
    const QRectF b = bounds();
    // The row with title and items keeps to the bottom 44 points: at a height of 74 it starts at
    // 30, below the prompt.
    const qreal top = b.height() > kHeight ? b.height() - kHeight : 0;
    if (promptLabel_->superview() == this)
        promptLabel_->setFrame(QRectF(kSideMargin, 0, b.width() - 2 * kSideMargin, kPromptHeight));
    const qreal maxItem = b.width() / 3;

    NavigationItem* item = topItem();
    const auto sizeOf = [&](const std::shared_ptr<View>& view,
                            const std::shared_ptr<BarButtonItem>& barItem) {
        const QSizeF room(maxItem, BarItemButton::kHeight);
        // A custom view is measured by its bar button item; other views measure themselves.
        return barItem && barItem->customView() == view ? barItem->sizeOnBar(room) : view->sizeThatFits(room);
    };
    // An item shows whole where the title, on its two lines, and the other item leave it room,
    // else it gets a third of the bar: the title is not shortened for an item that is cut anyway.
    const QSizeF rightSize =
        rightView_ ? sizeOf(rightView_, item != nullptr ? item->rightBarButtonItem() : nullptr) : QSizeF(0, 0);
    qreal titleLeast = 0;
    if (titleView_ == titleLabel_ && !titleLabel_->text().isEmpty()) {
        // The kit's measure holds the ink of the last glyph.
        titleLeast = leastTitleWidth(titleLabel_->text(), titleLabel_->font()) + 2 * kTitleGap;
    } else if (titleView_) {
        titleLeast = titleView_->frame().width() + 2 * kTitleGap;
    }
    const qreal room = b.width() - 2 * kSideMargin - titleLeast;
    // An item is whole if it fits in a third of the bar or in what title and neighbour leave. On
    // 320 points with a title needing 112, room is 198: beside a right item of 50, a left item of
    // 120 fits within 148, while one of 160 does not and is cut to about 107.
    const auto showsWhole = [&](qreal wanted, qreal beside) { return wanted <= std::max(maxItem, room - beside); };
    const auto widthOf = [&](qreal wanted, qreal beside) {
        return showsWhole(wanted, beside) ? wanted : std::min(wanted, maxItem);
    };
    QSizeF leftSize(0, 0);
    if (leftView_ == backButton_) {
        // The back button names the screen it goes to where the title, wrapped first, leaves it
        // room; where even that is too little it says "Back", whole, rather than a cut name.
        const auto shown = [&](const QString& title) {
            // The button is left alone when it already has this title.
            if (backButton_->titleForState(ControlStateNormal) != title)
                backButton_->setTitle(title);
            return backButton_->sizeThatFits(QSizeF(maxItem, BarItemButton::kHeight));
        };
        // Each layout tries the full name again, so it returns once a wider bar or a shorter title
        // gives it room.
        leftSize = shown(backTitle_);
        if (!showsWhole(leftSize.width(), std::min(rightSize.width(), maxItem)))
            leftSize = shown(backTitle());
    } else if (leftView_) {
        leftSize = sizeOf(leftView_, item != nullptr ? item->leftBarButtonItem() : nullptr);
    }
    // The left side is settled first, counting the right item at no more than a third. The right
    // item is then measured against the width the left one really got.
    const qreal leftWidth = widthOf(leftSize.width(), std::min(rightSize.width(), maxItem));
    const qreal rightWidth = widthOf(rightSize.width(), leftWidth);
    qreal leftEdge = kSideMargin;
    if (leftView_) {
        const qreal w = leftWidth;
        const qreal h = std::min(leftSize.height(), kHeight);
        leftView_->setFrame(QRectF(kSideMargin, top + (kHeight - h) / 2, w, h));
        leftEdge = kSideMargin + w;
    }
    qreal rightEdge = b.width() - kSideMargin;
    if (rightView_) {
        const qreal w = rightWidth;
        const qreal h = std::min(rightSize.height(), kHeight);
        rightView_->setFrame(QRectF(b.width() - kSideMargin - w, top + (kHeight - h) / 2, w, h));
        rightEdge = b.width() - kSideMargin - w;
    }
    if (titleView_) {
        // This is the actual space between the items less a gap on either side; items cut to their
        // limits can leave less than the title wanted, or nothing.
        const qreal room = std::max<qreal>(0, rightEdge - leftEdge - 2 * kTitleGap);
        QSizeF s = titleView_ == titleLabel_ ? titleLabel_->sizeThatFits(QSizeF(room, kHeight))
                                             : titleView_->frame().size();
        s.setWidth(std::min(s.width(), room));
        s.setHeight(std::min(s.height(), kHeight));
        // Centred on the bar, pushed aside by the items when it would touch them.
        qreal x = (b.width() - s.width()) / 2;
        // On 320 points with a left item ending at 95, a title 150 wide would be centred at x = 85
        // and moves to 101. The max keeps the bounds in order when there is too little space.
        x = std::clamp(x, leftEdge + kTitleGap,
                       std::max(leftEdge + kTitleGap, rightEdge - kTitleGap - s.width()));
        titleView_->setFrame(
            QRectF(std::round(x), std::round(top + (kHeight - s.height()) / 2), s.width(), s.height()));
    }
}

void NavigationBar::drawRect(Graphics& g, const QRectF&)
{
    drawBackground(g, false);
}
