#pragma once

#include "model/InstalledPort.h"

#include <QString>

#include <memory>

class FileTransfer;
class ViewController;

// The new-chat form as forwarding needs it: an IM form with a first message (a link, or else a
// file) and its titles. The chat screens install it once the form exists; until then forwarding
// by IM opens nothing (logged).
class NewChatFormPort : public InstalledPort<NewChatFormPort> {
public:
    virtual ~NewChatFormPort();

    virtual std::shared_ptr<ViewController>
    newIMFormWithInitialMessage(const QString& link, const std::shared_ptr<FileTransfer>& file,
                                const QString& imTitle, const QString& smsTitle) = 0;
};
