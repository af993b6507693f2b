#pragma once

#include "platform/ui/TextField.h"

#include <memory>

// The chat window's off-screen stand-in field while a balloon's copy menu shows: it takes the
// keyboard with the input's traits, so the keyboard stays put, and passes the menu's commands
// on to the balloon that owns the menu.
class CopyDelegateView : public TextField {
public:
    explicit CopyDelegateView(const QRectF& frame);

    // Not held.
    void setDelegateView(const std::shared_ptr<View>& view) { delegateView_ = view; }
    View* delegateView() const { return delegateView_.lock().get(); }
    // A balloon owns the menu.
    bool active() const { return !delegateView_.expired(); }

    bool canPerformEditAction(EditAction action) const override;
    void performEditAction(EditAction action) override;

private:
    std::weak_ptr<View> delegateView_;
};
