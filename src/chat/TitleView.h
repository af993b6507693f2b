#pragma once

#include "platform/ui/View.h"

#include <memory>

class Label;

// A title with a caption for a navigation bar, in white on a soft dark shadow: in portrait the
// title (bold 16) over the caption (13); in landscape both at 14, the caption beside the title
// after a bullet; without a caption the title alone (bold 20, landscape 16). It fills its
// superview and centres its text over it.
class TitleView : public View {
public:
    TitleView();

    void setTitle(const QString& title, const QString& caption);
    Label* titleLabel() const { return title_.get(); }
    Label* captionLabel() const { return caption_.get(); }

    void didMoveToSuperview() override;
    void layoutSubviews() override;

private:
    // The x that centres a text of the width over the superview.
    qreal xCenteredForWidth(qreal width) const;

    std::shared_ptr<Label> title_;
    std::shared_ptr<Label> caption_;
    QString captionText_;
};
