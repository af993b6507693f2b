/*
 * Defines the virtual destructor through which store implementations can be destroyed.
 */
#include "model/ChatStorePort.h"

ChatStorePort::~ChatStorePort() = default;
