#pragma once

// Value types of the view system. The numbers are the tablet's, so stored or mapped settings keep
// their meaning.

// Which parts of a view's frame follow its superview when the superview's bounds change size.
// A change along one axis is shared among that axis's flexible parts in proportion to their
// sizes before the change (equally when they are all zero); fixed parts keep their size.
using AutoresizingMask = unsigned;
enum Autoresizing : AutoresizingMask {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

// Where content of its own size (an image) goes in a view's bounds.
enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };
