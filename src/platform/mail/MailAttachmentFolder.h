#pragma once

#include <QByteArray>
#include <QString>

// Where files handed to the mail program wait: a private folder (owner only) in the temporary
// folder, made on first use and removed when the client exits. Mail programs read an attachment
// after their composer has come up, often after the call that started them returned, so a file
// stays until then.
class MailAttachmentFolder {
public:
    // Empty when the folder cannot be made.
    static QString path();
    // A path for a new file of that name in a sub-folder of its own, so two mails with one file
    // name never share a file; the name is reduced to its last part so it stays inside. Empty
    // when the sub-folder cannot be made.
    static QString newFilePath(const QString& fileName);
    // The data as a new file of that name (atomically, owner only); empty when it cannot be
    // written (logged).
    static QString write(const QString& fileName, const QByteArray& data);
};
