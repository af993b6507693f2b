#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <QHash>
#include <QKeySequence>
#include <QString>

#include <memory>

class ImageView;
class Label;

// A push button: a title, an image and a background image for each control state (a state
// without its own falls back to the normal one), laid out centred side by side, image first.
// A custom button draws only what it was given; a rounded-rectangle button draws the white
// rounded plate with a grey rim that turns blue while pressed. Actions come as control events,
// usually ControlEventTouchUpInside.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    Button(ButtonType type, const QRectF& frame);
    static std::shared_ptr<Button> buttonWithType(ButtonType type);

    ButtonType buttonType() const { return type_; }

    void setTitle(const QString& title, ControlState state = ControlStateNormal);
    QString titleForState(ControlState state) const;
    void setTitleColor(const Color& color, ControlState state = ControlStateNormal);
    Color titleColorForState(ControlState state) const;
    void setTitleShadowColor(const Color& color, ControlState state = ControlStateNormal);
    Color titleShadowColorForState(ControlState state) const;
    void setImage(const Image& image, ControlState state = ControlStateNormal);
    Image imageForState(ControlState state) const;
    void setBackgroundImage(const Image& image, ControlState state = ControlStateNormal);
    Image backgroundImageForState(ControlState state) const;

    QString currentTitle() const { return titleForState(state()); }
    QString accessibilityLabel() const override { return currentTitle(); }
    Image currentImage() const { return imageForState(state()); }
    Label* titleLabel();
    ImageView* imageView();
    // Shorthands for the title label's font and shadow offset.
    void setFont(const Font& font);
    Font font() const;
    void setTitleShadowOffset(const QSizeF& offset);

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool shows);

    // Geometry for subclasses and callers that place things beside the title or image.
    virtual QRectF backgroundRectForBounds(const QRectF& bounds) const;
    virtual QRectF contentRectForBounds(const QRectF& bounds) const;
    virtual QRectF titleRectForContentRect(const QRectF& contentRect) const;
    virtual QRectF imageRectForContentRect(const QRectF& contentRect) const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

    // A key that presses the button while it is shown in the screen in front (KeyRouter); its
    // tooltip names it.
    const QKeySequence& shortcut() const { return shortcut_; }
    void setShortcut(const QKeySequence& shortcut) { shortcut_ = shortcut; }
    bool isShortcut(const KeyPress& key) const;

    // Tab stops at an enabled button; Space or Return then presses it.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool takesTabFocus() const override { return isEnabled(); }
    bool drawsFocusRing() const override { return true; }
    bool keyPressed(const KeyPress& key) override;

protected:
    void stateChanged() override;

private:
    template <typename T>
    static T lookup(const QHash<ControlState, T>& map, ControlState state);
    void updateContent();
    QSizeF titleSize() const;
    QSizeF imageSize() const;
    void setUpType();

    ButtonType type_;
    QHash<ControlState, QString> titles_;
    QHash<ControlState, Color> titleColors_;
    QHash<ControlState, Color> shadowColors_;
    QHash<ControlState, Image> images_;
    QHash<ControlState, Image> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
    bool showsTouch_ = false;
    QKeySequence shortcut_;
};
