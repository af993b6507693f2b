#pragma once

#include "platform/graphics/Image.h"

// A view of the screens that draws one picture over its bounds (the remote image view), so a
// shadow can follow the picture the way it follows an image view's.
class ShownPicture {
public:
    virtual ~ShownPicture() = default;
    virtual Image shownPicture() const = 0;
};
