/*
 * Gives the port's virtual destructor its default body out of line.
 */
#include "media/NewChatFormPort.h"

NewChatFormPort::~NewChatFormPort() = default;
