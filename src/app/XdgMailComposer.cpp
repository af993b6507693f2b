/*
 * Hands mail on to MailComposition and MailLinks, and on construction gives the mail failure offer
 * its texts.
 */
#include "app/XdgMailComposer.h"

#include "foundation/Localized.h"
#include "foundation/Util.h"
#include "platform/mail/MailComposition.h"
#include "platform/mail/MailFailureOffer.h"
#include "screenkit/MailLinks.h"

XdgMailComposer::XdgMailComposer()
{
    // Each field's built-in text goes in as the second argument beside its key, so the struct has
    // to hold its defaults before these calls. The finished set is handed over through a static
    // call and not kept in this object.
    MailFailureTexts texts;
    texts.notOpenedTitle = localized("title.mail.not.opened", texts.notOpenedTitle);
    texts.notOpenedMessage = localized("error.mail.not.opened", texts.notOpenedMessage);
    texts.saveInstead = localized("prompt.mail.save.file", texts.saveInstead);
    texts.saveFileButton = localized("button.save.file", texts.saveFileButton);
    texts.cancelButton = localized("button.cancel", texts.cancelButton);
    texts.okButton = localized("button.ok", texts.okButton);
    texts.saveFileTitle = localized("title.save.file", texts.saveFileTitle);
    texts.notSavedTitle = localized("title.file.not.saved", texts.notSavedTitle);
    texts.savedTitle = localized("title.file.saved", texts.savedTitle);
    texts.savedTo = localized("msg.file.saved.to", texts.savedTo);
    MailFailureOffer::setTexts(std::move(texts));
}

bool XdgMailComposer::canSendMail() const
{
    return MailComposition::canSendMail();
}

// The MIME type stays unnamed because it is not passed on: the attachment travels as bytes and a
// file name.
void XdgMailComposer::compose(const QString& recipient, const QString& subject, const QString& body,
                              const QByteArray& attachment, const QString&, const QString& fileName)
{
    MailLinks::compose(recipient, subject, body, attachment, fileName);
}
