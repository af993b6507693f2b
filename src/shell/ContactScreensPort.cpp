/*
 * Gives the port's virtual destructor its single out-of-line definition.
 */
#include "shell/ContactScreensPort.h"

ContactScreensPort::~ContactScreensPort() = default;
