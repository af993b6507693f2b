#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

#include <functional>
#include <memory>

// Turns the dismissal of an alert or action sheet into one of two calls: the cancel button runs
// the cancel action, any other button the OK action. It keeps itself alive from its making
// until that dismissal, so the caller can make it, hand it to the alert or sheet and forget it.
// Exactly one of the actions runs, once. Bind what the actions need (the target and its
// argument) into them; an empty action does nothing.
class OKCancelActionDelegate : public AlertViewDelegate, public ActionSheetDelegate {
public:
    using Action = std::function<void()>;

    static std::shared_ptr<OKCancelActionDelegate> initWithTarget(Action onOk, Action onCancel);
    ~OKCancelActionDelegate() override;

    void onOk();
    void onCancel();

    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex) override;

    // Still waiting for its dismissal.
    bool isPending() const { return self_ != nullptr; }

private:
    OKCancelActionDelegate(Action onOk, Action onCancel);
    void dismissed(int buttonIndex, int cancelIndex);

    Action ok_;
    Action cancel_;
    std::shared_ptr<OKCancelActionDelegate> self_;
};
