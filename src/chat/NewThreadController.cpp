/*
 * Runs the form that gathers recipients, a subject and a message and asks the server to start a
 * thread from them. Typed addresses, search results and address book picks all end in addInvitee,
 * which keeps invitees_ free of repeats; the recipient field reads that list back through
 * modelObjects. When the field changes size, doLayout moves the subject row, the heading and the
 * message below it. doSend turns leftover typed text into a recipient before it reads the list,
 * and onThreadStarted closes the form on success or leaves it open with its contents on failure.
 * The views exist only after loadView.
 */
#include "chat/NewThreadController.h"

#include "chat/BottomBorderedUIView.h"
#include "chat/MultiTextFieldView.h"
#include "chat/RegisterController.h"
#include "contacts/BuddySearchDelegate.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/HoxaAccount.h"
#include "model/User.h"
#include "platform/addressbookui/PeopleListController.h"
#include "platform/addressbookui/PeoplePickerNavigationController.h"
#include "platform/contacts/AddressBookRecord.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "screenkit/Navigator.h"
#include "session/Server.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/EditScreenCloser.h"
#include "shell/KeyboardGeometry.h"
#include "shell/ScreenParts.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kClassName = "NewThreadController";
// Starting height of the recipient field and fixed height of the subject row beneath it.
constexpr qreal kFieldHeight = 40;

} // namespace

NewThreadController::NewThreadController(const std::shared_ptr<HoxaAccount>& account,
                                         std::shared_ptr<Navigator> navigator)
    : hoxaAccount_(account), navigator_(std::move(navigator))
{
    invitees_.reserve(3);
    InstanceCount::created(kClassName);
}

NewThreadController::~NewThreadController()
{
    // The field and the picker are shared objects that were handed a pointer to this form, so they
    // must drop it in case they outlive the form. Both are still null if the view was never loaded
    // or the address book never opened.
    if (multiFieldView_ != nullptr)
        multiFieldView_->setDelegate(nullptr);
    if (picker_ != nullptr)
        picker_->setPeoplePickerDelegate(nullptr);
    InstanceCount::destroyed(kClassName);
}

std::shared_ptr<NewThreadController>
NewThreadController::initNewThreadControllerWithHoxaAccount(const std::shared_ptr<HoxaAccount>& account,
                                                            std::shared_ptr<Navigator> navigator)
{
    auto form = std::make_shared<NewThreadController>(account, std::move(navigator));
    form->setUp();
    return form;
}

void NewThreadController::setUp()
{
    setTitle(localized("title.new.thread", "New Thread"));
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doCancel(); }, lifetime()));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        localized("title.send", "Send"), BarButtonItemStyle::Done, [this](BarButtonItem*) { doSend(); },
        lifetime()));
}

// Builds from the top down because later views borrow from earlier ones: the subject label and
// field take the recipient input's font, and the message takes the subject's. The frames given
// here are provisional; doLayout places everything once the search delegate exists too.
void NewThreadController::loadView()
{
    UIViewPelluneController::loadView();
    View& host = *view();
    host.setBackgroundColor(Color::whiteColor());
    const qreal width = host.bounds().width();

    multiFieldView_ = std::make_shared<MultiTextFieldView>(QRectF(0, 0, width, kFieldHeight));
    multiFieldView_->setBackgroundColor(Color::clearColor());
    multiFieldView_->setAutoresizingMask(FlexibleWidth);
    multiFieldView_->setDelegate(this);
    multiFieldView_->setClearButtonMode(TextFieldViewMode::Never);
    TextField* input = multiFieldView_->inputField();
    input->setKeyboardType(KeyboardType::EmailAddress);
    addressBookButton_ = Button::buttonWithType(ButtonType::ContactAdd);
    addressBookButton_->addAction(ControlEventTouchUpInside, [this] { doLaunchAddressBook(); }, lifetime());
    input->setRightView(addressBookButton_);
    input->setRightViewMode(TextFieldViewMode::Always);

    subjectLabel_ = std::make_shared<Label>(QRectF());
    subjectLabel_->setText(localized("label.subject", "Subject:"));
    subjectLabel_->setFont(input->font());
    subjectLabel_->setBackgroundColor(Color::clearColor());
    subjectLabel_->sizeToFit();

    subjectField_ = std::make_shared<TextField>(QRectF());
    subjectField_->setFont(input->font());
    subjectField_->setBackgroundColor(Color::clearColor());
    subjectField_->setAutoresizingMask(FlexibleWidth);
    // One line of text high, rounded up to a whole number: a line height of 20.3 gives 21.
    // doLayout keeps this height and changes only the position and width.
    subjectField_->setFrame(QRectF(0, 0, width, std::ceil(input->font().lineHeight())));

    // Our text view does not scroll a header with its text, so the heading stands above it.
    messageView_ = std::make_shared<TextView>(host.bounds());
    messageView_->setFont(subjectField_->font());
    messageView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    host.addSubview(messageView_);

    headingView_ = std::make_shared<BottomBorderedUIView>(QRectF(0, 0, width, 80));
    headingView_->setBackgroundColor(Color::clearColor());
    headingView_->setBorderColor(Color::lightGrayColor());
    headingView_->setAutoresizingMask(FlexibleWidth);
    headingView_->addSubview(multiFieldView_);
    headingView_->addSubview(subjectLabel_);
    headingView_->addSubview(subjectField_);
    // Added after the message view, so the heading lies on top wherever the two overlap.
    host.addSubview(headingView_);

    // The form owns the search delegate, so it passes itself weakly; a strong pointer back could
    // keep both alive forever. shared_from_this also means the form must already be held by a
    // shared_ptr when its view loads.
    const std::weak_ptr<AccountTileActionDelegate> self =
        std::static_pointer_cast<NewThreadController>(shared_from_this());
    searchDelegate_ = std::make_unique<BuddySearchDelegate>(this, self);
    searchDelegate_->setUseMask(false);
    searchDelegate_->setUpSearchViewsForController(*this, headingView_.get());
    searchDelegate_->setAlwaysShowUsername(true);
    searchDelegate_->setAlwaysShowService(true);
    doLayout();
    SearchShadingStateChangeNotification.observe(
        lifetime(), {}, [this](const Notification& n) { onSearchGradientStateChange(n); });
}

