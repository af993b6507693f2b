#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace ptest {

// Points HOME, the XDG folders and the documents folder at a private temporary folder, so no
// test reads or writes the developer's own settings, archives or log.
void isolateHome();

// The private folder chosen by isolateHome().
QString testHome();

// How long a test waits for something that should happen: long enough that a loaded machine
// cannot run out of it, while a passing test waits only as long as the thing takes.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Spins the Qt event loop until the predicate holds or the time runs out; answers the predicate.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = kPatience);

// Whether less time than that has passed on the timer: only then can a test tell that something
// due after that time has not happened yet. A machine that stalled longer has nothing to show.
bool within(const QElapsedTimer& timer, double seconds);

// Runs the calls already due on the run loop and those they schedule at once: a marker call made
// after them runs after them, twice over. However slow the machine, what was due has run.
void runDueCalls();

// Spins the Qt event loop for the given time.
void spin(std::chrono::milliseconds duration);

// A file's bytes (empty when it cannot be read), and a file written whole (a test failure when
// it cannot be).
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// A PNG file of one colour.
QByteArray pngData(int width, int height, unsigned int argb);

} // namespace ptest
