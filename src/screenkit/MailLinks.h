#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Mail the screens compose in the user's mail program: a mail link's address, subject and body
// (percent escapes resolved), or a message's parts as given.
class MailLinks {
public:
    // Answers whether the mail program opened; false (logged) without one.
    static bool openMailLink(const QUrl& mailto);
    static bool compose(const QString& recipient, const QString& subject, const QString& body,
                        const QByteArray& attachment, const QString& fileName);
};
