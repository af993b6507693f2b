/*
 * Moves property changes of views to the screen over time while the model already holds the new
 * values. Each change passes through willChange, which notes the value on screen in the innermost
 * open block; commit pairs it with the model value and queues it as running, and a timer then
 * writes interpolated values into the view's presentation until it is dropped and the model shows
 * again. Changes of one block share a group whose count of remaining entries decides when the
 * callbacks run. Transitions fade out a snapshot on the same timer. Views are held as raw
 * pointers, so a dying view must be passed to forget.
 */
#include "platform/ui/ViewAnimator.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "platform/ui/ViewPresentation.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// The interval sets only how often the screen is refreshed. Progress comes from the clock, so a
// late tick skips ahead and does not lengthen the animation.
constexpr int kTickMs = 16;

QEasingCurve easing(AnimationCurve curve)
{
    // The spline starts empty at (0, 0), and each segment takes two control points and an end
    // point. Ending at (1, 1) makes the curve arrive exactly at the target.
    QEasingCurve e(QEasingCurve::BezierSpline);
    switch (curve) {
    case AnimationCurve::Linear:
        return QEasingCurve(QEasingCurve::Linear);
    case AnimationCurve::EaseIn:
        e.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return e;
    case AnimationCurve::EaseOut:
        e.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return e;
    case AnimationCurve::EaseInOut:
        break;
    }
    e.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return e;
}

qreal lerp(qreal a, qreal b, qreal t)
{
    return a + (b - a) * t;
}

// An affine transform as translation, rotation, scale and shear, so that a turn animates as a
// turn and not as a squeeze through the zero matrix.
struct Decomposed {
    // sx and sy are the lengths along the two axes, with a negative sy marking a mirrored
    // transform; angle is in radians, and shear is relative to sy.
    qreal tx, ty, sx, sy, angle, shear;
};

// Takes the first matrix row as the turned x axis and splits the second row into a part along it
// (shear) and a part across it (sy). A quarter turn (0, 1, -1, 0) gives sx 1, angle pi/2, shear 0
// and sy 1.
Decomposed decompose(const QTransform& m)
{
    const qreal a = m.m11(), b = m.m12(), c = m.m21(), d = m.m22();
    const qreal sx = std::hypot(a, b);
    // A first row of zero length has no direction, and dividing by it below would fail, so the
    // turn and shear are taken as 0.
    if (sx == 0)
        return {m.dx(), m.dy(), 0, std::hypot(c, d), 0, 0};
    const qreal angle = std::atan2(b, a);
    const qreal ca = a / sx, sa = b / sx;
    qreal shear = ca * c + sa * d;
    qreal sy = std::hypot(c - ca * shear, d - sa * shear);
    // hypot gives only a length, so the mirroring is read from the sign of the determinant. A
    // horizontal flip (-1, 0, 0, 1) comes out as a half turn with sy -1, which compose turns back
    // into the same matrix.
    if (a * d - b * c < 0)
        sy = -sy;
    shear = sy != 0 ? shear / sy : 0;
    return {m.dx(), m.dy(), sx, sy, angle, shear};
}

// The inverse of decompose: shear is multiplied by sy again here, so the two must change together.
QTransform compose(const Decomposed& p)
{
    const qreal cs = std::cos(p.angle), sn = std::sin(p.angle);
    return QTransform(cs * p.sx, sn * p.sx, cs * p.shear * p.sy - sn * p.sy, sn * p.shear * p.sy + cs * p.sy,
                      p.tx, p.ty);
}

// Blends the parts and not the matrix entries. Halfway from identity to a quarter turn this gives
// a 45 degree turn at scale 1, where averaged entries would shrink the view to about 0.71.
QTransform lerp(const QTransform& a, const QTransform& b, qreal t)
{
    const Decomposed x = decompose(a);
    const Decomposed y = decompose(b);
    return compose({lerp(x.tx, y.tx, t), lerp(x.ty, y.ty, t), lerp(x.sx, y.sx, t), lerp(x.sy, y.sy, t),
                    lerp(x.angle, y.angle, t), lerp(x.shear, y.shear, t)});
}

