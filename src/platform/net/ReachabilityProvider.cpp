/*
 * Gives the provider interface its destructor, defined once, out of line.
 */
#include "platform/net/ReachabilityProvider.h"

ReachabilityProvider::~ReachabilityProvider() = default;
