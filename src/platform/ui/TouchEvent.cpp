/*
 * Carries a window's touches as a Qt event and answers whether a handler has already used it. The
 * mark sits in one static record shared by the events: either the installed hooks keep it, or the
 * address of the last marked event does. Filtering builds new sets that share the same touch
 * objects.
 */
#include "platform/ui/TouchEvent.h"

#include "platform/core/Tunable.h"
#include "platform/ui/Touch.h"

namespace {

struct HandledMark {
    TouchEvent::MarkHook mark;
    TouchEvent::HandledHook isHandled;
    const QEvent* last = nullptr;
};

HandledMark& handledMark()
{
    static HandledMark m;
    [[maybe_unused]] static const bool tracked =
        TunableRegistry::track(m.mark) && TunableRegistry::track(m.isHandled);
    return m;
}

} // namespace

TouchEvent::TouchEvent() : QEvent(eventType()) {}

TouchEvent::~TouchEvent()
{
    // A later event may be allocated at this address and would then count as handled.
    if (handledMark().last == this)
        handledMark().last = nullptr;
}

QEvent::Type TouchEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TouchSet TouchEvent::touchesForView(const View* view) const
{
    TouchSet::List list;
    for (const auto& touch : touches_)
        if (touch->view() == view)
            list.push_back(touch);
    return TouchSet(std::move(list));
}

TouchSet TouchEvent::touchesForWindow(const Window* window) const
{
    TouchSet::List list;
    for (const auto& touch : touches_)
        if (touch->window() == window)
            list.push_back(touch);
    return TouchSet(std::move(list));
}

void TouchEvent::markHandled()
{
    HandledMark& m = handledMark();
    if (m.mark)
        m.mark(this);
    else
        m.last = this;
}

bool TouchEvent::isAlreadyHandled() const
{
    const HandledMark& m = handledMark();
    return m.isHandled ? m.isHandled(this) : m.last == this;
}

void TouchEvent::setHandledHooks(MarkHook mark, HandledHook isHandled)
{
    HandledMark& m = handledMark();
    m.mark = std::move(mark);
    m.isHandled = std::move(isHandled);
    // A mark kept here does not carry over to new hooks.
    m.last = nullptr;
}

void TouchEvent::setTouches(TouchSet touches, double timestamp)
{
    touches_ = std::move(touches);
    timestamp_ = timestamp;
}

void TouchEvent::newInput()
{
    // The event object outlives one input, so its address alone would still count as handled.
    handledMark().last = nullptr;
}
