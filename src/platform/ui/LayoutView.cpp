#include "platform/ui/LayoutView.h"

void LayoutView::layoutSubviews()
{
    if (handler_) {
        // The owner may drop the handler while it runs.
        const std::function<void()> handler = handler_;
        handler();
    }
}
