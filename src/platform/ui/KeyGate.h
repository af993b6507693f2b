#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class QKeyEvent;
class QTimer;
class QWindow;
class View;
class Window;

// A window's keys as they come from the window system, before Qt hands them to the widget with
// the focus. An editor keeps Qt's focus whatever is shown over it, so the gate makes sure it gets
// only the keys the user sees it take:
// - a key meant for an editor behind the presentation in front (a sheet, a popover, an alert)
//   goes to the window itself, whose routing (KeyRouter) gives it to that presentation; the
//   editor has the keys again once nothing covers it;
// - while keys are held (a switch or a new screen whose focus is not ready yet), they wait in
//   order, and then go where the focus is by then, one after the other: a key that starts a new
//   hold keeps those after it waiting again;
// - an alert that comes up while the user types lets the typing go on into its editor until a
//   pause: keys already on their way were never meant for it.
// Keys that are not held keep the window system's own event, so Qt's record of the modifiers
// held down stays right.
class KeyGate : public QObject {
public:
    // A pause in typing this long (seconds) ends the typing an alert lets through.
    static constexpr double kTypingPause = 0.5;
    // Held keys go on after this long (seconds) even if the new focus never came.
    static constexpr double kHoldPatience = 2.0;

    KeyGate(Window* window, QWidget* windowWidget);
    ~KeyGate() override;

    // Takes the keys of the desktop window; again when it was made anew.
    void watch(QWindow* handle);
    void detachWindow() { window_ = nullptr; }

    // Keys wait from now until ready() answers yes (asked as the run loop turns), and until
    // every hold before it is ready too.
    void hold(std::function<bool()> ready);
    bool isHolding() const { return static_cast<bool>(ready_) || !held_.empty(); }
    // Whether a key came less than a typing pause ago.
    bool isTypingGoingOn() const;
    // The presentation (its host view) leaves keys to the editor they go to until typing pauses.
    void letTypingThrough(const std::shared_ptr<View>& host);
    // Whether the key is one let through to its editor: what the editor leaves unused is
    // nobody's, not the presentation's.
    bool isLetThrough(const QKeyEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Points Qt's focus where the key is to go (the event then takes Qt's own way there).
    void steer(QKeyEvent* event);
    bool isBehindFront(QWidget* focus, View* front) const;
    void checkHold();
    void replay();

    Window* window_;
    QPointer<QWidget> widget_;
    QPointer<QWindow> handle_;
    std::function<bool()> ready_;
    double holdSince_ = 0;
    std::deque<std::unique_ptr<QKeyEvent>> held_;
    QTimer* holdCheck_ = nullptr;
    std::weak_ptr<View> through_;
    // The key let through last, told apart from a later one at the same address.
    const QKeyEvent* throughEvent_ = nullptr;
    int throughKey_ = 0;
    quint64 throughTime_ = 0;
    // The editor the window took the keys from for a presentation in front of it.
    QPointer<QWidget> steeredFrom_;
    double lastKeyAt_ = 0;
    QEvent* passing_ = nullptr;
    bool replaying_ = false;
};
