/*
 * Gives the port's virtual destructor its one definition, out of line.
 */
#include "model/KeyringPort.h"

KeyringPort::~KeyringPort() = default;
