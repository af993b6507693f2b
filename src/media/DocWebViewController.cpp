#include "media/DocWebViewController.h"

#include "foundation/FileTypes.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "foundation/Util.h"
#include "model/FileTransfer.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/UrlError.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/web/PdfDocumentView.h"
#include "screenkit/CornerSpinner.h"
#include "shell/GUIUtil.h"
#include "shell/UICache.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStringDecoder>

namespace {

bool isText(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("text/"));
}

// Lays its picture out again whenever its width changes.
class PictureScrollView : public ScrollView {
public:
    PictureScrollView(const QRectF& frame, std::function<void()> relayout)
        : ScrollView(frame), relayout_(std::move(relayout))
    {
    }
    void layoutSubviews() override
    {
        ScrollView::layoutSubviews();
        if (bounds().width() != laidOutWidth_) {
            laidOutWidth_ = bounds().width();
            relayout_();
        }
    }

private:
    std::function<void()> relayout_;
    qreal laidOutWidth_ = -1;
};

} // namespace

DocWebViewController::DocWebViewController(const std::shared_ptr<FileTransfer>& transfer)
    : fileTransfer_(transfer)
{
    setTitle(transfer->fileName());
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem*) { doClose(); }, lifetime()));
}

DocWebViewController::~DocWebViewController() = default;

void DocWebViewController::loadView()
{
    auto view = std::make_shared<View>(QRectF(0, 0, 768, 960));
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->setBackgroundColor(Color::fromWhite(0.35));
    setView(view);
    spinner_ = CornerSpinner::addTo(*view, ActivityIndicatorStyle::WhiteLarge);
}

void DocWebViewController::viewDidLoad()
{
    UIViewPelluneController::viewDidLoad();
    showDocument();
}

void DocWebViewController::didReceiveMemoryWarning()
{
    UIViewPelluneController::didReceiveMemoryWarning();
    if (!isViewLoaded()) {
        clearContent();
        spinner_.reset();
    }
}

void DocWebViewController::doClose()
{
    GUIUtil::closeEditViewControllerForModal(*this, true);
}

void DocWebViewController::clearContent()
{
    for (const std::shared_ptr<View>& content :
         {std::static_pointer_cast<View>(pdfView_), std::static_pointer_cast<View>(textView_), infoView_,
          std::static_pointer_cast<View>(pictureView_)})
        if (content)
            content->removeFromSuperview();
    pdfView_.reset();
    textView_.reset();
    infoView_.reset();
    pictureView_.reset();
    pictureImage_.reset();
    pictureWidth_ = 0;
}

void DocWebViewController::showDocument()
{
    const QUrl url = fileTransfer_->fileUrl();
    if (url.isEmpty())
        return;
    if (url.isLocalFile()) {
        showData(fileTransfer_->data());
        return;
    }
    remote_ = true;
    // A file known by its link: the transfer downloads it, and only a whole answer of status 200
    // becomes the file; the download's end shows here.
    NotificationCenter::defaultCenter().addObserver(lifetime(), FileTransferStateChangeNotification,
                                                    fileTransfer_,
                                                    [this](const Notification&) { transferChanged(); });
    if (fileTransfer_->isDownloading() || fileTransfer_->downloadLink()) {
        // How it fails is told here, once, while this screen is there to tell it.
        fileTransfer_->leaveDownloadAlertsTo(weak_from_this());
        shown_ = Shown::Downloading;
        spinner_->startAnimating();
        return;
    }
    NotificationCenter::defaultCenter().removeObserver(lifetime());
    showInfo();
}

void DocWebViewController::transferChanged()
{
    if (fileTransfer_->isDownloading() || fileTransfer_->state() == FileTransfer::StateTransferring)
        return;
    NotificationCenter::defaultCenter().removeObserver(lifetime());
    spinner_->stopAnimating();
    if (fileTransfer_->state() == FileTransfer::StateDone) {
        showData(fileTransfer_->data());
        return;
    }
    if (const auto& failure = fileTransfer_->lastDownloadFailure()) {
        if (failure->error) {
            Log::error([&] {
                return QStringLiteral("open file failed, fileURL=%1, error=%2")
                    .arg(fileTransfer_->fileUrl().toString(), failure->error->description());
            });
            GUIUtil::showError(localized("error.failed.to.open", "Failed To Open"),
                               failure->error->description());
        } else {
            GUIUtil::showError(QStringLiteral("%1 - %2").arg(QString::number(failure->statusCode), failure->statusText));
        }
    }
    showInfo();
}

void DocWebViewController::unableToOpen(int code)
{
    GUIUtil::showError(localized("error.unable.to.open.document", "Unable to open document (%@ - %d)")
                           .replace(QLatin1String("%@"), UrlError::domainName())
                           .replace(QLatin1String("%d"), QString::number(code)));
}

