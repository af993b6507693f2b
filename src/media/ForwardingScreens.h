#pragma once

#include "content/LinkForwarderPort.h"

#include <memory>

class Navigator;

// Forwarding as the screens carry it out: sheets through the interface kit, the new-chat form
// the navigator gives as a form sheet over the window, mail in the user's mail program. Without
// a navigator (it is not kept alive here) forwarding by IM says so in the log.
class ForwardingScreens : public LinkForwarderPort {
public:
    explicit ForwardingScreens(std::weak_ptr<Navigator> navigator);
    static std::shared_ptr<ForwardingScreens> install(std::weak_ptr<Navigator> navigator);

    void showActionSheet(ActionSheet& sheet, const ForwardSender& sender) override;
    void dismissModal() override;
    void openNewIMChat(const QString& link, const std::shared_ptr<FileTransfer>& file, const QString& imTitle,
                       const QString& smsTitle) override;
    bool canSendMail() override;
    void composeMail(const QString& recipient, const QString& subject, const QString& body,
                     const QByteArray& attachment, const QString& mimeType, const QString& fileName) override;

private:
    const std::weak_ptr<Navigator> navigator_;
};
