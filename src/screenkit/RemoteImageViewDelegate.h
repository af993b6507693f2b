#pragma once

#include "platform/graphics/Image.h"
#include "platform/net/UrlError.h"

#include <optional>

class RemoteImageView;

// What a remote image view tells its owner about its web loads; every call has a default.
class RemoteImageViewDelegate {
public:
    virtual ~RemoteImageViewDelegate() = default;
    virtual void imageViewDidStartLoad(RemoteImageView* view) {}
    virtual void imageViewDidLoadImage(RemoteImageView* view, const Image& image) {}
    // The error of the connection, or none for an answer that was not a picture.
    virtual void imageViewDidFailLoadWithError(RemoteImageView* view, const std::optional<UrlError>& error) {}
    // Yes when the delegate places the loaded picture itself; the view then keeps what it shows.
    virtual bool doNotUpdateImageOnLoadForImageView(RemoteImageView* view) { return false; }
};
