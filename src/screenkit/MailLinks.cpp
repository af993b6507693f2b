/*
 * Hands a message to the user's mail program, either from a mailto link or from separate parts. A
 * link is split into its parts and goes through compose, so both routes share the check for a mail
 * program.
 */
#include "screenkit/MailLinks.h"

#include "foundation/Log.h"
#include "platform/mail/MailAttachmentFolder.h"
#include "platform/mail/MailComposition.h"

#include <QUrlQuery>

bool MailLinks::openMailLink(const QUrl& mailto)
{
    const QUrlQuery query(mailto);
    // A link without a subject or body yields empty strings here, and the empty byte array means
    // no attachment.
    return compose(mailto.path(QUrl::FullyDecoded),
                   query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                   query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QByteArray(), QString());
}

bool MailLinks::compose(const QString& recipient, const QString& subject, const QString& body,
                        const QByteArray& attachment, const QString& fileName)
{
    if (!MailComposition::canSendMail()) {
        // As on a device without mail set up: nothing opens.
        Log::info(QStringLiteral("no mail program, mail not composed"));
        return false;
    }
    MailComposition mail;
    if (!recipient.isEmpty())
        mail.setToRecipients({recipient});
    mail.setSubject(subject);
    mail.setMessageBody(body);
    if (!attachment.isEmpty()) {
        const QString path = MailAttachmentFolder::write(fileName, attachment);
        // If the attachment cannot be written, the message is given up before anything opens.
        if (path.isEmpty())
            return false;
        mail.addAttachment(path);
    }
    mail.present();
    return true;
}
