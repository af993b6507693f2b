/*
 * Hands each layout pass to the controller, and does nothing without one.
 */
#include "contacts/BuddyInfoFooterView.h"

#include "contacts/BuddyInfoController.h"

BuddyInfoFooterView::BuddyInfoFooterView() = default;

void BuddyInfoFooterView::layoutSubviews()
{
    if (controller_ != nullptr)
        controller_->layoutFooter();
}
