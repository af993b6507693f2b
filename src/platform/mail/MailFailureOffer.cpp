/*
 * Tells the user that a mail was not taken and, when it carried a file that exists, leads through
 * saving that file elsewhere. show() raises the alert, the dismissal callback opens a file dialog
 * through askWhere(), and the chosen path goes to save() and copyFile(), ending in a second alert.
 * Each step returns before the user answers, so the offer is kept alive first by its own self_
 * pointer and then by the dialog's closure. The texts sit in one static slot that all offers
 * share.
 */
#include "platform/mail/MailFailureOffer.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Tunable.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

namespace {

MailFailureTexts& textsSlot()
{
    static MailFailureTexts texts;
    // The static flag is there to run track() once, on the first call.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(texts);
    return texts;
}

void tell(const QString& title, const QString& message)
{
    auto alert = std::make_shared<AlertView>(title, message, nullptr, MailFailureOffer::texts().okButton);
    alert->show();
}

} // namespace

void MailFailureOffer::setTexts(MailFailureTexts texts)
{
    textsSlot() = std::move(texts);
}

const MailFailureTexts& MailFailureOffer::texts()
{
    return textsSlot();
}

void MailFailureOffer::show(const QString& reason, const QString& attachmentPath)
{
    auto offer = std::shared_ptr<MailFailureOffer>(new MailFailureOffer(attachmentPath));
    // A path that no longer exists or names a folder counts as no file; the alert then carries
    // just the OK button and gets no delegate.
    const bool withFile = !attachmentPath.isEmpty() && QFileInfo(attachmentPath).isFile();
    // replace() changes a string in place, so it works on a copy and the stored text keeps its
    // "%@". The reason "xdg-email was not found" gives "No mail program could take the message:
    // xdg-email was not found."
    QString message = QString(texts().notOpenedMessage).replace(QLatin1String("%@"), reason);
    QStringList others;
    if (withFile) {
        message += QLatin1Char(' ') + texts().saveInstead;
        others << texts().saveFileButton;
    }
    auto alert = std::make_shared<AlertView>(texts().notOpenedTitle, message, nullptr,
                                             withFile ? texts().cancelButton : texts().okButton, others);
    if (withFile) {
        // The offer now owns itself and outlives this function. This is done only when it is also
        // the alert's delegate, because the dismissal callback is what lets go of self_; without
        // that call the offer would never be freed.
        offer->self_ = offer;
        alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(offer));
    }
    alert->show();
}

void MailFailureOffer::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    // Moving self_ out ends the self-ownership, while the local pointer keeps the object valid
    // until this call returns.
    const std::shared_ptr<MailFailureOffer> keep = std::move(self_);
    // A negative index counts as cancelling. The save button is the only other one, so any index
    // left means saving.
    if (buttonIndex == alertView->cancelButtonIndex() || buttonIndex < 0)
        return;
    askWhere();
}

void MailFailureOffer::askWhere()
{
    Window* window = Window::keyWindow();
    auto* dialog = new QFileDialog(window != nullptr ? window->widget() : nullptr, texts().saveFileTitle);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    dialog->setDirectory(folder);
    dialog->selectFile(QFileInfo(attachmentPath_).fileName());
    // The connection owns this pointer. When the dialog is closed it deletes itself, the
    // connection goes with it, and so does the last hold on the offer.
    auto self = shared_from_this();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [self](const QString& destination) {
        guarded("save mail attachment", [&] { self->save(destination); });
    });
    // Not exec(): the client's run loop goes on while the dialog is up.
    dialog->open();
}

void MailFailureOffer::save(const QString& destination)
{
    QString reason;
    if (!copyFile(attachmentPath_, destination, &reason)) {
        tell(texts().notSavedTitle, reason);
        return;
    }
    tell(texts().savedTitle, QString(texts().savedTo).replace(QLatin1String("%@"), destination));
}

bool MailFailureOffer::copyFile(const QString& from, const QString& to, QString* reason)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *reason = in.errorString();
        return false;
    }
    // QSaveFile collects the bytes apart from the destination and puts them in place at commit(),
    // so the early returns below leave an existing file alone.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        *reason = out.errorString();
        return false;
    }
    QByteArray chunk;
    // Copies in pieces of 65536 bytes: a file of 150000 bytes takes reads of 65536, 65536 and
    // 18928, then an empty one. A read error gives an empty piece as well, which is why in.error()
    // is looked at after the loop.
    while (!(chunk = in.read(1 << 16)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            *reason = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        *reason = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *reason = out.errorString();
        return false;
    }
    platformLog(PlatformLogLevel::Info, QStringLiteral("mail attachment saved instead of mailed"));
    return true;
}
