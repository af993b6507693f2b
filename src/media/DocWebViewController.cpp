/*
 * Shows one transferred file in a full-screen view, choosing the kind of view from its MIME type
 * and its name. loadView() makes the backdrop and the spinner, then viewDidLoad() starts
 * showDocument(): a local file goes straight to showData(), a linked one waits for its download
 * and gets there through transferChanged(). showData() tries picture, PDF, web page and plain text
 * in that order and ends at showInfo() when none fits. One content view is up at a time, because
 * showData() and showInfo() both begin with clearContent(), and each goes in below the spinner.
 */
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
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/web/PdfDocumentView.h"
#include "platform/web/WebView.h"
#include "screenkit/CornerSpinner.h"
#include "shell/Alerts.h"
#include "shell/CellFactory.h"
#include "shell/EditScreenCloser.h"
#include "shell/UICache.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringDecoder>

namespace {

bool isText(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("text/"));
}

// The lookup is exact, so entries must be spelled as FileTypes::extension() returns them; the sets
// below use upper case without the dot. A name without an extension matches nothing.
bool hasExtension(const QString& fileName, const QSet<QString>& extensions)
{
    const QString extension = FileTypes::extension(fileName);
    return !extension.isEmpty() && extensions.contains(extension);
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
        // The width is stored before the callback runs, so a layout pass set off by the callback
        // finds it settled and does not call again. The start value -1 makes the first pass count
        // as a change.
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

DocWebViewController::~DocWebViewController()
{
    // The web view is shared and is given this object as a plain pointer, so another owner could
    // keep it alive and call back after this object is gone.
    if (webView_)
        webView_->setDelegate(nullptr);
}

bool DocWebViewController::isWebDocument(const QString& fileName)
{
    static const QSet<QString> pages = {QStringLiteral("HTM"), QStringLiteral("HTML"), QStringLiteral("XHT"),
                                        QStringLiteral("XHTML")};
    return hasExtension(fileName, pages);
}

// Asked twice, when showInfo() offers the button and again when the file is opened, so a type
// added to this list gets both the offer and the permission.
bool DocWebViewController::opensInDesktopApplication(const QString& fileName)
{
    // Documents only: never a program, a script or a launcher, which the desktop would run.
    static const QSet<QString> documents = {
        QStringLiteral("RTF"), QStringLiteral("DOC"),  QStringLiteral("DOCX"), QStringLiteral("ODT"),
        QStringLiteral("XLS"), QStringLiteral("XLSX"), QStringLiteral("ODS"),  QStringLiteral("CSV"),
        QStringLiteral("PPT"), QStringLiteral("PPTX"), QStringLiteral("ODP")};
    return hasExtension(fileName, documents);
}

void DocWebViewController::loadView()
{
    // The size is only a start; the mask lets the view follow its container. The spinner must
    // exist before viewDidLoad(), since content views are inserted below it and showDocument() may
    // start it.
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
    // When the view is no longer loaded, the content views and the spinner belong to a hierarchy
    // that is gone. They are dropped here; loading the view again makes a new spinner, and
    // viewDidLoad() shows the document afresh.
    if (!isViewLoaded()) {
        clearContent();
        spinner_.reset();
    }
}

void DocWebViewController::doClose()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

// Takes down whatever is shown and returns the fields to their empty state. shown_ is left alone,
// as showData() and showInfo() lead to a new value once their content is up.
void DocWebViewController::clearContent()
{
    if (webView_)
        webView_->setDelegate(nullptr);
    for (const std::shared_ptr<View>& content :
         {std::static_pointer_cast<View>(pdfView_), std::static_pointer_cast<View>(textView_), infoView_,
          std::static_pointer_cast<View>(pictureView_), std::static_pointer_cast<View>(webView_)})
        if (content)
            content->removeFromSuperview();
    webView_.reset();
    openButton_.reset();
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
    // Stays set once the file has arrived, so showPicture() still lays a downloaded picture out at
    // kRemotePictureWidth.
    remote_ = true;
    // A file known by its link: the transfer downloads it, and only a whole answer of status 200
    // becomes the file; the download's end shows here.
    FileTransferStateChangeNotification.observe(lifetime(), fileTransfer_, [this] { transferChanged(); });
    // The observer is registered first so that a change posted while downloadLink() runs is not
    // missed. A download already under way is joined, not started twice; if none can be started,
    // the observer is taken off and the info view shown.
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
    // Notices that come while the transfer is still running are passed over; the first one after
    // that ends the wait.
    if (fileTransfer_->isDownloading() || fileTransfer_->state() == FileTransfer::StateTransferring)
        return;
    NotificationCenter::defaultCenter().removeObserver(lifetime());
    spinner_->stopAnimating();
    if (fileTransfer_->state() == FileTransfer::StateDone) {
        showData(fileTransfer_->data());
        return;
    }
    // With an error object the user reads its description; without one the status is shown, such
    // as "404 - Not Found". When no failure is recorded, the info view appears without an alert.
    if (const auto& failure = fileTransfer_->lastDownloadFailure()) {
        if (failure->error) {
            Log::error([&] {
                return QStringLiteral("open file failed, fileURL=%1, error=%2")
                    .arg(fileTransfer_->fileUrl().toString(), failure->error->description());
            });
            Alerts::showError(localized("error.failed.to.open", "Failed To Open"),
                              failure->error->description());
        } else {
            Alerts::showError(
                QStringLiteral("%1 - %2").arg(QString::number(failure->statusCode), failure->statusText));
        }
    }
    showInfo();
}

void DocWebViewController::unableToOpen(int code)
{
    Log::error([&] {
        return QStringLiteral("unable to open document %1 (%2 %3)")
            .arg(fileTransfer_->fileName(), UrlError::domainName(), QString::number(code));
    });
    unableToOpen(UrlError::standardDescription(code));
}

void DocWebViewController::unableToOpen(const QString& reason)
{
    Alerts::showError(localized("title.unable.to.open.document", "Unable to Open Document"), reason);
}

void DocWebViewController::showData(const QByteArray& data)
{
    clearContent();
    const QString mimeType = fileTransfer_->mimeType();
    // Null is taken as a failed read; an empty but non-null array counts as an empty file and goes
    // on.
    if (data.isNull()) {
        Log::error(
            [&] { return QStringLiteral("open file failed, no data: %1").arg(fileTransfer_->fileName()); });
        const QUrl url = fileTransfer_->fileUrl();
        unableToOpen(url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()) ? UrlError::FileDoesNotExist
                                                                                 : UrlError::NoPermissionsToReadFile);
        showInfo();
        return;
    }
    // A picture that cannot be decoded has already raised its alert in showPicture() and falls
    // through; with an image type and an ordinary picture name it ends at showInfo().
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
            unableToOpen(
                localized("error.document.not.pdf", "The file is no PDF document that can be read."));
            showInfo();
            return;
        }
        pdfView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // Only a view that has loaded its data enters the hierarchy, and it goes under the spinner
        // so the spinner stays visible.
        view()->insertSubviewBelow(pdfView_, spinner_.get());
        shown_ = Shown::Pdf;
        return;
    }
    // Without the engine a page shows its text.
    if (isWebDocument(fileTransfer_->fileName()) && showWebDocument())
        return;
    if (isText(mimeType) || isWebDocument(fileTransfer_->fileName())) {
        showText(data);
        return;
    }
    showInfo();
}

