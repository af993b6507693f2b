#pragma once

#include "screenkit/HttpRequestDelegate.h"

#include "platform/core/Lifetime.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "shell/ShownPicture.h"

#include <QString>

#include <any>
#include <memory>

class Account;
class Notification;
class RemoteImageViewDelegate;

namespace media {
class HttpRequest;
}

// Shows a picture taken from a URL or a contact's icon, with a default picture while there is
// none. Web addresses ("http://", "https://") load anew each time and show the default picture
// until they arrive; file URLs ("file://") show a regular file of the documents folder at once,
// decoded once for the whole process (RemoteImageCache); other addresses are ignored. Pictures
// are bounded in bytes and pixels (RemoteImageData). A disabled control: touches go through it
// unless a creator enables it.
class RemoteImageView : public Control, public ShownPicture, private media::HttpRequestDelegate {
public:
    RemoteImageView();
    explicit RemoteImageView(const QRectF& frame);
    ~RemoteImageView() override;

    const QString& urlPath() const { return urlPath_; }
    // The same URL again while a picture shows changes nothing; another one stops the load in
    // flight and loads it; an empty one shows the default picture.
    void setUrlPath(const QString& urlPath);
    const Image& image() const { return image_; }
    const Image& defaultImage() const { return defaultImage_; }
    // Shown at once while there is no URL.
    void setDefaultImage(const Image& image);
    void reload();
    // No delegate call follows.
    void stopLoading();
    // Stops loading and shows nothing.
    void unsetImage();

    // Shows the account's icon (or the no-icon picture) and follows its icon changes; none stops
    // following.
    void setBuddyAccount(const std::shared_ptr<Account>& account);
    void updateBuddyIcon(Account* account);

    bool isHighlightEnabled() const { return highlightEnabled_; }
    void setHighlightEnabled(bool enabled) { highlightEnabled_ = enabled; }
    void setHighlighted(bool highlighted) override;
    void setFrame(const QRectF& frame) override;
    // The dark cover laid over the view while it is highlighted.
    View* highlightLayer() const { return highlightLayer_.get(); }

    const Image& overlayImage() const { return overlayImage_; }
    // Drawn unscaled in the middle; a first overlay at alpha 0 gets alpha 1.
    void setOverlayImage(const Image& image);
    float overlayAlpha() const { return overlayAlpha_; }
    void setOverlayAlpha(float alpha);

    // Anything the creator attaches to the view.
    const std::any& token() const { return token_; }
    void setToken(std::any token) { token_ = std::move(token); }

    RemoteImageViewDelegate* delegate() const { return delegate_; }
    void setDelegate(RemoteImageViewDelegate* delegate) { delegate_ = delegate; }

    bool isLoading() const;
    // A picture shows and it is not the default one.
    bool isLoaded() const;
    const std::shared_ptr<media::HttpRequest>& request() const { return request_; }

    void drawRect(Graphics& g, const QRectF& rect) override;
    Image shownPicture() const override { return image_; }

private:
    void setUp();
    void setImage(const Image& image);
    void loadFile();
    void finishRequest(media::HttpRequest* request);
    void failLoad(const std::optional<UrlError>& error);

    void httpRequestDidStartRequest(media::HttpRequest* request) override;
    void httpRequestDidFinishLoading(media::HttpRequest* request) override;
    void httpRequestDidFailWithError(media::HttpRequest* request,
                                     const std::optional<UrlError>& error) override;

    std::shared_ptr<media::HttpRequest> request_;
    QString urlPath_;
    Image image_;
    Image defaultImage_;
    std::shared_ptr<View> highlightLayer_;
    std::any token_;
    float overlayAlpha_ = 0;
    Image overlayImage_;
    RemoteImageViewDelegate* delegate_ = nullptr;
    bool highlightEnabled_ = false;
    Lifetime observing_;
};
