/*
 * Keeps a tree of views and mirrors it into Qt widgets, which are made on demand from the root
 * down. Setters of animatable values tell the ViewAnimator just before the change, store the
 * value, then bring the widget, its effect and its shadow in line with the value shown, which may
 * be an animated one. Layout requests climb to the root, which waits in a static queue for a pass
 * on the run loop. Superviews hold their subviews by shared pointer, while the way back up is a
 * plain pointer that has to be cleared on removal.
 */
#include "platform/ui/View.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/LayerEffect.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/ViewPresentation.h"
#include "platform/ui/ViewWidget.h"
#include "platform/ui/Window.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <algorithm>
#include <cmath>

namespace {

// Whole pixels for Qt; what cannot be a coordinate is kept at the origin.
int toPixel(qreal v)
{
    if (!std::isfinite(v))
        return 0;
    // Adding a half and flooring sends halves upwards on both sides of zero: 2.5 becomes 3 and
    // -2.5 becomes -2. The clamp comes first, because converting a double beyond the range of int
    // is undefined.
    return int(std::floor(std::clamp(v, -1.0e7, 1.0e7) + 0.5));
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// Trees whose layout is pending, by their root view.
std::vector<View*>& layoutRoots()
{
    // The queue holds plain pointers. They stay valid because a queued view takes itself out in
    // its destructor.
    static std::vector<View*> roots;
    return roots;
}

bool& layoutPassScheduled()
{
    // True from the moment a pass is posted until it starts, so that many requests share one pass.
    static bool scheduled = false;
    return scheduled;
}

// Spreads a change of the superview's length along one axis over the flexible parts, in proportion
// to their present lengths. Take pos 10 and size 80 in a length of 100 that grows to 200: a
// flexible size alone takes the whole 100 and becomes 180, while two flexible margins of 10 take
// 50 each, which puts pos at 60 and keeps the size.
void resizeAxis(bool flexMin, bool flexSize, bool flexMax, qreal oldSuper, qreal newSuper, qreal& pos,
                qreal& size)
{
    const qreal delta = newSuper - oldSuper;
    if (delta == 0)
        return;
    // The far margin is not stored anywhere; it is what the other two leave. So only two shares
    // are applied at the end, and the third falls into place.
    const qreal parts[3] = {pos, size, oldSuper - pos - size};
    const bool flexible[3] = {flexMin, flexSize, flexMax};
    int count = 0;
    qreal sum = 0;
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            ++count;
            sum += parts[i];
        }
    }
    if (count == 0)
        return;
    const auto share = [&](int i) -> qreal {
        if (!flexible[i])
            return 0;
        // Flexible parts that add up to zero give no proportion, so they split the change evenly.
        return sum != 0 ? delta * parts[i] / sum : delta / count;
    };
    pos += share(0);
    size += share(1);
}

// Lowers the flag on the way out even when an exception leaves the scope. Otherwise inLayout_
// would stay set and sizeChanged would go on holding back requests to that superview.
struct LayoutScope {
    explicit LayoutScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~LayoutScope() { flag_ = false; }
    bool& flag_;
};

} // namespace

View::View() : layer_(*this) {}

View::View(const QRectF& frame) : layer_(*this)
{
    // A frame with an infinite or NaN value is dropped whole, which leaves the default geometry.
    if (finite(frame)) {
        origin_ = frame.topLeft();
        bounds_ = QRectF(QPointF(0, 0), frame.size());
    }
}

View::~View()
{
    if (layoutQueued_)
        unqueueLayoutRoot();
    ViewAnimator::instance().forget(this);
    // Subviews held elsewhere leave as if removed, keeping their widgets. The others go first,
    // while this widget is still there, so that what they hold elsewhere can leave the same way.
    std::vector<Ptr> subviews = std::move(subviews_);
    subviews_.clear();
    for (const Ptr& sub : subviews) {
        // Only this list holds the subview, so it dies with the clear below. Its pointer upwards
        // goes first, so that its destruction cannot climb into a superview that is half gone.
        if (sub.use_count() == 1) {
            sub->superview_ = nullptr;
            continue;
        }
        const bool windowChanges = sub->window_ != nullptr;
        guarded("view removal", [&] {
            sub->willMoveToSuperview(nullptr);
            if (windowChanges)
                sub->notifyWillMoveToWindow(nullptr);
        });
        sub->superview_ = nullptr;
        sub->setWindowRecursive(nullptr);
        // Qt deletes child widgets with their parent, so the widget of a surviving subview has to
        // leave before this one is deleted.
        if (sub->widget_ != nullptr)
            sub->widget_->setParent(nullptr);
        // The survivor is now the root of its own tree, so its pending layout needs its own place
        // in the queue.
        if (sub->subtreeNeedsLayout_)
            sub->queueLayoutRoot();
        guarded("view removal", [&] {
            if (windowChanges)
                sub->notifyDidMoveToWindow();
            sub->didMoveToSuperview();
        });
    }
    subviews.clear();
    if (widget_ != nullptr) {
        ViewWidget* w = widget_;
        // Cleared before the widget goes, so that code reached from its destruction finds no
        // widget here.
        widget_ = nullptr;
        w->detachView();
        delete w;
    }
}

// ---- geometry

QRectF View::frame() const
{
    // The frame is not stored. Under a transform it is the box around the plain rect mapped about
    // its centre: a 10 by 10 view at the origin, scaled by two, has a frame at (-5, -5) of 20 by
    // 20.
    const QRectF r(origin_, bounds_.size());
    if (transform_.isIdentity())
        return r;
    return centeredTransform(transform_, r.center()).mapRect(r);
}

void View::setFrame(const QRectF& frame)
{
    if (!finite(frame))
        return;
    const QPointF origin = transform_.isIdentity()
                               ? frame.topLeft()
                               : frame.center() - QPointF(frame.width() / 2, frame.height() / 2);
    // Only the size goes into the bounds. Their origin stays, so content scrolled by it keeps its
    // place.
    setGeometryValues(origin, QRectF(bounds_.topLeft(), frame.size()));
}

void View::setBounds(const QRectF& bounds)
{
    if (!finite(bounds))
        return;
    // The centre stays, so the view grows or shrinks to all sides: a view of 100 by 100 at the
    // origin that is given 50 by 50 ends with its origin at (25, 25).
    setGeometryValues(center() - QPointF(bounds.width() / 2, bounds.height() / 2), bounds);
}

