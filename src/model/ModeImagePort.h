#pragma once

#include "model/InstalledPort.h"
#include "platform/graphics/Image.h"

class Account;

// The interface kit's status icons. The application installs it at start-up; without one a
// heading has no status icon.
class ModeImagePort : public InstalledPort<ModeImagePort> {
public:
    virtual ~ModeImagePort();

    // The status icon of the account; a null image for none.
    virtual Image modeImage(const Account* account) = 0;

    static Image imageFor(const Account* account);
};
