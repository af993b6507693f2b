#pragma once

#include "platform/ui/TableViewController.h"
#include "shell/KeyboardHooks.h"

// The base of the table screens: the system's one rotation rule and the default keyboard hooks.
class UITableViewPelluneController : public TableViewController, public KeyboardHooks {
public:
    explicit UITableViewPelluneController(TableViewStyle style = TableViewStyle::Plain);

    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
    void onKeyboardDidShow() override;
    void onKeyboardDidHide() override;
};
