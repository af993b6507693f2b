#pragma once

#include "shell/OpenURLPort.h"

// The screens' URL opening through the application object.
class ApplicationUrlOpener : public OpenURLPort {
public:
    bool openURL(const QUrl& url) override;
};
