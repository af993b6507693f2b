#pragma once

class QWebEngineProfile;

// The browser engine as the client uses it: one off-the-record profile of its own (nothing of
// a page is kept on disk), pages without access to local files, plug-ins or downloads, and
// requests for anything but web addresses refused.
class WebEngineSetup {
public:
    // Before the first page: the engine's sandbox cannot run as root, and the headless display
    // has no GPU. Called by profile().
    static void prepareEnvironment();
    // Before the application object: no OpenGL at start on X (see the definition).
    static void prepareBeforeApplication();
    // Made on first use; lives as long as the application object.
    static QWebEngineProfile* profile();
};
