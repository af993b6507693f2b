#pragma once

#include "DriveSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace ptest {

// Points HOME, the XDG folders and the documents folder at a private temporary folder, so no
// test reads or writes the developer's own settings, archives, log or keyring (the session bus
// is one nobody serves).
void isolateHome();
// Removes that folder; the program's last step, after the application object is gone.
void releaseHome();

// The private folder chosen by isolateHome().
QString testHome();

// Whether less time than that has passed on the timer: only then can a test tell that something
// due after that time has not happened yet. A machine that stalled longer has nothing to show.
bool within(const QElapsedTimer& timer, double seconds);

// Runs the calls already due on the run loop and those they schedule at once: a marker call made
// after them runs after them, twice over. However slow the machine, what was due has run.
void runDueCalls();

// A file written whole (a test failure when it cannot be).
void writeFile(const QString& path, const QByteArray& bytes);

// A PNG file of one colour.
QByteArray pngData(int width, int height, unsigned int argb);

} // namespace ptest