// Stacks the rows from the recipient field's current bottom edge. With that edge at 40, a width of
// 320 and a label 60 by 21, the label sits at x 10 and y 40 + floor(19 / 2) = 49, the subject
// field starts at x 74 and is 246 wide, and the heading is 80 high.
void NewThreadController::doLayout()
{
    if (!isViewLoaded())
        return;
    const qreal width = view()->bounds().width();
    const qreal bottom = multiFieldView_->frame().bottom();
    const QRectF label = subjectLabel_->frame();
    subjectLabel_->setFrame(
        QRectF(10, bottom + std::floor((kFieldHeight - label.height()) / 2), label.width(), label.height()));
    const qreal fieldX = subjectLabel_->frame().right() + 4;
    const qreal fieldHeight = subjectField_->frame().height();
    subjectField_->setFrame(QRectF(fieldX, bottom + std::floor((kFieldHeight - fieldHeight) / 2),
                                   std::max<qreal>(0, width - fieldX), fieldHeight));
    const qreal headingHeight = bottom + kFieldHeight;
    headingView_->setFrame(QRectF(0, 0, width, headingHeight));
    // Moves only the top of the message and keeps its bottom, which viewWillAppear fitted to the
    // keyboard. If the heading grows past that bottom, the height becomes 0 rather than negative.
    const qreal messageBottom = std::max(messageView_->frame().bottom(), headingHeight);
    messageView_->setFrame(QRectF(0, headingHeight, width, messageBottom - headingHeight));
    if (searchDelegate_ != nullptr)
        searchDelegate_->repositionSearchViewsTopWithDelegate(*this, *this);
}

// Exactly one line shows under the recipients: the field draws its own border while the search
// gradient is hidden and gives it up while the gradient is visible. The state is read from this
// form's own search delegate, not from the notification.
void NewThreadController::onSearchGradientStateChange(const Notification&)
{
    if (searchDelegate_ == nullptr)
        return;
    if (searchDelegate_->isGradientLayerHidden())
        multiFieldView_->setBorderColor(Color::lightGrayColor());
    else
        multiFieldView_->setBorderColor(std::nullopt);
}

// Closing and sending

void NewThreadController::doCancel()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

// Does nothing before the view is loaded or while the recipient field is empty. An empty subject
// or message does not stop the sending.
void NewThreadController::doSend()
{
    if (multiFieldView_ == nullptr || multiFieldView_->isEmpty())
        return;
    // Text typed without pressing Return still has to count as a recipient, so this comes before
    // invitees_ is checked. On failure the text stays in the field, where the alert quotes it and
    // the user can correct it.
    if (!checkAddFreeformEmail()) {
        Alerts::showError(localized("error.invalid.email", "Invalid email"),
                          localized("format.error.invalid.email", "%1 is not a valid email address")
                              .arg(multiFieldView_->typedText().trimmed()));
        return;
    }
    if (invitees_.isEmpty())
        return;
    Server::Invitees invitees;
    for (const auto& invitee : invitees_)
        invitees.append(invitee);
    const QString subject = subjectField_->text().trimmed();
    const QString message = messageView_->text();
    const std::shared_ptr<HoxaAccount> account = hoxaAccount_;
    RegisterController::callThreadService(
        QStringLiteral("start thread"), localized("msg.sending", "Sending..."), *this, navigator_,
        [&](Server& server, Server::ProgressCallback done) {
            server.startThread(account, subject, message, invitees, {}, std::move(done));
        },
        [](ViewController& screen, bool ok) {
            // The cast relies on the callback receiving the same screen that was passed above as
            // *this.
            static_cast<NewThreadController&>(screen).onThreadStarted(ok);
        });
}

