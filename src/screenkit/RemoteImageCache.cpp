/*
 * Keeps decoded pictures in a least-recently-used store. The entries, the use list and the byte
 * total must change together, since each entry holds an iterator into the list. Pictures come in
 * through cacheImage, either from a caller or at the end of a prefetch, which runs from
 * prefetchImageAtUrl through the request callbacks and ends in cacheImage or prefetchFailed. Until
 * then a null picture of 0 bytes holds the URL's place.
 */
#include "screenkit/RemoteImageCache.h"

#include "platform/core/MemoryWarning.h"
#include "screenkit/HttpRequest.h"
#include "screenkit/RemoteImageData.h"

#include "foundation/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Tunable.h"

namespace {

// Counts 4 bytes a pixel whatever the source format: 1000 x 500 pixels cost 2,000,000 bytes. The
// sides are widened before they are multiplied, so the product cannot overflow an int.
qint64 pixelBytes(const Image& image)
{
    const QSize size = image.pixelSize();
    return qint64(size.width()) * qint64(size.height()) * 4;
}

} // namespace

RemoteImageCache& RemoteImageCache::instance()
{
    static auto* cache = new RemoteImageCache();
    // The bound is a knob and the pictures a cache: a test that changed either leaves the next
    // one the bound it found and none of its pictures.
    [[maybe_unused]] static const bool tracked = [] {
        // The first function notes the bound in force and returns one that restores it; the second
        // goes back to the default bound. Either way the pictures and prefetches are dropped.
        TunableRegistry::entries().push_back(
            {[] { return std::function<void()>([kept = cache->maxBytes_] { cache->forgetAll(kept); }); },
             [] { cache->forgetAll(kDefaultMaxBytes); }});
        return true;
    }();
    return *cache;
}

void RemoteImageCache::forgetAll(qint64 maxBytes)
{
    // Each request loses its delegate before it is cancelled, so nothing a cancel might report can
    // change prefetches_ while the loop walks it.
    for (const std::shared_ptr<media::HttpRequest>& request : std::as_const(prefetches_)) {
        request->setDelegate(nullptr);
        request->cancel();
    }
    prefetches_.clear();
    entries_.clear();
    uses_.clear();
    sizes_.clear();
    totalBytes_ = 0;
    maxBytes_ = maxBytes;
}

RemoteImageCache::RemoteImageCache()
{
    MemoryWarningNotification.observe(lifetime_, {}, [this] { onMemoryWarning(); });
}

RemoteImageCache::~RemoteImageCache() = default;

Image RemoteImageCache::imageForURL(const QString& url)
{
    if (url.isEmpty())
        return {};
    const auto it = entries_.find(url);
    if (it == entries_.end())
        return {};
    // Splicing moves the list node itself, so the iterator kept in the entry stays valid.
    uses_.splice(uses_.end(), uses_, it->use);
    return it->image;
}

void RemoteImageCache::cacheImage(const Image& image, const QByteArray&, const QString& url)
{
    if (url.isEmpty())
        return;
    // Noted before the checks below, so the size is known even for a picture too large to keep; a
    // null picture overwrites it with an empty size.
    sizes_.insert(url, image.isNull() ? QSizeF() : image.size());
    // Takes the old entry's bytes off the total, and clears the marker of a prefetch that ends
    // here.
    remove(url);
    const qint64 bytes = image.isNull() ? 0 : pixelBytes(image);
    // At the default bound of 67,108,864 bytes a 4096 x 4096 picture just fits, while a 5000 x
    // 4000 one needs 80,000,000 and is not kept.
    if (image.isNull() || bytes > maxBytes_)
        return;
    uses_.push_back(url);
    entries_.insert(url, Entry{image, bytes, std::prev(uses_.end())});
    totalBytes_ += bytes;
    trim();
}

void RemoteImageCache::remove(const QString& url)
{
    const auto it = entries_.find(url);
    if (it == entries_.end())
        return;
    totalBytes_ -= it->bytes;
    // trim passes a reference to the very list node erased here, so the URL must not be read after
    // this line.
    uses_.erase(it->use);
    entries_.erase(it);
}

void RemoteImageCache::trim()
{
    // The newest picture is at the back and fits the bound by itself, so cacheImage does not lose
    // what it has just added.
    while (totalBytes_ > maxBytes_ && !uses_.empty())
        remove(uses_.front());
}

void RemoteImageCache::setMaxBytes(qint64 bytes)
{
    maxBytes_ = std::max<qint64>(0, bytes);
    trim();
}

void RemoteImageCache::onMemoryWarning()
{
    entries_.clear();
    uses_.clear();
    totalBytes_ = 0;
}

QSizeF RemoteImageCache::imageSizeForURL(const QString& url) const
{
    return url.isEmpty() ? QSizeF() : sizes_.value(url);
}

void RemoteImageCache::prefetchImageAtUrl(const QString& url)
{
    if (url.isEmpty()) {
        Log::info(QStringLiteral("ignore prefetch for nil url"));
        return;
    }
    if (entries_.contains(url)) {
        Log::info([&] {
            return QStringLiteral("entry already exist, ignore prefetch... url: %1")
                .arg(RemoteImageData::loggable(url));
        });
        return;
    }
    prefetches_.insert(url, media::HttpRequest::requestWithUrlPath(url, this));
}

void RemoteImageCache::httpRequestDidStartRequest(media::HttpRequest* request)
{
    // The in-flight marker: a second prefetch of the URL is ignored until this one ends.
    uses_.push_back(request->url());
    entries_.insert(request->url(), Entry{Image(), 0, std::prev(uses_.end())});
    Log::info([&] {
        return QStringLiteral("started prefetch for url %1").arg(RemoteImageData::loggable(request->url()));
    });
}

void RemoteImageCache::httpRequestDidFinishLoading(media::HttpRequest* request)
{
    const QString url = request->url();
    const QByteArray data = request->responseData();
    if (request->response().statusCode() != 200 || data.isEmpty()) {
        prefetchFailed(
            url, QStringLiteral("status %1, %2 bytes")
                     .arg(QString::number(request->response().statusCode()), QString::number(data.size())));
        return;
    }
    QString why;
    const Image image = RemoteImageData::decode(data, &why);
    if (image.isNull()) {
        Log::error(QStringLiteral("error creating image from remote data: %1").arg(why));
        prefetchFailed(url, why);
        return;
    }
    Log::info([&] {
        return QStringLiteral("got prefetch image result, url: %1").arg(RemoteImageData::loggable(url));
    });
    cacheImage(image, data, url);
    // Comes last, on a copy of the URL, because dropping this reference may free the request.
    prefetches_.remove(url);
}

void RemoteImageCache::httpRequestDidFailWithError(media::HttpRequest* request,
                                                   const std::optional<UrlError>& error)
{
    prefetchFailed(request->url(), error ? error->description() : QStringLiteral("n/a"));
}

void RemoteImageCache::prefetchFailed(const QString& url, const QString& why)
{
    Log::info([&] {
        return QStringLiteral("prefetch request failed, url: %1, error: %2")
            .arg(RemoteImageData::loggable(url), why);
    });
    // With the entry gone, a later prefetch of the URL is no longer ignored and can try again.
    remove(url);
    prefetches_.remove(url);
}
