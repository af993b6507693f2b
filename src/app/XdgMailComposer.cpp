#include "app/XdgMailComposer.h"

#include "platform/mail/MailAttachmentFolder.h"
#include "platform/mail/MailComposition.h"

void XdgMailComposer::compose(const QString& recipient, const QString& subject, const QString& body,
                              const QByteArray& attachment, const QString&, const QString& fileName)
{
    MailComposition mail;
    if (!recipient.isEmpty())
        mail.setToRecipients({recipient});
    mail.setSubject(subject);
    mail.setMessageBody(body);
    if (!attachment.isEmpty()) {
        const QString path = MailAttachmentFolder::write(fileName, attachment);
        if (!path.isEmpty())
            mail.addAttachment(path);
    }
    mail.present();
}
