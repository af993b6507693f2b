#pragma once

#include <QString>

// The look of the chat and buddy lists: which cell kinds their odd and even rows reuse. The
// contact screens make the skins; the delegate keeps the one the skin setting names.
class Skin {
public:
    virtual ~Skin();
    virtual QString oddReuseIdentifier() const = 0;
    virtual QString evenReuseIdentifier() const = 0;
};
