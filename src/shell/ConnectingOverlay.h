#pragma once

#include "platform/core/Lifetime.h"

#include <QString>

#include <memory>

class ActivityIndicator;
class ImageView;
class Label;
class RoundedBackgroundView;
class View;

// The small dark square near the top of the window that says what the client is waiting for
// ("Connecting..."), with a turning wheel, or with a checkmark once it is done.
class ConnectingOverlay {
public:
    static constexpr int kLabelTag = 9999;
    static constexpr double kSide = 110;

    ConnectingOverlay();
    ~ConnectingOverlay();
    ConnectingOverlay(const ConnectingOverlay&) = delete;
    ConnectingOverlay& operator=(const ConnectingOverlay&) = delete;

    // Puts the overlay into the view (moved there when it already sits elsewhere), centred
    // across the window's width, 80 points from the top.
    void placeIn(View& parent, double windowWidth);

    // The wheel turning with the text; shown (fading in over 0.5 s) when hidden, in front of its
    // siblings.
    void start(const QString& text);
    // The checkmark with the text; hidden 1.5 s later.
    void stop(const QString& text);
    // Hidden at once (fading out over 0.5 s).
    void stop();
    void hide();

    bool isShowing() const;
    QString text() const;
    bool isTurning() const;
    const std::shared_ptr<RoundedBackgroundView>& container() const { return container_; }

private:
    std::shared_ptr<RoundedBackgroundView> container_;
    std::shared_ptr<ActivityIndicator> indicator_;
    std::shared_ptr<ImageView> checkmark_;
    std::shared_ptr<Label> label_;
    // Shown, or fading in; the container stays until a fade out has ended.
    bool showing_ = false;
    Lifetime lifetime_;
};
