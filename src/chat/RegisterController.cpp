/*
 * Shows one form that either registers a new account or logs in to an existing one, with
 * isRegister_ choosing the rows, texts and checks. The cells are built once and keep the typed
 * values; the table only asks which of them to show. Submitting validates the fields, sends both
 * modes through the same server call under a global spinner, and closes the form on success. The
 * heading is measured at the width it will have, so layout, reloads and the appearance callbacks
 * all take part in keeping its height right. Leaving the screen resets it to an empty registration
 * form.
 */
#include "chat/RegisterController.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/KeyboardGeometry.h"
#include "shell/NameColumn.h"
#include "shell/PelluneNavigationController.h"
#include "shell/ScreenParts.h"
#include "shell/UICache.h"

#include <cmath>
#include <functional>

namespace {

constexpr qreal kNameWidth = 110;

} // namespace

namespace {

// A view that tells when its width changes.
class WidthWatchingView : public View {
public:
    using View::View;
    // Called from within a layout pass, so work that lays out the table again should be put off
    // until later.
    std::function<void()> widthChanged;
    void layoutSubviews() override
    {
        View::layoutSubviews();
        if (bounds().width() != laidWidth_) {
            // Stored before the callback runs, so a nested layout at the same width does not call
            // it again.
            laidWidth_ = bounds().width();
            if (widthChanged)
                widthChanged();
        }
    }

private:
    // No real width is negative, so the first layout always reports, even at width 0.
    qreal laidWidth_ = -1;
};

} // namespace

