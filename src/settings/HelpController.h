#pragma once

#include "screenkit/WebviewController.h"

#include <memory>

// The support page of the maker's web site in the in-app browser. Its title stays "Support"
// whatever the page calls itself.
class HelpController : public WebviewController {
public:
    explicit HelpController(const QString& url);
    ~HelpController() override;
    static std::shared_ptr<HelpController> initHelpController();
};
