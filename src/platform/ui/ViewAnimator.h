#pragma once

#include "platform/core/Owner.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

// Runs the animations of views on the main run loop: the blocks being recorded, the animations
// in flight (one per view and property, from what the screen showed to the model's value) and
// fade transitions. Every tick moves each animation's presentation value; an animation that
// arrives gives the view back to its model.
class ViewAnimator {
public:
    using Value = std::variant<QPointF, QRectF, qreal, QTransform, Color>;
    using DidStop = std::function<void(const QString& animationId, bool finished)>;

    static ViewAnimator& instance();

    void begin(const QString& animationId);
    void setDuration(double seconds);
    void setDelay(double seconds);
    void setCurve(AnimationCurve curve);
    void setCompletion(View::Completion completion, const Owner& owner);
    void setDidStop(DidStop didStop, const Owner& owner);
    void commit();

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void setFinishAtOnce(bool atOnce);
    bool finishesAtOnce() const { return atOnce_; }

    // A model property of the view is about to change: answers whether the change animates (it
    // is recorded in the current block); otherwise what runs on that property stops.
    bool willChange(View* view, View::Channel channel);
    void startTransition(View* view, double duration, AnimationCurve curve, const QString& key);
    // The view is going away.
    void forget(View* view);

private:
    struct Group {
        View::Completion completion;
        Owner completionOwner;
        DidStop didStop;
        Owner didStopOwner;
        QString animationId;
        int remaining = 0;
        bool finished = true;
    };
    struct Record {
        View* view;
        View::Channel channel;
        Value from;
    };
    struct Block {
        QString animationId;
        double duration = View::kDefaultAnimationDuration;
        double delay = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
        std::shared_ptr<Group> group = std::make_shared<Group>();
        std::vector<Record> records;
    };
    struct Running {
        View* view;
        View::Channel channel;
        Value from;
        Value to;
        double start;
        double delay;
        double duration;
        QEasingCurve curve;
        std::shared_ptr<Group> group;
    };
    struct Transition {
        View* view;
        QString key;
        double start;
        double duration;
        QEasingCurve curve;
    };

    ViewAnimator() = default;
    double now();
    void ensureTicking();
    void tick();
    // Takes the running animation of the property away; its group learns it did not finish.
    void stopRunning(View* view, View::Channel channel, bool showModel);
    void groupLost(const std::shared_ptr<Group>& group, bool finished);
    static void complete(const std::shared_ptr<Group>& group);
    static void finishLater(const std::shared_ptr<Group>& group);
    static Value presentationValue(const View* view, View::Channel channel);
    static Value modelValue(const View* view, View::Channel channel);
    static void setPresentation(View* view, View::Channel channel, const Value* value);
    static void clearTransition(View* view);

    std::vector<Block> blocks_;
    std::vector<Running> running_;
    std::vector<Transition> transitions_;
    QPointer<QTimer> timer_;
    QElapsedTimer clock_;
    bool enabled_ = true;
    bool atOnce_ = false;
};