// Returns false without an alert when the file is not local or the page cannot be loaded, so
// showData() can fall back to the page's text.
bool DocWebViewController::showWebDocument()
{
    const QUrl file = fileTransfer_->fileUrl();
    if (!file.isLocalFile())
        return false;
    auto web = std::make_shared<WebView>(view()->bounds(), file);
    web->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    web->setScalesPageToFit(true);
    // Set before loading so that calls made during the load reach the spinner; on failure it is
    // cleared again before the view is let go.
    web->setDelegate(this);
    if (!web->loadDocument()) {
        web->setDelegate(nullptr);
        Log::error([&] {
            return QStringLiteral("no web engine for %1, its text is shown").arg(fileTransfer_->fileName());
        });
        return false;
    }
    webView_ = std::move(web);
    view()->insertSubviewBelow(webView_, spinner_.get());
    shown_ = Shown::Web;
    return true;
}

void DocWebViewController::webViewDidStartLoad(WebView*)
{
    spinner_->startAnimating();
}

void DocWebViewController::webViewDidFinishLoad(WebView*)
{
    spinner_->stopAnimating();
}

void DocWebViewController::webViewDidFailLoadWithError(WebView*, const QString& description)
{
    spinner_->stopAnimating();
    unableToOpen(description);
}

void DocWebViewController::showText(const QByteArray& data)
{
    if (data.size() > kMaxTextBytes)
        Log::info([&] {
            return QStringLiteral("text document cut to %1 bytes: %2")
                .arg(QString::number(kMaxTextBytes), fileTransfer_->fileName());
        });
    // Unlike in stringWithUTF8Data(), bad bytes do not reject the text: they show as replacement
    // characters. The decoder keeps state, so a character cut in two by the 2097152-byte limit is
    // held back and leaves no stray mark at the end.
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(data.left(kMaxTextBytes));
    textView_ = std::make_shared<TextView>(view()->bounds());
    textView_->setEditable(false);
    textView_->setFont(UICache::systemFontOfSize(16));
    textView_->setText(text);
    textView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view()->insertSubviewBelow(textView_, spinner_.get());
    shown_ = Shown::Text;
}

