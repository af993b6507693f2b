/*
 * Defines the port's virtual destructor out of line with default behaviour.
 */
#include "media/MediaApplicationPort.h"

MediaApplicationPort::~MediaApplicationPort() = default;
