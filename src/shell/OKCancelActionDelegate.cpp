#include "shell/OKCancelActionDelegate.h"

std::shared_ptr<OKCancelActionDelegate> OKCancelActionDelegate::initWithTarget(Action onOk, Action onCancel)
{
    std::shared_ptr<OKCancelActionDelegate> made(
        new OKCancelActionDelegate(std::move(onOk), std::move(onCancel)));
    made->self_ = made;
    return made;
}

OKCancelActionDelegate::OKCancelActionDelegate(Action onOk, Action onCancel)
    : ok_(std::move(onOk)), cancel_(std::move(onCancel))
{
}

OKCancelActionDelegate::~OKCancelActionDelegate() = default;

void OKCancelActionDelegate::onOk()
{
    if (ok_)
        ok_();
}

void OKCancelActionDelegate::onCancel()
{
    if (cancel_)
        cancel_();
}

void OKCancelActionDelegate::dismissed(int buttonIndex, int cancelIndex)
{
    // A second dismissal (the alert shown again) finds nothing left to do.
    if (self_ == nullptr)
        return;
    // Lives to the end of this call, then goes unless someone else holds it.
    const std::shared_ptr<OKCancelActionDelegate> keep = std::move(self_);
    if (buttonIndex == cancelIndex)
        onCancel();
    else
        onOk();
}

void OKCancelActionDelegate::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    dismissed(buttonIndex, alertView->cancelButtonIndex());
}

void OKCancelActionDelegate::actionSheetDidDismissWithButtonIndex(ActionSheet* actionSheet, int buttonIndex)
{
    dismissed(buttonIndex, actionSheet->cancelButtonIndex());
}
