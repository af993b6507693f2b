/*
 * Gives the port's virtual destructor its single out-of-line definition.
 */
#include "shell/ApplicationObjectPort.h"

ApplicationObjectPort::~ApplicationObjectPort() = default;
