#pragma once

#include "content/EmoticonSegment.h"
#include "content/Segment.h"

#include <QString>

#include <ostream>

// Readable failures: texts print as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Segment lists written as text for table tests: T[plain] U[link] E[address] P[number] and
// M[picture file] for an emoticon.
inline QString describe(const SegmentList& segments)
{
    QString out;
    for (const std::shared_ptr<Segment>& s : segments) {
        switch (s->kind()) {
        case Segment::Kind::Text:
            out += QStringLiteral("T[") + s->text() + QLatin1Char(']');
            break;
        case Segment::Kind::URL:
            out += QStringLiteral("U[") + s->text() + QLatin1Char(']');
            break;
        case Segment::Kind::Email:
            out += QStringLiteral("E[") + s->text() + QLatin1Char(']');
            break;
        case Segment::Kind::Phone:
            out += QStringLiteral("P[") + s->text() + QLatin1Char(']');
            break;
        case Segment::Kind::Emoticon:
            out += QStringLiteral("M[") + static_cast<const EmoticonSegment&>(*s).emoticon()->imageName() +
                   QLatin1Char(']');
            break;
        }
    }
    return out;
}

// Whether the segments cover the text exactly, in order: every piece but an emoticon holds the
// text at its place; an emoticon stands for one of its codes there.
inline bool coversText(const SegmentList& segments, const QString& text)
{
    qsizetype at = 0;
    for (const std::shared_ptr<Segment>& s : segments) {
        if (s->kind() == Segment::Kind::Emoticon) {
            const qsizetype length = static_cast<const EmoticonSegment&>(*s).emoticon()->doesMatch(text, at);
            if (length == 0)
                return false;
            at += length;
            continue;
        }
        if (s->text().isEmpty() || QStringView(text).mid(at, s->text().size()) != s->text())
            return false;
        at += s->text().size();
    }
    return at == text.size();
}
