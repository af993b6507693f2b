/*
 * Marks the event, if there is one, before the button's own handling runs.
 */
#include "media/UIButtonInTable.h"

#include "platform/ui/TouchEvent.h"

void UIButtonInTable::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    if (event != nullptr)
        event->markHandled();
    Button::touchesEnded(touches, event);
}
