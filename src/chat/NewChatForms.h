#pragma once

#include "media/NewChatFormPort.h"

// The new-chat form for forwarding: links and files sent by IM start here.
class NewChatForms : public NewChatFormPort {
public:
    static std::shared_ptr<NewChatForms> install();

    std::shared_ptr<ViewController> newIMFormWithInitialMessage(const QString& link,
                                                                const std::shared_ptr<FileTransfer>& file,
                                                                const QString& imTitle,
                                                                const QString& smsTitle) override;
};
