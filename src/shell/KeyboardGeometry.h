#pragma once

#include "platform/ui/ControlTypes.h"

#include <QRectF>

struct KeyboardChange;
class ScrollView;
class TableViewController;
class View;
class ViewController;

// The keyboard's geometry: the height last announced for each orientation (a keyboard not yet
// seen counts as the tablet's, 264 portrait and 352 landscape) and what it leaves of a view.
class KeyboardGeometry {
public:
    static constexpr qreal kDefaultKeyboardHeightPortrait = 264;
    static constexpr qreal kDefaultKeyboardHeightLandscape = 352;
    static void notifyOnKBWillShow(const KeyboardChange& change);
    static qreal keyboardHeightForController(const ViewController* controller);
    static qreal keyboardTopYInWindow(const ViewController* controller);
    // The part of the view above the keyboard. Without a keyboard on screen (the desktop, unless
    // a test simulates one) nothing is covered.
    static qreal visibleBottomPositionForViewWithKBUp(const View& view, const ViewController* controller);
    static QRectF visibleViewBoundsForView(const View& view, const ViewController* controller,
                                           bool keyboardUp);
    static void repositionScrollViewInsetsWithKeyboardUp(bool keyboardUp, ScrollView& scrollView,
                                                         const ViewController* controller);
    static void checkTableViewControllerOffsetForTransluscentTopBar(TableViewController& controller,
                                                                    const EdgeInsets& defaultInset);
    static bool isSuperScrollViewDecelerating(const View& view);
    static bool isMenuVisible();
    // For tests: forget the heights seen.
    static void resetKeyboardHeights();
};
