/*
 * Shows modal alerts one at a time from a queue shared by the whole process. show puts an alert at
 * the back and presents it if it is at the front; finish takes it out, tells the delegate, fades
 * it away and lets the next one present. state_ goes from Idle through Queued and Showing to
 * Dismissing and back to Idle, and the methods test it to ignore calls that come at the wrong
 * time. Measuring and placing the content share one pass, stackContent, so the panel's size and
 * its contents agree.
 */
#include "platform/ui/AlertView.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Tunable.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/ui/DimmingView.h"
#include "platform/ui/KeyGate.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayTier.h"
#include "platform/ui/SheetButton.h"
#include "platform/ui/TextField.h"

#include "platform/ui/Window.h"
#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <utility>

namespace {

constexpr qreal kInset = 12;
constexpr qreal kTop = 18;
constexpr qreal kButtonHeight = 43;
constexpr qreal kGap = 8;
constexpr qreal kFieldHeight = 31;
// Room kept between the alert and the window's top and bottom.
constexpr qreal kScreenMargin = 10;
constexpr double kFadeDuration = 0.2;

// Never destroyed: alerts are views, which must not outlive the application object at exit.
std::deque<AlertView::Ptr>& queue()
{
    static auto* alerts = new std::deque<AlertView::Ptr>();
    // A test bench ends the alerts a test left up, so the next test's alert is not queued behind.
    [[maybe_unused]] static const bool tracked = [] {
        const auto endAllBut = [](const std::deque<AlertView::Ptr>& kept) {
            // A copy, because a dismissal erases from the queue and would invalidate a loop over
            // it. Ending the front alert may present the next one, which the loop then ends in its
            // turn.
            const std::deque<AlertView::Ptr> now = *alerts;
            for (const AlertView::Ptr& alert : now)
                if (std::find(kept.begin(), kept.end(), alert) == kept.end())
                    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        };
        // The first function remembers the alerts queued now and returns one that ends those added
        // since; the second ends them all.
        TunableRegistry::entries().push_back(
            {[endAllBut] { return std::function<void()>([endAllBut, kept = *alerts] { endAllBut(kept); }); },
             [endAllBut] { endAllBut({}); }});
        return true;
    }();
    return *alerts;
}

// Falls back to the first window when none is key, and gives null when there are no windows, which
// present handles.
Window* alertWindow()
{
    if (Window* key = Window::keyWindow())
        return key;
    const std::vector<Window*> all = Window::windows();
    return all.empty() ? nullptr : all.front();
}

// Return in the text field answers with the first other button (or the cancel button).
class ReturnKeyAnswers : public TextFieldDelegate {
public:
    explicit ReturnKeyAnswers(std::function<void()> answer) : answer_(std::move(answer)) {}
    bool textFieldShouldReturn(TextField*) override
    {
        // A copy, since answering may end the alert and destroy this object, and answer_ with it,
        // while the function is still running.
        const std::function<void()> answer = answer_;
        answer();
        return false;
    }

private:
    std::function<void()> answer_;
};

} // namespace

// The cancel button comes first here: a cancel title and one other give indexes 0 and 1. Without a
// cancel title the others start at 0.
AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : title_(title), message_(message)
{
    delegate_.set(delegate);
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    if (!cancelButtonTitle.isEmpty())
        buttons_.setCancelIndex(addButtonWithTitle(cancelButtonTitle));
    for (const QString& other : otherButtonTitles)
        addButtonWithTitle(other);
}

AlertView::~AlertView()
{
    // The field holds a plain pointer to the delegate this alert owns. Someone else may still hold
    // the field, so the pointer is cleared before its target goes.
    if (textField_)
        textField_->setDelegate(nullptr);
}

void AlertView::setTitle(const QString& title)
{
    title_ = title;
    // The labels exist from the first rebuild on; until then the stored text is enough, as rebuild
    // reads it.
    if (titleLabel_) {
        titleLabel_->setText(title);
        setNeedsLayout();
    }
}

void AlertView::setMessage(const QString& message)
{
    message_ = message;
    if (messageLabel_) {
        messageLabel_->setText(message);
        setNeedsLayout();
    }
}

