#pragma once

#include "platform/ui/View.h"

#include <QString>

#include <functional>
#include <memory>

class Button;

// The large coloured button of the room and thread screens (Leave Chat, Re-Join Chat): a
// stretched "<colour>_button.png" below a top margin, with a bold white title.
class BigRedButton : public View {
public:
    BigRedButton(const QString& text, const QString& colorName);
    ~BigRedButton() override;

    Button* button() const { return button_.get(); }
    qreal topMargin() const { return topMargin_; }
    void setTopMargin(qreal margin);
    QString text() const;
    void setText(const QString& text);
    void setTarget(std::function<void()> action, const Owner& owner = Owner());
    qreal preferredHeight() const { return topMargin_ + 65; }

    void layoutSubviews() override;

private:
    std::shared_ptr<Button> button_;
    qreal topMargin_ = 25;
};
