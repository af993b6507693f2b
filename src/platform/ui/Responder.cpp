/*
 * Hands events along the chain of next responders and keeps track of the single first responder.
 * Each default handler passes its event one step on, so an override that doesn't call the base
 * version ends the journey there. First status lives in one pointer shared by all responders,
 * which does not own its target; it moves only when the newcomer can take it and the holder agrees
 * to give it up.
 */
#include "platform/ui/Responder.h"

namespace {

Responder*& currentFirst()
{
    static Responder* first = nullptr;
    return first;
}

} // namespace

Responder::~Responder()
{
    // Clears the pointer directly, without asking canResignFirstResponder: a dying responder can't
    // refuse, and the pointer must not outlive it.
    if (currentFirst() == this)
        currentFirst() = nullptr;
}

bool Responder::keyPressed(const KeyPress& key)
{
    Responder* next = nextResponder();
    // At the end of the chain the answer is false, meaning that nobody used the key.
    return next != nullptr && next->keyPressed(key);
}

void Responder::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    if (Responder* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

void Responder::scrollWheel(const QPointF& delta)
{
    if (Responder* next = nextResponder())
        next->scrollWheel(delta);
}

bool Responder::longPressed(const QPointF& windowLocation)
{
    Responder* next = nextResponder();
    return next != nullptr && next->longPressed(windowLocation);
}

bool Responder::becomeFirstResponder()
{
    Responder*& first = currentFirst();
    if (first == this)
        return true;
    // Asked before the current holder resigns, so a responder that can't become first leaves the
    // holder undisturbed.
    if (!canBecomeFirstResponder())
        return false;
    // The holder may refuse, and then it stays first.
    if (first != nullptr && !first->resignFirstResponder())
        return false;
    first = this;
    return true;
}

bool Responder::resignFirstResponder()
{
    Responder*& first = currentFirst();
    // Not being first counts as success, so callers may resign without checking.
    if (first != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    first = nullptr;
    return true;
}

bool Responder::isFirstResponder() const
{
    return currentFirst() == this;
}

Responder* Responder::firstResponder()
{
    return currentFirst();
}
