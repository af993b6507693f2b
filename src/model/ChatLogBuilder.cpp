#include "model/ChatLogBuilder.h"

ChatLogBuilder::ChatLogBuilder(ChatLogSnapshot snapshot) : snapshot_(std::move(snapshot)) {}

QString ChatLogBuilder::begin() const
{
    return snapshot_.hasMessages ? snapshot_.preamble : QString(QLatin1String(""));
}

QString ChatLogBuilder::append(const ChatLogRow& row)
{
    if (row.errorCode != 0)
        return QString();
    const ChatLogSnapshot::Part* part = snapshot_.part(row.chatID);
    if (part == nullptr)
        return QString();
    QString text;
    const QDateTime local = row.serverTime.toLocalTime();
    const QDate day = row.serverTime.isValid() ? local.date() : QDate();
    // A message without a time starts a day line of its own.
    if (first_ || !day.isValid() || !previousDay_.isValid() || day != previousDay_)
        text += snapshot_.locale.toString(local.date(), snapshot_.dateFormat) + QStringLiteral("\n\n");
    if (!part->peerLine.isEmpty() && (first_ || previousChatID_ != row.chatID))
        text += part->peerLine;
    const QString sender = row.outgoing ? part->ownUsername : row.username;
    const QString body =
        row.isFile ? snapshot_.fileTexts.logText(row.fileName, row.fileState, row.outgoing, row.fileLength,
                                                 row.fileCompletedLength, row.linkUrl)
                   : row.text;
    text += QStringLiteral("%1 (%2): %3\n\n")
                .arg(sender, snapshot_.locale.toString(local.time(), snapshot_.timeFormat), body);
    first_ = false;
    previousDay_ = day;
    previousChatID_ = row.chatID;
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
