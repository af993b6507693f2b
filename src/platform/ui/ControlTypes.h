/*
 * Names the states, events and looks of controls as plain values without behaviour. States and
 * events are unscoped flags over unsigned, so several combine with | into one ControlState or
 * ControlEvents without a cast. The looks are scoped enums, of which one value is chosen at a
 * time.
 */
#pragma once

// Value types of the controls. The numbers are the tablet's, so stored or mapped settings keep
// their meaning.

using ControlState = unsigned;
enum ControlStateFlag : ControlState {
    // Zero means none of the flags below is set, so test for it with ==, not with a mask.
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

using ControlEvents = unsigned;
enum ControlEvent : ControlEvents {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    // Covers bits 0 to 11, more than the nine touch events use. ControlEventValueChanged is bit 12
    // and falls outside both this mask and the editing one (bits 16 to 19).
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
    ControlEventAllEvents = 0xFFFFFFFF,
};

enum class ControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

enum class ButtonType { Custom = 0, RoundedRect = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };
enum class ProgressViewStyle { Default = 0, Bar = 1 };
enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

// Insets of a rectangle, in points.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    // Compares the doubles exactly, without a tolerance.
    bool operator==(const EdgeInsets&) const = default;
};