QPointF View::center() const
{
    return origin_ + QPointF(bounds_.width() / 2, bounds_.height() / 2);
}

void View::setCenter(const QPointF& center)
{
    if (finite(center))
        setOrigin(center - QPointF(bounds_.width() / 2, bounds_.height() / 2));
}

void View::setTransform(const QTransform& transform)
{
    if (transform == transform_)
        return;
    recordAnimation(Channel::Transform);
    transform_ = transform;
    presentationChanged(Channel::Transform);
}

void View::setOrigin(const QPointF& origin)
{
    setGeometryValues(origin, bounds_);
}

// The setters for frame, bounds, centre and origin all end here, as does autoresizing, so
// animation, subviews, layout and widget learn of a change in one fixed order. Equal values return
// at once, which also ends a chain of resizing that has settled.
void View::setGeometryValues(const QPointF& origin, const QRectF& bounds)
{
    const bool moved = origin != origin_;
    const bool boundsChanged = bounds != bounds_;
    if (!moved && !boundsChanged)
        return;
    if (moved)
        recordAnimation(Channel::Origin);
    if (boundsChanged)
        recordAnimation(Channel::Bounds);
    const QSizeF oldSize = bounds_.size();
    origin_ = origin;
    bounds_ = bounds;
    // Runs after the new bounds are stored, since autoresizeSubviews reads the new size from them.
    // A mere move or scroll leaves layout alone.
    if (oldSize != bounds.size())
        sizeChanged(oldSize);
    // One placement of the widget for both.
    presentationChanged(boundsChanged ? Channel::Bounds : Channel::Origin);
}

void View::sizeChanged(const QSizeF& oldSize)
{
    // Autoresizing goes before the layout mark, so that layoutSubviews, run in a later pass,
    // starts from the autoresized frames and has the last word.
    if (autoresizesSubviews_)
        autoresizeSubviews(oldSize);
    setNeedsLayout();
    // A superview busy with its own layoutSubviews resizes its subviews itself; marking it again
    // would ask for another pass each time.
    if (superview_ != nullptr && !superview_->inLayout_)
        superview_->setNeedsLayout();
    invalidateShadow(false);
}

void View::autoresizeSubviews(const QSizeF& oldSize)
{
    // Walks a copy, so the list may change on the way, and the check of superview_ passes over
    // subviews that have left meanwhile.
    const std::vector<Ptr> subviews = subviews_;
    for (const Ptr& sub : subviews)
        if (sub->autoresizingMask_ != AutoresizingNone && sub->superview_ == this)
            sub->autoresize(oldSize, bounds_.size());
}

void View::autoresize(const QSizeF& oldSuperSize, const QSizeF& newSuperSize)
{
    const AutoresizingMask m = autoresizingMask_;
    qreal x = origin_.x();
    qreal y = origin_.y();
    qreal w = bounds_.width();
    qreal h = bounds_.height();
    resizeAxis(m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin, oldSuperSize.width(),
               newSuperSize.width(), x, w);
    resizeAxis(m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin, oldSuperSize.height(),
               newSuperSize.height(), y, h);
    setGeometryValues(QPointF(x, y), QRectF(bounds_.topLeft(), QSizeF(w, h)));
}

QTransform View::centeredTransform(const QTransform& transform, const QPointF& center) const
{
    // Qt maps row vectors, so the left factor of a product acts first: move the centre to the
    // origin, transform, move back. The products in toSuperview and in the conversions read the
    // same way.
    return QTransform::fromTranslate(-center.x(), -center.y()) * transform *
           QTransform::fromTranslate(center.x(), center.y());
}

QTransform View::toSuperview() const
{
    // Maps bounds coordinates to those of the superview. With the origin at (10, 20) and bounds
    // that start at (0, 100), the point (0, 100) lands on (10, 20). A transform then acts about
    // the centre, which is already in superview coordinates.
    const QTransform shift = QTransform::fromTranslate(origin_.x() - bounds_.x(), origin_.y() - bounds_.y());
    if (transform_.isIdentity())
        return shift;
    return shift * centeredTransform(transform_, center());
}

// ---- hierarchy

int View::indexOfSubview(const View* view) const
{
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == view)
            return int(i);
    return -1;
}

void View::addSubview(const Ptr& view)
{
    insertSubviewInternal(view, int(subviews_.size()));
}

void View::insertSubviewAt(const Ptr& view, int index)
{
    insertSubviewInternal(view, index);
}

void View::insertSubviewAbove(const Ptr& view, const View* sibling)
{
    const int i = indexOfSubview(sibling);
    // Without such a sibling the view goes on top of the others.
    if (i < 0) {
        addSubview(view);
        return;
    }
    // Moving a view that sits below the sibling shifts the sibling down by one.
    const int own = view ? indexOfSubview(view.get()) : -1;
    // The index counts after the view has been taken out. In A, B, C, putting A above C gives 2,
    // the place after C once A is gone; putting C above A gives 1.
    insertSubviewInternal(view, own >= 0 && own < i ? i : i + 1);
}

void View::insertSubviewBelow(const Ptr& view, const View* sibling)
{
    const int i = indexOfSubview(sibling);
    if (i < 0) {
        addSubview(view);
        return;
    }
    const int own = view ? indexOfSubview(view.get()) : -1;
    // In A, B, C, putting A below C gives 1: with A taken out, C sits at 1 and A takes its place.
    insertSubviewInternal(view, own >= 0 && own < i ? i - 1 : i);
}

void View::bringSubviewToFront(const View* view)
{
    const int i = indexOfSubview(view);
    if (i >= 0)
        insertSubviewInternal(subviews_[size_t(i)], int(subviews_.size()) - 1);
}

void View::sendSubviewToBack(const View* view)
{
    const int i = indexOfSubview(view);
    if (i >= 0)
        insertSubviewInternal(subviews_[size_t(i)], 0);
}

