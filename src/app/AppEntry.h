#pragma once

#include "platform/core/Exception.h"

#include <functional>

// The process-wide failure logging that main() installs.
void logExceptionHandler(const PelluneException& exception);
void onExitHook();

// Shows an uncaught exception to the user; the interface layer installs the alert. It is called
// on the run-loop turn after the failure.
void setExceptionAlert(std::function<void(const PelluneException&)> alert);

// The whole entry: options, handlers, the application object and its loop.
int pelluneMain(int argc, char** argv);