RegisterController::RegisterController(std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), navigator_(std::move(navigator))
{
    setTitle(localized("title.register.hoxa", "Pellune Threads"));
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doCancel(); }, lifetime()));
    registerButton_ = std::make_shared<BarButtonItem>(
        localized("button.register", "Register"), BarButtonItemStyle::Done,
        [this](BarButtonItem*) { doRegister(); }, lifetime());
    // Disabled until shouldChangeCharactersInRange sees text in the email field.
    registerButton_->setEnabled(false);
    navigationItem()->setRightBarButtonItem(registerButton_);

    // These cells live as long as the controller and are handed to the table again on each reload,
    // so a reload does not lose what was typed.
    usernameCell_ =
        makeCell(QStringLiteral("username"), localized("label.email", "Email Address"),
                 localized("label.email.placeholder", "you@example.com"), KeyboardType::EmailAddress, false);
    displayNameCell_ =
        makeCell(QStringLiteral("displayname"), localized("label.full.name", "Full Name"),
                 localized("label.display.name.placeholder", "Alex Example"), KeyboardType::Default, false);
    passwordCell_ =
        makeCell(QStringLiteral("password"), localized("label.password", "Password"),
                 localized("label.password.hoxa.placeholder", "********"), KeyboardType::Default, true);
    passwordConfirmCell_ =
        makeCell(QStringLiteral("password.confirm"), localized("label.password.confirm", "Confirm"),
                 localized("label.password.hoxa.placeholder", "********"), KeyboardType::Default, true);
    // Only the email and password fields report here: the first for filtering and enabling the
    // button, the second for scrolling. The destructor clears the same two.
    usernameCell_->value()->setDelegate(this);
    passwordCell_->value()->setDelegate(this);
    NameColumn::align(
        {usernameCell_.get(), displayNameCell_.get(), passwordCell_.get(), passwordConfirmCell_.get()},
        kNameWidth);

    // A provisional size; the label and button below are placed against these 100 by 70 points and
    // follow when the heading is resized.
    auto heading = std::make_shared<WidthWatchingView>(QRectF(0, 0, 100, 70));
    // The heading's lines are measured at the table's width; another width measures them again,
    // or the label would keep the height of the old width's lines and cut the rest.
    heading->widthChanged = [this, view = heading.get()] {
        // The callback belongs to the view, so it holds a plain pointer; a shared one would make
        // the view keep itself alive. A width already in use needs no new measuring.
        if (view->bounds().width() == headingWidth_)
            return;
        headingWidth_ = view->bounds().width();
        // The label takes its new lines at once; the table gives the heading its height next.
        fitHeadingLabel();
        // Put off to a later turn of the run loop, so the table is not reloaded in the middle of a
        // layout pass. The view may be gone by then, hence the check.
        RunLoop::performLater(lifetime(), 0, [this] {
            if (isViewLoaded())
                tableView()->reloadData();
        });
    };
    headingView_ = heading;
    headingLabel_ = std::make_shared<Label>(QRectF(10, 10, 80, 50));
    headingLabel_->setBackgroundColor(Color::clearColor());
    headingLabel_->setTextColor(Color::fromWhite(0.3));
    headingLabel_->setShadowColor(Color::whiteColor());
    headingLabel_->setShadowOffset(QSizeF(0, 1));
    headingLabel_->setFont(Font::boldSystemFont(14));
    // Zero means no limit, so the label can take as many lines as the measured height allows.
    headingLabel_->setNumberOfLines(0);
    headingLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    // Its width comes with its height (fitHeadingLabel), never alone from its superview.
    headingLabel_->setAutoresizingMask(FlexibleBottomMargin);
    headingView_->addSubview(headingLabel_);

    switchToLoginButton_ = Button::buttonWithType(ButtonType::Custom);
    switchToLoginButton_->setTitle(localized("button.already.have.account", "Already registered?"));
    switchToLoginButton_->setTitleShadowColor(Color::whiteColor());
    switchToLoginButton_->setTitleShadowOffset(QSizeF(0, 1));
    switchToLoginButton_->setTitleColor(UICache::colorWithRed(0.1f, 0.1f, 0.9f, 1));
    switchToLoginButton_->titleLabel()->setFont(Font::boldSystemFont(14));
    switchToLoginButton_->setBackgroundColor(Color::clearColor());
    switchToLoginButton_->sizeToFit();
    const QSizeF size = switchToLoginButton_->frame().size();
    // Puts the right edge at 90 and the bottom at 60, 10 points inside the provisional heading.
    // The flexible left and top margins keep that distance as it grows.
    switchToLoginButton_->setFrame(QRectF(QPointF(90 - size.width(), 60 - size.height()), size));
    switchToLoginButton_->setAutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin);
    switchToLoginButton_->addAction(ControlEventTouchUpInside, [this] { doSwitchToLogin(); }, lifetime());
    headingView_->addSubview(switchToLoginButton_);
    // The heading's height follows its text: the text is there before the table first asks.
    checkHeading();
}

RegisterController::~RegisterController()
{
    // The fields hold a plain pointer to this controller, and the shared cells may outlive it, for
    // instance in the table.
    for (EditNameValueCell* cell : {usernameCell_.get(), passwordCell_.get()})
        cell->value()->setDelegate(nullptr);
}

std::shared_ptr<EditNameValueCell> RegisterController::makeCell(const QString& identifier, const QString& name,
                                                                const QString& placeholder, KeyboardType keyboard,
                                                                bool secure)
{
    auto cell = std::make_shared<EditNameValueCell>(QRectF(0, 0, 320, 44), identifier);
    cell->setKey(identifier);
    cell->setNameWidth(kNameWidth);
    cell->setNameString(name);
    TextField* field = cell->value();
    field->setPlaceholder(placeholder);
    field->setKeyboardType(keyboard);
    // Automatic capitals and corrections are off for all four fields, since they would alter
    // addresses and passwords while typing.
    field->setAutocapitalizationType(TextAutocapitalizationType::None);
    field->setAutocorrectionType(TextAutocorrectionType::No);
    field->setSecureTextEntry(secure);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    return cell;
}

void RegisterController::prompt()
{
    // Needs the controller to be owned by a shared_ptr already; shared_from_this throws otherwise.
    presentOverSplitView(shared_from_this(), navigator_.get());
}

