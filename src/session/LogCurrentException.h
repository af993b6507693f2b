#pragma once

#include <QString>

// Inside a catch block: logs the message at error level with the failure in flight (its type
// and description, or "n/a" for something that is no exception).
void logCurrentException(const QString& message);
