#pragma once

#include "platform/core/Exception.h"

#include <functional>

// Every entry from the run loop (timer, delayed call, notification, socket or HTTP callback)
// runs through guarded(): an exception never unwinds through Qt. What it catches goes to the
// uncaught-exception handler the application installs (it logs and shows an alert).
using UncaughtExceptionHandler = std::function<void(const PelluneException&)>;

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
const UncaughtExceptionHandler& uncaughtExceptionHandler();

// Runs fn; on an exception, reports it (with `where` naming the entry) and returns false.
bool guarded(const char* where, const std::function<void()>& fn);

// Reports an exception as uncaught (used by guarded() and by the terminate handler).
void reportUncaughtException(const PelluneException& e);
