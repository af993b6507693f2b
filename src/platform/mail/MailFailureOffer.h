#pragma once

#include "platform/ui/AlertView.h"

#include <QString>

#include <memory>

class QFileDialog;

// What the offer says, "%@" standing for the reason or the destination. The application gives
// the words in the user's language at start-up; until then these are the ones shown.
struct MailFailureTexts {
    QString notOpenedTitle = QStringLiteral("Unable to Open Mail");
    QString notOpenedMessage = QStringLiteral("No mail program could take the message: %@.");
    QString saveInstead = QStringLiteral("You can save the file instead.");
    QString saveFileButton = QStringLiteral("Save File...");
    QString cancelButton = QStringLiteral("Cancel");
    QString okButton = QStringLiteral("OK");
    QString saveFileTitle = QStringLiteral("Save File");
    QString notSavedTitle = QStringLiteral("Unable to Save File");
    QString savedTitle = QStringLiteral("File Saved");
    QString savedTo = QStringLiteral("The file was saved to %@.");
};

// No mail program took the mail: the user is told, and when the mail carried a file, offered to
// save that file somewhere instead (a save dialog, then a word on where it went or why not).
class MailFailureOffer : public AlertViewDelegate, public std::enable_shared_from_this<MailFailureOffer> {
public:
    // Keeps itself alive until the user is done with it.
    static void show(const QString& reason, const QString& attachmentPath = QString());
    static void setTexts(MailFailureTexts texts);
    static const MailFailureTexts& texts();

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
