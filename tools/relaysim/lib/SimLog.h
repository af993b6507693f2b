#pragma once

#include <QLoggingCategory>

// The simulator's own log category; info lines are off unless the program runs with --verbose.
// Lines name calls and parameters, never their values (passwords, tokens, message texts).
Q_DECLARE_LOGGING_CATEGORY(lcRelaySim)
