/*
 * Shows a list of choices in a popover and reports how the showing ended. The show methods run
 * prepareToShow, which builds the buttons and the popover, then present that popover, then call
 * shown, which checks that it really came up. Taps, Escape, a tap outside, a dismissal from code
 * and the popover's own dismissal all meet in finish, which talks to the delegate and clears the
 * state. While visible the sheet owns itself through self_, so a caller may drop its pointer.
 * buttons_ gives the indexes that actions_, the button views and the delegate calls share.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/graphics/Font.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/SheetButton.h"

#include <cmath>

namespace {

constexpr qreal kInset = 10;
constexpr qreal kButtonHeight = 44;
constexpr qreal kGap = 8;
// Between a button's title and the ends of its plate.
constexpr qreal kTitlePadding = 12;

} // namespace

// The popover's content: the sheet itself as its view. A tap outside the popover is the cancel
// button's tap.
class ActionSheet::Host : public ViewController, public PopoverControllerDelegate {
public:
    // Held weakly because the sheet owns the popover and the popover is given this host; a strong
    // pointer back could keep all three alive for good.
    explicit Host(const std::shared_ptr<ActionSheet>& sheet) : sheet_(sheet) {}

    void loadView() override
    {
        if (const std::shared_ptr<ActionSheet> sheet = sheet_.lock())
            setView(sheet);
        else
            ViewController::loadView();
    }

    bool popoverControllerShouldDismissPopover(PopoverController*) override
    {
        if (const std::shared_ptr<ActionSheet> sheet = sheet_.lock())
            sheet->finish(sheet->cancelButtonIndex(), true, true);
        // finish dismisses the popover itself, so the controller is told not to do it as well.
        return false;
    }

private:
    std::weak_ptr<ActionSheet> sheet_;
};

// The order of the additions fixes the indexes: with a destructive title, two others and a cancel
// title they are 0, 1 and 2, then 3. An empty title adds no button, so without a destructive one
// the others start at 0.
ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate,
                         const QString& cancelButtonTitle, const QString& destructiveButtonTitle,
                         const QStringList& otherButtonTitles)
    : title_(title)
{
    delegate_.set(delegate);
    setBackgroundColor(Color(0.86, 0.88, 0.91));
    if (!destructiveButtonTitle.isEmpty())
        buttons_.setDestructiveIndex(addButtonWithTitle(destructiveButtonTitle));
    for (const QString& other : otherButtonTitles)
        addButtonWithTitle(other);
    if (!cancelButtonTitle.isEmpty())
        buttons_.setCancelIndex(addButtonWithTitle(cancelButtonTitle));
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(const QString& title)
{
    title_ = title;
    // A hidden sheet just stores the change, since prepareToShow rebuilds the views at the next
    // showing.
    if (visible_)
        rebuild();
}

int ActionSheet::addButtonWithTitle(const QString& title)
{
    const int index = buttons_.add(title);
    if (visible_)
        rebuild();
    return index;
}

int ActionSheet::addButton(const QString& title, std::function<void()> action)
{
    const int index = addButtonWithTitle(title);
    // Growing to the button count leaves empty slots for buttons added without an action. After
    // two plain buttons, an action on the third takes the size from 0 to 3 with slots 0 and 1
    // empty. A plain button added later does not grow the vector, so finish checks the size before
    // it looks an index up.
    actions_.resize(size_t(buttons_.count()));
    actions_[size_t(index)] = std::move(action);
    return index;
}

int ActionSheet::addButton(const QString& title, const Lifetime& owner, std::function<void()> action)
{
    return addButton(title, [alive = owner.watch(), action = std::move(action)] {
        // The wrapper is never empty itself, so the inner function has to be tested here: calling
        // an empty std::function throws.
        if (!alive.expired() && action)
            action();
    });
}

void ActionSheet::setCancelButtonIndex(int index)
{
    buttons_.setCancelIndex(index);
    if (visible_)
        rebuild();
}

void ActionSheet::setDestructiveButtonIndex(int index)
{
    buttons_.setDestructiveIndex(index);
    if (visible_)
        rebuild();
}

// Gives button indexes, not positions on the sheet: with three buttons and the cancel button at 0
// the result is 1, 2. Sizing counts these and rebuild makes one view for each.
std::vector<int> ActionSheet::shownIndexes() const
{
    std::vector<int> shown;
    for (int i = 0; i < buttons_.count(); ++i)
        if (i != buttons_.cancelIndex())
            shown.push_back(i);
    return shown;
}

void ActionSheet::showFromBarButtonItem(BarButtonItem* item, bool animated)
{
    // Tested before the item's view, so an item that has left its bar can still close the sheet it
    // opened.
    if (visible_ && item != nullptr && fromItem_ == item) {
        dismissWithClickedButtonIndex(cancelButtonIndex(), animated);
        return;
    }
    if (item == nullptr || item->view() == nullptr) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("an action sheet's bar button item is on no bar on screen"));
        return;
    }
    // Creates popover_, so it has to succeed before the presentation below; shown must follow to
    // confirm or undo the state set here.
    if (!prepareToShow(item))
        return;
    popover_->presentPopoverFromBarButtonItem(item, PopoverArrowDirectionAny, animated);
    shown(animated);
}

void ActionSheet::showFromRect(const QRectF& rect, View* view, bool animated)
{
    if (view == nullptr || view->window() == nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("an action sheet's view is not on screen"));
        return;
    }
    if (!prepareToShow(nullptr))
        return;
    popover_->presentPopoverFromRect(rect, view, PopoverArrowDirectionAny, animated);
    shown(animated);
}

void ActionSheet::showInView(View* view)
{
    if (view == nullptr || view->window() == nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("an action sheet's view is not on screen"));
        return;
    }
    if (!prepareToShow(nullptr))
        return;
    const QRectF b = view->bounds();
    // An empty rectangle at the view's centre, with no arrow direction allowed, centres the
    // popover instead of pointing it at something.
    popover_->presentPopoverFromRect(QRectF(b.center(), QSizeF(0, 0)), view, 0, true);
    shown(true);
}

// Readies everything but the presentation itself. On false no popover was made and the caller must
// stop.
bool ActionSheet::prepareToShow(const BarButtonItem* item)
{
    // A sheet shown from another place is first ended as cancelled, unanimated, so that the
    // earlier showing gets its dismissal calls before the new one begins.
    if (visible_)
        finish(cancelButtonIndex(), false, false);
    // Empty when no shared pointer owns the sheet; self_ and the weak callbacks could not work
    // then.
    const auto self = std::static_pointer_cast<ActionSheet>(weak_from_this().lock());
    if (!self) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("an action sheet must be a shared object to show"));
        return false;
    }
    if (ActionSheetDelegate* delegate = delegate_.get())
        guarded("action sheet delegate", [&] { delegate->willPresentActionSheet(this); });
    // Comes after willPresentActionSheet, so buttons the delegate adds there are included, and
    // before the size is taken, because sizeThatFits measures the button views made here.
    rebuild();
    auto host = std::make_shared<Host>(self);
    host->setContentSizeForViewInPopover(sizeThatFits(QSizeF(0, 0)));
    popover_ = std::make_shared<PopoverController>(host);
    popover_->setDelegate(host.get());
    // The sheet owns the popover that keeps this handler, so capturing a strong pointer would make
    // a cycle.
    std::weak_ptr<View> weak = self;
    // Dismissed from elsewhere (another popover came up): the sheet is cancelled.
    popover_->setDismissHandler([weak] {
        if (const auto sheet = std::static_pointer_cast<ActionSheet>(weak.lock()))
            sheet->finish(sheet->cancelButtonIndex(), false, false);
    });
    visible_ = true;
    fromItem_ = item;
    self_ = self;
    return true;
}

void ActionSheet::shown(bool)
{
    // The popover may have failed to come up. The state from prepareToShow is then undone, with
    // self_ last: dropping it may destroy the sheet, so no member may be touched afterwards.
    if (!popover_ || !popover_->isPopoverVisible()) {
        visible_ = false;
        fromItem_ = nullptr;
        popover_.reset();
        self_.reset();
        return;
    }
    if (ActionSheetDelegate* delegate = delegate_.get())
        guarded("action sheet delegate", [&] { delegate->didPresentActionSheet(this); });
}

// Makes the title label once and reuses it, but replaces the button views each time, since a
// changed index or role affects their kind, action and order.
void ActionSheet::rebuild()
{
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setFont(Font::boldSystemFont(13));
        titleLabel_->setTextColor(Color::fromWhite(0.4));
        titleLabel_->setBackgroundColor(Color::clearColor());
        titleLabel_->setOpaque(false);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
        addSubview(titleLabel_);
    }
    titleLabel_->setText(title_);
    titleLabel_->setHidden(title_.isEmpty());
    // Taken off the sheet before the vector lets go of them, or the old buttons would stay as
    // subviews under the new ones.
    for (const std::shared_ptr<SheetButton>& button : buttonViews_)
        button->removeFromSuperview();
    buttonViews_.clear();
    for (const int i : shownIndexes()) {
        auto button = std::make_shared<SheetButton>(i == buttons_.destructiveIndex()
                                                        ? SheetButton::Kind::SheetDestructive
                                                        : SheetButton::Kind::Sheet);
        button->setTitle(buttons_.at(i));
        button->setContentEdgeInsets(EdgeInsets{0, kTitlePadding, 0, kTitlePadding});
        button->setIndex(i);
        std::weak_ptr<View> weak = weak_from_this();
        // Captures the button's index, which differs from its position once a cancel button before
        // it is skipped. The sheet is captured weakly because it owns the button.
        button->addAction(ControlEventTouchUpInside, [weak, i] {
            if (const auto self = std::static_pointer_cast<ActionSheet>(weak.lock()))
                self->buttonTapped(i);
        });
        addSubview(button);
        buttonViews_.push_back(button);
    }
    // The ring starts on the first harmless choice, never on the destructive one.
    SheetButton::setKeyedIndex(buttonViews_, buttons_.firstOtherIndex());
    setNeedsLayout();
    // A visible sheet whose buttons or title changed needs a new popover size. During
    // prepareToShow there is no popover yet, and the size is set on the host there.
    if (popover_)
        if (ViewController* host = popover_->contentViewController())
            host->setContentSizeForViewInPopover(sizeThatFits(QSizeF(0, 0)));
}

// Ignores the offered size and measures the content. Three shown buttons without a title give 10 +
// 3 * 52 = 166, then the last gap of 8 is swapped for the bottom inset of 10, which makes 168.
QSizeF ActionSheet::sizeThatFits(const QSizeF&) const
{
    // As wide as its widest button title needs; the popover narrows it where the window has no
    // room, and only there is a title shortened.
    qreal width = kWidth;
    for (const std::shared_ptr<SheetButton>& button : buttonViews_)
        width = std::max(width, button->sizeThatFits(QSizeF(0, 0)).width() + 2 * kInset);
    qreal y = kInset;
    if (titleLabel_ && !title_.isEmpty())
        y += std::ceil(titleLabel_->sizeThatFits(QSizeF(width - 2 * kInset, 10000)).height()) + kGap;
    y += qreal(shownIndexes().size()) * (kButtonHeight + kGap);
    return QSizeF(width, std::ceil(y - kGap + kInset));
}

// Must step through the same insets, gaps and heights as sizeThatFits, or the buttons would not
// fill the measured height. Without a title the first button is at 10 and the second at 62. The
// width comes from the bounds, which the popover may have narrowed.
void ActionSheet::layoutSubviews()
{
    const qreal width = bounds().width() - 2 * kInset;
    qreal y = kInset;
    if (titleLabel_ && !titleLabel_->isHidden()) {
        const qreal h = std::ceil(titleLabel_->sizeThatFits(QSizeF(width, 10000)).height());
        titleLabel_->setFrame(QRectF(kInset, y, width, h));
        y += h + kGap;
    }
    for (const std::shared_ptr<SheetButton>& button : buttonViews_) {
        button->setFrame(QRectF(kInset, y, width, kButtonHeight));
        y += kButtonHeight + kGap;
    }
}

bool ActionSheet::keyPressed(const KeyPress& key)
{
    if (!visible_)
        return false;
    // The buttons get the key first; what neither they nor Escape use goes on to View.
    if (SheetButton::walkOrPress(buttonViews_, key, [this](int index) { buttonTapped(index); }))
        return true;
    if (key.isEscape()) {
        // Without a cancel button this still closes the sheet, and the delegate is given index -1.
        finish(cancelButtonIndex(), true, true);
        return true;
    }
    return View::keyPressed(key);
}

void ActionSheet::buttonTapped(int index)
{
    finish(index, true, true);
}

// Not a click, so finish skips both the clicked call and the button's action.
void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    finish(buttonIndex, false, animated);
}

void ActionSheet::finish(int index, bool clicked, bool animated)
{
    // finishing_ stops a callback that dismisses the sheet from starting a second round of calls.
    if (!visible_ || finishing_)
        return;
    // The callbacks and the reset of self_ below may drop the last other owner, so this copy keeps
    // the sheet alive to the end of the method.
    const std::shared_ptr<ActionSheet> keep = self_;
    const std::shared_ptr<ActionSheetDelegate> keepDelegate = delegate_.hold();
    finishing_ = true;
    // The delegate is fetched anew before each call, because the call before may have replaced it.
    if (ActionSheetDelegate* delegate = delegate_.get(); clicked && delegate != nullptr)
        guarded("action sheet delegate", [&] { delegate->actionSheetClickedButtonAtIndex(this, index); });
    if (clicked && index >= 0 && size_t(index) < actions_.size() && actions_[size_t(index)]) {
        // A copy: the action may rebuild or drop this sheet.
        const std::function<void()> action = actions_[size_t(index)];
        guarded("action sheet button", action);
    }
    if (ActionSheetDelegate* delegate = delegate_.get())
        guarded("action sheet delegate",
                [&] { delegate->actionSheetWillDismissWithButtonIndex(this, index); });
    // Cleared before didDismiss, with popover_ moved out, so the delegate can show the sheet again
    // from that call without its new state being overwritten here.
    visible_ = false;
    fromItem_ = nullptr;
    if (const std::shared_ptr<PopoverController> popover = std::move(popover_)) {
        // Without this, a late call from the old popover could cancel a new showing of the same
        // sheet.
        popover->setDismissHandler({});
        popover->dismissPopover(animated);
    }
    if (ActionSheetDelegate* delegate = delegate_.get())
        guarded("action sheet delegate",
                [&] { delegate->actionSheetDidDismissWithButtonIndex(this, index); });
    finishing_ = false;
    // Shown again from that call, it keeps its delegate and itself for the new showing.
    if (visible_)
        return;
    delegate_.dismissalDone(keepDelegate);
    self_.reset();
}
