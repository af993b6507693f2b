#pragma once

#include "content/ForwardSender.h"
#include "model/InstalledPort.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ActionSheet;
class FileTransfer;

// What link forwarding needs of the screens above it: the sheet shown the way every sheet is,
// the modal screen over the window closed, the new-chat form opened with a first message, the
// mail program. The screens install it at start-up; without it nothing opens (logged).
class LinkForwarderPort : public InstalledPort<LinkForwarderPort> {
public:
    virtual ~LinkForwarderPort();

    virtual void showActionSheet(ActionSheet& sheet, const ForwardSender& sender) = 0;
    virtual void dismissModal() = 0;
    // The new IM chat form with the link (or, when there is no link, the file) as its first
    // message and its titles.
    virtual void openNewIMChat(const QString& link, const std::shared_ptr<FileTransfer>& file,
                               const QString& imTitle, const QString& smsTitle) = 0;
    virtual bool canSendMail() = 0;
    virtual void composeMail(const QString& recipient, const QString& subject, const QString& body,
                             const QByteArray& attachment, const QString& mimeType,
                             const QString& fileName) = 0;
};
