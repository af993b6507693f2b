#pragma once

// What a drawing of a window showed, for a picture test to say what is in its picture.
// Header-only, so only test programs that link the interface layer depend on it.

#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Window.h"

#include <QStringList>

namespace ptest {

// The texts a drawing of the window showed whole, in the order drawn: the record the check of
// cut texts keeps.
inline QStringList textsDrawnWhole(Window& window)
{
    window.layoutIfNeeded();
    CutTextRecord::takeWhole();
    CutTextRecord::setKeepingWhole(true);
    Graphics::beginImageContext(window.bounds().size(), true, 1);
    window.renderInContext(*Graphics::current());
    Graphics::endImageContext();
    QStringList texts;
    for (const CutTextRecord::Entry& e : CutTextRecord::takeWhole())
        texts << e.text;
    CutTextRecord::setKeepingWhole(false);
    return texts;
}

} // namespace ptest
