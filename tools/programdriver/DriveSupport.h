#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace ptest {

// How long a test waits for something that should happen: long enough that a loaded machine
// cannot run out of it, while a passing test waits only as long as the thing takes.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Spins the Qt event loop until the predicate holds or the time runs out; answers the predicate.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = kPatience);

// Spins the Qt event loop for the given time.
void spin(std::chrono::milliseconds duration);

// A file's bytes (empty when it cannot be read).
QByteArray readFile(const QString& path);

// A simulator scenario of one account whose roster holds that many available contacts in one
// group, nicknamed "Contact 00000" onwards.
QByteArray rosterScenario(int contacts, const QString& user, const QString& group);

} // namespace ptest
