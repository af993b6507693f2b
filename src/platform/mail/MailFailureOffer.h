#pragma once

#include "platform/ui/AlertView.h"

#include <QString>

#include <memory>

class QFileDialog;

// No mail program took the mail: the user is told, and when the mail carried a file, offered to
// save that file somewhere instead (a save dialog, then a word on where it went or why not).
class MailFailureOffer : public AlertViewDelegate, public std::enable_shared_from_this<MailFailureOffer> {
public:
    // Keeps itself alive until the user is done with it.
    static void show(const QString& reason, const QString& attachmentPath = QString());

    // The file's bytes copied to the destination, replacing what is there; false with the reason
    // when that failed (the destination is then left as it was).
    static bool copyFile(const QString& from, const QString& to, QString* reason);

    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

private:
    explicit MailFailureOffer(QString attachmentPath) : attachmentPath_(std::move(attachmentPath)) {}
    void askWhere();
    void save(const QString& destination);

    QString attachmentPath_;
    std::shared_ptr<MailFailureOffer> self_;
};
