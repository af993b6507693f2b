/*
 * Carries out the steps of forwarding a file or link: choosing a target on a sheet, then a new
 * chat or a mail. install registers one shared instance with LinkForwarderPort and also returns
 * it. The navigator is held weakly and locked for each new chat, so it may be gone by then; sheets
 * and mail do not need it.
 */
#include "media/ForwardingScreens.h"

#include "foundation/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/mail/MailComposition.h"
#include "platform/ui/ActionSheet.h"
#include "screenkit/MailLinks.h"
#include "screenkit/ModalLaunch.h"
#include "screenkit/Navigator.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"

ForwardingScreens::ForwardingScreens(std::weak_ptr<Navigator> navigator) : navigator_(std::move(navigator)) {}

std::shared_ptr<ForwardingScreens> ForwardingScreens::install(std::weak_ptr<Navigator> navigator)
{
    auto screens = std::make_shared<ForwardingScreens>(std::move(navigator));
    LinkForwarderPort::install(screens);
    return screens;
}

void ForwardingScreens::showActionSheet(ActionSheet& sheet, const ForwardSender& sender)
{
    // A bar item wins over a view, and a rectangle counts only together with its view.
    if (sender.item != nullptr) {
        ActionSheetLauncher::showActionSheet(sheet, sender.item);
    } else if (sender.view != nullptr && sender.rect) {
        // This branch shows the sheet without ActionSheetLauncher, so it posts the launch
        // notification itself, before the sheet appears.
        PellunePopoverLaunchingNotification.post(&sheet);
        sheet.showFromRect(*sender.rect, sender.view, true);
    } else {
        ActionSheetLauncher::showActionSheet(sheet, sender.view);
    }
}

void ForwardingScreens::dismissModal()
{
    ModalLaunch::dismissModal(false);
}

void ForwardingScreens::openNewIMChat(const QString& link, const std::shared_ptr<FileTransfer>& file,
                                      const QString& imTitle, const QString& smsTitle)
{
    // The locked pointer keeps the navigator alive until the form is presented. An expired one
    // leaves the form null, so the check on form also covers the navigator.
    const std::shared_ptr<Navigator> navigator = navigator_.lock();
    std::shared_ptr<ViewController> form =
        navigator != nullptr ? navigator->newIMFormWithInitialMessage(link, file, imTitle, smsTitle)
                             : nullptr;
    if (!form) {
        Log::error(QStringLiteral("no new-chat form to forward with"));
        return;
    }
    navigator->presentModal(EditScreenCloser::navigationControllerPelluneStyle(form),
                            ModalPresentationStyle::FormSheet, nullptr);
}

bool ForwardingScreens::canSendMail()
{
    return MailComposition::canSendMail();
}

void ForwardingScreens::composeMail(const QString& recipient, const QString& subject, const QString& body,
                                    const QByteArray& attachment, const QString&, const QString& fileName)
{
    MailLinks::compose(recipient, subject, body, attachment, fileName);
}
