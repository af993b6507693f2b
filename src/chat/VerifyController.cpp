#include "chat/VerifyController.h"

#include "chat/RegisterController.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/HoxaAccount.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/View.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"
#include "shell/ScreenParts.h"

#include <stdexcept>

VerifyController::VerifyController(const std::shared_ptr<HoxaAccount>& account,
                                   std::shared_ptr<Navigator> navigator)
    : EditTextController(QStringLiteral("Verify Account"),
                         Util::localizedString(QStringLiteral("prompt.verify"),
                                               QStringLiteral("Please enter the verification code below.")),
                         QString(), false, nullptr),
      account_(account), navigator_(std::move(navigator))
{
    setDelegate(this);
    if (TextInputTraits* traits = textInputTraits())
        traits->setKeyboardType(KeyboardType::NumberPad);
}

VerifyController::~VerifyController()
{
    setDelegate(nullptr);
}

void VerifyController::prompt()
{
    RegisterController::presentOverSplitView(shared_from_this(), navigator_.get());
}

void VerifyController::viewDidAppear(bool animated)
{
    EditTextController::viewDidAppear(animated);
    if (View* field = textWidget())
        field->becomeFirstResponder();
}

bool VerifyController::editTextSaved(EditTextController*, const QString& savedText)
{
    RegisterController::callThreadService(
        QStringLiteral("verify"),
        Util::localizedString(QStringLiteral("label.verifying"), QStringLiteral("Verifying...")), *this,
        navigator_,
        [&](Server& server, Server::ProgressCallback done) {
            server.verifyThreadsAccount(account_, savedText, {}, std::move(done));
        },
        [](ViewController& screen, bool ok) {
            static_cast<VerifyController&>(screen).onProgressCompleted(ok);
        });
    return false;
}

bool VerifyController::editTextCancelled(EditTextController*)
{
    return true;
}

void VerifyController::onProgressCompleted(bool succeeded)
{
    if (succeeded)
        EditScreenCloser::closeEditViewControllerForModal(*this, true);
    if (ScreenParts* parts = screenParts(navigator_))
        parts->stopGlobalSpinner();
}