void NewThreadController::onThreadStarted(bool succeeded)
{
    // The spinner stops for either outcome, before the form closes or the alert appears.
    if (ScreenParts* parts = screenParts(navigator_))
        parts->stopGlobalSpinner();
    if (succeeded) {
        doCancel();
        return;
    }
    // The session only logs a refused thread; without this the user would see nothing happen.
    Alerts::showError(localized("error.thread.not.started", "The thread could not be started"));
}

// Recipients

std::shared_ptr<BuddyAccount> NewThreadController::buddyAccountAddressWithEmail(const QString& address,
                                                                                const QString& name)
{
    // The handle is looked up in lower case, so spellings of an address that differ only in case
    // ask for the same contact.
    const auto contact = user().buddyAccountByHandle(address.toLower(), hoxaAccount_, true);
    // A name from the address book is given only to someone who is not yet a buddy; an existing
    // buddy keeps the name it has.
    if (contact != nullptr && !name.isEmpty() && contact->isNonBuddy())
        contact->setNickname(name);
    return contact;
}

bool NewThreadController::addInvitee(const std::shared_ptr<BuddyAccount>& contact)
{
    // Repeats are found by comparing pointers, so this depends on getting the same object for the
    // same contact. On false nothing has changed, neither the typed text nor the search, and the
    // caller decides what to tidy up.
    if (contact == nullptr || invitees_.contains(contact))
        return false;
    invitees_.append(contact);
    multiFieldView_->clearTypedText();
    // The field takes its recipients from modelObjects, so it has to lay itself out again after
    // invitees_ changes. The empty filter then ends the search that led to this contact.
    multiFieldView_->setNeedsLayout();
    searchDelegate_->filter(QString());
    return true;
}

bool NewThreadController::checkAddFreeformEmail()
{
    const QString typed = multiFieldView_->typedText().trimmed();
    if (typed.isEmpty())
        return true;
    // The presence of "@" is the whole test: "ann" is refused and stays in the field.
    if (!typed.contains(QLatin1Char('@')))
        return false;
    // addInvitee leaves the text alone when it refuses a contact already on the list, so it is
    // cleared here, and the repeat still counts as success.
    if (!addInvitee(buddyAccountAddressWithEmail(typed, {})))
        multiFieldView_->clearTypedText();
    return true;
}

QList<std::shared_ptr<Account>> NewThreadController::modelObjects()
{
    QList<std::shared_ptr<Account>> objects;
    objects.reserve(invitees_.size());
    // Copied one by one because a list of BuddyAccount pointers does not convert to a list of
    // Account pointers. The order is that in which recipients were added.
    for (const auto& invitee : invitees_)
        objects.append(invitee);
    return objects;
}

void NewThreadController::viewboundsChanged()
{
    doLayout();
}

void NewThreadController::textFieldReturnButtonClickedWithText(const QString&)
{
    // The result is ignored: text that is no address stays in the field without an alert until the
    // user presses Send.
    checkAddFreeformEmail();
}

void NewThreadController::textFieldDeleteButtonClicked(const std::shared_ptr<Account>& object)
{
    invitees_.removeIf([&](const auto& invitee) { return invitee == object; });
    multiFieldView_->setNeedsLayout();
    searchDelegate_->filter(QString());
}

void NewThreadController::searchWithText(const QString& typed)
{
    searchDelegate_->filter(typed);
}

// Read and sorted afresh on each call, from the thread's own account alone. Chosen recipients are
// not left out; picking one again is refused by addInvitee.
QList<std::shared_ptr<Account>> NewThreadController::allAccounts()
{
    QList<std::shared_ptr<BuddyAccount>> contacts = user().buddyAccountsForUserAccount(hoxaAccount_);
    std::sort(contacts.begin(), contacts.end(),
              [](const auto& a, const auto& b) { return a->compareDisplayCaseInsensitive(*b) < 0; });
    QList<std::shared_ptr<Account>> accounts;
    accounts.reserve(contacts.size());
    for (const auto& contact : contacts)
        accounts.append(contact);
    return accounts;
}

double NewThreadController::topPositionForSearchViews()
{
    // The field sits at the top of the heading, and the heading at the top of the view, so its
    // bottom edge holds in the view's coordinates as well. Results therefore cover the subject and
    // message during a search.
    return multiFieldView_->frame().bottom();
}

