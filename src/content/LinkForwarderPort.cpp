/*
 * Defines the port's virtual destructor out of line.
 */
#include "content/LinkForwarderPort.h"

LinkForwarderPort::~LinkForwarderPort() = default;
