/*
 * Fills a chat balloon with a file transfer: thumbnail, name, status line, spinner and info
 * button. size measures the row for its widest status, setUpForBubble places the subviews, and
 * drawRectForBubble paints the texts and the direct or link icon. Taps lead, by direction and
 * state, to accepting, downloading, resending or viewing. The transfer's notifications then
 * refresh subviews and drawing, and a received file opens by itself if its download was begun
 * here.
 */
#include "chat/FileTransferBubbleGut.h"

#include "chat/Bubble.h"
#include "chat/BubbleStyle.h"
#include "chat/MessageViewItem.h"
#include "foundation/FileTypes.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "media/UIButtonInTable.h"
#include "model/Chat.h"
#include "model/FileTransfer.h"
#include "model/User.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/TouchEvent.h"
#include "screenkit/Navigator.h"
#include "shell/Alerts.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/UICache.h"

#include <QPainter>

#include <algorithm>

namespace {

// Takes in StateLinkOnly, unlike hidesInfo, so a file known by its link has a grey name but keeps
// its info button.
bool isGrey(std::int32_t state)
{
    return state == FileTransfer::StateConnecting || state == FileTransfer::StateRequested ||
           state == FileTransfer::StateTransferring || state == FileTransfer::StateLinkOnly;
}

// Must stay within the states of hidesInfo: the spinner and the info button share the same corner.
bool isRunning(std::int32_t state)
{
    return state == FileTransfer::StateRequested || state == FileTransfer::StateTransferring;
}

bool hidesInfo(std::int32_t state)
{
    return state == FileTransfer::StateConnecting || state == FileTransfer::StateRequested ||
           state == FileTransfer::StateTransferring;
}

Font nameFont()
{
    return UICache::systemFontOfSize(BubbleStyle::bubbleTextFontSize());
}

Font statusFont()
{
    return UICache::systemFontOfSize(BubbleStyle::bubbleTextFontSize() - 2);
}

} // namespace

FileTransferBubbleGut::FileTransferBubbleGut(std::shared_ptr<FileTransfer> transfer, MessageViewItem* owner,
                                             std::weak_ptr<Navigator> navigator)
    : owner_(owner), navigator_(std::move(navigator)), fileTransfer_(std::move(transfer))
{
    FileTransferStateChangeNotification.observe(lifetime_, fileTransfer_,
                                                [this] { onTransferStateChange(); });
    FileTransferLinkChangeNotification.observe(lifetime_, fileTransfer_, [this] { onLinkChange(); });
}

FileTransferBubbleGut::~FileTransferBubbleGut()
{
    // The alert may still be showing and knows this content by a plain pointer, so it is cut off
    // here; the cast names the overload that takes one.
    if (receiveAlert_)
        receiveAlert_->setDelegate(static_cast<AlertViewDelegate*>(nullptr));
}

// Only the width is worked out. A name at most 24 points high gives the widest line plus 80: a
// widest line of 150 makes 230, raised to kMinWidth if lower, then capped at maxWidth. A taller,
// wrapped name takes all of maxWidth.
QSizeF FileTransferBubbleGut::size(int maxWidth) const
{
    const QSizeF name =
        StringDrawing::sizeWithFont(fileTransfer_->fileName(), nameFont(),
                                    QSizeF(std::max(0, maxWidth - 80), 400), LineBreakMode::WordWrap);
    // The status line must fit too, or its end would be cut off by the balloon's edge: the widest
    // it shows in any state, since the row is not measured again when the state changes.
    const QString size = FormatFileSize(
        std::int32_t(std::min<std::uint32_t>(fileTransfer_->length(), std::uint32_t(INT32_MAX))));
    qreal widest = name.width();
    for (const QString& line :
         {fileTransfer_->localizedStatusDescription(), QStringLiteral("Incoming request... %1").arg(size),
          QStringLiteral("%1 / %2").arg(size, size)})
        widest = std::max(widest, StringDrawing::sizeWithFont(line, statusFont()).width());
    const qreal width =
        name.height() <= 24 ? std::min(std::max(widest + 80, kMinWidth), qreal(maxWidth)) : qreal(maxWidth);
    return QSizeF(width, kHeight);
}

