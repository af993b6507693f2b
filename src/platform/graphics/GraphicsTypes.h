#pragma once

// Small value types shared by the drawing classes. The numeric values are the tablet's, so
// stored or mapped settings (a label's alignment, a line break mode) keep their meaning.

// How a drawing combines with what is already there.
enum class BlendMode {
    Normal = 0,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Clear = 16,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusLighter = 27,
};

enum class LineCap { Butt = 0, Round, Square };
enum class LineJoin { Miter = 0, Round, Bevel };

// What fillPath/strokePath-like calls do with the current path.
enum class PathDrawingMode { Fill = 0, EOFill, Stroke, FillStroke, EOFillStroke };

// Text: how lines break and where the text is cut when it does not fit.
enum class LineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5,
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

// Where a single line drawn at a smaller font than asked sits against the line of the asked font.
enum class BaselineAdjustment { AlignBaselines = 0, AlignCenters = 1, None = 2 };
