/*
 * Looks a touch up by object identity, not by place or phase.
 */
#include "platform/ui/TouchSet.h"

#include <algorithm>

bool TouchSet::contains(const Touch* touch) const
{
    return std::any_of(touches_.begin(), touches_.end(),
                       [touch](const std::shared_ptr<Touch>& t) { return t.get() == touch; });
}