void FileTransferBubbleGut::setUpForBubble(Bubble& bubble)
{
    // The subviews are made once and moved to whichever balloon shows this content, so their
    // actions are added only once.
    if (!thumbnailButton_) {
        thumbnailButton_ = std::make_shared<UIButtonInTable>(ButtonType::Custom);
        thumbnailButton_->addAction(
            ControlEventTouchUpInside, [this] { viewDocument(); }, lifetime_);
        activityView_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White);
        activityView_->setAutoresizingMask(FlexibleLeftMargin);
        detailDisclosureButton_ = Button::buttonWithType(ButtonType::InfoLight);
        detailDisclosureButton_->setContentEdgeInsets(EdgeInsets{15, 0, 10, 10});
        detailDisclosureButton_->setShowsTouchWhenHighlighted(true);
        detailDisclosureButton_->sizeToFit();
        detailDisclosureButton_->setAutoresizingMask(FlexibleLeftMargin);
        detailDisclosureButton_->addAction(
            ControlEventTouchUpInside, [this] { showDetailActions(detailDisclosureButton_.get()); },
            lifetime_);
    }
    const qreal right = bubble.bounds().right();
    thumbnailButton_->setImage(thumbnail());
    // Applied here too, since setTouchEnabled may have been called before the buttons existed.
    thumbnailButton_->setEnabled(touchEnabled_);
    thumbnailButton_->setFrame(QRectF(18, 6, 48, 48));
    bubble.addSubview(thumbnailButton_);
    activityView_->setFrame(QRectF(right - 40, 18, 24, 24));
    bubble.addSubview(activityView_);
    // Only the position changes; the size stays as sizeToFit left it. With right at 240 the button
    // starts at 199 and the spinner at 200, one over the other, so updateSubviews hides the button
    // while the spinner runs.
    QRectF info = detailDisclosureButton_->frame();
    info.moveTopLeft(QPointF(right - 41, 6));
    detailDisclosureButton_->setFrame(info);
    detailDisclosureButton_->setEnabled(touchEnabled_);
    bubble.addSubview(detailDisclosureButton_);
    updateSubviews();
}

void FileTransferBubbleGut::updateSubviews()
{
    const std::int32_t state = fileTransfer_->state();
    if (activityView_) {
        if (isRunning(state))
            activityView_->startAnimating();
        else
            activityView_->stopAnimating();
    }
    if (detailDisclosureButton_)
        detailDisclosureButton_->setAlpha(hidesInfo(state) ? 0 : 1);
}

// In a rect 200 wide the name gets 52 to 172 and the icon starts at 182, so they stay apart; the
// status line below runs on to the right edge.
void FileTransferBubbleGut::drawRectForBubble(Graphics& g, const QRectF& rect, Bubble&)
{
    const FileTransfer& t = *fileTransfer_;
    if (t.isByLink())
        Image::named(QStringLiteral("link_48.png"))
            .drawInRect(g, QRectF(rect.right() - 18, rect.top() + 4, 14, 14));
    else
        Image::named(QStringLiteral("direct_48.png"))
            .drawInRect(g, QRectF(rect.right() - 18, rect.top() + 6, 14, 14));
    g.setFillColor(isGrey(t.state()) ? Color::grayColor() : Color::blackColor());
    StringDrawing::drawInRect(g, t.fileName(),
                              QRectF(rect.left() + 52, rect.top() + 4, rect.width() - 80, 22), nameFont(),
                              LineBreakMode::TailTruncation);
    g.setFillColor(Color::fromWhite(0.25));
    // A balloon narrowed to its row's width shortens the status line with an ellipsis.
    StringDrawing::drawAtPoint(g, t.localizedStatusDescription(), QPointF(rect.left() + 52, rect.top() + 27),
                               std::max<qreal>(0, rect.right() - rect.left() - 52), statusFont(),
                               LineBreakMode::TailTruncation);
}

Image FileTransferBubbleGut::thumbnail() const
{
    const FileTransfer& t = *fileTransfer_;
    // An incoming picture is decoded only once the transfer is done, an outgoing one in any state
    // but StateLinkOnly; data that gives no image falls through to the icons below.
    if (t.isImage() && t.state() != FileTransfer::StateLinkOnly &&
        (t.isOutgoing() || t.state() == FileTransfer::StateDone)) {
        const Image picture = Image::fromData(t.data(), QSizeF(48, 48), 2.0);
        if (!picture.isNull())
            return picture;
    }
    if (t.isVideo())
        return Image::named(QStringLiteral("file_video_48.png"));
    if (t.isAudio())
        return Image::named(QStringLiteral("file_sound_48.png"));
    const QString extension = t.extension();
    if (extension.isEmpty())
        return Image::named(QStringLiteral("file_48.png"));
    // The page with the extension over it, on a clear ground.
    constexpr qreal kScale = 2;
    QImage pixels(int(48 * kScale), int(48 * kScale), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        painter.scale(kScale, kScale);
        Image::named(QStringLiteral("file_48.png")).paint(painter, QRectF(0, 0, 48, 48));
        painter.setPen(QColor(0, 0, 255));
        painter.setFont(UICache::boldSystemFontOfSize(12).qfont());
        // Five characters at most: "numbers" shows as "numbe".
        painter.drawText(QRectF(0, 14, 48, 20), Qt::AlignCenter, extension.left(5));
    }
    return Image(pixels, kScale);
}

