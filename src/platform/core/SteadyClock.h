#pragma once

#include <functional>

// Seconds since the reference date (2001-01-01 UTC) as read at the first call, moved on by a clock
// that never jumps: for telling how long ago something happened (a double Return, a sound just
// played, a delivery mark just shown). A time of 0 is always long ago. Tests set the time.
class SteadyClock {
public:
    static double now();
    // The clock reads the function instead; none gives back the real clock.
    static void setForTests(std::function<double()> now);
};
