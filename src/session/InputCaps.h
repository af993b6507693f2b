#pragma once

#include <QString>

// Bounds on the texts the relay hands the model: far above anything a person writes or reads, low
// enough that no one text stalls the window when it is laid out, stored or compared.
namespace InputCaps {

// In UTF-16 units, as texts are counted everywhere else.
constexpr qsizetype kMessageText = 64 * 1024;
// User, room, resource, group and nick names.
constexpr qsizetype kName = 1024;
constexpr qsizetype kStatusText = 4096;
// Groups, resources or extended properties of one roster entry.
constexpr int kEntryParts = 256;

// The text cut to the cap (never inside a surrogate pair), with a log line when it was longer.
QString cut(const QString& text, qsizetype cap, const char* what);
// Whether a name that identifies something (it cannot be cut without naming something else) is
// within kName; logs when it is not.
bool nameFits(const QString& name, const char* what);

} // namespace InputCaps
