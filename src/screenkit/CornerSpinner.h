#pragma once

#include "platform/ui/ControlTypes.h"

#include <memory>

class ActivityIndicator;
class View;

// The spinner of the viewers' screens: sized to fit, 10 points from the top and the right edge of
// the view, keeping those distances, hidden while stopped.
class CornerSpinner {
public:
    static std::shared_ptr<ActivityIndicator> addTo(View& view, ActivityIndicatorStyle style);
    // Puts an existing spinner back in its corner of the view.
    static void place(ActivityIndicator& spinner, View& view);
};
