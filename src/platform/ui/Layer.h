#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/ui/ViewTypes.h"

#include <QSizeF>
#include <QString>

#include <optional>

class View;

// The drawing side of a view that is not its own content: rounded corners, a border and a shadow,
// and whether the view clips what it holds to its bounds. The defaults are the tablet's: no
// corner radius or border, a black shadow 3 points up with blur 3 at opacity 0 (not shown).
//
// The corner radius rounds the background and the border; the content and the subviews are cut
// to the rounded shape only with masksToBounds. The border is drawn over the view's content,
// under its subviews. The shadow falls below the view, outside its frame (a superview's own
// clipping still cuts it); it takes the shadow path when one is set (in bounds coordinates),
// else the shape of the view's own drawing, which costs a rendering of it. A view that masks to
// its bounds casts no shadow.
class Layer {
public:
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal width);
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color);

    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color);
    QSizeF shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QSizeF& offset);
    qreal shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(qreal radius);
    qreal shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(qreal opacity);
    const std::optional<Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(const std::optional<Path>& path);
    // A shadow would show: some opacity and colour, and the view does not mask to its bounds.
    bool castsShadow() const;

    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);

    // Cross-fades from what the view shows now to what it shows after the changes that follow
    // (a fade transition). Another transition under the same key replaces it.
    void addFadeTransition(double duration, AnimationCurve curve = AnimationCurve::Linear,
                           const QString& key = QStringLiteral("transition"));

private:
    friend class View;
    explicit Layer(View& view) : view_(view) {}
    void changed(bool shadowShape);

    View& view_;
    qreal cornerRadius_ = 0;
    qreal borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    Color shadowColor_ = Color::blackColor();
    QSizeF shadowOffset_{0, -3};
    qreal shadowRadius_ = 3;
    qreal shadowOpacity_ = 0;
    std::optional<Path> shadowPath_;
    bool masksToBounds_ = false;
};
