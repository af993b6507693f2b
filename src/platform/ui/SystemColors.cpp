/*
 * Gives out fixed colours; the two backgrounds are built once, on first use, and copied
 * afterwards.
 */
#include "platform/ui/SystemColors.h"

Color SystemColors::viewFlipsideBackgroundColor()
{
    static const Color color(0.16, 0.17, 0.2);
    return color;
}

Color SystemColors::scrollViewTexturedBackgroundColor()
{
    static const Color color(0.44, 0.46, 0.51);
    return color;
}

Color SystemColors::keyboardFocusColor()
{
    return Color(0.25, 0.6, 1.0);
}
