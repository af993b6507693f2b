/*
 * Defines the destructor of RoomScreenLinks out of line, with default behaviour.
 */
#include "media/RoomScreenLinks.h"

RoomScreenLinks::~RoomScreenLinks() = default;