void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    style_ = style;
    // The field is made once and kept when the style changes away, so its text is still there if
    // the style changes back.
    if (style == AlertViewStyle::PlainTextInput && !textField_) {
        textField_ = std::make_shared<TextField>(QRectF(0, 0, kWidth - 2 * kInset, kFieldHeight));
        textField_->setBorderStyle(TextBorderStyle::RoundedRect);
        textField_->setBackgroundColor(Color::whiteColor());
        textField_->setKeyboardAppearance(KeyboardAppearance::Alert);
        // Empty unless a shared pointer already owns the alert, so the text style has to be set
        // after the alert is made shared for Return to find it.
        std::weak_ptr<View> weak = weak_from_this();
        auto answers = std::make_shared<ReturnKeyAnswers>([weak] {
            const auto self = std::static_pointer_cast<AlertView>(weak.lock());
            if (!self)
                return;
            const int index = self->firstOtherButtonIndex() >= 0 ? self->firstOtherButtonIndex()
                                                                 : self->cancelButtonIndex();
            if (index >= 0)
                self->buttonTapped(index);
        });
        // The field is given a plain pointer, so fieldDelegate_ has to keep the object alive.
        textField_->setDelegate(answers.get());
        fieldDelegate_ = std::move(answers);
    }
    if (state_ == State::Showing)
        rebuild();
}

TextField* AlertView::textFieldAtIndex(int index) const
{
    // A field left over from an earlier style is not given out.
    return index == 0 && style_ == AlertViewStyle::PlainTextInput ? textField_.get() : nullptr;
}

int AlertView::addButtonWithTitle(const QString& title)
{
    const int index = buttons_.add(title);
    // A queued alert needs nothing more, since present rebuilds it when its turn comes.
    if (state_ == State::Showing)
        rebuild();
    return index;
}

void AlertView::setCancelButtonIndex(int index)
{
    buttons_.setCancelIndex(index);
    if (state_ == State::Showing)
        rebuild();
}

void AlertView::show()
{
    // Keeps an alert from entering the queue twice. One that is still fading out is not Idle yet,
    // so it can be shown again from its didDismiss call at the earliest.
    if (state_ != State::Idle)
        return;
    const auto self = std::static_pointer_cast<AlertView>(weak_from_this().lock());
    if (!self) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("an alert must be a shared object to show"));
        return;
    }
    // Set before present, which gives up on an alert that is not Queued.
    state_ = State::Queued;
    queue().push_back(self);
    // Behind another alert it waits until that one's finish calls showNextQueued.
    if (queue().front() == self)
        present();
}

