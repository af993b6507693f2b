/*
 * Shows one picture at a time, chosen from a URL, a contact's icon or a default, and draws it with
 * an optional overlay. setUrlPath leads to reload, which finishes file addresses within the call
 * and without telling the delegate, while web addresses go through an HTTP request whose callbacks
 * decode, cache and show the result. request_ is set just while a web load is under way, and
 * reload does nothing as long as it is. Changes of the shown picture go through setImage, which
 * also asks for the redraw.
 */
#include "screenkit/RemoteImageView.h"

#include "screenkit/HttpRequest.h"
#include "screenkit/RemoteImageCache.h"
#include "screenkit/RemoteImageData.h"
#include "screenkit/RemoteImageViewDelegate.h"

#include "foundation/Log.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Graphics.h"
#include "platform/net/HttpResponse.h"
#include "shell/ImageHelpers.h"
#include "shell/Shadows.h"
#include "shell/UICache.h"

#include <QUrl>

#include <cmath>

namespace {

constexpr const char* kClassName = "RemoteImageView";

bool startsWith(const QString& text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseSensitive);
}

} // namespace

RemoteImageView::RemoteImageView() : RemoteImageView(QRectF()) {}

// The highlight cover is made here once and joins the view tree just while highlighted. setFrame
// uses it without a null check, so it must exist from construction on.
RemoteImageView::RemoteImageView(const QRectF& frame) : Control(frame)
{
    InstanceCount::created(kClassName);
    // It takes no part in touch tracking of its own.
    setEnabled(false);
    highlightLayer_ = std::make_shared<View>();
    highlightLayer_->setBackgroundColor(UICache::colorWithRed(0.25f, 0.25f, 0.25f, 0.75f));
    highlightLayer_->setUserInteractionEnabled(false);
}

RemoteImageView::~RemoteImageView()
{
    // Icon changes are cut off first, since their callback holds a bare pointer to this view.
    observing_.reset();
    stopLoading();
    delegate_ = nullptr;
    InstanceCount::destroyed(kClassName);
}

void RemoteImageView::setUrlPath(const QString& urlPath)
{
    // A default picture on show counts as a picture here, so after a failed web load behind one,
    // reload() tries again but setting the same URL does not.
    if (!image_.isNull() && urlPath == urlPath_)
        return;
    // Must come before reload, which returns at once while request_ is set.
    stopLoading();
    urlPath_ = urlPath;
    if (!urlPath_.isEmpty())
        reload();
    else
        setImage(defaultImage_);
}

void RemoteImageView::setDefaultImage(const Image& image)
{
    defaultImage_ = image;
    if (urlPath_.isEmpty())
        setImage(image);
}

void RemoteImageView::reload()
{
    if (request_ || urlPath_.isEmpty())
        return;
    if (startsWith(urlPath_, QLatin1String("file://"))) {
        loadFile();
        return;
    }
    // For any other scheme the picture already on show stays.
    if (!startsWith(urlPath_, QLatin1String("http://")) && !startsWith(urlPath_, QLatin1String("https://")))
        return;
    request_ = media::HttpRequest::requestWithUrlPath(urlPath_, this);
    if (!image_.isSameObject(defaultImage_))
        setImage(defaultImage_);
}

void RemoteImageView::loadFile()
{
    RemoteImageCache& cache = RemoteImageCache::instance();
    // A hit skips the disk, so a file changed under the same path keeps its old picture until the
    // entry leaves the cache.
    Image picture = cache.imageForURL(urlPath_);
    if (picture.isNull()) {
        const QString path = QUrl(urlPath_).toLocalFile();
        QString why;
        const QByteArray data = RemoteImageData::readDocumentsFile(path, &why);
        if (!data.isEmpty())
            picture = RemoteImageData::decode(data, &why);
        // The reason comes from whichever step failed, the reading or the decoding.
        if (picture.isNull())
            Log::error(QStringLiteral("no picture from file %1: %2").arg(path, why));
        else
            cache.cacheImage(picture, data, urlPath_);
    }
    if (!picture.isSameObject(image_))
        setImage(picture);
}

