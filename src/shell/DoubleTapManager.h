#pragma once

#include "platform/core/Lifetime.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class TouchEvent;
class TouchSet;

// Tells single taps from double taps for a view that forwards it its touches. A single tap waits
// a quarter second when a double-tap action is set (so a second tap can cancel it), else runs on
// the next run-loop turn; a double tap that follows a single tap's action within 0.75 s is taken
// as the tail of that tap and ignored. Actions run only while their target lives; pending taps
// die with the manager.
class DoubleTapManager {
public:
    using Action = std::function<void()>;
    using Target = std::weak_ptr<const void>;

    static constexpr double kSingleTapDelay = 0.25;
    static constexpr double kDoubleTapLockout = 0.75;

    DoubleTapManager();
    ~DoubleTapManager();
    DoubleTapManager(const DoubleTapManager&) = delete;
    DoubleTapManager& operator=(const DoubleTapManager&) = delete;

    // The target is watched, not held (a view's weak_from_this(), a Lifetime's watch()).
    void setSingleTapTarget(Target target, Action action);
    void setDoubleTapTarget(Target target, Action action);
    // A single tap that does not wait: it acts on the next run-loop pass even with a double-tap
    // action set, and a double tap then acts on top of it.
    bool singleTapAtOnce() const { return atOnce_; }
    void setSingleTapAtOnce(bool atOnce) { atOnce_ = atOnce; }

    void touchesBegan(const TouchSet& touches, TouchEvent* event);
    void touchesEnded(const TouchSet& touches, TouchEvent* event);

    void handleSingleTouch();
    void handleDoubleTouch();
    bool isSingleTapPending() const;

private:
    struct Binding {
        Target target;
        Action action;
        bool isSet() const { return action && !target.expired(); }
    };

    Binding single_;
    Binding double_;
    std::optional<std::chrono::steady_clock::time_point> doubleTapLockout_;
    bool atOnce_ = false;
    Lifetime lifetime_;
};
