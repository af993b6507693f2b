#pragma once

#include "model/ChatLogSnapshot.h"

#include <QString>
#include <QStringList>

// Turns a chat log snapshot into the mailed text. Works on the snapshot alone, so it may run on
// any thread.
class ChatLogBuilder {
public:
    static QString body(const ChatLogSnapshot& snapshot);
    // Each "%@" of the format replaced by the next argument, in one pass (arguments are never
    // read as formats); missing arguments leave the rest empty.
    static QString fill(const QString& format, const QStringList& arguments);
};
