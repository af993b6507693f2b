/*
 * Offers IM, Email and Cancel on an action sheet and carries out the choice through the screens
 * installed as LinkForwarderPort. The two factories fix the mode: a non-null url_ makes it a link,
 * a null one a file held in fileTransfer_. Each button's path looks the port up again and gives up
 * after a log entry when there is none. File bytes pass through readableFile, which reports
 * failures itself. The button callbacks hold a bare this, so they rely on the sheet's delegate
 * reference to keep the forwarder alive.
 */
#include "content/LinkForwarder.h"

#include "content/LinkForwarderPort.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ErrorAlertPort.h"
#include "model/FileTransfer.h"
#include "platform/core/RunLoop.h"

namespace {

void showError(const QString& message)
{
    // With no alert port installed the message is dropped, so callers log the failure before they
    // come here.
    if (ErrorAlertPort* alerts = ErrorAlertPort::current())
        alerts->showError(message);
}

// The argument completes the log line: "by IM" gives "no screens to forward by IM with". Callers
// must test the result for null.
LinkForwarderPort* port(const char* what)
{
    LinkForwarderPort* screens = LinkForwarderPort::current();
    if (screens == nullptr)
        Log::error(
            [&] { return QStringLiteral("no screens to forward %1 with").arg(QString::fromLatin1(what)); });
    return screens;
}

} // namespace

std::shared_ptr<LinkForwarder> LinkForwarder::initWithUrl(const QString& url)
{
    // A null url is swapped for a non-null one because isLink tests only for null; otherwise this
    // forwarder would take the file path with a null transfer.
    return std::make_shared<LinkForwarder>(Made{}, url.isNull() ? QString(QLatin1String("")) : url, nullptr);
}

std::shared_ptr<LinkForwarder>
LinkForwarder::initWithFileTransfer(const std::shared_ptr<FileTransfer>& transfer)
{
    return std::make_shared<LinkForwarder>(Made{}, QString(), transfer);
}

LinkForwarder::LinkForwarder(Made, QString url, std::shared_ptr<FileTransfer> transfer)
    : url_(std::move(url)), fileTransfer_(std::move(transfer))
{
}

LinkForwarder::~LinkForwarder() = default;

void LinkForwarder::handleForward(const ForwardSender& sender)
{
    LinkForwarderPort* screens = port("a link");
    if (screens == nullptr)
        return;
    sheet_ = std::make_shared<ActionSheet>(localized("label.forward.doc", "Forward"), nullptr);
    sheet_->addButton(localized("button.via.im", "IM"), [this] { forwardViaIM(); });
    sheet_->addButton(localized("button.via.email", "Email"), [this] { forwardViaEmail(); });
    sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(localized("button.cancel", "Cancel")));
    // The sheet keeps its delegate, and so this forwarder, until it is dismissed.
    sheet_->setDelegate(std::static_pointer_cast<ActionSheetDelegate>(shared_from_this()));
    screens->showActionSheet(*sheet_, sender);
}

void LinkForwarder::actionSheetDidDismissWithButtonIndex(ActionSheet*, int)
{
    // Outlives the delegate call, then goes.
    std::shared_ptr<LinkForwarder> self = shared_from_this();
    // Breaks the ring of forwarder owning sheet and sheet holding delegate. self must be taken
    // first, as this may drop the last other reference.
    sheet_.reset();
    RunLoop::performLater(Owner(), 0, [self] {});
}

QByteArray LinkForwarder::readableFile() const
{
    QByteArray data = fileTransfer_->data();
    // Empty data counts as a failure only when the transfer claims a length: 0 bytes of 500 is an
    // error, 0 of 0 is a valid empty file. Callers therefore test isNull, not isEmpty.
    if (data.isNull() || (data.isEmpty() && fileTransfer_->length() > 0)) {
        Log::error([&] {
            return QStringLiteral("forwarded file cannot be read: %1").arg(fileTransfer_->fileName());
        });
        showError(localized("error.file.not.found", "File not found"));
        return QByteArray();
    }
    return data;
}

void LinkForwarder::forwardViaIM()
{
    LinkForwarderPort* screens = port("by IM");
    if (screens == nullptr)
        return;
    // The bytes are read only as a check and then dropped, since the chat form gets the transfer
    // itself. Checking before the dismissal leaves the modal screen up when the file cannot be
    // read.
    if (!isLink() && readableFile().isNull())
        return;
    if (dismissModalBeforeAction_)
        screens->dismissModal();
    if (isLink())
        screens->openNewIMChat(url_, nullptr, localized("title.forward.link", "Forward Link"),
                               localized("title.forward.link.sms", "Forward Via SMS"));
    else
        screens->openNewIMChat(QString(), fileTransfer_, localized("title.forward.doc", "Forward"),
                               localized("title.forward.doc.sms", "Forward Via SMS"));
}

void LinkForwarder::forwardViaEmail()
{
    LinkForwarderPort* screens = port("by mail");
    if (screens == nullptr)
        return;
    if (dismissModalBeforeAction_)
        screens->dismissModal();
    if (!screens->canSendMail()) {
        Log::info(QStringLiteral("no mail program to forward with"));
        return;
    }
    try {
        if (isLink()) {
            screens->composeMail(QString(), QString(), url_, QByteArray(), QString(), QString());
            return;
        }
        const QByteArray data = readableFile();
        // readableFile has already logged and shown the error.
        if (data.isNull())
            return;
        screens->composeMail(QString(), QString(), QString(), data, fileTransfer_->mimeType(),
                             fileTransfer_->fileName());
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("forward by mail failed"), &e);
        showError(QString::fromUtf8(e.what()));
    }
}