void RemoteImageView::stopLoading()
{
    if (!request_)
        return;
    // The move empties request_ before the cancel, so isLoading() is already false, and the local
    // pointer keeps the request alive for both calls.
    const std::shared_ptr<media::HttpRequest> request = std::move(request_);
    request->cancel();
    request->setDelegate(nullptr);
}

void RemoteImageView::unsetImage()
{
    stopLoading();
    setImage(Image());
}

void RemoteImageView::setBuddyAccount(const std::shared_ptr<Account>& account)
{
    // Ends the following of the earlier account, so its icon changes cannot replace the new one's.
    // With no new account the icon on show stays.
    observing_.reset();
    if (!account)
        return;
    BuddyIconChangeNotification.observe(
        observing_, account, [this](const Notification& n) { updateBuddyIcon(n.objectPointer<Account>()); });
    // The notification tells of later changes only, so the present icon is fetched here.
    updateBuddyIcon(account.get());
}

void RemoteImageView::updateBuddyIcon(Account* account)
{
    const QSizeF size = Icon::iconSizeMedium();
    Image icon =
        account != nullptr ? account->iconForDisplay(float(size.width()), float(size.height())) : Image();
    if (icon.isNull())
        icon = Icon::noIconImageMedium();
    // The same picture again (a list row set up anew) is not drawn again.
    stopLoading();
    defaultImage_ = icon;
    // With a URL set the view goes blank instead. Setting that same URL again then loads it,
    // because the guard in setUrlPath needs a picture to skip the load.
    setImage(urlPath_.isEmpty() ? icon : Image());
    Shadows::setViewShadowWithOffset(*this, QSizeF(0, 1.0), 0.5f, 1.0f);
}

// Compares identity, not pixels: two separate decodings of one file count as different pictures. A
// null picture also asks for a redraw, which wipes the old one.
void RemoteImageView::setImage(const Image& image)
{
    if (image.isSameObject(image_))
        return;
    image_ = image;
    if (!image.isNull())
        Shadows::checkShadowPath(*this);
    setNeedsDisplay();
}

void RemoteImageView::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    if (highlighted) {
        // The switch is asked just when the cover goes on. Taking it off works regardless, so
        // turning the switch off during a highlight leaves no cover behind.
        if (!highlightEnabled_)
            return;
        highlightLayer_->setFrame(bounds());
        // Copied at each highlight, as the view's corner radius may have changed since the last
        // one.
        highlightLayer_->layer().setCornerRadius(layer().cornerRadius());
        highlightLayer_->setClipsToBounds(true);
        addSubview(highlightLayer_);
    } else if (highlightLayer_->superview() == this) {
        highlightLayer_->removeFromSuperview();
    }
}

void RemoteImageView::setFrame(const QRectF& frame)
{
    Control::setFrame(frame);
    highlightLayer_->setFrame(bounds());
}

void RemoteImageView::setOverlayImage(const Image& image)
{
    overlayImage_ = image;
    // An alpha of 0 set beforehand is raised too, so to hide an overlay set its alpha after the
    // image; an earlier 0.4 is kept.
    if (!image.isNull() && overlayAlpha_ == 0)
        overlayAlpha_ = 1.0f;
    setNeedsDisplay();
}

void RemoteImageView::setOverlayAlpha(float alpha)
{
    overlayAlpha_ = alpha;
    if (!overlayImage_.isNull())
        setNeedsDisplay();
}

bool RemoteImageView::isLoading() const
{
    return request_ && request_->isLoading();
}

// A contact's icon does not count as loaded, since updateBuddyIcon makes it the default picture as
// well.
bool RemoteImageView::isLoaded() const
{
    return !image_.isNull() && !image_.isSameObject(defaultImage_);
}

