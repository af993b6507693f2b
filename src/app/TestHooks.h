#pragma once

#include <QObject>

#include <memory>

class QuitSignals;

// What a client built for tests (PELLUNE_TEST_HOOKS) lets in once it has launched: the
// end-to-end driver (PELLUNE_TEST_DRIVER) and the quit timer of scripted runs
// (PELLUNE_QUIT_AFTER_MS). The client users get is built without them and reads neither.
// Answers what has to live as long as the run, or nullptr.
std::unique_ptr<QObject> startTestHooks(QuitSignals& quit);
