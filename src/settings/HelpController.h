#pragma once

#include "shell/UIViewPelluneController.h"

#include <QString>

#include <memory>

class Label;

// The support page. Until the client has a browser screen of its own, the page opens in the
// desktop's web browser when the screen first shows, and the screen says so, with the address.
class HelpController : public UIViewPelluneController {
public:
    HelpController();
    ~HelpController() override;
    static std::shared_ptr<HelpController> initHelpController();

    const QString& url() const { return url_; }
    Label* messageLabel() const { return message_.get(); }

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    QString url_;
    std::shared_ptr<Label> message_;
    bool opened_ = false;
};
