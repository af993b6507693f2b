/*
 * Builds the address's URL by putting "mailto:" before the unchanged text.
 */
#include "content/EmailSegment.h"

EmailSegment::EmailSegment(QString text) : Segment("EmailSegment", std::move(text)) {}

QString EmailSegment::url() const
{
    return QStringLiteral("mailto:") + text();
}