// Brings the views in line with the stored texts, style and buttons, then sizes and centres the
// panel. Labels and text field are reused, while the buttons are made anew because their kind and
// action depend on their index.
void AlertView::rebuild()
{
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setFont(Font::boldSystemFont(18));
        messageLabel_ = std::make_shared<Label>();
        messageLabel_->setFont(Font::systemFont(16));
        for (const std::shared_ptr<Label>& label : {titleLabel_, messageLabel_}) {
            label->setTextColor(Color::whiteColor());
            label->setShadowColor(Color::fromWhite(0, 0.5));
            label->setShadowOffset(QSizeF(0, -1));
            label->setBackgroundColor(Color::clearColor());
            label->setOpaque(false);
            label->setTextAlignment(TextAlignment::Center);
            label->setNumberOfLines(0);
            label->setLineBreakMode(LineBreakMode::WordWrap);
            addSubview(label);
        }
    }
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    titleLabel_->setHidden(title_.isEmpty());
    messageLabel_->setHidden(message_.isEmpty());
    if (textField_) {
        // Added just when it is not already here, so a rebuild during typing leaves the field in
        // place.
        if (style_ == AlertViewStyle::PlainTextInput && textField_->superview() != this)
            addSubview(textField_);
        else if (style_ != AlertViewStyle::PlainTextInput)
            textField_->removeFromSuperview();
    }
    for (const std::shared_ptr<SheetButton>& button : buttonViews_)
        button->removeFromSuperview();
    buttonViews_.clear();
    for (int i = 0; i < buttons_.count(); ++i) {
        auto button = std::make_shared<SheetButton>(
            i == buttons_.cancelIndex() ? SheetButton::Kind::AlertCancel : SheetButton::Kind::Alert);
        button->setTitle(buttons_.at(i));
        button->setIndex(i);
        // The alert owns its buttons, so their actions must not own the alert.
        std::weak_ptr<View> weak = weak_from_this();
        button->addAction(ControlEventTouchUpInside, [weak, i] {
            if (const auto self = std::static_pointer_cast<AlertView>(weak.lock()))
                self->buttonTapped(i);
        });
        addSubview(button);
        buttonViews_.push_back(button);
    }
    // The ring starts on the first other button, or on the cancel button when that is the one
    // there is.
    SheetButton::setKeyedIndex(buttonViews_, buttons_.firstOtherIndex() >= 0 ? buttons_.firstOtherIndex()
                                                                             : buttons_.cancelIndex());
    // Measures without placing; the frames are set by layoutSubviews, which setNeedsLayout asks
    // for below.
    const QSizeF size = layoutContent(false);
    if (View* super = superview()) {
        const QRectF b = super->bounds();
        // Rounded so the panel's corner lands on whole points even when the leftover space is odd.
        setFrame(QRectF(std::round(b.center().x() - size.width() / 2),
                        std::round(b.center().y() - size.height() / 2), size.width(), size.height()));
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// Measures the texts, shortens them if the stack is too tall for the superview, then stacks
// everything with those heights. Without a superview there is no limit to apply.
QSizeF AlertView::layoutContent(bool place)
{
    // A missing or hidden label counts as height 0, leaving nothing to cut from it.
    const auto fitted = [](const std::shared_ptr<Label>& label) {
        return label && !label->isHidden()
                   ? std::ceil(label->sizeThatFits(QSizeF(kWidth - 2 * kInset, 10000)).height())
                   : 0.0;
    };
    qreal titleHeight = fitted(titleLabel_);
    qreal messageHeight = fitted(messageLabel_);
    // The buttons must stay on screen: a text too long for the window is cut, the message first.
    if (const View* super = superview()) {
        // Say the superview is 400 high, so 380 may be used. A title of 22, a message of 300 and
        // one button stack to 417, an excess of 37, and the message is cut to 263. The title loses
        // height just for what is left once the message is down to 0. A negative excess clamps to
        // 0 and changes nothing.
        qreal excess = stackContent(false, titleHeight, messageHeight).height() -
                       (super->bounds().height() - 2 * kScreenMargin);
        const qreal fromMessage = std::clamp<qreal>(excess, 0, messageHeight);
        messageHeight -= fromMessage;
        excess -= fromMessage;
        titleHeight -= std::clamp<qreal>(excess, 0, titleHeight);
    }
    return stackContent(place, titleHeight, messageHeight);
}

// Walks down the panel and returns its size; with place set it also gives the views their frames
// on the way. A change to the spacing belongs here, where it reaches both uses.
QSizeF AlertView::stackContent(bool place, qreal titleHeight, qreal messageHeight)
{
    const qreal width = kWidth - 2 * kInset;
    qreal y = kTop;
    for (const auto& [label, h] :
         {std::pair(titleLabel_, titleHeight), std::pair(messageLabel_, messageHeight)}) {
        // An absent text takes up neither height nor gap.
        if (!label || label->isHidden())
            continue;
        if (place)
            label->setFrame(QRectF(kInset, y, width, h));
        y += h + kGap;
    }
    if (textField_ && textField_->superview() == this) {
        y += 4;
        if (place)
            textField_->setFrame(QRectF(kInset, y, width, kFieldHeight));
        y += kFieldHeight + kGap;
    }
    y += 6;
    // Two buttons side by side with the cancel button at the left; otherwise one above the
    // other with the cancel button last.
    std::vector<SheetButton*> order;
    // Kept apart from the others, because its place depends on how many buttons there are and not
    // on its index.
    SheetButton* cancel = nullptr;
    for (const std::shared_ptr<SheetButton>& b : buttonViews_) {
        if (b->index() == buttons_.cancelIndex())
            cancel = b.get();
        else
            order.push_back(b.get());
    }
    // Counts the cancel button too. Two others without one also share the row, and then stay in
    // index order.
    if (order.size() + (cancel != nullptr ? 1 : 0) == 2) {
        if (cancel != nullptr)
            order.insert(order.begin(), cancel);
        // Half of what the gap leaves, so both buttons and the gap fill the content width exactly.
        const qreal w = (width - kGap) / 2;
        if (place) {
            order[0]->setFrame(QRectF(kInset, y, w, kButtonHeight));
            order[1]->setFrame(QRectF(kInset + w + kGap, y, w, kButtonHeight));
        }
        y += kButtonHeight + kGap;
    } else {
        // With the cancel button at index 0 and others at 1 and 2, the order from the top is 1, 2,
        // 0.
        if (cancel != nullptr)
            order.push_back(cancel);
        for (SheetButton* b : order) {
            if (place)
                b->setFrame(QRectF(kInset, y, width, kButtonHeight));
            y += kButtonHeight + kGap;
        }
    }
    // Takes back the gap after the last row and puts the bottom inset in its place.
    return QSizeF(kWidth, std::ceil(y + kInset - kGap));
}

void AlertView::layoutSubviews()
{
    layoutContent(true);
}

// Puts the alert on the window and starts its fade in. Called for the alert at the front of the
// queue while it is Queued.
void AlertView::present()
{
    Window* window = alertWindow();
    if (window == nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("an alert has no window to show in"));
        // Ends the alert instead of leaving it at the front, where it would block those behind it.
        finish(cancelButtonIndex(), false, false);
        return;
    }
    // Holds the alert through the delegate call, which may end it and so take it out of the queue.
    const Ptr keep = std::static_pointer_cast<AlertView>(shared_from_this());
    if (AlertViewDelegate* delegate = delegate_.get())
        guarded("alert delegate", [&] { delegate->willPresentAlertView(this); });
    // The delegate may have dismissed the alert from willPresentAlertView; nothing has been put on
    // screen by then.
    if (state_ != State::Queued)
        return;
    state_ = State::Showing;
    View* tier = OverlayTier::in(window, OverlayTier::Rank::Alert);
    dim_ = std::make_shared<DimmingView>(tier->bounds());
    dim_->setBackgroundColor(Color::fromWhite(0, 0.35));
    std::weak_ptr<View> weak = weak_from_this();
    // Measures and centres again whenever the dimming view is laid out, so a change of its size
    // also changes how much text is cut. The capture is weak because the alert owns dim_.
    dim_->setLayoutHandler([weak] {
        if (const auto self = std::static_pointer_cast<AlertView>(weak.lock()); self && self->superview()) {
            const QRectF b = self->superview()->bounds();
            const QSizeF s = self->layoutContent(false);
            self->setFrame(QRectF(std::round(b.center().x() - s.width() / 2),
                                  std::round(b.center().y() - s.height() / 2), s.width(), s.height()));
        }
    });
    dim_->setKeyEntry([weak]() -> Responder* { return weak.lock().get(); });
    // Has to come before rebuild, which needs a superview to centre in and to limit the height.
    dim_->addSubview(keep);
    tier->addSubview(dim_);
    // An editor below keeps Qt's focus and would take the keys (Return would send what it
    // holds): the window takes them while the alert shows, and hands them back after. An alert
    // that comes up while the user types leaves the typing to the editor until it pauses: keys
    // already on their way were never meant for it.
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && window->widget() != nullptr &&
                                                        window->widget()->isAncestorOf(focused)) {
        if (KeyGate* gate = window->keyGate(); gate != nullptr && gate->isTypingGoingOn()) {
            gate->letTypingThrough(dim_);
        } else {
            // Remembered so that finish can give the focus back. When typing is let through
            // instead, the focus has not moved and there is nothing to return.
            keysBefore_ = focused;
            window->widget()->setFocus(Qt::OtherFocusReason);
        }
    }
    rebuild();
    // Gives the contents their frames now, so that they are in place when the animation starts.
    layoutIfNeeded();

    // finish moves dim_ out of the alert, perhaps during the fade, so the animation holds the view
    // itself.
    const std::shared_ptr<DimmingView> dim = dim_;
    dim->setAlpha(0);
    setTransform(QTransform::fromScale(0.9, 0.9));
    View::animate(
        kFadeDuration, 0, AnimationCurve::EaseOut,
        [keep, dim] {
            dim->setAlpha(1);
            keep->setTransform(QTransform());
        },
        [keep](bool) {
            // An alert dismissed during the fade in must not be reported as presented, nor have
            // its field take the focus.
            if (keep->state_ != State::Showing)
                return;
            if (AlertViewDelegate* delegate = keep->delegate_.get())
                guarded("alert delegate", [&] { delegate->didPresentAlertView(keep.get()); });
            if (keep->textField_ && keep->textField_->superview() == keep.get())
                keep->textField_->becomeFirstResponder();
        });
}

