/*
 * Defines the port's virtual destructor in one place, outside the header.
 */
#include "chat/RoomFormPort.h"

RoomFormPort::~RoomFormPort() = default;
