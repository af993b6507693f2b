#pragma once

#include "screenkit/HttpRequestDelegate.h"

#include "platform/core/Lifetime.h"
#include "platform/graphics/Image.h"

#include <QByteArray>
#include <QHash>
#include <QSizeF>
#include <QString>

#include <list>
#include <memory>

namespace media {
class HttpRequest;
}

// The process-wide store of decoded pictures by URL string, so that file pictures (wallpapers,
// received photos) are decoded once. A desktop warns of low memory seldom, so the store is
// bounded by the bytes of its pixels and lets the least recently used pictures go; a memory
// warning still empties it. The sizes of the pictures stay known after the pictures go.
class RemoteImageCache : private media::HttpRequestDelegate {
public:
    static constexpr qint64 kDefaultMaxBytes = 64 * 1024 * 1024;

    // Made on first use and never freed.
    static RemoteImageCache& instance();

    // The cached picture (now the most recently used); null for no URL, no entry or a
    // prefetch still in flight.
    Image imageForURL(const QString& url);
    // Stores the picture and its size under the URL; a null picture removes the entry. The
    // data is not kept. A picture larger than the whole bound is not kept either.
    void cacheImage(const Image& image, const QByteArray& data, const QString& url);
    void onMemoryWarning();

    // Loads a web picture into the store ahead of its use; nothing for an empty URL or one that
    // has an entry already.
    void prefetchImageAtUrl(const QString& url);
    // The size of the picture last stored under the URL; empty when none was.
    QSizeF imageSizeForURL(const QString& url) const;

    qint64 maxBytes() const { return maxBytes_; }
    // Drops the least recently used pictures until the rest fit.
    void setMaxBytes(qint64 bytes);
    qint64 totalBytes() const { return totalBytes_; }
    bool hasEntry(const QString& url) const { return entries_.contains(url); }

private:
    struct Entry {
        Image image; // null: a prefetch in flight
        qint64 bytes = 0;
        std::list<QString>::iterator use;
    };

    RemoteImageCache();
    ~RemoteImageCache() override;

    // Empty, with the given bound, and no prefetch in flight.
    void forgetAll(qint64 maxBytes);
    void remove(const QString& url);
    void trim();
    void prefetchFailed(const QString& url, const QString& why);

    void httpRequestDidStartRequest(media::HttpRequest* request) override;
    void httpRequestDidFinishLoading(media::HttpRequest* request) override;
    void httpRequestDidFailWithError(media::HttpRequest* request,
                                     const std::optional<UrlError>& error) override;

    QHash<QString, Entry> entries_;
    std::list<QString> uses_; // least recently used first
    QHash<QString, QSizeF> sizes_;
    QHash<QString, std::shared_ptr<media::HttpRequest>> prefetches_;
    qint64 maxBytes_ = kDefaultMaxBytes;
    qint64 totalBytes_ = 0;
    Lifetime lifetime_;
};
