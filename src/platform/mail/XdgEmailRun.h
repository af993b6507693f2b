#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The user's own mail program, opened on a new mail through `xdg-email` with an argument list:
// what a message holds never becomes part of a command line or of a mailto address, so a body
// with "&subject=" or "attach=" in it is only text. An attachment is written to a private
// folder first, under its base name.
class XdgEmailRun {
public:
    struct Mail {
        QString recipient;
        QString subject;
        QString body;
        QByteArray attachment;
        QString fileName;
    };

    // `xdg-email` is on the PATH.
    static bool canSendMail();
    // The arguments for the mail; the attachment's path when it has one. A recipient that would
    // read as an option is left out.
    static QStringList arguments(const Mail& mail, const QString& attachmentPath);
    // The name an attachment is written under: the base name, or "attachment" when none is left.
    static QString attachmentName(const QString& fileName);
    // Starts the mail program and does not wait for it; false (and a log line) when it could
    // not start or the attachment could not be written.
    static bool compose(const Mail& mail);
};