bool AlertView::keyPressed(const KeyPress& key)
{
    // During the fade out keys are swallowed, so they do not reach what lies behind; an Idle or
    // Queued alert leaves them alone.
    if (state_ != State::Showing)
        return state_ == State::Dismissing;
    if (SheetButton::walkOrPress(buttonViews_, key, [this](int index) { buttonTapped(index); }))
        return true;
    if (key.isEscape()) {
        // Without a cancel button, Escape presses a sole button. With two or more it answers
        // nothing, since no choice can be taken as meant, but the key is still used up.
        const int index = cancelButtonIndex() >= 0 ? cancelButtonIndex() : numberOfButtons() == 1 ? 0 : -1;
        if (index >= 0)
            buttonTapped(index);
        return true;
    }
    // Nothing behind an alert takes keys while it is up.
    return true;
}

void AlertView::buttonTapped(int index)
{
    finish(index, true, true);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    finish(buttonIndex, false, animated);
}

// Ends a showing, or withdraws an alert that is still waiting in the queue; both give the
// willDismiss and didDismiss calls. Just a real tap or key press, with clicked set, gives the
// clicked call before them.
void AlertView::finish(int index, bool clicked, bool animated)
{
    if (state_ != State::Queued && state_ != State::Showing)
        return;
    // The queue may hold the last pointer to the alert, and it is erased from there below.
    const auto self = std::static_pointer_cast<AlertView>(weak_from_this().lock());
    const bool wasShowing = state_ == State::Showing;
    // Set before the delegate is called, so a dismissal from inside those calls returns at the
    // check above.
    state_ = State::Dismissing;
    // The delegate given as a shared object stays until its last call.
    const std::shared_ptr<AlertViewDelegate> keepDelegate = delegate_.hold();
    if (AlertViewDelegate* delegate = delegate_.get(); clicked && delegate != nullptr)
        guarded("alert delegate", [&] { delegate->alertViewClickedButtonAtIndex(this, index); });
    if (AlertViewDelegate* delegate = delegate_.get())
        guarded("alert delegate", [&] { delegate->alertViewWillDismissWithButtonIndex(this, index); });
    if (textField_ && textField_->isFirstResponder())
        textField_->resignFirstResponder();
    auto& alerts = queue();
    // Taken out before the fade, so an alert shown meanwhile can reach the front and present at
    // once.
    alerts.erase(std::remove(alerts.begin(), alerts.end(), self), alerts.end());

    const std::shared_ptr<DimmingView> dim = std::move(dim_);
    // Runs after the fade, or at once without one. The captures keep the alert, its dimming view
    // and its delegate alive until then.
    const auto done = [self, dim, index, keepDelegate] {
        if (dim)
            dim->removeFromSuperview();
        if (self)
            self->removeFromSuperview();
        if (!self)
            return;
        // Idle before the didDismiss call, since show ignores an alert in another state.
        self->state_ = State::Idle;
        // Also before that call: an alert shown from it looks up the focused widget in present and
        // should find the one that had the keys.
        if (QWidget* before = std::exchange(self->keysBefore_, nullptr); before != nullptr)
            before->setFocus(Qt::OtherFocusReason);
        if (AlertViewDelegate* delegate = self->delegate_.get())
            guarded("alert delegate",
                    [&] { delegate->alertViewDidDismissWithButtonIndex(self.get(), index); });
        // Shown again from that call, it keeps its delegate for the new showing.
        if (self->state_ == State::Idle)
            self->delegate_.dismissalDone(keepDelegate);
        // Last, so an alert shown again from didDismiss waits its turn: with another alert queued
        // it goes in behind, and that other one is presented here.
        showNextQueued();
    };
    // An alert that never got on screen has nothing to fade and finishes within this call.
    if (wasShowing && animated && dim) {
        if (Window* window = dim->window())
            window->holdKeysWhileLeaving(dim);
        View::animate(
            kFadeDuration, 0, AnimationCurve::EaseIn, [dim] { dim->setAlpha(0); }, [done](bool) { done(); });
    } else {
        done();
    }
}

void AlertView::showNextQueued()
{
    const auto& alerts = queue();
    // The front alert may already be showing, having come up during the fade or from the
    // delegate's call, and must not be presented twice.
    if (!alerts.empty() && alerts.front()->state_ == State::Queued)
        alerts.front()->present();
}

void AlertView::drawRect(Graphics& g, const QRectF&)
{
    // The border is 2 wide and centred on this outline, so it reaches 1 outwards; the inset of 1.5
    // keeps it within the bounds.
    const QRectF panel = bounds().adjusted(1.5, 1.5, -1.5, -1.5);
    const Path shape = Path::roundedRect(panel, 10);
    g.saveGState();
    g.addPath(shape);
    g.clip();
    g.drawLinearGradient(Gradient({Color(0.2, 0.27, 0.5, 0.95), Color(0.05, 0.1, 0.3, 0.92)}),
                         panel.topLeft(), panel.bottomLeft());
    // Drops the clip before the border is drawn, as it would cut off the outer half of the line.
    g.restoreGState();
    g.saveGState();
    g.setStrokeColor(Color::fromWhite(1, 0.85));
    g.setLineWidth(2);
    g.drawPath(shape, PathDrawingMode::Stroke);
    g.restoreGState();
}