void RegisterController::presentOverSplitView(const std::shared_ptr<ViewController>& screen,
                                              Navigator* navigator)
{
    // Without a navigator the request is logged and dropped, so the caller gets no sign that
    // nothing was shown.
    if (navigator == nullptr) {
        Log::error(QStringLiteral("no window to show the thread service's screens in"));
        return;
    }
    // This layout has no top screen of its own: the thread service's forms show over the split view.
    navigator->presentModal(EditScreenCloser::navigationControllerPelluneStyle(screen),
                            ModalPresentationStyle::FormSheet, nullptr);
}

bool RegisterController::hasIllegalCharacters(const QString& value)
{
    for (const QChar c : value) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             QStringLiteral("_.@-").contains(c);
        if (!allowed)
            return true;
    }
    return false;
}

// Brings the heading, the switch button and the bar button in line with isRegister_. It does not
// touch the rows, so a change of mode also needs a table reload.
void RegisterController::checkHeading()
{
    headingLabel_->setText(
        isRegister_ ? localized("prompt.threads.welcome",
                                "Welcome to Pellune Threads!  Register now to join the conversation.")
                    : localized("prompt.threads.login",
                                "Welcome to Pellune Threads!  Login now to join the conversation."));
    fitHeadingLabel();
    // The button stays in the heading and is only made transparent; heightForHeaderInSection
    // leaves out its height in login mode.
    switchToLoginButton_->setAlpha(isRegister_ ? 1 : 0);
    registerButton_->setTitle(isRegister_ ? localized("button.register", "Register")
                                          : localized("button.login", "Login"));
}

void RegisterController::fitHeadingLabel()
{
    // Uses the width last reported by the heading, or its frame's before the first report. Ten
    // points go on each side: 320 gives 300, and a heading narrower than 20 gives 0.
    const qreal width = std::max<qreal>(0, (headingWidth_ > 0 ? headingWidth_ : headingView_->bounds().width()) - 20);
    // Rounded up, so a text 33.6 high gets 34 and its last line is not cut.
    headingLabel_->setFrame(
        QRectF(10, 10, width, std::ceil(headingLabel_->sizeThatFits(QSizeF(width, 10000)).height())));
}

void RegisterController::doSwitchToLogin()
{
    // Set first, because the heading, the row count and the cells are all chosen from it. Nothing
    // in the form sets it back until the screen disappears.
    isRegister_ = false;
    checkHeading();
    tableView()->reloadData();
    // Comes after the reload, when the table has been told of the two login rows.
    focus(usernameCell_.get());
}

void RegisterController::focus(EditNameValueCell* cell)
{
    // Null is allowed, as cellAtRow gives it for a row without a cell.
    if (cell != nullptr)
        cell->value()->becomeFirstResponder();
}

void RegisterController::doCancel()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

// The checks run in order, and the first that fails shows its error, puts the cursor in the field
// concerned and stops before the server is asked.
void RegisterController::doRegister()
{
    const QString email = usernameCell_->valueString();
    // A light check only: any text with an at sign passes.
    if (!email.contains(QLatin1Char('@'))) {
        Alerts::showError(localized("error.invalid.username", "Invalid username"),
                          localized("error.please.enter.valid.email", "Please enter a valid email address"));
        focus(usernameCell_.get());
        return;
    }
    const QString password = passwordCell_->valueString();
    if (password.isEmpty()) {
        Alerts::showError(QString(), localized("error.empty.password", "Please enter a password."));
        focus(passwordCell_.get());
        return;
    }
    // Login mode does not show the confirmation row, so it must not be compared there.
    if (isRegister_ && password != passwordConfirmCell_->valueString()) {
        Alerts::showError(QString(),
                          localized("error.password.mismatch", "Password does not match, please try again."));
        // Both entries are emptied, so the user types the pair afresh instead of matching one
        // hidden text to another.
        passwordCell_->setValueString(QString());
        passwordConfirmCell_->setValueString(QString());
        focus(passwordCell_.get());
        return;
    }
    // Login sends an empty name through the same server call; the name field is not on screen
    // then, and a value left in it is ignored.
    const QString name = isRegister_ ? displayNameCell_->valueString().trimmed() : QString();
    // The first lambda may capture locals by reference because it runs before callThreadService
    // returns. The second runs when the answer comes, so it captures nothing and gets the form
    // passed in; the cast holds because that form is this controller.
    callThreadService(
        QStringLiteral("register"), localized("msg.registering", "Registering..."), *this, navigator_,
        [&](Server& server, Server::ProgressCallback done) {
            server.registerThreads(email, name, password, {}, std::move(done));
        },
        [](ViewController& form, bool ok) { static_cast<RegisterController&>(form).stopSpinner(ok); });
}

