/*
 * Answers the edit menu's questions and commands from the view last set, and refuses them all once
 * that view is gone.
 */
#include "chat/CopyDelegateView.h"

CopyDelegateView::CopyDelegateView(const QRectF& frame) : TextField(frame) {}

bool CopyDelegateView::canPerformEditAction(EditAction action) const
{
    const std::shared_ptr<View> view = delegateView_.lock();
    return view != nullptr && view->canPerformEditAction(action);
}

void CopyDelegateView::performEditAction(EditAction action)
{
    if (const std::shared_ptr<View> view = delegateView_.lock())
        view->performEditAction(action);
}
