#pragma once

#include "platform/ui/TextField.h"
#include "session/Server.h"
#include "shell/UITableViewPelluneController.h"

#include <functional>
#include <memory>

class BarButtonItem;
class Button;
class EditNameValueCell;
class Label;
class Navigator;
class View;

// Registers an account of the maker's own thread service (e-mail address, full name, password
// twice) or, after "Already registered?", logs in with an existing one (e-mail and password).
// The thread service's screens show, and reach the session and the spinner, through the navigator
// they are handed.
class RegisterController : public UITableViewPelluneController, public TextFieldDelegate {
public:
    explicit RegisterController(std::shared_ptr<Navigator> navigator);
    ~RegisterController() override;

    // Presents the form over the split view.
    void prompt();
    // Runs a call of the thread service with the global spinner showing; its answer reaches the
    // screen only while the screen lives (the spinner stops either way). A call that cannot be
    // sent is logged and shown.
    static void callThreadService(const QString& what, const QString& spinnerText, ViewController& screen,
                                  const std::shared_ptr<Navigator>& navigator,
                                  const std::function<void(Server&, Server::ProgressCallback)>& call,
                                  const std::function<void(ViewController&, bool)>& answered);
    // In a themed stack of its own, a form sheet over the split view; without a navigator it is
    // logged and nothing shows.
    static void presentOverSplitView(const std::shared_ptr<ViewController>& screen, Navigator* navigator);

    bool isRegister() const { return isRegister_; }
    BarButtonItem* registerButton() const { return registerButton_.get(); }
    Label* headingLabel() const { return headingLabel_.get(); }
    Button* switchToLoginButton() const { return switchToLoginButton_.get(); }
    EditNameValueCell* usernameCell() const { return usernameCell_.get(); }
    EditNameValueCell* displayNameCell() const { return displayNameCell_.get(); }
    EditNameValueCell* passwordCell() const { return passwordCell_.get(); }
    EditNameValueCell* passwordConfirmCell() const { return passwordConfirmCell_.get(); }

    void checkHeading();
    void doSwitchToLogin();
    void doRegister();
    void doCancel();
    void stopSpinner(bool succeeded);
    // Letters, digits and "_.@-" only.
    static bool hasIllegalCharacters(const QString& text);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForHeaderInSection(TableView* tableView, int section) override;
    std::shared_ptr<View> viewForHeaderInSection(TableView* tableView, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

    bool shouldChangeCharactersInRange(TextField* field, TextRange range, const QString& replacement) override;
    void textFieldDidBeginEditing(TextField* field) override;
    bool textFieldShouldReturn(TextField* field) override { return false; }

private:
    std::shared_ptr<EditNameValueCell> makeCell(const QString& identifier, const QString& name,
                                                const QString& placeholder, KeyboardType keyboard, bool secure);
    std::shared_ptr<EditNameValueCell> cellAtRow(int row) const;
    void focus(EditNameValueCell* cell);
    // The heading label as high as its lines at the heading's width.
    void fitHeadingLabel();

    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<BarButtonItem> registerButton_;
    std::shared_ptr<View> headingView_;
    std::shared_ptr<Label> headingLabel_;
    std::shared_ptr<Button> switchToLoginButton_;
    std::shared_ptr<EditNameValueCell> usernameCell_;
    std::shared_ptr<EditNameValueCell> displayNameCell_;
    std::shared_ptr<EditNameValueCell> passwordCell_;
    std::shared_ptr<EditNameValueCell> passwordConfirmCell_;
    qreal measuredWidth_ = -1;
    // The width the table gives the heading (a grouped table's may be narrower than the table).
    qreal headingWidth_ = -1;
    bool isRegister_ = true;
    bool used_ = false;
};
