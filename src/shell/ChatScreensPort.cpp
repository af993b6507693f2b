/*
 * Gives the port's virtual destructor its single out-of-line definition.
 */
#include "shell/ChatScreensPort.h"

ChatScreensPort::~ChatScreensPort() = default;
