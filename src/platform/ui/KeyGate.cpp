/*
 * Filters key events on the native window, before Qt picks the widget that receives them. A key
 * that arrives with no hold on is steered, which may move Qt's focus, and then goes on as the same
 * event. During a hold, copies queue up in held_ while a timer polls the ready function; replay()
 * then steers and sends them one by one through the same filter, with passing_ marking the one to
 * leave alone.
 */
#include "platform/ui/KeyGate.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/SteadyClock.h"
#include "platform/ui/KeyRouter.h"
#include "platform/ui/ViewWidget.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

// The view whose widget holds the editor.
View* viewOf(QWidget* widget)
{
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (auto* backing = dynamic_cast<ViewWidget*>(w); backing != nullptr && backing->view() != nullptr)
            return backing->view();
    return nullptr;
}

} // namespace

KeyGate::KeyGate(Window* window, QWidget* windowWidget)
    : QObject(windowWidget), window_(window), widget_(windowWidget)
{
    holdCheck_ = new QTimer(this);
    holdCheck_->setInterval(1);
    connect(holdCheck_, &QTimer::timeout, this, [this] { guarded("held keys", [this] { checkHold(); }); });
}

KeyGate::~KeyGate() = default;

void KeyGate::watch(QWindow* handle)
{
    if (handle == handle_)
        return;
    if (handle_ != nullptr)
        handle_->removeEventFilter(this);
    handle_ = handle;
    if (handle_ != nullptr)
        handle_->installEventFilter(this);
}

bool KeyGate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != handle_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    // A replayed key comes back through this filter. With others still queued, isHolding() is
    // true, so without this test it would be copied to the back of the queue instead of delivered.
    if (event == passing_ || window_ == nullptr || widget_ == nullptr)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (isHolding()) {
        // The event belongs to its sender and may be gone after this call, so a copy waits. Keys
        // that arrive during a replay also land here, behind the older ones, which keeps their
        // order.
        held_.emplace_back(key->clone());
        return true;
    }
    guarded("key", [&] { steer(key); });
    return false;
}

void KeyGate::steer(QKeyEvent* event)
{
    const bool press = event->type() == QEvent::KeyPress;
    const double now = SteadyClock::now();
    // Measured before lastKeyAt_ moves on: presses at 10.0 and 10.3 are one run of typing, while
    // one at 10.9 comes 0.6 after the last and ends it.
    const bool goingOn = lastKeyAt_ > 0 && now - lastKeyAt_ < kTypingPause;
    if (press)
        lastKeyAt_ = now;
    View* front = KeyRouter::front(*window_);
    QWidget* focus = QApplication::focusWidget();
    // Nothing covers the editor any more: it has the keys again.
    if (steeredFrom_ != nullptr && (focus == nullptr || focus == widget_)) {
        if (steeredFrom_->isVisible() && steeredFrom_->isEnabled() && !isBehindFront(steeredFrom_, front)) {
            steeredFrom_->setFocus(Qt::OtherFocusReason);
            focus = steeredFrom_;
            steeredFrom_ = nullptr;
        } else if (!steeredFrom_->isVisible()) {
            // A hidden editor is forgotten. One that is still visible but disabled or covered
            // stays remembered, and the next key tries again.
            steeredFrom_ = nullptr;
        }
    }
    throughEvent_ = nullptr;
    if (!isBehindFront(focus, front))
        return;
    // A release passes even after a pause, so the editor that got the press also gets its release;
    // only a late press ends the let-through.
    if (const std::shared_ptr<View> through = through_.lock();
        through != nullptr && through.get() == front && (goingOn || !press)) {
        throughEvent_ = event;
        throughKey_ = event->key();
        throughTime_ = event->timestamp();
        return;
    }
    through_.reset();
    steeredFrom_ = focus;
    widget_->setFocus(Qt::OtherFocusReason);
}

bool KeyGate::isBehindFront(QWidget* focus, View* front) const
{
    // Focus on the window's own widget, or on a widget outside it, is not behind anything here and
    // is left alone.
    if (front == nullptr || focus == nullptr || focus == widget_ || !widget_->isAncestorOf(focus))
        return false;
    const View* view = viewOf(focus);
    return view != nullptr && !KeyRouter::isInside(view, front);
}

bool KeyGate::isTypingGoingOn() const
{
    return lastKeyAt_ > 0 && SteadyClock::now() - lastKeyAt_ < kTypingPause;
}

void KeyGate::letTypingThrough(const std::shared_ptr<View>& host)
{
    through_ = host;
}

bool KeyGate::isLetThrough(const QKeyEvent* event) const
{
    return event != nullptr && event == throughEvent_ && event->key() == throughKey_ &&
           event->timestamp() == throughTime_;
}

void KeyGate::hold(std::function<bool()> ready)
{
    if (!ready)
        return;
    // Held already: the keys wait for both.
    if (ready_)
        ready_ = [first = std::move(ready_), then = std::move(ready)] { return first() && then(); };
    else
        ready_ = std::move(ready);
    // A further hold restarts the patience for the combined wait: holds at 0 and 1.5 seconds give
    // up after 3.5, not 2.
    holdSince_ = SteadyClock::now();
    holdCheck_->start();
}

void KeyGate::checkHold()
{
    if (ready_) {
        const bool patienceOut = SteadyClock::now() - holdSince_ > kHoldPatience;
        if (!patienceOut && !ready_())
            return;
        if (patienceOut)
            platformLog(PlatformLogLevel::Info,
                        QStringLiteral("%1 held keys go on: their new focus did not come").arg(held_.size()));
        ready_ = nullptr;
    }
    // Stopped before the replay, because a replayed key may call hold(), which starts the timer
    // again; stopping it afterwards would leave that hold unchecked.
    holdCheck_->stop();
    replay();
}

void KeyGate::replay()
{
    // A key being delivered may run the event loop and bring checkHold() back here; the outer loop
    // carries on with the queue.
    if (replaying_)
        return;
    replaying_ = true;
    // A key that starts a new hold leaves the ones after it waiting.
    while (!ready_ && !held_.empty() && window_ != nullptr && widget_ != nullptr && handle_ != nullptr) {
        const std::unique_ptr<QKeyEvent> next = std::move(held_.front());
        held_.pop_front();
        guarded("held key", [&] {
            steer(next.get());
            QEvent* const before = std::exchange(passing_, next.get());
            QCoreApplication::sendEvent(handle_, next.get());
            passing_ = before;
        });
    }
    replaying_ = false;
    // With nowhere left to send them, the keys are dropped; left queued, they would keep
    // isHolding() true.
    if (window_ == nullptr || widget_ == nullptr || handle_ == nullptr)
        held_.clear();
}