void DocWebViewController::showData(const QByteArray& data)
{
    clearContent();
    const QString mimeType = fileTransfer_->mimeType();
    if (data.isNull()) {
        Log::error(
            [&] { return QStringLiteral("open file failed, no data: %1").arg(fileTransfer_->fileName()); });
        const QUrl url = fileTransfer_->fileUrl();
        unableToOpen(url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()) ? UrlError::FileDoesNotExist
                                                                                 : UrlError::NoPermissionsToReadFile);
        showInfo();
        return;
    }
    if (FileTypes::isImage(mimeType) && showPicture(data))
        return;
    if (mimeType == QLatin1String("application/pdf")) {
        pdfView_ = std::make_shared<PdfDocumentView>(view()->bounds());
        if (!pdfView_->loadData(data)) {
            Log::error([&] {
                return QStringLiteral("open file failed, not a readable PDF: %1")
                    .arg(fileTransfer_->fileName());
            });
            pdfView_.reset();
            unableToOpen(UrlError::CannotDecodeContentData);
            showInfo();
            return;
        }
        pdfView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        view()->insertSubviewBelow(pdfView_, spinner_.get());
        shown_ = Shown::Pdf;
        return;
    }
    if (isText(mimeType)) {
        if (data.size() > kMaxTextBytes)
            Log::info([&] {
                return QStringLiteral("text document cut to %1 bytes: %2")
                    .arg(QString::number(kMaxTextBytes), fileTransfer_->fileName());
            });
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString text = decode(data.left(kMaxTextBytes));
        textView_ = std::make_shared<TextView>(view()->bounds());
        textView_->setEditable(false);
        textView_->setFont(UICache::systemFontOfSize(16));
        textView_->setText(text);
        textView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        view()->insertSubviewBelow(textView_, spinner_.get());
        shown_ = Shown::Text;
        return;
    }
    showInfo();
}

bool DocWebViewController::showPicture(const QByteArray& data)
{
    const Image picture = Image::fromData(data);
    if (picture.isNull() || picture.pixelSize().isEmpty()) {
        Log::error([&] {
            return QStringLiteral("open file failed, not a readable picture: %1")
                .arg(fileTransfer_->fileName());
        });
        unableToOpen(UrlError::CannotDecodeContentData);
        return false;
    }
    pictureWidth_ = remote_ ? kRemotePictureWidth : picture.pixelSize().width();
    pictureView_ = std::make_shared<PictureScrollView>(view()->bounds(), [this] { layoutPicture(); });
    pictureView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    pictureView_->setBackgroundColor(Color::blackColor());
    pictureImage_ = std::make_shared<ImageView>(picture);
    pictureView_->addSubview(pictureImage_);
    view()->insertSubviewBelow(pictureView_, spinner_.get());
    shown_ = Shown::Picture;
    layoutPicture();
    return true;
}

// The page is laid out at the picture's width and scaled to fit the view's width; the picture
// sits at its top left, its height following its shape.
void DocWebViewController::layoutPicture()
{
    if (!pictureView_ || !pictureImage_ || pictureWidth_ <= 0)
        return;
    const QSize pixels = pictureImage_->image().pixelSize();
    const qreal width = pictureView_->bounds().width();
    const qreal scale = width / pictureWidth_;
    const QSizeF shown(pictureWidth_ * scale, pixels.height() * (qreal(pictureWidth_) / pixels.width()) * scale);
    pictureImage_->setFrame(QRectF(QPointF(0, 0), shown));
    pictureView_->setContentSize(QSizeF(width, shown.height()));
}

void DocWebViewController::showInfo()
{
    clearContent();
    const QRectF bounds = view()->bounds();
    infoView_ = std::make_shared<View>(QRectF(0, bounds.height() / 2 - 70, bounds.width(), 140));
    infoView_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin | FlexibleBottomMargin);
    infoView_->setBackgroundColor(Color::clearColor());
    const QString type = fileTransfer_->mimeType();
    const QString details = FormatFileSize(std::int32_t(fileTransfer_->length())) +
                            (type.isNull() ? QString() : QStringLiteral(", ") + type);
    const struct {
        QString text;
        Font font;
        Color color;
    } lines[] = {
        {fileTransfer_->fileName(), UICache::boldSystemFontOfSize(20), Color::whiteColor()},
        {details, UICache::systemFontOfSize(16), Color::fromWhite(0.85)},
        {Util::localizedString(QStringLiteral("label.no.preview"), QStringLiteral("No preview")),
         UICache::systemFontOfSize(16), Color::fromWhite(0.7)},
    };
    qreal y = 10;
    for (const auto& line : lines) {
        auto label = std::make_shared<Label>();
        label->setFrame(QRectF(20, y, bounds.width() - 40, 30));
        label->setAutoresizingMask(FlexibleWidth);
        label->setBackgroundColor(Color::clearColor());
        label->setText(line.text);
        label->setFont(line.font);
        label->setTextColor(line.color);
        label->setTextAlignment(TextAlignment::Center);
        infoView_->addSubview(label);
        y += 40;
    }
    view()->insertSubviewBelow(infoView_, spinner_.get());
    shown_ = Shown::Info;
}
