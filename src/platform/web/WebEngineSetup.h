#pragma once

#include <QString>
#include <QStringList>

class WebEngine;

// The browser engine as the client uses it. The engine is a module of its own, loaded by the
// first page: a run that opens none never maps Qt WebEngine, Qt Quick or an OpenGL stack.
// Qt::AA_ShareOpenGLContexts is not set before the application object: it would have the
// application object make an OpenGL context at once, so the shared context the engine needs is
// made as it is loaded instead.
class WebEngineSetup {
public:
    // The module's file name, and the folders it is looked for in, first found first: beside
    // an installed program (bin/../lib/pellune) and in the build tree (lib/pellune under the
    // tree, which holds the programs and their tests one folder below it).
    static constexpr const char* kModuleFileName = "pellune-webengine.so";
    static QStringList moduleFolders(const QString& programFolder);
    static QString modulePath(const QString& programFolder);

    // Before the application object: OpenGL stays on offer only where there is a GPU (a render
    // node in the device folder) and the user did not choose.
    static void prepareBeforeApplication();
    static bool hasGpu(const QString& deviceFolder);

    // The engine, loaded and set up on the first call; null (and logged) when the module cannot
    // be loaded.
    static WebEngine* engine();
};
