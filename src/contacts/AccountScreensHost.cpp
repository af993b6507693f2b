/*
 * Defines the interface's virtual destructor out of line, as defaulted.
 */
#include "contacts/AccountScreensHost.h"

AccountScreensHost::~AccountScreensHost() = default;
