#pragma once

#include "app/PelluneApplication.h"

// The application object's mail composer: the user's own mail program through xdg-email, as
// every screen composes mail (MailLinks).
class XdgMailComposer : public MailComposer {
public:
    // Gives the mail program's failure offer its words in the user's language.
    XdgMailComposer();
    bool canSendMail() const override;
    void compose(const QString& recipient, const QString& subject, const QString& body, const QByteArray& attachment,
                 const QString& mimeType, const QString& fileName) override;
};
