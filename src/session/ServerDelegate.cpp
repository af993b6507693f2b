/*
 * Gives the delegate interface's virtual destructor its one out-of-line definition.
 */
#include "session/ServerDelegate.h"

ServerDelegate::~ServerDelegate() = default;
