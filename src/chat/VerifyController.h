#pragma once

#include "shell/EditTextController.h"
#include "shell/EditTextDelegate.h"

#include <memory>

class HoxaAccount;
class Navigator;

// Asks for the code the thread service sent to the account's e-mail address; stays open until
// the service accepts one.
class VerifyController : public EditTextController, private EditTextDelegate {
public:
    VerifyController(const std::shared_ptr<HoxaAccount>& account, std::shared_ptr<Navigator> navigator);
    ~VerifyController() override;

    const std::shared_ptr<HoxaAccount>& account() const { return account_; }
    // Presents the screen over the split view.
    void prompt();
    void onProgressCompleted(bool succeeded);

    void viewDidAppear(bool animated) override;

private:
    bool editTextSaved(EditTextController* editor, const QString& savedText) override;
    bool editTextCancelled(EditTextController* editor) override;

    std::shared_ptr<HoxaAccount> account_;
    const std::shared_ptr<Navigator> navigator_;
};