// A view counts as a descendant of itself.
bool View::isDescendantOfView(const View* view) const
{
    for (const View* v = this; v != nullptr; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

// Searches depth first, so among equal tags the view itself wins, then the backmost subview with
// its whole subtree.
View* View::viewWithTag(int tag)
{
    if (tag_ == tag)
        return this;
    for (const Ptr& sub : subviews_)
        if (View* found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

View* View::root()
{
    View* v = this;
    while (v->superview_ != nullptr)
        v = v->superview_;
    return v;
}

// Puts a view into the list at an index that counts after the view has left its old place. The
// will hooks run while the old tree still stands; then lists, pointers, widgets and layout marks
// change, and the did hooks see the finished tree. A move among the same siblings runs none of
// these hooks.
void View::insertSubviewInternal(const Ptr& added, int index)
{
    // A copy: the caller's reference may be an element of the list changed below.
    const Ptr view = added;
    // A view inside its own descendant would close superview_ into a ring, and the walks up to the
    // root would not end.
    if (!view || view.get() == this || isDescendantOfView(view.get())) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("refused to add a view inside itself"));
        return;
    }
    if (view->superview_ == this) {
        // A new place among the same siblings.
        const int old = indexOfSubview(view.get());
        subviews_.erase(subviews_.begin() + old);
        index = clampedSubviewIndex(view.get(), std::clamp(index, 0, int(subviews_.size())));
        subviews_.insert(subviews_.begin() + index, view);
        restackWidget(view.get());
        return;
    }

    View* oldSuperview = view->superview_;
    Window* const newWindow = window_;
    // Decided once, before the hooks, so that the will and did calls about the window stay paired.
    const bool windowChanges = view->window_ != newWindow;
    if (oldSuperview != nullptr)
        oldSuperview->willRemoveSubview(view.get());
    view->willMoveToSuperview(this);
    if (windowChanges)
        view->notifyWillMoveToWindow(newWindow);

    if (oldSuperview != nullptr) {
        // Looked up only now, since the hooks above may have changed that list or already taken
        // the view out.
        const int old = oldSuperview->indexOfSubview(view.get());
        if (old >= 0)
            oldSuperview->subviews_.erase(oldSuperview->subviews_.begin() + old);
        oldSuperview->setNeedsLayout();
    }
    // A view with a superview is no root, so it gives up its own place in the layout queue.
    if (view->layoutQueued_)
        view->unqueueLayoutRoot();
    // The hooks may have changed the list.
    index = clampedSubviewIndex(view.get(), std::clamp(index, 0, int(subviews_.size())));
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + index, view);
    view->setWindowRecursive(newWindow);

    if (widget_ != nullptr) {
        if (view->widget_ != nullptr) {
            // QWidget::setParent hides the widget and leaves its geometry to be read in the new
            // parent, so place, visibility and effect are set again.
            view->widget_->setParent(widget_);
            view->syncWidget();
            // Under new superviews, which may draw through an effect.
            view->syncOpaquePaintTree();
        } else {
            view->realizeTree(widget_);
        }
        restackWidget(view.get());
    } else if (view->widget_ != nullptr) {
        // The view brings a widget into a tree that has none here. Building from the root makes
        // the missing parents and hands the widget over to them.
        root()->realizeTree(nullptr);
        restackWidget(view.get());
    }

    // Pending layout below the new subview now belongs to this tree.
    if (view->subtreeNeedsLayout_) {
        // setNeedsLayoutFrom stops at the first view already marked. If this mark stayed, the walk
        // would end at once and the new superviews would not learn of the pending layout.
        view->subtreeNeedsLayout_ = false;
        view->setNeedsLayoutFrom(view.get());
    }
    view->setNeedsLayout();
    setNeedsLayout();

    if (windowChanges)
        view->notifyDidMoveToWindow();
    view->didMoveToSuperview();
    didAddSubview(view.get());
}

void View::removeFromSuperview()
{
    detachFromSuperview(true);
}

void View::detachFromSuperview(bool notify)
{
    View* sup = superview_;
    if (sup == nullptr)
        return;
    // The superview's list may hold the last reference, so this one keeps the view alive until its
    // hooks have run. For a view not owned by a shared pointer, lock gives null instead of
    // throwing.
    const Ptr keep = weak_from_this().lock();
    const bool windowChanges = window_ != nullptr;
    if (notify) {
        sup->willRemoveSubview(this);
        willMoveToSuperview(nullptr);
        if (windowChanges)
            notifyWillMoveToWindow(nullptr);
    }
    // The hooks may have moved the view already.
    if (superview_ != sup)
        return;
    const int i = sup->indexOfSubview(this);
    superview_ = nullptr;
    setWindowRecursive(nullptr);
    if (widget_ != nullptr)
        widget_->setParent(nullptr);
    if (subtreeNeedsLayout_)
        queueLayoutRoot();
    sup->setNeedsLayout();
    if (i >= 0)
        sup->subviews_.erase(sup->subviews_.begin() + i);
    if (notify) {
        if (windowChanges)
            notifyDidMoveToWindow();
        didMoveToSuperview();
    }
}

void View::setWindowRecursive(Window* window)
{
    // A window is the window of itself and of its subtree wherever it is placed; the argument
    // counts only for other views.
    window_ = isWindow_ ? static_cast<Window*>(this) : window;
    for (const Ptr& sub : subviews_)
        sub->setWindowRecursive(window_);
}

void View::notifyWillMoveToWindow(Window* window)
{
    willMoveToWindow(window);
    // Outer views hear before inner ones. The list is copied, because a hook may add or remove
    // subviews.
    const std::vector<Ptr> subviews = subviews_;
    for (const Ptr& sub : subviews)
        sub->notifyWillMoveToWindow(window);
}

void View::notifyDidMoveToWindow()
{
    didMoveToWindow();
    const std::vector<Ptr> subviews = subviews_;
    for (const Ptr& sub : subviews)
        sub->notifyDidMoveToWindow();
}

// ---- appearance

void View::setHidden(bool hidden)
{
    // Hiding is not an animation channel, so it takes effect at once even inside an animation
    // block.
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    syncWidgetVisibility();
}

void View::setAlpha(qreal alpha)
{
    // NaN and infinity count as fully visible. Other values are brought into range: 1.7 becomes 1
    // and -3 becomes 0.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    if (alpha == alpha_)
        return;
    recordAnimation(Channel::Alpha);
    alpha_ = alpha;
    presentationChanged(Channel::Alpha);
}

void View::setOpaque(bool opaque)
{
    opaque_ = opaque;
}

void View::setBackgroundColor(const Color& color)
{
    if (color.isSameObject(backgroundColor_))
        return;
    recordAnimation(Channel::Background);
    backgroundColor_ = color;
    presentationChanged(Channel::Background);
    invalidateShadow(true);
}

void View::setContentMode(ContentMode mode)
{
    if (mode == contentMode_)
        return;
    contentMode_ = mode;
    setNeedsDisplay();
}

// ---- layout

void View::setNeedsLayout()
{
    // Two marks work together. needsLayout_ says that this view's own layoutSubviews has to run;
    // subtreeNeedsLayout_ says that the view or something below it waits, which lets a pass find
    // its way down without entering settled branches.
    needsLayout_ = true;
    setNeedsLayoutFrom(this);
}

void View::setNeedsLayoutFrom(View* from)
{
    // Stops at the first marked view, relying on the rule that the superviews of a marked view are
    // marked too and their root is queued. A change of superview has to keep that rule, or a
    // request gets stuck halfway.
    for (View* v = from; v != nullptr; v = v->superview_) {
        if (v->subtreeNeedsLayout_)
            return;
        v->subtreeNeedsLayout_ = true;
        if (v->superview_ == nullptr)
            v->queueLayoutRoot();
    }
}

void View::queueLayoutRoot()
{
    if (!layoutQueued_) {
        layoutQueued_ = true;
        layoutRoots().push_back(this);
    }
    if (layoutPassScheduled())
        return;
    layoutPassScheduled() = true;
    RunLoop::performLater(Owner(), 0, [] {
        // Lowered before any layout runs, so that a request made during this pass posts a new one.
        layoutPassScheduled() = false;
        std::vector<View*>& roots = layoutRoots();
        // Trees that ask again while this pass runs wait for the next one.
        size_t count = roots.size();
        // Layout of one tree may destroy or attach others that wait, so the queue can run out
        // before the count does.
        while (count-- > 0 && !roots.empty()) {
            View* root = roots.front();
            // Taken out before its layout, so that a root marked again meanwhile gets a new place
            // at the end.
            roots.erase(roots.begin());
            root->layoutQueued_ = false;
            if (root->superview_ == nullptr)
                guarded("layout", [root] { root->layoutIfNeeded(); });
        }
    });
}

void View::unqueueLayoutRoot()
{
    std::vector<View*>& roots = layoutRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    layoutQueued_ = false;
}

void View::layoutIfNeeded()
{
    // Superviews that wait for their own layout go first: it may move this view.
    View* start = this;
    // The walk goes on to the root, so the outermost waiting superview wins. If both the superview
    // and the one above it wait, layout starts at the upper one and reaches this view on its way
    // down.
    for (View* v = superview_; v != nullptr; v = v->superview_)
        if (v->needsLayout_)
            start = v;
    start->layoutSubtreeIfNeeded();
    // Starting below the root leaves the marks on the views above. A marked root has to be in the
    // queue, as setNeedsLayoutFrom relies on it.
    View* top = start->root();
    if (top->subtreeNeedsLayout_)
        top->queueLayoutRoot();
}

void View::layoutSubtreeIfNeeded()
{
    if (!subtreeNeedsLayout_)
        return;
    if (needsLayout_) {
        // Lowered before the call, so that a request made from within layoutSubviews is kept for
        // the next pass.
        needsLayout_ = false;
        LayoutScope scope(inLayout_);
        layoutSubviews();
    }
    bool dirty = false;
    // Looks first, so that the list is copied only when a subview waits. This comes after
    // layoutSubviews, which may have marked or added some.
    for (const Ptr& sub : subviews_) {
        if (sub->subtreeNeedsLayout_) {
            dirty = true;
            break;
        }
    }
    if (dirty) {
        const std::vector<Ptr> subviews = subviews_;
        for (const Ptr& sub : subviews)
            if (sub->superview_ == this)
                sub->layoutSubtreeIfNeeded();
    }
    // What was marked again meanwhile keeps this tree waiting for the next pass.
    bool pending = needsLayout_;
    for (const Ptr& sub : subviews_)
        pending = pending || sub->subtreeNeedsLayout_;
    subtreeNeedsLayout_ = pending;
}

// Gives back the present size whatever is proposed, so with this answer sizeToFit leaves the size
// as it is.
QSizeF View::sizeThatFits(const QSizeF&) const
{
    return bounds_.size();
}

void View::sizeToFit()
{
    const QSizeF size = sizeThatFits(bounds_.size());
    const QRectF f = frame();
    setFrame(QRectF(f.topLeft(), size));
}

// ---- drawing

void View::setNeedsDisplay()
{
    displayWhole_ = true;
    invalidateShadow(true);
    if (widget_ != nullptr)
        widget_->update();
}

void View::setNeedsDisplayInRect(const QRectF& rect)
{
    if (!finite(rect) || rect.isEmpty())
        return;
    // Requests collect into one enclosing rect: two small ones in opposite corners make drawRect
    // cover everything between them.
    displayRect_ = displayRect_.isNull() ? rect : displayRect_.united(rect);
    invalidateShadow(true);
    // Turns bounds coordinates into widget pixels with a margin of one pixel: with no offset, 20
    // by 20 at (10, 10) asks for 22 by 22 at (9, 9).
    if (widget_ != nullptr)
        widget_->update(rect.translated(widgetOffset()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void View::drawRect(Graphics&, const QRectF&) {}

// Places content of a given size in the bounds. For content of 200 by 100 in bounds of 100 by 100
// the scales are 0.5 and 1: aspect fit takes the smaller and gives 100 by 50 at (0, 25), aspect
// fill takes the larger and gives 200 by 100 at (-50, 0), past the bounds on both sides. The modes
// named after a place keep the content's own size.
QRectF View::rectForContentMode(ContentMode mode, const QSizeF& content, const QRectF& bounds)
{
    const qreal w = content.width();
    const qreal h = content.height();
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // An empty side would mean a division by zero, so the result is an empty rect at the
        // centre.
        if (w <= 0 || h <= 0)
            return QRectF(bounds.center(), QSizeF(0, 0));
        const qreal sx = bounds.width() / w;
        const qreal sy = bounds.height() / h;
        const qreal s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const QSizeF size(w * s, h * s);
        return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    case ContentMode::Center:
        return QRectF(bounds.center() - QPointF(w / 2, h / 2), content);
    case ContentMode::Top:
        return QRectF(QPointF(bounds.center().x() - w / 2, bounds.top()), content);
    case ContentMode::Bottom:
        return QRectF(QPointF(bounds.center().x() - w / 2, bounds.bottom() - h), content);
    case ContentMode::Left:
        return QRectF(QPointF(bounds.left(), bounds.center().y() - h / 2), content);
    case ContentMode::Right:
        return QRectF(QPointF(bounds.right() - w, bounds.center().y() - h / 2), content);
    case ContentMode::TopLeft:
        return QRectF(bounds.topLeft(), content);
    case ContentMode::TopRight:
        return QRectF(QPointF(bounds.right() - w, bounds.top()), content);
    case ContentMode::BottomLeft:
        return QRectF(QPointF(bounds.left(), bounds.bottom() - h), content);
    case ContentMode::BottomRight:
        return QRectF(QPointF(bounds.right() - w, bounds.bottom() - h), content);
    }
    return bounds;
}

void View::drawImageForContentMode(Graphics& g, const Image& image, qreal alpha) const
{
    if (image.isNull())
        return;
    image.drawInRect(g, rectForContentMode(contentMode_, image.size(), bounds_), BlendMode::Normal, alpha);
}

void View::paintWidget(QPainter& painter, const QRect& exposed)
{
    const QRectF b = presentationBounds();
    const QPointF offset = widgetOffset();
    if (!offset.isNull())
        painter.translate(offset);
    QRectF area = displayWhole_ || displayRect_.isNull() ? b : displayRect_.intersected(b);
    // Qt also repaints for exposure, rendering and screenshots, whatever was pending: an area
    // beyond the pixels our own update asked for is drawn too, or it would come out blank.
    const QRectF asked = QRectF(exposed).translated(-offset).intersected(b);
    // The same pixel arithmetic as in setNeedsDisplayInRect, brought back to bounds coordinates.
    // If it were tighter, the view's own partial updates would look like foreign ones and widen
    // the area.
    const QRectF requested = QRectF(area.translated(offset).toAlignedRect().adjusted(-1, -1, 1, 1)).translated(-offset);
    if (!exposed.isNull() && !requested.contains(asked))
        area = area.united(asked).intersected(b);
    // Cleared before drawing, so that a request made from within drawRect stays recorded for the
    // next paint.
    displayWhole_ = false;
    displayRect_ = QRectF();
    // Without an exposed rect the visible part is unknown, and the empty rect passed instead turns
    // the clip off.
    paintOwnContent(painter, b, area, exposed.isNull() ? QRectF() : asked);
}

namespace {

// Which view drew a text, for the record of cut texts: its class and, up the tree, its
// superviews (by identifier where they have one).
QString textRecordName(const View* view)
{
    // typeid of the dereferenced pointer gives the object's real class. The readable name comes
    // from malloc and has to be freed; free accepts the null of a failed call, and the mangled
    // name then stands in.
    auto className = [](const View* v) {
        const char* mangled = typeid(*v).name();
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        const QString name = QString::fromLatin1(status == 0 && plain != nullptr ? plain : mangled);
        std::free(plain);
        return name;
    };
    QString name = className(view);
    if (!view->accessibilityIdentifier().isEmpty())
        name += QStringLiteral(" '%1'").arg(view->accessibilityIdentifier());
    QStringList path;
    // Takes four superviews at most, the outermost first since each is put in front: a Label with
    // the identifier total in a Row in a Page reads Label 'total' in Page > Row.
    for (const View* v = view->superview(); v != nullptr && path.size() < 4; v = v->superview())
        path.prepend(v->accessibilityIdentifier().isEmpty() ? className(v) : v->accessibilityIdentifier());
    if (!path.isEmpty())
        name += QStringLiteral(" in ") + path.join(QStringLiteral(" > "));
    return name;
}

} // namespace

void View::drawFocusRing(Graphics& g, const QRectF& bounds)
{
    g.saveGState();
    g.setStrokeColor(SystemColors::keyboardFocusColor());
    g.setLineWidth(2.5);
    const QRectF ring = bounds.adjusted(1.5, 1.5, -1.5, -1.5);
    g.drawPath(Path::roundedRect(ring, std::min<qreal>(6, ring.height() / 2)), PathDrawingMode::Stroke);
    g.restoreGState();
}

// Paints from back to front: background, drawRect, focus ring, border. The background fills the
// whole bounds and not just the area to draw, which syncOpaquePaint relies on when it declares the
// widget's pixels covered.
void View::paintOwnContent(QPainter& painter, const QRectF& b, const QRectF& area, const QRectF& visible)
{
    const Color background = presentationBackgroundColor();
    const qreal radius = layer_.cornerRadius();
    if (!background.isNull() && background.alpha() > 0) {
        if (radius > 0) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(Path::roundedRect(b, radius).qpath(), background.toBrush());
            painter.restore();
        } else {
            painter.fillRect(b, background.toBrush());
        }
    }

    if (!area.isEmpty()) {
        // The view's context is the current one while it draws, as drawing without a context expects.
        Graphics g(&painter);
        Graphics::pushContext(&g);
        const CutTextRecord::ViewScope scope(g, b, [this] { return textRecordName(this); });
        // Only a view that shows much less than itself (a tall one in a short window): a pixel
        // lost to rounding is not worth a clip.
        const bool clipped = !visible.isEmpty() &&
                             (visible.width() < b.width() - 1 || visible.height() < b.height() - 1);
        if (clipped) {
            painter.save();
            // Intersects with the clip already set, so the painter can only lose room by it.
            painter.setClipRect(visible, Qt::IntersectClip);
        }
        drawRect(g, area);
        if (clipped)
            painter.restore();
        if (drawsFocusRing() && isFirstResponder())
            drawFocusRing(g, b);
    }

    const qreal width = layer_.borderWidth();
    const Color& border = layer_.borderColor();
    if (width > 0 && !border.isNull() && border.alpha() > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(border.toBrush(), width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen paints half its width to each side, so the line moves inwards by that half to keep
        // the border within the bounds. With width 2 and radius 8 the line runs 1 inside with
        // radius 7, and its outer edge is back at 8.
        const qreal inset = width / 2;
        const QRectF r = b.adjusted(inset, inset, -inset, -inset);
        if (radius > 0)
            painter.drawPath(Path::roundedRect(r, std::max(0.0, radius - inset)).qpath());
        else
            painter.drawRect(r);
        painter.restore();
    }
}

void View::renderInContext(Graphics& g)
{
    // A window renders whether it is on the desktop or not.
    if ((hidden_ && !isWindow_) || !g.isActive())
        return;
    // Builds the widgets if there are none yet, so a view that was never on screen can be rendered
    // too.
    QWidget* w = widget();
    if (w == nullptr)
        return;
    QPainter& p = g.painter();
    p.save();
    // Takes back the offset that paintWidget adds, so the view's bounds coordinates fall on the
    // same coordinates of the context.
    p.translate(-widgetOffset());
    // The cast holds as long as syncEffect is what puts effects on these widgets.
    if (auto* effect = static_cast<LayerEffect*>(w->graphicsEffect()))
        effect->renderUntransformed(&p);
    else
        w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
}

QImage View::renderWidgetImage(qreal dpr)
{
    QWidget* w = widget_;
    if (w == nullptr || w->width() <= 0 || w->height() <= 0)
        return QImage();
    if (dpr <= 0)
        dpr = w->devicePixelRatioF();
    // Rounded up so that the last part of a pixel has room: a width of 101 at a ratio of 1.5 needs
    // 152 pixels. With the ratio set on the image, the painter goes on working in widget units.
    QImage image(int(std::ceil(w->width() * dpr)), int(std::ceil(w->height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    // Rendering a widget through its own effect is not reliable in Qt.
    QGraphicsEffect* effect = w->graphicsEffect();
    const bool switchOff = effect != nullptr && effect->isEnabled();
    if (switchOff)
        effect->setEnabled(false);
    {
        // The block ends the painter before the effect comes back on and the image is handed out.
        QPainter p(&image);
        w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (switchOff)
        effect->setEnabled(true);
    return image;
}

Image View::renderImage(qreal scale)
{
    ImageContext context(bounds_.size(), false, scale);
    if (!context.isValid())
        return Image();
    // Bounds need not start at zero; the shift puts their top left on the image's corner.
    context.graphics().translate(-bounds_.x(), -bounds_.y());
    renderInContext(context.graphics());
    return context.image();
}

// ---- conversion

QPointF View::convertPointToView(const QPointF& point, const View* view) const
{
    // Goes by way of the root: up gathers the steps from this view, down those from the target,
    // and the inverse of down leads into the target. The root adds no step of its own, so a null
    // view means the root's bounds coordinates.
    QTransform up;
    for (const View* v = this; v->superview_ != nullptr; v = v->superview_)
        up = up * v->toSuperview();
    const QPointF inRoot = up.map(point);
    if (view == nullptr)
        return inRoot;
    QTransform down;
    for (const View* v = view; v->superview_ != nullptr; v = v->superview_)
        down = down * v->toSuperview();
    // A target scaled to nothing has no inverse; the point is then given back in root coordinates.
    bool invertible = false;
    const QTransform inverse = down.inverted(&invertible);
    return invertible ? inverse.map(inRoot) : inRoot;
}

QPointF View::convertPointFromView(const QPointF& point, const View* view) const
{
    if (view == nullptr) {
        QTransform down;
        for (const View* v = this; v->superview_ != nullptr; v = v->superview_)
            down = down * v->toSuperview();
        bool invertible = false;
        const QTransform inverse = down.inverted(&invertible);
        return invertible ? inverse.map(point) : point;
    }
    return view->convertPointToView(point, this);
}

QRectF View::convertRectToView(const QRectF& rect, const View* view) const
{
    // A turned rect is no longer upright, so the result is the box around its four corners: a
    // square of side 10 turned by 45 degrees gives about 14.1 by 14.1.
    QPolygonF corners;
    for (const QPointF& p : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
        corners << convertPointToView(p, view);
    return corners.boundingRect();
}

QRectF View::convertRectFromView(const QRectF& rect, const View* view) const
{
    QPolygonF corners;
    for (const QPointF& p : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
        corners << convertPointFromView(p, view);
    return corners.boundingRect();
}

// ---- touches

View* View::hitTest(const QPointF& point, TouchEvent* event)
{
    // The view tests itself first, so with the plain pointInside a subview gets no touch where it
    // sticks out of its superview. The alpha is the stored one, not the animated one: a view
    // fading to 0 stops taking touches as soon as the fade is set up.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point, event))
        return nullptr;
    // The last subview lies on top, so the walk goes backwards and the first hit wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* sub = it->get();
        QPointF inSub;
        if (sub->transform_.isIdentity()) {
            // Undoes the shift of toSuperview without a matrix: with the origin at (10, 20) and
            // bounds from (0, 100), the point (15, 30) becomes (5, 110).
            inSub = point - sub->origin_ + sub->bounds_.topLeft();
        } else {
            bool invertible = false;
            const QTransform inverse = sub->toSuperview().inverted(&invertible);
            if (!invertible)
                continue;
            inSub = inverse.map(point);
        }
        if (View* hit = sub->hitTest(inSub, event))
            return hit;
    }
    return this;
}

bool View::pointInside(const QPointF& point, TouchEvent*) const
{
    // The left and top edges belong to the view, the right and bottom ones do not, so a point on
    // the edge between two neighbours falls to just one of them.
    return point.x() >= bounds_.left() && point.x() < bounds_.left() + bounds_.width() &&
           point.y() >= bounds_.top() && point.y() < bounds_.top() + bounds_.height();
}

Responder* View::nextResponder() const
{
    if (viewController_ != nullptr)
        return viewController_;
    return superview_;
}

bool View::keyPressed(const KeyPress& key)
{
    if (keyHandler_) {
        // A copy, so that a handler that replaces or clears keyHandler_ is not destroyed while it
        // runs.
        const std::function<bool(const KeyPress&)> handler = keyHandler_;
        if (handler(key))
            return true;
    }
    return Responder::keyPressed(key);
}

Responder* View::keyEntry()
{
    // A missing function and a null answer both fall back to the view itself.
    if (keyEntry_)
        if (Responder* entry = keyEntry_())
            return entry;
    return this;
}

bool View::isShownInWindow() const
{
    if (window() == nullptr)
        return false;
    // One hidden or nearly clear view on the way up is enough. Alphas are not multiplied: three
    // nested views at 0.2 still count as shown.
    for (const View* v = this; v != nullptr; v = v->superview_)
        if (v->hidden_ || v->alpha_ < 0.01)
            return false;
    return true;
}

// ---- presentation

QPointF View::presentationOrigin() const
{
    // An empty field in presentation_ means that this value is not being animated, and the stored
    // one is shown. The getters below follow the same rule, each for its own value.
    return presentation_ && presentation_->origin ? *presentation_->origin : origin_;
}

QRectF View::presentationBounds() const
{
    return presentation_ && presentation_->bounds ? *presentation_->bounds : bounds_;
}

QRectF View::presentationFrame() const
{
    const QRectF r(presentationOrigin(), presentationBounds().size());
    const QTransform t = presentationTransform();
    if (t.isIdentity())
        return r;
    return centeredTransform(t, r.center()).mapRect(r);
}

qreal View::presentationAlpha() const
{
    return presentation_ && presentation_->alpha ? *presentation_->alpha : alpha_;
}

QTransform View::presentationTransform() const
{
    return presentation_ && presentation_->transform ? *presentation_->transform : transform_;
}

Color View::presentationBackgroundColor() const
{
    return presentation_ && presentation_->background ? *presentation_->background : backgroundColor_;
}

bool View::isAnimating() const
{
    return presentation_ != nullptr && !presentation_->isEmpty();
}

bool View::recordAnimation(Channel channel)
{
    // Has to be called before the new value is stored, while the view still holds the old one.
    return ViewAnimator::instance().willChange(this, channel);
}

// Brings the widget in line with the values shown, not the stored ones. Without a widget there is
// nothing to do, because realizeTree sets up a new one from the state of that moment.
void View::presentationChanged(Channel channel)
{
    if (widget_ == nullptr)
        return;
    switch (channel) {
    case Channel::Origin:
        // A mere move asks for no repaint here; syncWidgetGeometry does so if the fraction of a
        // pixel has changed.
        syncWidgetGeometry();
        break;
    case Channel::Bounds:
        // The subviews move with a new bounds origin even when this widget stays.
        if (!syncWidgetGeometry())
            syncSubviewGeometry();
        invalidateShadow(false);
        syncEffect();
        widget_->update();
        break;
    case Channel::Transform:
        syncEffect();
        break;
    case Channel::Alpha:
        syncWidgetVisibility();
        syncEffect();
        break;
    case Channel::Background:
        syncOpaquePaint();
        widget_->update();
        break;
    }
}

// ---- the widget side

void View::setAccessibilityIdentifier(const QString& identifier)
{
    accessibilityIdentifier_ = identifier;
    if (widget_ != nullptr)
        widget_->setObjectName(identifier);
}

void View::setToolTip(const QString& tip)
{
    toolTip_ = tip;
    if (widget_ != nullptr) {
        widget_->setToolTip(tip);
        widget_->setAccessibleName(tip);
    }
}

QWidget* View::widget()
{
    // Starts at the root and not here, so that the new widget has its superview's widget as
    // parent.
    if (widget_ == nullptr)
        root()->realizeTree(nullptr);
    return widget_;
}

ViewWidget* View::createWidget(QWidget* parent)
{
    return new ViewWidget(this, parent);
}

// Works on trees that are only partly built: missing widgets are made, and those under another
// parent are moved. The superview's widget comes first, since it is the parent for the next level.
// A window that has its widget is not moved.
void View::realizeTree(QWidget* parent)
{
    if (widget_ == nullptr) {
        widget_ = createWidget(parent);
        if (!accessibilityIdentifier_.isEmpty())
            widget_->setObjectName(accessibilityIdentifier_);
        if (!toolTip_.isEmpty()) {
            widget_->setToolTip(toolTip_);
            widget_->setAccessibleName(toolTip_);
        }
        syncWidget();
    } else if (widget_->parentWidget() != parent && !isWindow_) {
        widget_->setParent(parent);
        syncWidget();
    }
    for (const Ptr& sub : subviews_)
        sub->realizeTree(widget_);
}

void View::syncWidget()
{
    // Geometry goes first, because syncEffect leads to syncOpaquePaint, which compares the
    // widget's size and reads subpixel_.
    syncWidgetGeometry();
    syncWidgetVisibility();
    syncEffect();
}

QPointF View::widgetOffset() const
{
    // What to add to bounds coordinates to get widget coordinates: the fraction lost in rounding,
    // less the start of the bounds. With bounds from (0, 100) and no fraction it is (0, -100), so
    // content at y 100 appears at the widget's top.
    return subpixel_ - presentationBounds().topLeft();
}

// Returns true only when subpixel_ has changed, in which case the subviews have been placed anew
// as well. On false, presentationChanged places them itself after a change of bounds.
bool View::syncWidgetGeometry()
{
    if (widget_ == nullptr)
        return false;
    const QRectF b = presentationBounds();
    QPointF subpixel;
    bool moved = false;
    // A widget without a parent takes only its size from the view; its position is left alone.
    if (widget_->parentWidget() == nullptr) {
        const QSize size(std::max(0, toPixel(b.width())), std::max(0, toPixel(b.height())));
        moved = widget_->size() != size;
        if (moved)
            widget_->resize(size);
    } else {
        // Rounds both edges rather than the width, so that neighbours with a common edge meet on
        // the same pixel. At x 10.3 with width 20.4 the left edge goes to 10 and the right one,
        // 30.7, to 31: the widget is 21 wide, and 0.3 is kept in subpixel_ to shift the drawing.
        const QPointF exact =
            (superview_ != nullptr ? superview_->widgetOffset() : QPointF()) + presentationOrigin();
        const int left = toPixel(exact.x());
        const int top = toPixel(exact.y());
        const QRect rect(left, top, std::max(0, toPixel(exact.x() + b.width()) - left),
                         std::max(0, toPixel(exact.y() + b.height()) - top));
        subpixel = finite(exact) ? exact - QPointF(left, top) : QPointF();
        moved = widget_->geometry() != rect;
        if (moved)
            widget_->setGeometry(rect);
    }
    if (subpixel == subpixel_) {
        // Whether it covers its pixels changes with its size; its colour and effects tell it
        // themselves.
        if (moved)
            syncOpaquePaint();
        return false;
    }
    subpixel_ = subpixel;
    syncOpaquePaint();
    // Subviews add this view's fraction to their own position, so they have to follow.
    syncSubviewGeometry();
    invalidateShadow(false);
    widget_->update();
    return true;
}

void View::syncSubviewGeometry()
{
    for (const Ptr& sub : subviews_)
        sub->syncWidgetGeometry();
}

bool View::isWidgetShown() const
{
    // Goes by the alpha shown, so a view fading to 0 keeps its widget until the fade gets there.
    return !hidden_ && presentationAlpha() > 0;
}

void View::syncWidgetVisibility()
{
    if (widget_ == nullptr)
        return;
    if (widget_->parentWidget() == nullptr) {
        // A window shows as one; any other view without a superview is never on screen.
        if (isWindow_)
            widget_->setVisible(!hidden_);
        return;
    }
    const bool shown = isWidgetShown();
    if (shown) {
        // A new child of a widget not yet shown appears with it.
        if (widget_->isHidden() &&
            (widget_->testAttribute(Qt::WA_WState_ExplicitShowHide) || widget_->parentWidget()->isVisible()))
            widget_->show();
    } else if (!widget_->isHidden() || !widget_->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        // A widget that was never shown counts as hidden, yet would appear along with its parent.
        // Only an explicit hide prevents that, hence the look at the attribute as well.
        widget_->hide();
    }
}

void View::syncEffect()
{
    if (widget_ == nullptr || widget_->parentWidget() == nullptr)
        return;
    const qreal a = presentationAlpha();
    // Plain widgets cannot cast shadows, round off their children, fade or turn, so these go
    // through an effect. Alpha 0 needs none, since syncWidgetVisibility hides such a widget.
    const bool needed = layer_.castsShadow() || (layer_.masksToBounds() && layer_.cornerRadius() > 0) ||
                        (a > 0 && a < 1) || !presentationTransform().isIdentity() ||
                        (presentation_ && !presentation_->transitionImage.isNull());
    auto* effect = static_cast<LayerEffect*>(widget_->graphicsEffect());
    if (needed != (effect != nullptr)) {
        // The widget owns its effect: setting another or null deletes the one before.
        widget_->setGraphicsEffect(needed ? new LayerEffect(*this) : nullptr);
        // Qt counts a widget as covering its pixels even under a superview drawn through an
        // effect, which then lets the window's own pixels show: the subtree is told again.
        syncOpaquePaintTree();
        return;
    }
    if (effect != nullptr)
        effect->refresh();
    syncOpaquePaint();
}

void View::syncOpaquePaintTree()
{
    syncOpaquePaint();
    for (const Ptr& sub : subviews_)
        sub->syncOpaquePaintTree();
}

void View::syncOpaquePaint()
{
    // A widget its own background fills to every pixel is told so: Qt then leaves out what lies
    // under it, and the views behind a full-size one no longer fill the same pixels each frame.
    if (widget_ == nullptr || widget_->parentWidget() == nullptr || typeid(*widget_) != typeid(ViewWidget))
        return;
    const Color background = presentationBackgroundColor();
    // Each condition shuts out a case where pixels stay unfilled: a see-through colour or alpha,
    // cut corners, an effect, a fraction of a pixel at the edge, a widget rounded to another size
    // than the bounds. Declared covered by mistake, such pixels would show leftovers, as Qt no
    // longer paints beneath them.
    bool covers = !background.isNull() && background.toBrush().isOpaque() && layer_.cornerRadius() <= 0 &&
                  presentationAlpha() >= 1 && widget_->graphicsEffect() == nullptr && subpixel_.isNull() &&
                  QSizeF(widget_->size()) == presentationBounds().size();
    for (const View* up = superview_; covers && up != nullptr; up = up->superview_)
        covers = up->widget_ == nullptr || up->widget_->graphicsEffect() == nullptr;
    if (widget_->testAttribute(Qt::WA_OpaquePaintEvent) != covers)
        widget_->setAttribute(Qt::WA_OpaquePaintEvent, covers);
}

// contentOnly is true where just the drawing changed, as in setNeedsDisplay, and false where size,
// pixel fraction or layer did.
void View::invalidateShadow(bool contentOnly)
{
    if (widget_ == nullptr || !layer_.castsShadow())
        return;
    if (auto* effect = static_cast<LayerEffect*>(widget_->graphicsEffect()))
        effect->invalidateShadow(contentOnly);
}

void View::layerChanged(bool shadowShape)
{
    if (widget_ == nullptr)
        return;
    // Goes before invalidateShadow, which needs the effect that this call may have just put on the
    // widget.
    syncEffect();
    if (shadowShape)
        invalidateShadow(false);
    widget_->update();
}

// The list runs from back to front, so the child goes right under the next sibling that has a
// widget, or on top if there is none. In A, B, C with no widget for B, A goes under C.
void View::restackWidget(View* child)
{
    if (widget_ == nullptr || child->widget_ == nullptr)
        return;
    const int i = indexOfSubview(child);
    for (size_t next = size_t(i) + 1; next < subviews_.size(); ++next) {
        if (subviews_[next]->widget_ != nullptr) {
            child->widget_->stackUnder(subviews_[next]->widget_);
            return;
        }
    }
    child->widget_->raise();
}

// ---- animation blocks

void View::animate(double duration, const std::function<void()>& animations, Completion completion)
{
    animate(duration, 0, AnimationCurve::EaseInOut, animations, std::move(completion));
}

void View::animate(double duration, double delay, AnimationCurve curve,
                   const std::function<void()>& animations, Completion completion, const Owner& owner)
{
    ViewAnimator& animator = ViewAnimator::instance();
    // The commit is made even when the changes throw; otherwise the block would stay open and take
    // in later, unrelated changes.
    animator.begin(QString());
    animator.setDuration(duration);
    animator.setDelay(delay);
    animator.setCurve(curve);
    animator.setCompletion(std::move(completion), owner);
    try {
        if (animations)
            animations();
    } catch (...) {
        animator.commit();
        throw;
    }
    animator.commit();
}

// The same kind of block by hand: the caller makes the changes between this and commitAnimations,
// and has to reach the latter on every path, as nothing here closes the block.
void View::beginAnimations(const QString& animationId)
{
    ViewAnimator::instance().begin(animationId);
}

void View::setAnimationDuration(double seconds)
{
    ViewAnimator::instance().setDuration(seconds);
}

void View::setAnimationDelay(double seconds)
{
    ViewAnimator::instance().setDelay(seconds);
}

void View::setAnimationCurve(AnimationCurve curve)
{
    ViewAnimator::instance().setCurve(curve);
}

void View::setAnimationDidStop(std::function<void(const QString&, bool)> didStop, const Owner& owner)
{
    ViewAnimator::instance().setDidStop(std::move(didStop), owner);
}

void View::commitAnimations()
{
    ViewAnimator::instance().commit();
}

// The switch sits in the one animator that the views share, so it holds for all of them.
void View::setAnimationsEnabled(bool enabled)
{
    ViewAnimator::instance().setEnabled(enabled);
}

bool View::areAnimationsEnabled()
{
    return ViewAnimator::instance().isEnabled();
}

void View::setAnimationsFinishAtOnce(bool atOnce)
{
    ViewAnimator::instance().setFinishAtOnce(atOnce);
}

bool View::animationsFinishAtOnce()
{
    return ViewAnimator::instance().finishesAtOnce();
}
