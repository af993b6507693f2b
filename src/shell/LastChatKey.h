#pragma once

#include <QString>
#include <QStringList>

class ChatStream;

// The entry of the last-chat archive: the chat's key, its room ("" for one-to-one and merged
// chats) and the unsent input text when there is one. A room is kept under its account's own
// contact key, so reading it back finds the account through the contact.
class LastChatKey {
public:
    // Empty for a kind of chat that is not kept (threads, invitations).
    static QStringList forStream(ChatStream& stream, const QString& inputText);
    // What the archive stores: an array of fewer than two elements is stored empty.
    static QStringList forSaving(const QStringList& array);
};
