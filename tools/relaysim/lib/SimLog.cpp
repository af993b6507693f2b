/*
 * Defines the simulator's log category, which shows warnings and worse by default.
 */
#include "SimLog.h"

Q_LOGGING_CATEGORY(lcRelaySim, "pellune.relaysim", QtWarningMsg)
