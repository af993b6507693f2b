#pragma once

#include "platform/graphics/Image.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class ActivityIndicator;
class Graphics;
class ImageView;
class View;

// What the pull header and the pull-up cell share: the arrow that turns over when a pull is far
// enough, the spinner that replaces it while loading, the three texts and the byline, and how
// they are laid out and drawn in their host view.
class PullIndicator {
public:
    // The arrow turned by this much (radians) points the other way.
    static constexpr qreal kTurnedOver = -3.1415;

    PullIndicator(View& host, QString defaultPullText);
    ~PullIndicator();

    ImageView& arrow() const { return *arrow_; }
    ActivityIndicator& spinner() const { return *spinner_; }

    bool isArmed() const { return armed_; }
    bool isRefreshing() const { return refreshing_; }
    // Answers whether the value changed; with animation the arrow turns over the default duration.
    bool setArmed(bool armed, bool animated, qreal armedRotation, qreal idleRotation);
    bool setRefreshing(bool refreshing);
    // The armed or disarmed sound.
    static void playArmSound(bool armed);

    // The set texts, or "Pull down for more..." (or the host's own pull text), "Release for
    // more..." and "Loading more...".
    QString pullText() const;
    QString releaseText() const;
    QString loadingText() const;
    const QString& toLoadByline() const { return byline_; }
    void setPullText(const QString& text) { pullText_ = text; }
    void setReleaseText(const QString& text) { releaseText_ = text; }
    void setLoadingText(const QString& text) { loadingText_ = text; }
    void setToLoadByline(const QString& text) { byline_ = text; }
    // What the header reads now.
    QString labelText() const;

    // The arrow for the header's height ("downarrow_long.png" above 58 points).
    void setHeight(qreal height);
    void layout(const QSizeF& size);
    void draw(Graphics& g, const QRectF& rect, const QRectF& bounds, bool transparentBackground,
              const Image& backgroundImage) const;

private:
    qreal textWidth() const;

    View& host_;
    std::shared_ptr<ImageView> arrow_;
    std::shared_ptr<ActivityIndicator> spinner_;
    bool armed_ = false;
    bool refreshing_ = false;
    qreal height_ = 50;
    QString defaultPullText_;
    QString pullText_;
    QString releaseText_;
    QString loadingText_;
    QString byline_;
};