// Runs one request under the global spinner. `call` is invoked at once with a completion callback,
// and `answered` later with the result if the screen still exists; stopping the spinner is then
// its job. Exceptions thrown while starting are logged, shown and not passed on.
void RegisterController::callThreadService(const QString& what, const QString& spinnerText,
                                           ViewController& screen,
                                           const std::shared_ptr<Navigator>& navigator,
                                           const std::function<void(Server&, Server::ProgressCallback)>& call,
                                           const std::function<void(ViewController&, bool)>& answered)
{
    ScreenParts* parts = screenParts(navigator);
    try {
        // Missing screen parts and a missing server end in the same exception, so both reach the
        // user through the catch below.
        Server* server = parts != nullptr ? parts->server() : nullptr;
        if (server == nullptr)
            throw std::runtime_error("not.logged.in");
        // The answer stops the spinner even after the screen went; only a screen still there hears it.
        call(*server, [weak = screen.weak_from_this(), navigator, answered](bool ok) {
            // The weak pointer lets the screen be freed while the request runs, and locking it
            // keeps the screen alive during `answered`. The captured navigator is what still leads
            // to the spinner when the screen is gone.
            if (const auto shown = weak.lock())
                answered(*shown, ok);
            else if (ScreenParts* app = screenParts(navigator))
                app->stopGlobalSpinner();
        });
        // Started after `call` has returned, so a request that throws leaves no spinner behind. A
        // server was found, so parts cannot be null here.
        parts->startGlobalSpinner(spinnerText);
    } catch (const std::exception& e) {
        Log::error([&] { return QStringLiteral("unable to %1").arg(what); }, &e);
        // Must stay inside the catch block, where the current exception is still set.
        Alerts::showError(std::current_exception());
    }
}

// Success closes the form; failure only stops the spinner and leaves the entries in place for
// another try.
void RegisterController::stopSpinner(bool succeeded)
{
    ScreenParts* parts = screenParts(navigator_);
    if (succeeded) {
        if (parts != nullptr)
            parts->stopGlobalSpinner(localized("msg.registered", "Registered"));
        EditScreenCloser::closeEditViewControllerForModal(*this, true);
        return;
    }
    if (parts != nullptr)
        parts->stopGlobalSpinner();
}

void RegisterController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    // On a later showing the mode is back to registration while the table may still have the two
    // login rows, so they are asked for again.
    if (used_)
        tableView()->reloadData();
    checkHeading();
}

void RegisterController::viewDidAppear(bool animated)
{
    UITableViewPelluneController::viewDidAppear(animated);
    TableView* table = tableView();
    // The heading was measured before the sheet had its final width.
    if (table->bounds().width() != measuredWidth_)
        table->reloadData();
    focus(usernameCell_.get());
    // The part of the table the keyboard covers: a table 600 high that is visible down to 380
    // gives 220. The clamp keeps a table that ends above the keyboard at 0.
    const qreal hidden = std::max<qreal>(
        0, table->bounds().height() - KeyboardGeometry::visibleBottomPositionForViewWithKBUp(*table, this));
    // Starts from the present insets, so only the bottom changes; the scroll indicator gets the
    // same values to end above the keyboard too.
    EdgeInsets insets = table->contentInset();
    insets.bottom = hidden;
    table->setContentInset(insets);
    table->setScrollIndicatorInsets(insets);
}

