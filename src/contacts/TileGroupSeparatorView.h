#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/Control.h"

#include <QString>

#include <functional>
#include <memory>

// The section header of tile lists: the title on the theme's header colour and, when the
// section can collapse, a triangle; a tap toggles the section and tells the target. The key
// names the section's stored collapsed state.
class TileGroupSeparatorView : public Control {
public:
    using ToggleAction = std::function<void(TileGroupSeparatorView* header)>;

    static double preferredHeight() { return 28; }

    explicit TileGroupSeparatorView(const QRectF& frame = QRectF());
    ~TileGroupSeparatorView() override;

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    QString accessibilityLabel() const override { return title_; }
    const QString& key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }
    bool isCollapsed() const { return collapsed_; }
    bool isExpanded() const { return !collapsed_; }
    bool isCollapsable() const { return collapsable_; }
    // Turning it off opens a collapsed header.
    void setCollapsable(bool collapsable);
    // The action runs while its owner lives.
    void setTarget(const Owner& owner, ToggleAction onToggle);
    // Flips the state and tells the target; nothing when the header cannot collapse.
    void toggle();

    void setHighlighted(bool highlighted) override;
    // Moved up a point and a point taller, over the separator line of the row above.
    void setFrame(const QRectF& frame) override;
    void drawRect(Graphics& g, const QRectF& rect) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;

private:
    QString title_;
    bool collapsed_ = false;
    bool collapsable_ = false;
    QString key_;
    Owner targetOwner_;
    ToggleAction onToggle_;
    Lifetime lifetime_;
};
