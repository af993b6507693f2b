/*
 * Turns a mailto link, or fields given directly, into a draft for the desktop's mail program, and
 * reports false when there is none.
 */
#include "media/MailLinks.h"

#include "foundation/Log.h"
#include "platform/mail/XdgEmailRun.h"

#include <QUrlQuery>

bool MailLinks::openMailLink(const QUrl& mailto)
{
    // A field missing from the link comes back as an empty string, so a link with just an address
    // still composes.
    const QUrlQuery query(mailto);
    return compose(mailto.path(QUrl::FullyDecoded),
                   query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                   query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QByteArray(), QString());
}

bool MailLinks::compose(const QString& recipient, const QString& subject, const QString& body,
                        const QByteArray& attachment, const QString& fileName)
{
    if (!XdgEmailRun::canSendMail()) {
        // As on a device without mail set up: nothing opens.
        if (Log::isInfoEnabled())
            Log::info(QStringLiteral("no mail program, mail not composed"));
        return false;
    }
    return XdgEmailRun::compose({recipient, subject, body, attachment, fileName});
}
