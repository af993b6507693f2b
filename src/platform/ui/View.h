#pragma once

#include "platform/core/Owner.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewTypes.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class Graphics;
class QImage;
class Image;
class QPainter;
class QWidget;
class TouchEvent;
class ViewWidget;
class Window;
struct ViewPresentation;

// A rectangle of the screen in the tablet's view model: a fractional frame in its superview's
// bounds coordinates (a bounds origin is a scroll offset), an ordered list of subviews (later
// ones in front), alpha, hidden, tag, autoresizing, a layer with corners, border and shadow, and
// its own drawing in drawRect. Views are shared objects: make them with std::make_shared; a
// superview holds its subviews, a subview points back without holding.
//
// The model is what callers and tests see. On screen each view has one backing QWidget, a child
// of its superview's, placed at the frame rounded to whole pixels and painted through drawRect
// on a Graphics context; alpha, masking, shadows and transforms that must cover a whole subtree
// are painted through a graphics effect on that widget. Subviews outside their superview's
// bounds are cut at its edge (the tablet shows them unless the superview clips to bounds).
//
// Layout is deferred: setNeedsLayout marks the view, and layoutSubviews runs on the next turn of
// the run loop (once, however often it was asked) or at layoutIfNeeded. A change of a view's
// size marks it and its superview, and autoresizes its subviews at once.
//
// Property changes made inside an animation block (animate, or beginAnimations and
// commitAnimations) take their new value in the model at once and move to it on screen over the
// block's duration; frame, bounds, center, alpha, transform and background colour animate.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    using Ptr = std::shared_ptr<View>;

    View();
    explicit View(const QRectF& frame);
    ~View() override;

    // Geometry. The frame is the bounds size around the center, through the transform.
    QRectF frame() const;
    virtual void setFrame(const QRectF& frame);
    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF& bounds);
    QPointF center() const;
    void setCenter(const QPointF& center);
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform& transform);

    // The hierarchy. Adding a view that has another superview moves it; adding one of the own
    // subviews again brings it to the front.
    View* superview() const { return superview_; }
    const std::vector<Ptr>& subviews() const { return subviews_; }
    Window* window() const { return window_; }
    void addSubview(const Ptr& view);
    void insertSubviewAt(const Ptr& view, int index);
    void insertSubviewAbove(const Ptr& view, const View* sibling);
    void insertSubviewBelow(const Ptr& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    // This view or the first of its descendants (depth first, in subview order) with the tag.
    View* viewWithTag(int tag);
    int indexOfSubview(const View* view) const;

    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // Appearance.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Covers the view with its subviews and shadow; clamped to 0..1.
    qreal alpha() const { return alpha_; }
    void setAlpha(qreal alpha);
    // A promise that the drawing fills the bounds with opaque colour (snapshots take no alpha).
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& color);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // A name that stays put while texts and languages change; the backing widget carries it as
    // its object name, so tools outside the view model find the view.
    const QString& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(const QString& identifier);
    // Shown when the pointer rests on the view, and its accessible name: what an icon-only
    // control does, in words.
    const QString& toolTip() const { return toolTip_; }
    void setToolTip(const QString& tip);
    // What the view says on screen in words (a label's text, a button's title); empty by default.
    virtual QString accessibilityLabel() const { return QString(); }
    // What the view shows beside its label (a row's second line); empty by default.
    virtual QString accessibilityValue() const { return QString(); }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // Resizing and layout.
    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs the pending layout of this view's tree now, superviews first.
    void layoutIfNeeded();
    // Places the subviews; the default does nothing.
    virtual void layoutSubviews() {}
    // The size the view would like within the given one; the default is its current size.
    virtual QSizeF sizeThatFits(const QSizeF& size) const;
    // Sets the frame's size to sizeThatFits of the current size, keeping its origin.
    void sizeToFit();

    // Drawing, in bounds coordinates. drawRect is given the area to draw (the whole bounds unless
    // only parts were asked for) and draws over the background colour; the default draws nothing.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const QRectF& rect);
    virtual void drawRect(Graphics& g, const QRectF& rect);
    // Where content of a size goes in bounds for a content mode (ScaleToFill and Redraw fill
    // the bounds).
    static QRectF rectForContentMode(ContentMode mode, const QSizeF& contentSize, const QRectF& bounds);
    // Draws an image into the bounds by the view's content mode.
    void drawImageForContentMode(Graphics& g, const Image& image, qreal alpha = 1.0) const;
    // Renders the view with its subviews, as the screen shows them now, into the context: a point
    // of the bounds lands at the same point of the context. Its own alpha, shadow and corner
    // masking apply, its transform does not; a hidden view renders nothing (a window renders
    // whether it is shown or not).
    void renderInContext(Graphics& g);
    // The rendering over the bounds, at the scale (0: the screen's).
    Image renderImage(qreal scale = 0);

    // Points and rectangles between the bounds coordinates of two views of one window; a null
    // view stands for the window's coordinates.
    QPointF convertPointToView(const QPointF& point, const View* view) const;
    QPointF convertPointFromView(const QPointF& point, const View* view) const;
    QRectF convertRectToView(const QRectF& rect, const View* view) const;
    QRectF convertRectFromView(const QRectF& rect, const View* view) const;

    // Touches.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // Kept for the screens that set them; with one pointer they change nothing.
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    // The deepest view under the point (bounds coordinates) that takes touches: hidden views,
    // views with alpha below 0.01, views that do not take user interaction and points outside
    // pointInside are passed over, with everything inside them.
    virtual View* hitTest(const QPointF& point, TouchEvent* event);
    virtual bool pointInside(const QPointF& point, TouchEvent* event) const;
    // The view controller when one is set, else the superview.
    Responder* nextResponder() const override;
    // Keys: the handler is tried before the next responder is asked.
    void setKeyHandler(std::function<bool(const KeyPress&)> handler) { keyHandler_ = std::move(handler); }
    bool keyPressed(const KeyPress& key) override;
    // Where keys start in a view that lies in front (a popover's or an alert's host) when no
    // first responder is inside it; the view itself unless set.
    void setKeyEntry(std::function<Responder*()> entry) { keyEntry_ = std::move(entry); }
    virtual Responder* keyEntry();
    // The keyboard focus. Tab stops at the views that answer yes (a field, a button, a switch,
    // a list) in the order they stand on screen (KeyRouter), and the one stopped at becomes
    // first responder; one that draws its ring shows it around its bounds while it is first.
    virtual bool takesTabFocus() const { return false; }
    virtual bool drawsFocusRing() const { return false; }
    // In a window, neither it nor a superview hidden or faded out.
    bool isShownInWindow() const;
    Responder* viewController() const { return viewController_; }
    void setViewController(Responder* controller) { viewController_ = controller; }

    // What the screen shows now, while animations run; the model values otherwise.
    QRectF presentationFrame() const;
    QRectF presentationBounds() const;
    qreal presentationAlpha() const;
    QTransform presentationTransform() const;
    Color presentationBackgroundColor() const;
    bool isAnimating() const;

    // Block animations. Changes made by `animations` animate from what the screen shows to the
    // new values; `completion` runs once everything has arrived (finished) or was replaced by a
    // later change (not finished), unless its owner has ended. Without any change it runs on
    // the next turn of the run loop.
    using Completion = std::function<void(bool finished)>;
    static constexpr double kDefaultAnimationDuration = 0.2;
    static void animate(double duration, const std::function<void()>& animations, Completion completion = {});
    static void animate(double duration, double delay, AnimationCurve curve,
                        const std::function<void()>& animations, Completion completion = {},
                        const Owner& owner = Owner());
    // The begin/commit style; blocks nest, settings apply to the innermost. The stop callback
    // gets the animation id given to beginAnimations.
    static void beginAnimations(const QString& animationId = QString());
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationDidStop(std::function<void(const QString& animationId, bool finished)> didStop,
                                    const Owner& owner = Owner());
    static void commitAnimations();
    // Off: changes inside blocks apply at once (completions still run).
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // Process-wide, for tests: every block ends as it is committed, its completion called
    // before commit returns.
    static void setAnimationsFinishAtOnce(bool atOnce);
    static bool animationsFinishAtOnce();

    // The backing widget, made on first use (with those of the whole tree it belongs to). Embedded
    // Qt controls go inside it.
    QWidget* widget();
    bool hasWidget() const { return widget_ != nullptr; }

