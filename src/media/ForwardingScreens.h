#pragma once

#include "content/LinkForwarderPort.h"

#include <memory>

// Forwarding as the screens carry it out: sheets through the interface kit, the new-chat form
// as a form sheet over the window, mail in the user's mail program.
class ForwardingScreens : public LinkForwarderPort {
public:
    static std::shared_ptr<ForwardingScreens> install();

    void showActionSheet(ActionSheet& sheet, const ForwardSender& sender) override;
    void dismissModal() override;
    void openNewIMChat(const QString& link, const std::shared_ptr<FileTransfer>& file, const QString& imTitle,
                       const QString& smsTitle) override;
    bool canSendMail() override;
    void composeMail(const QString& recipient, const QString& subject, const QString& body,
                     const QByteArray& attachment, const QString& mimeType, const QString& fileName) override;
};
