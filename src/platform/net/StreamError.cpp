/*
 * Keeps the values as given; isSet() depends on the domain alone.
 */
#include "platform/net/StreamError.h"

StreamError::StreamError(int domain, int code, QString text)
    : domain_(domain), code_(code), text_(std::move(text))
{
}