protected:
    // Windows hold the top-level widget, keep their overlay level in front and route input.
    virtual ViewWidget* createWidget(QWidget* parent);
    virtual int clampedSubviewIndex(const View* view, int index) const { return index; }
    // The view is shown (or not) on screen by its widget.
    bool isWidgetShown() const;
    // The keyboard focus ring, inside the bounds.
    static void drawFocusRing(Graphics& g, const QRectF& bounds);

private:
    friend class Layer;
    friend class ViewWidget;
    friend class LayerEffect;
    friend class ViewAnimator;
    friend class Window;

    enum class Channel { Origin, Bounds, Alpha, Transform, Background };

    void insertSubviewInternal(const Ptr& view, int index);
    void detachFromSuperview(bool notify);
    void setWindowRecursive(Window* window);
    void notifyWillMoveToWindow(Window* window);
    void notifyDidMoveToWindow();
    void setNeedsLayoutFrom(View* child);
    void layoutSubtreeIfNeeded();
    void queueLayoutRoot();
    void unqueueLayoutRoot();
    void autoresizeSubviews(const QSizeF& oldSize);
    void autoresize(const QSizeF& oldSuperSize, const QSizeF& newSuperSize);
    void sizeChanged(const QSizeF& oldSize);

    // Model changes that may animate.
    void setOrigin(const QPointF& origin);
    void setGeometryValues(const QPointF& origin, const QRectF& bounds);
    bool recordAnimation(Channel channel);

    // The widget side.
    View* root();
    void realizeTree(QWidget* parent);
    void widgetDestroyed() { widget_ = nullptr; }
    void syncWidget();
    // Answers whether the widget's pixel offset changed (its subviews were placed again).
    bool syncWidgetGeometry();
    void syncSubviewGeometry();
    void syncWidgetVisibility();
    void syncEffect();
    void syncOpaquePaint();
    void syncOpaquePaintTree();
    void restackWidget(View* child);
    void presentationChanged(Channel channel);
    // exposed: the widget's area Qt asked to repaint.
    void paintWidget(QPainter& painter, const QRect& exposed);
    // `visible`, when not empty, is all of the view that shows: drawRect's context is clipped to
    // it, so a tall view can leave out what lies outside it (an empty one clips nothing).
    void paintOwnContent(QPainter& painter, const QRectF& bounds, const QRectF& area, const QRectF& visible = {});
    void layerChanged(bool shadowShape);
    void invalidateShadow(bool contentOnly);
    // The widget with its children as it shows now, without the layer's effect, at the pixel
    // ratio (0: the widget's).
    QImage renderWidgetImage(qreal dpr = 0);
    // Where bounds coordinates land in the widget: widget point = bounds point + this.
    QPointF widgetOffset() const;
    QPointF presentationOrigin() const;
    QTransform centeredTransform(const QTransform& transform, const QPointF& center) const;
    QTransform toSuperview() const;

    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<Ptr> subviews_;
    Responder* viewController_ = nullptr;
    std::function<bool(const KeyPress&)> keyHandler_;
    std::function<Responder*()> keyEntry_;

    QPointF origin_; // top left of the untransformed frame, in the superview's bounds coordinates
    QRectF bounds_;
    QTransform transform_;
    qreal alpha_ = 1.0;
    Color backgroundColor_;
    Layer layer_;
    int tag_ = 0;
    QString accessibilityIdentifier_;
    QString toolTip_;
    AutoresizingMask autoresizingMask_ = AutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool hidden_ = false;
    bool opaque_ = true;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool isWindow_ = false;

    bool needsLayout_ = false;
    bool subtreeNeedsLayout_ = false;
    bool inLayout_ = false;
    bool layoutQueued_ = false;
    bool displayWhole_ = true;
    QRectF displayRect_;

    ViewWidget* widget_ = nullptr;
    QPointF subpixel_; // exact frame origin minus the widget's whole-pixel position
    std::unique_ptr<ViewPresentation> presentation_;
};
