#pragma once

#include "platform/ui/NavigationController.h"

// A navigation controller in the colour theme: its view takes the theme's flat background and
// follows a theme change.
class PelluneNavigationController : public NavigationController {
public:
    explicit PelluneNavigationController(const ViewController::Ptr& rootViewController = nullptr);
    ~PelluneNavigationController() override;

    void updateColors();
    void viewDidLoad() override;

private:
    void onColorThemeChanged();
};
