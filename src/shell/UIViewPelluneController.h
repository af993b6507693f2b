#pragma once

#include "platform/ui/ViewController.h"
#include "shell/KeyboardHooks.h"

// The base of the screens that are not tables: the system's one rotation rule and the default
// keyboard hooks.
class UIViewPelluneController : public ViewController, public KeyboardHooks {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
    void onKeyboardDidShow() override;
    void onKeyboardDidHide() override;
};