// Returns true and marks the event only when the tap had a use. The order of the cases matters: an
// outgoing file that failed offers a resend even if it could be opened, and an incoming offer is
// put to the user before anything is viewed.
bool FileTransferBubbleGut::handleTouchEnded(const QPointF&, TouchEvent* event)
{
    const FileTransfer& t = *fileTransfer_;
    Log::info(
        [&] { return QStringLiteral("TOUCH ENDED INSIDE FILE TRANSFER BUBBLE: %1").arg(t.fileName()); });
    if (!touchEnabled_)
        return false;
    const std::int32_t state = t.state();
    if (t.isIncoming() && state == FileTransfer::StateRequested) {
        launchReceiveFileAlert();
    } else if (t.isIncoming() && state == FileTransfer::StateLinkOnly) {
        downloadFile();
    } else if (t.isOutgoing() &&
               (state == FileTransfer::StateDeclined || state == FileTransfer::StateFailed)) {
        launchResendAlert();
    } else if (fileTransfer_->fileUrl().isValid() && !t.mimeType().isEmpty()) {
        viewDocument();
    } else {
        return false;
    }
    if (event != nullptr)
        event->markHandled();
    return true;
}

void FileTransferBubbleGut::setTouchEnabled(bool enabled)
{
    touchEnabled_ = enabled;
    if (thumbnailButton_)
        thumbnailButton_->setEnabled(enabled);
    if (detailDisclosureButton_)
        detailDisclosureButton_->setEnabled(enabled);
}

// Also reached from the thumbnail and openSoon, so it checks the two incoming states itself: an
// offer needs an answer, and a linked file its download, before viewing. Without a valid file URL,
// or with the navigator gone, nothing opens.
void FileTransferBubbleGut::viewDocument()
{
    Log::info(QStringLiteral("VIEW IMAGE CLICKED!!!"));
    const FileTransfer& t = *fileTransfer_;
    if (t.isIncoming() && t.state() == FileTransfer::StateRequested) {
        launchReceiveFileAlert();
        return;
    }
    if (t.isIncoming() && t.state() == FileTransfer::StateLinkOnly) {
        downloadFile();
        return;
    }
    if (fileTransfer_->fileUrl().isValid()) {
        if (const std::shared_ptr<Navigator> navigator = navigator_.lock())
            navigator->viewDoc(fileTransfer_);
    }
}

// What downloadLink returns is kept in the flag, by which onTransferStateChange knows to open the
// file when it is done.
void FileTransferBubbleGut::downloadFile()
{
    const FileTransfer& t = *fileTransfer_;
    if (!t.isIncoming() || t.state() != FileTransfer::StateLinkOnly)
        return;
    // Only web links, status 200 and exactly the announced bytes count as received (the record
    // checks); anything else leaves the file known by its link for another tap.
    linkDownloadInProgress_ = fileTransfer_->downloadLink();
}

void FileTransferBubbleGut::launchReceiveFileAlert()
{
    const FileTransfer& t = *fileTransfer_;
    QString message = localized("format.incoming.file.msg", "File: %@\nSize: %@");
    // FormatFileSize is given a signed 32-bit number, so a length of 3,000,000,000 is passed as
    // 2,147,483,647 instead of turning negative.
    const QString size =
        FormatFileSize(std::int32_t(std::min<std::uint32_t>(t.length(), std::uint32_t(INT32_MAX))));
    // The placeholders in order; a name with "%@" in it is not filled again.
    const qsizetype first = message.indexOf(QLatin1String("%@"));
    if (first >= 0) {
        message.replace(first, 2, t.fileName());
        // With the default text, the name "a%@b.txt" goes in at 6 and is 8 long, so the search for
        // the size's placeholder starts at 14, past the name's own "%@".
        const qsizetype second = message.indexOf(QLatin1String("%@"), first + t.fileName().size());
        if (second >= 0)
            message.replace(second, 2, size);
    }
    // An earlier alert loses its delegate, so its buttons no longer act on this transfer.
    if (receiveAlert_)
        receiveAlert_->setDelegate(static_cast<AlertViewDelegate*>(nullptr));
    receiveAlert_ = std::make_shared<AlertView>(localized("label.incoming.file", "Incoming File"), message,
                                                this, localized("button.cancel", "Cancel"),
                                                QStringList{localized("button.accept", "Accept")});
    receiveAlert_->show();
}