bool DocWebViewController::showPicture(const QByteArray& data)
{
    const Image picture = Image::fromData(data);
    // An empty size is refused here because layoutPicture() divides by the pixel width.
    if (picture.isNull() || picture.pixelSize().isEmpty()) {
        Log::error([&] {
            return QStringLiteral("open file failed, not a readable picture: %1")
                .arg(fileTransfer_->fileName());
        });
        unableToOpen(localized("error.document.not.picture", "The file is no picture that can be read."));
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
    // For a view 768 wide and a picture of 1536 by 1000 the frame is 768 by 500. pictureWidth_
    // cancels out, so a remote picture laid out at 980 gets the same frame; the value itself is
    // seen through pictureLayoutWidth().
    const QSizeF shown(pictureWidth_ * scale, pixels.height() * (qreal(pictureWidth_) / pixels.width()) * scale);
    pictureImage_->setFrame(QRectF(QPointF(0, 0), shown));
    pictureView_->setContentSize(QSizeF(width, shown.height()));
}

void DocWebViewController::showInfo()
{
    clearContent();
    const QRectF bounds = view()->bounds();
    // 140 high and centred: the rows start at 10, 50 and 90, which leaves y at 130 for the button.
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
    if (opensInDesktopApplication(fileTransfer_->fileName()) && fileTransfer_->isDataComplete()) {
        openButton_ = CellFactory::buttonRoundedRect();
        openButton_->setTitle(localized("button.open.in.application", "Open in Default Application"));
        openButton_->setFrame(QRectF(bounds.width() / 2 - 130, y, 260, 40));
        openButton_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
        openButton_->addAction(
            ControlEventTouchUpInside, [this] { openInDesktopApplication(); }, lifetime());
        // The button ends at 170, so the box grows to 190; its top stays, which keeps the rows in
        // place.
        infoView_->setFrame(QRectF(0, bounds.height() / 2 - 70, bounds.width(), 190));
        infoView_->addSubview(openButton_);
    }
    view()->insertSubviewBelow(infoView_, spinner_.get());
    shown_ = Shown::Info;
}

// Public, so it repeats the button's conditions instead of relying on the button being the caller.
void DocWebViewController::openInDesktopApplication()
{
    if (!opensInDesktopApplication(fileTransfer_->fileName()) || !fileTransfer_->isDataComplete())
        return;
    const QUrl file = fileTransfer_->fileUrl();
    // The file may have been moved or deleted since the button was made; isFile() also turns a
    // folder away.
    if (!file.isLocalFile() || !QFileInfo(file.toLocalFile()).isFile()) {
        Log::error([&] {
            return QStringLiteral("open file failed, no saved file: %1").arg(fileTransfer_->fileName());
        });
        Alerts::showError(localized("error.file.not.found", "File not found"));
        return;
    }
    Log::info([&] {
        return QStringLiteral("opening %1 in the desktop's application").arg(fileTransfer_->fileName());
    });
    // A true result means the desktop took the request, not that a program managed to show the
    // file.
    if (!QDesktopServices::openUrl(file)) {
        Log::error([&] { return QStringLiteral("no program opened %1").arg(fileTransfer_->fileName()); });
        unableToOpen(localized("error.no.application.for.document",
                               "No application on this desktop opens documents of this type."));
    }
}
