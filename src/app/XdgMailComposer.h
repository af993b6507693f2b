#pragma once

#include "app/PelluneApplication.h"

// The application object's mail composer: the user's own mail program through xdg-email. A
// mail that no program takes is told to the user, with the offer to save its file instead, so
// the composer always counts as able to send.
class XdgMailComposer : public MailComposer {
public:
    bool canSendMail() const override { return true; }
    void compose(const QString& recipient, const QString& subject, const QString& body,
                 const QByteArray& attachment, const QString& mimeType, const QString& fileName) override;
};