void FileTransferBubbleGut::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    if (alertView != receiveAlert_.get())
        return;
    FileTransfer& t = *fileTransfer_;
    // The offer may have failed or been withdrawn while the alert showed.
    if (!t.isIncoming() || t.state() != FileTransfer::StateRequested)
        return;
    if (buttonIndex == alertView->cancelButtonIndex()) {
        t.denyReceiveFile();
    } else {
        // Set before accepting, so that a state change raised during the call already finds it.
        directDLInProgress_ = true;
        t.acceptReceiveFile();
    }
}

void FileTransferBubbleGut::launchResendAlert()
{
    // The question may outlive this balloon content; the answer needs only the transfer.
    const std::shared_ptr<FileTransfer> transfer = fileTransfer_;
    auto answer = OKCancelActionDelegate::initWithTarget([transfer] { resendTransfer(transfer); }, {});
    auto alert = std::make_shared<AlertView>(
        localized("label.resend", "Resend"),
        localized("label.resend.prompt", "Do you want to resend the file?"), nullptr,
        localized("button.no", "No"), QStringList{localized("button.yes", "Yes")});
    alert->setDelegate(answer);
    alert->show();
}

void FileTransferBubbleGut::resend()
{
    resendTransfer(fileTransfer_);
}

// Sends the bytes through the chat again under the same name; the old transfer is only read here.
// isNull tells missing data from empty data, so an empty but non-null array is still sent. An
// unknown chat gives the same error as missing data.
void FileTransferBubbleGut::resendTransfer(const std::shared_ptr<FileTransfer>& transfer)
{
    FileTransfer& t = *transfer;
    if (!t.isOutgoing())
        return;
    const QByteArray data = t.data();
    const std::shared_ptr<Chat> chat = user().chatFromChatID(t.chatID());
    if (data.isNull() || !chat) {
        Alerts::showError(localized("error.file.not.found", "File Not Found"));
        return;
    }
    chat->sendFile(t.fileName(), data);
}

void FileTransferBubbleGut::showDetailActions(View* sender)
{
    if (const std::shared_ptr<Navigator> navigator = navigator_.lock())
        navigator->showFileDetails(fileTransfer_, sender);
}

// A length of zero gives 0 rather than a division by zero. With 50 of 200 bytes and a width of 100
// the result is 25.
qreal FileTransferBubbleGut::calculateProgressWidth(qreal width) const
{
    const std::uint32_t length = fileTransfer_->length();
    return length == 0 ? 0 : width * qreal(fileTransfer_->completedLength()) / qreal(length);
}

void FileTransferBubbleGut::redraw()
{
    if (owner_ != nullptr)
        owner_->invalidateView();
}

void FileTransferBubbleGut::onTransferStateChange()
{
    Log::info(QStringLiteral("transfer state changed"));
    const FileTransfer& t = *fileTransfer_;
    const std::int32_t state = t.state();
    updateSubviews();
    // Of the thumbnails only a picture's depends on the state, so other kinds keep theirs.
    if (thumbnailButton_ && t.isIncoming() && t.isImage() &&
        (state == FileTransfer::StateDone || state == FileTransfer::StateLinkOnly))
        thumbnailButton_->setImage(thumbnail());
    redraw();
    if (state == FileTransfer::StateDone && t.isIncoming() &&
        (directDLInProgress_ || linkDownloadInProgress_)) {
        // Cleared before opening, so a second notice of StateDone doesn't open the file again.
        directDLInProgress_ = false;
        linkDownloadInProgress_ = false;
        openSoon();
    } else if (state == FileTransfer::StateLinkOnly && !t.isDownloading()) {
        // Back to the link with no download under way, the attempt has ended without the file; a
        // later finish must not open it unasked.
        linkDownloadInProgress_ = false;
    }
}

void FileTransferBubbleGut::openSoon()
{
    // Put off to a later turn of the run loop, so the viewer doesn't open inside the state
    // notification; tied to lifetime_ because this content may be gone by then.
    RunLoop::performLater(lifetime_, 0, [this] { viewDocument(); });
}

void FileTransferBubbleGut::onLinkChange()
{
    Log::info(QStringLiteral("link state changed"));
    // isByLink picks the icon in drawRectForBubble, so the balloon is repainted as well as given a
    // new thumbnail.
    redraw();
    if (thumbnailButton_)
        thumbnailButton_->setImage(thumbnail());
}
