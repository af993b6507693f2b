/*
 * Supplies the out-of-line destructor of an otherwise abstract interface.
 */
#include "rooms/RoomScreenLinks.h"

RoomScreenLinks::~RoomScreenLinks() = default;
