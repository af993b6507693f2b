#pragma once

#include "content/ForwardSender.h"
#include "platform/ui/ActionSheet.h"

#include <QString>

#include <memory>

class FileTransfer;

// Passes a web link or a received file on: an action sheet asks "IM" or "Email", then the new
// chat form opens with the link or file as first message, or the mail program with the link
// as the body or the file attached. The link goes to the mail program as the body itself, never
// inside a mail address, so nothing in it becomes a subject or an attachment; a file that cannot
// be read is reported, never sent empty. A forwarder keeps itself alive while its sheet shows
// and lets go on the next run-loop turn after it closed.
class LinkForwarder : public ActionSheetDelegate, public std::enable_shared_from_this<LinkForwarder> {
    struct Made {};

public:
    static std::shared_ptr<LinkForwarder> initWithUrl(const QString& url);
    static std::shared_ptr<LinkForwarder> initWithFileTransfer(const std::shared_ptr<FileTransfer>& transfer);
    LinkForwarder(Made, QString url, std::shared_ptr<FileTransfer> transfer);
    ~LinkForwarder() override;

    const QString& url() const { return url_; }
    const std::shared_ptr<FileTransfer>& fileTransfer() const { return fileTransfer_; }
    bool isLink() const { return !url_.isNull(); }
    bool dismissModalBeforeAction() const { return dismissModalBeforeAction_; }
    void setDismissModalBeforeAction(bool dismiss) { dismissModalBeforeAction_ = dismiss; }

    // Shows the choice, anchored at the sender.
    void handleForward(const ForwardSender& sender);
    // The sheet on screen, while it shows.
    ActionSheet* sheet() const { return sheet_.get(); }

    void actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) override;

    void forwardViaIM();
    void forwardViaEmail();

private:
    // The file's bytes, or null after the error is shown.
    QByteArray readableFile() const;

    QString url_;
    std::shared_ptr<FileTransfer> fileTransfer_;
    bool dismissModalBeforeAction_ = false;
    std::shared_ptr<ActionSheet> sheet_;
};
