#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One mail handed to the user's own mail program: xdg-email, started with an argument list and
// never through a shell, opens the program's composer with the recipients, the subject, the body
// and the attached files; the user sends it from there. Main thread only.
class MailComposition {
public:
    // How the hand-over ended; `reason` says why it failed.
    using Done = std::function<void(bool opened, const QString& reason)>;

    static QString programName() { return QStringLiteral("xdg-email"); }
    // The program is on PATH.
    static bool canSendMail();

    void setToRecipients(const QStringList& recipients) { recipients_ = recipients; }
    void setSubject(const QString& subject) { subject_ = subject; }
    void setMessageBody(const QString& body) { body_ = body; }
    void addAttachment(const QString& path) { attachments_.append(path); }
    const QStringList& attachments() const { return attachments_; }

    // What the program is given, each value one argument; the program encodes every value into
    // its mail address itself, so none adds a field. A recipient that would read as an option is
    // left out.
    QStringList arguments() const;

    // Starts the program; `done` comes once, on a later run-loop turn.
    void start(Done done) const;
    // Starts it the same way; when no program takes the mail the user is told and offered to
    // save the first attached file instead (MailFailureOffer).
    void present(Done done = {}) const;

private:
    QStringList recipients_;
    QString subject_;
    QString body_;
    QStringList attachments_;
};
