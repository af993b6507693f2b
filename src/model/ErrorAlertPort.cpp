/*
 * Defines the alert interface's virtual destructor out of line, in one place.
 */
#include "model/ErrorAlertPort.h"

ErrorAlertPort::~ErrorAlertPort() = default;