void RemoteImageView::drawRect(Graphics& g, const QRectF&)
{
    const qreal border = layer().borderWidth();
    // The picture stays inside the border: bounds of 100 x 100 with a border of 2 leave 96 x 96 at
    // (2, 2). The overlay below is centred in the full bounds and drawn last, on top.
    const QRectF r = bounds().adjusted(border, border, -border, -border);
    if (!image_.isNull()) {
        switch (contentMode()) {
        case ContentMode::ScaleAspectFit:
            ImageHelpers::drawInRectKeepAspectRatio(image_, g, r, 1.0f);
            break;
        case ContentMode::ScaleAspectFill:
            ImageHelpers::drawInRectFillKeepAspectRatio(image_, g, r, 1.0f);
            break;
        case ContentMode::Center: {
            const QSizeF size = image_.size();
            // Truncation keeps the offset whole, so the picture is not blurred by half steps: 25
            // wide in 50 gives 12, not 12.5. A picture 61 wide gives -5 and sticks out on both
            // sides.
            image_.drawAtPoint(g, QPointF(r.x() + std::trunc((r.width() - size.width()) / 2),
                                          r.y() + std::trunc((r.height() - size.height()) / 2)));
            break;
        }
        default:
            image_.drawInRect(g, r);
            break;
        }
    }
    if (!overlayImage_.isNull() && overlayAlpha_ > 0)
        ImageHelpers::drawAtCenterInRectKeepSize(overlayImage_, g, bounds(), overlayAlpha_);
}

// ---- the web load

void RemoteImageView::httpRequestDidStartRequest(media::HttpRequest* request)
{
    // Keeps one request at a time: a different one still held is stopped before the new one takes
    // its place.
    if (request_ && request_.get() != request) {
        Log::error(QStringLiteral("*******   DUPLICATE REQUEST, KILLING OLD ONE!!!!"));
        stopLoading();
    }
    request_ = request->shared_from_this();
    if (delegate_ != nullptr)
        delegate_->imageViewDidStartLoad(this);
}

// The identity check lets a request that was already replaced end without clearing the current
// one.
void RemoteImageView::finishRequest(media::HttpRequest* request)
{
    // Before the delegate hears of it: it may start the next load.
    if (request_.get() == request)
        request_.reset();
}

void RemoteImageView::failLoad(const std::optional<UrlError>& error)
{
    if (delegate_ != nullptr)
        delegate_->imageViewDidFailLoadWithError(this, error);
}

void RemoteImageView::httpRequestDidFinishLoading(media::HttpRequest* request)
{
    // A delegate may let go of the last owner of this view during a call; this reference keeps it
    // alive until the method returns.
    const std::shared_ptr<View> keep = weak_from_this().lock();
    finishRequest(request);
    if (request->error()) {
        failLoad(request->error());
        return;
    }
    const QByteArray& data = request->responseData();
    if (request->response().statusCode() != 200 || data.isEmpty()) {
        // No error object goes along here: the transfer itself worked, but its status or content
        // is of no use.
        failLoad(std::nullopt);
        return;
    }
    QString why;
    const Image image = RemoteImageData::decode(data, &why);
    if (image.isNull()) {
        Log::error(QStringLiteral("error creating image from remote data: %1").arg(why));
        failLoad(std::nullopt);
        return;
    }
    // reload does not look in the cache for web addresses; the entry serves other users of the
    // cache and records the picture's size.
    RemoteImageCache::instance().cacheImage(image, data, request->url());
    // A delegate that declines the update still gets the picture in the call below. Otherwise
    // image() is already the new one by then.
    if (delegate_ == nullptr || !delegate_->doNotUpdateImageOnLoadForImageView(this))
        setImage(image);
    // Tested again because the delegate may have detached itself in the call above.
    if (delegate_ != nullptr)
        delegate_->imageViewDidLoadImage(this, image);
}

void RemoteImageView::httpRequestDidFailWithError(media::HttpRequest* request,
                                                  const std::optional<UrlError>& error)
{
    // Needed as in the finishing callback, since failLoad calls the delegate.
    const std::shared_ptr<View> keep = weak_from_this().lock();
    finishRequest(request);
    failLoad(error);
}
