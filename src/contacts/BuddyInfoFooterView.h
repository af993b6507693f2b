#pragma once

#include "platform/ui/View.h"

class BuddyInfoController;

// The buttons under a contact's details; the screen places them whenever the footer lays out.
class BuddyInfoFooterView : public View {
public:
    BuddyInfoFooterView();

    // Not held: the screen holds the footer.
    void setController(BuddyInfoController* controller) { controller_ = controller; }

    void layoutSubviews() override;

private:
    BuddyInfoController* controller_ = nullptr;
};
