/*
 * Passes both calls of the port on to static functions of Splice and Segment, keeping no state.
 */
#include "content/ContentSplicer.h"

#include "content/Segment.h"
#include "content/Splice.h"

MessageSegments ContentSplicer::splice(const QString& text, std::int32_t service)
{
    return Splice::splice(text, service);
}

bool ContentSplicer::isPlainTextOnly(const MessageSegments& segments)
{
    return Segment::isPlainTextOnly(segments);
}
