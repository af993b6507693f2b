#pragma once

#include "platform/web/WebEngine.h"

#include <QString>

// A failed page load as a user reads it: what went wrong in words, never the engine's code or
// its error page's markup (the code goes to the log).
class WebLoadError {
public:
    static QString describe(const WebEngineLoading& loading);
    // The engine's own name and code of the failure, for the log.
    static QString forLog(const WebEngineLoading& loading);
};
