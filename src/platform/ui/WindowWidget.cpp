#include "platform/ui/WindowWidget.h"

#include "platform/core/DispatchGuard.h"
#include "platform/ui/KeyGate.h"
#include "platform/ui/Window.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

namespace {

// Points the wheel scrolls per notch (120 eighths of a degree).
constexpr qreal kPointsPerNotch = 40;
// A screen that tells no refresh rate, or an odd one, is taken to show 60 frames a second.
constexpr qreal kDefaultRefreshRate = 60;
constexpr qreal kLeastRefreshRate = 30;
constexpr qreal kMostRefreshRate = 240;

} // namespace

WindowWidget::WindowWidget(Window* window)
    : ViewWidget(window, nullptr), window_(window), gate_(new KeyGate(window, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { paintHeldUpdate(); });
}

int WindowWidget::frameInterval() const
{
    const QScreen* shown = screen();
    qreal rate = shown != nullptr ? shown->refreshRate() : 0;
    if (!(rate >= kLeastRefreshRate && rate <= kMostRefreshRate))
        rate = kDefaultRefreshRate;
    return int(1000 / rate);
}

bool WindowWidget::holdsUpdate()
{
    // In a flood the run loop turns a hundred times a second or more, and Qt paints what each
    // turn changed: the screen shows one picture a frame.
    if (frameTimer_.isActive())
        return true;
    const qint64 wait = sinceFrame_.isValid() ? frameInterval() - sinceFrame_.elapsed() : 0;
    if (wait <= 0) {
        sinceFrame_.start();
        return false;
    }
    frameTimer_.start(int(wait));
    return true;
}

void WindowWidget::paintHeldUpdate()
{
    // Qt asks for no other update while the one held is pending: this one paints all that changed.
    sinceFrame_.start();
    QEvent request(QEvent::UpdateRequest);
    ViewWidget::event(&request);
}

void WindowWidget::detachWindow()
{
    window_ = nullptr;
    gate_->detachWindow();
}

double WindowWidget::timestampOf(const QInputEvent* event)
{
    // Input events carry a monotonic time in milliseconds; synthetic ones may carry none.
    double t = double(event->timestamp()) / 1000.0;
    if (event->timestamp() == 0) {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        t = double(clock.elapsed()) / 1000.0;
    }
    lastTimestamp_ = std::max(lastTimestamp_, t);
    return lastTimestamp_;
}

bool WindowWidget::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest && holdsUpdate())
        return true;
    // The desktop window exists from the first showing on; the keys come through it.
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
        gate_->watch(windowHandle());
    if (event->type() != QEvent::ToolTip || window_ == nullptr)
        return ViewWidget::event(event);
    // The views' widgets let the mouse through, so Qt asks this widget alone: the view under
    // the pointer answers.
    const auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    QRectF area;
    guarded("tooltip", [&] { tip = window_->toolTipAt(QPointF(help->pos()), &area); });
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), tip, this, area.toAlignedRect());
    return true;
}

void WindowWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (window_ == nullptr)
        return;
    if (event->button() == Qt::RightButton) {
        guarded("long press", [&] { window_->secondaryPressed(event->position()); });
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    guarded("touch", [&] { window_->pressed(event->position(), timestampOf(event), false); });
}

void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (window_ == nullptr || event->button() != Qt::LeftButton)
        return;
    guarded("touch", [&] { window_->pressed(event->position(), timestampOf(event), true); });
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (window_ == nullptr || !(event->buttons() & Qt::LeftButton))
        return;
    guarded("touch", [&] { window_->moved(event->position(), timestampOf(event)); });
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (window_ == nullptr || event->button() != Qt::LeftButton)
        return;
    guarded("touch", [&] { window_->released(event->position(), timestampOf(event)); });
}

void WindowWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (window_ == nullptr)
        return;
    // Content moves the other way than the wheel turns: a turn towards the user shows what is below.
    const QPointF delta = !event->pixelDelta().isNull()
                              ? -QPointF(event->pixelDelta())
                              : -QPointF(event->angleDelta()) / 120.0 * kPointsPerNotch;
    guarded("wheel", [&] { window_->wheel(event->position(), delta); });
}

void WindowWidget::keyPressEvent(QKeyEvent* event)
{
    if (gate_->isLetThrough(event)) {
        event->accept();
        return;
    }
    // Keys no text input took: the edit commands they stand for.
    std::optional<EditAction> action;
    if (event->matches(QKeySequence::Copy))
        action = EditAction::Copy;
    else if (event->matches(QKeySequence::Delete))
        action = EditAction::Delete;
    if (window_ != nullptr && action) {
        bool performed = false;
        guarded("edit shortcut", [&] { performed = window_->editShortcut(*action); });
        if (performed) {
            event->accept();
            return;
        }
    }
    if (window_ != nullptr) {
        bool used = false;
        const KeyPress key{event->key(), event->modifiers(), event->text()};
        guarded("key", [&] { used = window_->keyPressedInWindow(key); });
        if (used) {
            event->accept();
            return;
        }
    }
    ViewWidget::keyPressEvent(event);
}

bool WindowWidget::focusNextPrevChild(bool next)
{
    // Tab walks the fields of the screen in front, not Qt's focus chain of every editor.
    bool moved = false;
    if (window_ != nullptr)
        guarded("focus", [&] { moved = window_->focusNextField(next); });
    return moved || ViewWidget::focusNextPrevChild(next);
}

void WindowWidget::resizeEvent(QResizeEvent* event)
{
    ViewWidget::resizeEvent(event);
    if (window_ != nullptr)
        guarded("window resize", [&] { window_->resized(QSizeF(event->size())); });
}

void WindowWidget::hideEvent(QHideEvent* event)
{
    ViewWidget::hideEvent(event);
    if (window_ != nullptr)
        guarded("touch", [&] { window_->cancelTouches(); });
}
