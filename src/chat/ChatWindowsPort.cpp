/*
 * Gives the port its virtual destructor, defined out of line here.
 */
#include "chat/ChatWindowsPort.h"

ChatWindowsPort::~ChatWindowsPort() = default;
