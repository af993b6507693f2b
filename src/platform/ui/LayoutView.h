#pragma once

#include "platform/ui/View.h"

#include <functional>

// A plain view whose layout is done by its owner (a container controller placing its children).
class LayoutView : public View {
public:
    using View::View;

    void setLayoutHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    void layoutSubviews() override;

private:
    std::function<void()> handler_;
};
