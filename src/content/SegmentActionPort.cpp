/*
 * Gives the tap-action interface its out-of-line virtual destructor.
 */
#include "content/SegmentActionPort.h"

SegmentActionPort::~SegmentActionPort() = default;
