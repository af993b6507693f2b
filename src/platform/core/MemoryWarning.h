#pragma once

#include "platform/core/Notice.h"

// Posted by the application when the system runs short of memory; caches let go of what they can
// rebuild.
inline constexpr Notice<> MemoryWarningNotification("UIApplicationDidReceiveMemoryWarningNotification");
