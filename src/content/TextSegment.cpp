/*
 * Passes its class name and the moved text to Segment.
 */
#include "content/TextSegment.h"

TextSegment::TextSegment(QString text) : Segment("TextSegment", std::move(text)) {}