Color lerp(const Color& a, const Color& b, qreal t)
{
    // Patterns do not blend: they show at once.
    if (a.isPattern() || b.isPattern())
        return b;
    // No colour fades like a clear version of the other one.
    const Color from = a.isNull() ? Color(b.red(), b.green(), b.blue(), 0) : a;
    const Color to = b.isNull() ? Color(a.red(), a.green(), a.blue(), 0) : b;
    return Color(lerp(from.red(), to.red(), t), lerp(from.green(), to.green(), t),
                 lerp(from.blue(), to.blue(), t), lerp(from.alpha(), to.alpha(), t));
}

// Both values must hold the same type, since std::get throws otherwise. The channel ensures it:
// presentationValue and modelValue return the same type for the same channel.
ViewAnimator::Value interpolate(const ViewAnimator::Value& from, const ViewAnimator::Value& to, qreal t)
{
    if (const auto* p = std::get_if<QPointF>(&from)) {
        const QPointF& q = std::get<QPointF>(to);
        return QPointF(lerp(p->x(), q.x(), t), lerp(p->y(), q.y(), t));
    }
    if (const auto* r = std::get_if<QRectF>(&from)) {
        const QRectF& s = std::get<QRectF>(to);
        return QRectF(lerp(r->x(), s.x(), t), lerp(r->y(), s.y(), t), lerp(r->width(), s.width(), t),
                      lerp(r->height(), s.height(), t));
    }
    if (const auto* a = std::get_if<qreal>(&from))
        return lerp(*a, std::get<qreal>(to), t);
    if (const auto* m = std::get_if<QTransform>(&from))
        return lerp(*m, std::get<QTransform>(to), t);
    return lerp(std::get<Color>(from), std::get<Color>(to), t);
}

// Decides in commit whether a recorded change needs an animation at all. Colours also count as
// equal when they are the same object.
bool sameValue(const ViewAnimator::Value& a, const ViewAnimator::Value& b)
{
    if (const auto* c = std::get_if<Color>(&a)) {
        const Color& d = std::get<Color>(b);
        return c->isSameObject(d) || *c == d;
    }
    return a == b;
}

} // namespace

ViewAnimator& ViewAnimator::instance()
{
    // Never destroyed: an animation still running at exit holds views (an alert fading in), and
    // their destructors come back here to be forgotten.
    static auto* animator = new ViewAnimator;
    // A static initializer runs once, so the flag is registered on the first call only.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(animator->atOnce_);
    return *animator;
}

// Seconds since the first call. Only differences between two readings mean anything.
double ViewAnimator::now()
{
    if (!clock_.isValid())
        clock_.start();
    return double(clock_.nsecsElapsed()) / 1e9;
}

void ViewAnimator::begin(const QString& animationId)
{
    Block block;
    block.animationId = animationId;
    blocks_.push_back(std::move(block));
}

void ViewAnimator::setDuration(double seconds)
{
    // Negative, infinite and NaN values become 0. A change of zero duration arrives on the first
    // tick after its delay has passed.
    if (!blocks_.empty())
        blocks_.back().duration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
}

void ViewAnimator::setDelay(double seconds)
{
    if (!blocks_.empty())
        blocks_.back().delay = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
}

void ViewAnimator::setCurve(AnimationCurve curve)
{
    if (!blocks_.empty())
        blocks_.back().curve = curve;
}

void ViewAnimator::setCompletion(View::Completion completion, const Owner& owner)
{
    if (blocks_.empty())
        return;
    // The callbacks live in the group, not the block, because the block is gone after commit while
    // the group lasts until its last change has ended.
    blocks_.back().group->completion = std::move(completion);
    blocks_.back().group->completionOwner = owner;
}

void ViewAnimator::setDidStop(DidStop didStop, const Owner& owner)
{
    if (blocks_.empty())
        return;
    blocks_.back().group->didStop = std::move(didStop);
    blocks_.back().group->didStopOwner = owner;
}

