#include "model/ChatLogBuilder.h"

QString ChatLogBuilder::body(const ChatLogSnapshot& snapshot)
{
    if (!snapshot.hasMessages)
        return QString(QLatin1String(""));
    QString text = snapshot.preamble;
    const ChatLogSnapshot::Entry* previous = nullptr;
    for (const ChatLogSnapshot::Entry& entry : snapshot.entries) {
        const bool sameDay = previous != nullptr && entry.day.isValid() && previous->day.isValid() &&
                             entry.day == previous->day;
        if (!sameDay)
            text += entry.dayText + QStringLiteral("\n\n");
        if (!entry.peerLine.isEmpty() && (previous == nullptr || previous->peerKey != entry.peerKey))
            text += entry.peerLine;
        text += QStringLiteral("%1 (%2): %3\n\n").arg(entry.sender, entry.timeText, entry.text);
        previous = &entry;
    }
    return text;
}

QString ChatLogBuilder::fill(const QString& format, const QStringList& arguments)
{
    static const QLatin1String placeholder("%@");
    QString out;
    out.reserve(format.size());
    qsizetype from = 0;
    qsizetype next = 0;
    for (qsizetype at = format.indexOf(placeholder); at >= 0; at = format.indexOf(placeholder, from)) {
        out += QStringView(format).mid(from, at - from);
        if (next < arguments.size())
            out += arguments.at(next);
        ++next;
        from = at + placeholder.size();
    }
    out += QStringView(format).mid(from);
    return out;
}
