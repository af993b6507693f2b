#pragma once

#include "platform/graphics/Image.h"

#include <QString>

// The tab a list screen would have in the small-screen tab bar (none on the large screen):
// a title and picture, or one of the standard items.
struct TabBarItem {
    enum class System { None, Favorites, Search, Recents };

    QString title;
    Image image;
    int tag = 0;
    System system = System::None;
};