// Must be called before the model value changes, because the starting value is read here. Answers
// whether the change was recorded and will animate.
bool ViewAnimator::willChange(View* view, View::Channel channel)
{
    if (blocks_.empty() || !enabled_ || atOnce_) {
        // A direct change overrides a running animation of the same channel: its presentation
        // value is dropped so that the model shows.
        stopRunning(view, channel, true);
        return false;
    }
    Block& block = blocks_.back();
    // A second change in the same block keeps the first starting value. Alpha set from 1 to 0.5
    // and then to 0 leaves one record from 1, and commit reads 0 as its target.
    for (const Record& r : block.records)
        if (r.view == view && r.channel == channel)
            return true;
    const Value from = presentationValue(view, channel);
    // The value on screen stays while the old animation ends, so a fade caught at 0.4 continues
    // from 0.4 without a jump.
    stopRunning(view, channel, false);
    block.records.push_back({view, channel, from});
    // The screen keeps showing the old value until the block is committed.
    setPresentation(view, channel, &from);
    return true;
}

void ViewAnimator::commit()
{
    // An unmatched commit is ignored, as on the tablet.
    if (blocks_.empty())
        return;
    Block block = std::move(blocks_.back());
    // The block leaves the stack before any callback can run, so a completion that opens its own
    // block does not nest inside this one.
    blocks_.pop_back();
    const std::shared_ptr<Group> group = block.group;
    group->animationId = block.animationId;
    // The switches may have changed after the records were made. Each record still holds the old
    // value on screen, which has to be released here or the view would stay at it.
    if (atOnce_ || !enabled_) {
        for (const Record& r : block.records) {
            if (r.view != nullptr) {
                setPresentation(r.view, r.channel, nullptr);
                r.view->presentationChanged(r.channel);
            }
        }
        complete(group);
        return;
    }
    // One starting time for the whole block keeps its changes in step.
    const double start = now();
    const QEasingCurve curve = easing(block.curve);
    for (const Record& r : block.records) {
        // forget clears the view of a record when that view ends before the commit.
        if (r.view == nullptr)
            continue;
        const Value to = modelValue(r.view, r.channel);
        // Changed and set back within the block: nothing to run, so only the held value is
        // released, and the group does not wait for it.
        if (sameValue(r.from, to)) {
            setPresentation(r.view, r.channel, nullptr);
        } else {
            running_.push_back(
                {r.view, r.channel, r.from, to, start, block.delay, block.duration, curve, group});
            ++group->remaining;
        }
        r.view->presentationChanged(r.channel);
    }
    if (group->remaining == 0)
        finishLater(group);
    else
        ensureTicking();
}

