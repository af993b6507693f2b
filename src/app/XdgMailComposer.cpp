#include "app/XdgMailComposer.h"

#include "media/MailLinks.h"
#include "platform/mail/MailComposition.h"

bool XdgMailComposer::canSendMail() const
{
    return MailComposition::canSendMail();
}

void XdgMailComposer::compose(const QString& recipient, const QString& subject, const QString& body,
                              const QByteArray& attachment, const QString&, const QString& fileName)
{
    MailLinks::compose(recipient, subject, body, attachment, fileName);
}