// Each disappearance resets the form, so passwords do not stay in the cells and the next showing
// starts with registration.
void RegisterController::viewDidDisappear(bool animated)
{
    UITableViewPelluneController::viewDidDisappear(animated);
    used_ = true;
    isRegister_ = true;
    for (EditNameValueCell* cell :
         {usernameCell_.get(), displayNameCell_.get(), passwordCell_.get(), passwordConfirmCell_.get()})
        cell->setValueString(QString());
}

// The one place that maps rows to cells. Row 1 is the full name when registering but the password
// at login, and a row beyond the form gives null.
std::shared_ptr<EditNameValueCell> RegisterController::cellAtRow(int row) const
{
    if (isRegister_) {
        switch (row) {
        case 0: return usernameCell_;
        case 1: return displayNameCell_;
        case 2: return passwordCell_;
        case 3: return passwordConfirmCell_;
        default: return nullptr;
        }
    }
    return row == 0 ? usernameCell_ : row == 1 ? passwordCell_ : nullptr;
}

int RegisterController::numberOfRowsInSection(TableView*, int)
{
    // Must match the rows cellAtRow knows; a higher count would hand the table a null cell.
    return isRegister_ ? 4 : 2;
}

std::shared_ptr<TableViewCell> RegisterController::cellForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    return cellAtRow(indexPath.row);
}

// Besides answering the height, this sets the frames of the heading and its label, so they fit
// before the table places the view.
double RegisterController::heightForHeaderInSection(TableView* table, int)
{
    // Remembered so that viewDidAppear can tell whether the sheet has since changed width and
    // needs a reload.
    measuredWidth_ = table->bounds().width();
    const qreal headingWidth = headingWidth_ > 0 ? headingWidth_ : table->bounds().width();
    const qreal width = std::max<qreal>(0, headingWidth - 20);
    const qreal label = std::ceil(headingLabel_->sizeThatFits(QSizeF(width, 10000)).height());
    // Ten points above and below the label, ten more, then the button if it shows: a label of 34
    // and a button of 30 give 94, and login mode gives 64.
    const qreal height = label + 20 + 10 + (isRegister_ ? switchToLoginButton_->frame().height() : 0);
    // The label as high as its lines, so the button below it never covers the text.
    headingView_->setFrame(QRectF(0, 0, headingWidth, height));
    headingLabel_->setFrame(QRectF(10, 10, width, label));
    return height;
}

std::shared_ptr<View> RegisterController::viewForHeaderInSection(TableView*, int)
{
    return headingView_;
}

std::optional<IndexPath> RegisterController::willSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    // A tap anywhere in the row moves the cursor to its field; returning no path keeps the row
    // from being selected.
    focus(cellAtRow(indexPath.row).get());
    return std::nullopt;
}

bool RegisterController::shouldChangeCharactersInRange(TextField* field, TextRange range, const QString& replacement)
{
    // The password field shares this delegate but may take any character.
    if (field != usernameCell_->value())
        return true;
    // A deletion arrives as an empty replacement and passes. A pasted text with one illegal
    // character is refused whole, not filtered.
    if (!replacement.isEmpty() && hasIllegalCharacters(replacement))
        return false;
    // The field still has its old text here, so the edit is applied to a copy to see what will be
    // left. Deleting the single character of "a" leaves nothing, which disables the button.
    QString result = field->text();
    result.replace(range.location, range.length, replacement);
    registerButton_->setEnabled(!result.isEmpty());
    return true;
}

void RegisterController::textFieldDidBeginEditing(TextField* field)
{
    // Row 3 is the confirmation field, scrolled into view along with the password above it. Login
    // mode has no such row, so the mode is checked first.
    if (field == passwordCell_->value() && isRegister_)
        tableView()->scrollToRowAtIndexPath(IndexPath::forRow(3, 0), TableViewScrollPosition::Bottom, true);
}