void ViewAnimator::setFinishAtOnce(bool atOnce)
{
    atOnce_ = atOnce;
    if (!atOnce)
        return;
    // Whatever runs arrives now.
    std::vector<Running> running = std::move(running_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Taking the list
    // out first also keeps the loop unaffected by animations that start or stop while views are
    // notified.
    running_.clear();
    std::vector<std::shared_ptr<Group>> done;
    for (const Running& r : running) {
        setPresentation(r.view, r.channel, nullptr);
        r.view->presentationChanged(r.channel);
        if (--r.group->remaining == 0)
            done.push_back(r.group);
    }
    const std::vector<Transition> transitions = std::move(transitions_);
    transitions_.clear();
    for (const Transition& t : transitions) {
        clearTransition(t.view);
        t.view->presentationChanged(View::Channel::Alpha);
    }
    // Callbacks come last, when everything that was running already shows its final value.
    for (const auto& group : done)
        complete(group);
}

// With showModel the presentation value is dropped as well; without it the value stays for the
// caller to replace.
void ViewAnimator::stopRunning(View* view, View::Channel channel, bool showModel)
{
    for (size_t i = 0; i < running_.size(); ++i) {
        if (running_[i].view != view || running_[i].channel != channel)
            continue;
        // The copy keeps the group alive, since erasing the entry releases its reference.
        const std::shared_ptr<Group> group = running_[i].group;
        running_.erase(running_.begin() + long(i));
        if (showModel)
            setPresentation(view, channel, nullptr);
        groupLost(group, false);
        return;
    }
}

void ViewAnimator::groupLost(const std::shared_ptr<Group>& group, bool finished)
{
    // Once false, it stays false. If one of three changes is replaced, the other two still run to
    // their end, and the completion then gets false.
    group->finished = group->finished && finished;
    // The callbacks wait for the run loop because this is reached from property changes and from
    // forget, where calling out at once would run foreign code in the middle of them.
    if (--group->remaining == 0)
        finishLater(group);
}

void ViewAnimator::complete(const std::shared_ptr<Group>& group)
{
    // Moved out and cleared before the calls, so a group runs its callbacks at most once, even if
    // it is completed again.
    View::Completion completion = std::move(group->completion);
    DidStop didStop = std::move(group->didStop);
    group->completion = nullptr;
    group->didStop = nullptr;
    const bool finished = group->finished;
    // A null owner means the callback is tied to nothing and runs; one that was set and has ended
    // suppresses it.
    if (completion && (group->completionOwner.isNull() || group->completionOwner.isAlive()))
        guarded("animation completion", [&] { completion(finished); });
    if (didStop && (group->didStopOwner.isNull() || group->didStopOwner.isAlive()))
        guarded("animation completion", [&] { didStop(group->animationId, finished); });
}

void ViewAnimator::finishLater(const std::shared_ptr<Group>& group)
{
    // The captured pointer keeps the group alive after its last running entry has gone.
    RunLoop::performLater(Owner(), 0, [group] { complete(group); });
}

void ViewAnimator::ensureTicking()
{
    if (timer_.isNull()) {
        // As a child of the application object, the timer is deleted with it.
        timer_ = new QTimer(QCoreApplication::instance());
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(kTickMs);
        QObject::connect(timer_, &QTimer::timeout, [this] { guarded("view animation", [this] { tick(); }); });
    }
    if (!timer_->isActive())
        timer_->start();
}

// First moves all values, then notifies the views, then runs callbacks, so neither repaints nor
// completions meet a half-updated list.
void ViewAnimator::tick()
{
    const double t = now();
    std::vector<std::pair<View*, View::Channel>> changed;
    std::vector<std::shared_ptr<Group>> done;
    for (size_t i = 0; i < running_.size();) {
        Running& r = running_[i];
        const double elapsed = t - r.start - r.delay;
        // Until the delay has passed, progress stays 0 and the starting value is held. With delay
        // 0.1 and duration 0.2, a tick 0.2 s after the start has elapsed 0.1 and progress 0.5.
        const double progress = elapsed <= 0 ? 0 : r.duration <= 0 ? 1 : std::min(1.0, elapsed / r.duration);
        changed.emplace_back(r.view, r.channel);
        if (progress >= 1) {
            // On arrival the presentation value is removed and not set to the target, so the view
            // reads its model again.
            setPresentation(r.view, r.channel, nullptr);
            const std::shared_ptr<Group> group = r.group;
            running_.erase(running_.begin() + long(i));
            if (--group->remaining == 0)
                done.push_back(group);
            // The index stays put because the next entry has moved into the erased place.
            continue;
        }
        const Value v = interpolate(r.from, r.to, r.curve.valueForProgress(progress));
        setPresentation(r.view, r.channel, &v);
        ++i;
    }
    for (size_t i = 0; i < transitions_.size();) {
        Transition& tr = transitions_[i];
        const double progress = tr.duration <= 0 ? 1 : std::clamp((t - tr.start) / tr.duration, 0.0, 1.0);
        changed.emplace_back(tr.view, View::Channel::Alpha);
        if (progress >= 1) {
            clearTransition(tr.view);
            transitions_.erase(transitions_.begin() + long(i));
            continue;
        }
        if (tr.view->presentation_)
            tr.view->presentation_->transitionOpacity = 1 - tr.curve.valueForProgress(progress);
        ++i;
    }
    for (const auto& [view, channel] : changed)
        view->presentationChanged(channel);
    // Stops the timer when idle; a completion below that starts a new animation turns it on again
    // through ensureTicking.
    if (running_.empty() && transitions_.empty() && timer_)
        timer_->stop();
    for (const auto& group : done)
        complete(group);
}

// Takes a picture of the view as it is at the call and fades it from opacity 1 to 0, so content
// changed after the call is what comes into view.
void ViewAnimator::startTransition(View* view, double duration, AnimationCurve curve, const QString& key)
{
    // Written as a negated comparison so that a NaN duration is refused too. Without a widget
    // there is nothing to picture.
    if (atOnce_ || !enabled_ || !(duration > 0) || view->widget_ == nullptr)
        return;
    // A view has one transition at a time; a new one replaces the old one and its picture.
    transitions_.erase(std::remove_if(transitions_.begin(), transitions_.end(),
                                      [view](const Transition& t) { return t.view == view; }),
                       transitions_.end());
    clearTransition(view);
    QImage snapshot = view->renderWidgetImage();
    if (snapshot.isNull())
        return;
    if (!view->presentation_)
        view->presentation_ = std::make_unique<ViewPresentation>();
    view->presentation_->transitionImage = std::move(snapshot);
    view->presentation_->transitionOpacity = 1;
    transitions_.push_back({view, key, now(), duration, easing(curve)});
    view->presentationChanged(View::Channel::Alpha);
    ensureTicking();
}

// Removes the view from all three lists that point to it. Records in open blocks are only nulled,
// while running changes count as lost and make their group report not finished.
void ViewAnimator::forget(View* view)
{
    for (Block& block : blocks_)
        for (Record& r : block.records)
            if (r.view == view)
                r.view = nullptr;
    // Goes through the whole list, since a view can have several channels running at once.
    for (size_t i = 0; i < running_.size();) {
        if (running_[i].view != view) {
            ++i;
            continue;
        }
        const std::shared_ptr<Group> group = running_[i].group;
        running_.erase(running_.begin() + long(i));
        groupLost(group, false);
    }
    transitions_.erase(std::remove_if(transitions_.begin(), transitions_.end(),
                                      [view](const Transition& t) { return t.view == view; }),
                       transitions_.end());
}

ViewAnimator::Value ViewAnimator::presentationValue(const View* view, View::Channel channel)
{
    switch (channel) {
    case View::Channel::Origin:
        return view->presentationOrigin();
    case View::Channel::Bounds:
        return view->presentationBounds();
    case View::Channel::Alpha:
        return view->presentationAlpha();
    case View::Channel::Transform:
        return view->presentationTransform();
    case View::Channel::Background:
        break;
    }
    return view->presentationBackgroundColor();
}

// The values that animations end at. Origin is the untransformed corner and not the frame's, since
// the transform has its own channel.
ViewAnimator::Value ViewAnimator::modelValue(const View* view, View::Channel channel)
{
    switch (channel) {
    case View::Channel::Origin:
        return view->origin_;
    case View::Channel::Bounds:
        return view->bounds_;
    case View::Channel::Alpha:
        return view->alpha_;
    case View::Channel::Transform:
        return view->transform_;
    case View::Channel::Background:
        break;
    }
    return view->backgroundColor_;
}

// A null value removes the channel's override, so the model shows. The value must hold the
// channel's type.
void ViewAnimator::setPresentation(View* view, View::Channel channel, const Value* value)
{
    // Nothing to remove, so no presentation is created just to be emptied.
    if (value == nullptr && !view->presentation_)
        return;
    if (!view->presentation_)
        view->presentation_ = std::make_unique<ViewPresentation>();
    ViewPresentation& p = *view->presentation_;
    switch (channel) {
    case View::Channel::Origin:
        p.origin = value ? std::optional<QPointF>(std::get<QPointF>(*value)) : std::nullopt;
        break;
    case View::Channel::Bounds:
        p.bounds = value ? std::optional<QRectF>(std::get<QRectF>(*value)) : std::nullopt;
        break;
    case View::Channel::Alpha:
        p.alpha = value ? std::optional<qreal>(std::get<qreal>(*value)) : std::nullopt;
        break;
    case View::Channel::Transform:
        p.transform = value ? std::optional<QTransform>(std::get<QTransform>(*value)) : std::nullopt;
        break;
    case View::Channel::Background:
        p.background = value ? std::optional<Color>(std::get<Color>(*value)) : std::nullopt;
        break;
    }
    if (p.isEmpty())
        view->presentation_.reset();
}

// Clears only the picture and its opacity and leaves animated channel values alone. Removing the
// entry from transitions_ is up to the caller.
void ViewAnimator::clearTransition(View* view)
{
    if (!view->presentation_)
        return;
    view->presentation_->transitionImage = QImage();
    view->presentation_->transitionOpacity = 0;
    if (view->presentation_->isEmpty())
        view->presentation_.reset();
}
