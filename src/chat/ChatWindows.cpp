/*
 * Gives the interface its virtual destructor, defined out of line here.
 */
#include "chat/ChatWindows.h"

ChatWindows::~ChatWindows() = default;