void NewThreadController::onMainAction(const std::shared_ptr<Account>& account, AccountTile*)
{
    // A repeated recipient, or an account that is not a BuddyAccount and so casts to null, adds
    // nothing; the search is still reset, as it is after a successful pick.
    if (!addInvitee(std::dynamic_pointer_cast<BuddyAccount>(account)))
        searchDelegate_->filter(QString());
}

void NewThreadController::onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    onMainAction(account, fromView);
}

// The address book

void NewThreadController::doLaunchAddressBook()
{
    // Saves a typed address as a recipient before the picker covers the form; other text simply
    // stays in the field.
    checkAddFreeformEmail();
    picker_ = std::make_shared<PeoplePickerNavigationController>(ABPersonObject::sharedAddressBook());
    picker_->setPeoplePickerDelegate(this);
    picker_->setDelegate(this);
    // The list is in place before the delegate hears of any screen.
    navigationControllerWillShowViewController(picker_.get(), picker_->peopleList(), false);
    BackgroundsAndColors::setTintColorForNavBar(picker_->navigationBar());
    presentModalViewController(picker_, true);
}

void NewThreadController::navigationControllerWillShowViewController(NavigationController*,
                                                                     ViewController* viewController, bool)
{
    if (viewController != nullptr)
        viewController->navigationItem()->setPrompt(
            localized("prompt.choose.contact.for.thread", "Choose a contact email address"));
}

// Detaches the picker before dismissing it, so it cannot call back into the form while it animates
// away.
void NewThreadController::closePeoplePicker()
{
    if (picker_ != nullptr) {
        picker_->setPeoplePickerDelegate(nullptr);
        picker_->setDelegate(nullptr);
    }
    if (modalViewController() != nullptr)
        dismissModalViewController(true);
    picker_.reset();
}

// True lets the picker go on to the person's details. A single e-mail address leaves nothing to
// choose, so it is taken at once and the details are skipped; with none or several the details
// open.
bool NewThreadController::shouldContinueAfterSelectingPerson(PeoplePickerNavigationController* picker,
                                                             const std::shared_ptr<AddressBookRecord>& person)
{
    if (person == nullptr)
        return false;
    const QList<LabeledValue> emails = person->emails();
    if (emails.size() == 1) {
        shouldContinueAfterSelectingPersonProperty(picker, person, PersonProperty::Email,
                                                   emails.constFirst().identifier);
        return false;
    }
    return true;
}

bool NewThreadController::shouldContinueAfterSelectingPersonProperty(
    PeoplePickerNavigationController*, const std::shared_ptr<AddressBookRecord>& person,
    PersonProperty property, int identifier)
{
    // Returns false on every path, since the form handles the choice itself and the picker should
    // take no action of its own, such as starting a mail.
    if (property != PersonProperty::Email || person == nullptr)
        return false;
    QString address;
    for (const LabeledValue& email : person->emails()) {
        if (email.identifier == identifier)
            address = email.value.trimmed();
    }
    if (address.isEmpty())
        return false;
    const QString first = person->firstName();
    const QString last = person->lastName();
    // The trim removes the space left when one part is missing: first name "Ann" with no last name
    // gives "Ann". The organization stands in only when both parts are empty.
    const QString name = first.isEmpty() && last.isEmpty() ? person->organization()
                                                           : (first + QLatin1Char(' ') + last).trimmed();
    // Picking someone already on the list leaves the picker open for another choice.
    if (addInvitee(buddyAccountAddressWithEmail(address, name)))
        closePeoplePicker();
    return false;
}

void NewThreadController::peoplePickerDidCancel(PeoplePickerNavigationController*)
{
    closePeoplePicker();
}

// Life cycle

void NewThreadController::viewWillAppear(bool animated)
{
    UIViewPelluneController::viewWillAppear(animated);
    multiFieldView_->becomeFirstResponder();
    // Fits the message between the heading and the keyboard: a top of 80 and a visible bottom of
    // 200 give a height of 120. Without room between them the old frame stays, which avoids a
    // negative height.
    const qreal top = messageView_->frame().top();
    const qreal bottom = KeyboardGeometry::visibleBottomPositionForViewWithKBUp(*view(), this);
    if (bottom > top)
        messageView_->setFrame(QRectF(0, top, view()->bounds().width(), bottom - top));
    searchDelegate_->repositionSearchViewsTopWithDelegate(*this, *this);
}

void NewThreadController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
    searchDelegate_->repositionSearchViewsTopWithDelegate(*this, *this);
}

void NewThreadController::onKeyboardDidShow()
{
    // Only the search views follow the keyboard here; the message keeps the height set in
    // viewWillAppear.
    searchDelegate_->repositionSearchViewsBottomWithKeyboardUp(true, *this);
}

void NewThreadController::onKeyboardWillHide()
{
    searchDelegate_->repositionSearchViewsBottomWithKeyboardUp(false, *this);
}
