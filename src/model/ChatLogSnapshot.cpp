#include "model/ChatLogSnapshot.h"

#include "foundation/DateFormats.h"
#include "model/DomainPort.h"

ChatLogSnapshot ChatLogSnapshot::begin(const QString& heading, bool hasMessages)
{
    // The job reads the store over its own connection: what the turn wrote must be committed.
    DomainPort::flush();
    ChatLogSnapshot snapshot;
    snapshot.heading = heading;
    snapshot.hasMessages = hasMessages;
    const DateFormats& formats = DateFormats::shared();
    snapshot.locale = formats.locale;
    snapshot.dateFormat = formats.dateLong;
    snapshot.timeFormat = formats.timeSeconds;
    snapshot.fileTexts = FileTransferTexts::localized();
    return snapshot;
}

const ChatLogSnapshot::Part* ChatLogSnapshot::part(std::int32_t chatID) const
{
    for (const Part& p : parts) {
        if (p.chatID == chatID)
            return &p;
    }
    return nullptr;
}
