/*
 * Runs the form that starts a chat: with one contact, with several people through a room form, or
 * with a mobile number. Two input bands, recipients and number, lie over one list of search
 * results, and smsMode_ tells which band is in use. Text typed for recipients filters the results;
 * chosen contacts gather in invitees_, which the recipients field reads back through modelObjects
 * at layout. Single chats, whether from a contact, a typed handle or a number, end in
 * pushPeerToPeerChat, which reads selectedAccount_ and numberChat_, so both must be set before it.
 * The form has to be made by the init functions, because building the view needs a shared owner.
 */
#include "chat/NewChatController.h"

#include "chat/MultiTextFieldView.h"
#include "contacts/AccountListController.h"
#include "contacts/BuddySearchDelegate.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/ChatStream.h"
#include "model/FileTransfer.h"
#include "model/Group.h"
#include "model/GroupChat.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/addressbookui/PeoplePickerNavigationController.h"
#include "platform/contacts/AddressBookRecord.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "screenkit/Navigator.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"

#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/UICache.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr const char* kClassName = "NewChatController";
// Height of both input bands while each holds one line. It is also where the results start in SMS
// mode, so the separators and topPositionForSearchViews depend on it.
constexpr qreal kBandHeight = 40;

// A one point line on the bottom edge of a band: 40 high gives y = 39. The flexible top margin
// keeps it at the bottom when the recipients field grows by a line.
std::shared_ptr<View> separatorLine(qreal width)
{
    auto line = std::make_shared<View>(QRectF(0, kBandHeight - 1, width, 1));
    line->setOpaque(true);
    line->setBackgroundColor(UICache::colorWithWhite(0.2f, 0.5f));
    line->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    return line;
}

// Accepts the ASCII digits alone. QChar::isDigit would also pass decimal digits of other scripts,
// which would then end up in a number to dial.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Builds no views: shared_from_this, which loadView needs, does not work until a shared pointer
// owns the form. The init functions call setUp once that is so.
NewChatController::NewChatController(std::shared_ptr<Navigator> navigator) : navigator_(std::move(navigator))
{
    InstanceCount::created(kClassName);
}

NewChatController::~NewChatController()
{
    Log::debug(QStringLiteral("***Dealloc called on NewChatController"));
    // The fields are shared objects and the delegate is a plain pointer to this form, so a field
    // that outlives the form must not keep it. Both are null when the view was not loaded.
    if (multiTextField_ != nullptr)
        multiTextField_->setDelegate(nullptr);
    if (smsTextField_ != nullptr)
        smsTextField_->setDelegate(nullptr);
    InstanceCount::destroyed(kClassName);
}

std::shared_ptr<NewChatController> NewChatController::initForNewIM(std::shared_ptr<Navigator> navigator)
{
    auto form = std::make_shared<NewChatController>(std::move(navigator));
    form->setUp();
    return form;
}

// Sets up for IM first and then switches, so setupForSMS finds the views and the search already
// built.
std::shared_ptr<NewChatController> NewChatController::initForNewSMS(std::shared_ptr<Navigator> navigator)
{
    auto form = initForNewIM(std::move(navigator));
    form->setupForSMS();
    return form;
}

std::shared_ptr<NewChatController> NewChatController::initForInvite(const std::shared_ptr<GroupChat>& room,
                                                                    std::shared_ptr<Navigator> navigator)
{
    auto form = initForNewIM(std::move(navigator));
    // Cleared after setUp has read it from the user. With it false, neither the SMS button nor a
    // typed "+" can switch an invitation to SMS, and updateRightNavbarItem below takes away an SMS
    // button that setupForIM may have placed.
    form->onlineForSMSEnabledAccount_ = false;
    form->existingGroupChat_ = room;
    form->setTitle(localized("label.invite.to.chat", "Invite To Chat"));
    form->updateRightNavbarItem();
    return form;
}

// The search's action delegate is this form, which needs its shared owner first.
void NewChatController::setUp()
{
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { handleCancel(); }, lifetime()));
    navigationItem()->setBackBarButtonItem(
        std::make_shared<BarButtonItem>(localized("title.back", "Back"), BarButtonItemStyle::Bordered));
    // Forces loadView now; setupForIM below uses the bands and the search delegate that it
    // creates.
    view();
    // Must be read before setupForIM, which decides by it whether to offer the SMS button.
    onlineForSMSEnabledAccount_ = user().isOnlineForSMSEnabledAccount();
    setTitle(localized("label.newchat", "New Chat"));
    setupForIM();
}

// Keeps a text to send once a single chat opens. Text and file exclude each other, so each
// overload clears what the other one set. An empty title leaves the default title of that mode in
// place.
void NewChatController::setInitialMessage(const QString& message, const QString& imTitle,
                                          const QString& smsTitle)
{
    initialText_ = message;
    initialFile_.reset();
    initialIMTitle_ = imTitle;
    initialSMSTitle_ = smsTitle;
    updateTitle();
}

void NewChatController::setInitialMessage(const std::shared_ptr<FileTransfer>& file, const QString& imTitle,
                                          const QString& smsTitle)
{
    // A text left here would win, as pushPeerToPeerChat looks at the text first and at the file
    // only without one.
    initialText_.reset();
    initialFile_ = file;
    initialIMTitle_ = imTitle;
    initialSMSTitle_ = smsTitle;
    updateTitle();
}

// Places both bands at the same spot at the top; setupForIM and setupForSMS show one and hide the
// other through their alpha. The recipients band is built first because the number field and its
// label borrow the font of its input.
void NewChatController::loadView()
{
    UIViewPelluneController::loadView();
    View& host = *view();
    const qreal width = host.bounds().width();
    const Color background = BackgroundsAndColors::instance()->plainTableBackgroundColor;

    multiTextField_ = std::make_shared<MultiTextFieldView>(QRectF(0, 0, width, kBandHeight));
    multiTextField_->setBackgroundColor(background);
    multiTextField_->setBorderColor(std::nullopt);
    multiTextField_->setAutoresizingMask(FlexibleWidth);
    multiTextField_->setDelegate(this);
    TextField* input = multiTextField_->inputField();
    multiTextField_->setClearButtonMode(TextFieldViewMode::Never);
    multiTextField_->setPlaceholder(
        localized("label.buddyUsername.placeholder", "buddy username or nickname"));
    input->setReturnKeyType(ReturnKeyType::Default);
    input->setKeyboardType(KeyboardType::EmailAddress);
    multiTextField_->addSubview(separatorLine(width));

    smsParentView_ = std::make_shared<View>(QRectF(0, 0, width, kBandHeight));
    smsParentView_->setBackgroundColor(background);
    smsParentView_->setAutoresizingMask(FlexibleWidth);
    smsTextField_ = std::make_shared<TextField>(QRectF(8, 0, width - 16, kBandHeight));
    smsTextField_->setFont(input->font());
    smsTextField_->setBackgroundColor(Color::clearColor());
    smsTextField_->setAutoresizingMask(FlexibleWidth);
    smsTextField_->setDelegate(this);
    smsTextField_->setPlaceholder(localized("label.numberSMS.placeholder", "mobile # (14155554567)"));
    smsTextField_->setKeyboardType(KeyboardType::PhonePad);
    smsTextField_->setReturnKeyType(ReturnKeyType::Go);
    smsTextField_->setClearButtonMode(TextFieldViewMode::Never);
    smsTextField_->setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
    addressBookButton_ = Button::buttonWithType(ButtonType::ContactAdd);
    addressBookButton_->addAction(
        ControlEventTouchUpInside, [this] { doLaunchAddressBookForSMS(); }, lifetime());
    smsTextField_->setRightView(addressBookButton_);
    smsTextField_->setRightViewMode(TextFieldViewMode::Always);
    auto to = std::make_shared<Label>(QRectF());
    to->setText(localized("label.to.sms", "To:"));
    to->setFont(input->font());
    to->setBackgroundColor(Color::clearColor());
    to->setTextColor(Color::grayColor());
    to->sizeToFit();
    // The width is taken after sizeToFit, and the 4 points added leave a gap between the label and
    // the number.
    to->setFrame(QRectF(8, 0, to->frame().width() + 4, to->frame().height()));
    smsTextField_->setLeftView(to);
    smsTextField_->setLeftViewMode(TextFieldViewMode::Always);
    smsParentView_->addSubview(smsTextField_);
    smsParentView_->addSubview(separatorLine(width));

    // Weak, because the form owns the search delegate and a strong pointer back would keep both
    // alive for good.
    const std::weak_ptr<AccountTileActionDelegate> self =
        std::static_pointer_cast<NewChatController>(shared_from_this());
    searchDelegate_ = std::make_unique<BuddySearchDelegate>(this, self);
    searchDelegate_->setUpSearchViewsForController(*this, nullptr);
    searchDelegate_->addSearchMaskTouchUpTarget([this] { handleCancel(); }, lifetime());
    // The form has nothing under its results to dim: a mask would only be a dark slab.
    searchDelegate_->setUseMask(false);
    searchDelegate_->setAlwaysShowUsername(true);
    searchDelegate_->setAlwaysShowService(true);

    // The bands go above the topmost search view so that the results cannot cover them. This has
    // to follow setUpSearchViewsForController, which puts the search views into place.
    host.insertSubviewAbove(smsParentView_, searchDelegate_->topMostSearchView());
    host.insertSubviewAbove(multiTextField_, smsParentView_.get());
}

void NewChatController::setRightButton(const QString& title, BarButtonItemStyle style,
                                       std::function<void()> action)
{
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        title, style, [action = std::move(action)](BarButtonItem*) { action(); }, lifetime()));
}

// Modes

void NewChatController::setupForIM()
{
    // The same choice is made in updateRightNavbarItem when the recipients field becomes empty
    // again; change the two together.
    if (onlineForSMSEnabledAccount_)
        setRightButton(localized("button.sms", "SMS"), BarButtonItemStyle::Bordered,
                       [this] { setupForSMS(); });
    else
        navigationItem()->setRightBarButtonItem(nullptr);
    smsMode_ = false;
    multiTextField_->setAlpha(1);
    smsParentView_->setAlpha(0);
    multiTextField_->inputField()->resignFirstResponder();
    // Focus is taken in a later turn of the run loop, after the resignation above and the change
    // of bands are done.
    performLater(QStringLiteral("focus"), 0, [this] { multiTextField_->highlightInputField(); });
    searchDelegate_->invalidateData();
}

// Switches the form to entering a number. Here Go leads straight to doStartAsNonBuddy and passes
// over the recipients, whereas the Go of the IM mode runs pushMainScreen.
void NewChatController::setupForSMS()
{
    setRightButton(localized("button.go", "Go"), BarButtonItemStyle::Done, [this] { doStartAsNonBuddy(); });
    smsMode_ = true;
    multiTextField_->setAlpha(0);
    smsParentView_->setAlpha(1);
    updateTitle();
    multiTextField_->inputField()->resignFirstResponder();
    smsTextField_->resignFirstResponder();
    performLater(QStringLiteral("focus"), 0, [this] { smsTextField_->becomeFirstResponder(); });
    // A name picked from the address book belongs to the number picked with it, so it must not be
    // carried over to a number entered from now on.
    nickname_.clear();
    searchDelegate_->invalidateData();
    // The results' top now comes from the fixed band height instead of the recipients field's
    // bottom, so they have to be moved.
    if (isViewLoaded())
        searchDelegate_->repositionSearchViewsTopWithDelegate(*this, *this);
}

// SMS mode comes first, then an invitation, then a plain IM chat; a title given with the initial
// message is thus not used while inviting to a room. The room is held weakly, so once it is gone
// the form is titled as a new IM chat.
void NewChatController::updateTitle()
{
    QString title;
    if (smsMode_)
        title = !initialSMSTitle_.isEmpty() ? initialSMSTitle_ : localized("label.newSMSout", "New SMS Out");
    else if (existingGroupChat_.lock() != nullptr)
        title = localized("label.invite.to.chat", "Invite To Chat");
    else
        title = !initialIMTitle_.isEmpty() ? initialIMTitle_ : localized("title.newIMchat", "New IM Chat");
    navigationItem()->setTitle(title);
}

// Keeps the right button in step with the recipients field: Go when it has content, otherwise SMS
// or nothing. In SMS mode it leaves at once, since that mode's Go has the same title but another
// action.
void NewChatController::updateRightNavbarItem()
{
    if (smsMode_)
        return;
    if (multiTextField_->isEmpty()) {
        if (onlineForSMSEnabledAccount_)
            setRightButton(localized("button.sms", "SMS"), BarButtonItemStyle::Bordered,
                           [this] { setupForSMS(); });
        else
            navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    const QString go = localized("button.go", "Go");
    const std::shared_ptr<BarButtonItem>& current = navigationItem()->rightBarButtonItem();
    // Runs after search text changes too, so an existing Go button is kept rather than replaced at
    // each key.
    if (current != nullptr && current->title() == go)
        return;
    setRightButton(go, BarButtonItemStyle::Bordered, [this] { pushMainScreen(); });
}

// To be called after invitees_ changes while the form stays open. The layout asks modelObjects for
// the new list, and the results are invalidated because the first recipient decides whose contacts
// allAccounts offers.
void NewChatController::inviteesChanged()
{
    // The typed text became a recipient.
    multiTextField_->clearTypedText();
    multiTextField_->setNeedsLayout();
    searchDelegate_->invalidateData();
    view()->setNeedsLayout();
    updateRightNavbarItem();
}

// The account that new recipients have to belong to: the room's when inviting, otherwise the first
// recipient's. Null means that no recipient has fixed it yet, and then contacts of all accounts
// are offered.
std::shared_ptr<UserAccount> NewChatController::selectedUserAccount() const
{
    if (const auto room = existingGroupChat_.lock())
        return room->userAccount();
    return invitees_.isEmpty() ? nullptr : invitees_.first()->userAccount();
}

// Closing and opening chats

void NewChatController::handleCancel()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

// What Go does in IM mode, and Return in an empty input. Without an account to go by, the typed
// text is treated as the handle of a stranger.
void NewChatController::pushMainScreen()
{
    const std::shared_ptr<UserAccount> account = selectedUserAccount();
    if (account == nullptr) {
        doStartAsNonBuddy();
        return;
    }
    // A name still in the input counts as one more recipient. With one recipient and "bob" typed
    // there are two, so the room form opens; typing the handle of the recipient already listed
    // leaves one, and a single chat opens.
    const QString typed = smsMode_ ? smsTextField_->text().trimmed() : multiTextField_->typedText();
    if (!typed.isEmpty()) {
        const auto contact = user().buddyAccountByHandle(typed, account, true);
        if (contact != nullptr && !invitees_.contains(contact))
            invitees_.append(contact);
    }
    if (invitees_.size() == 1 && existingGroupChat_.lock() == nullptr)
        pushMainScreen(invitees_.first());
    else
        pushGroupChatScreen();
}

// Opens a single chat with the account. An address book person is replaced by their preferred
// buddy account, and a person without one opens nothing. numberChat_ is reset so that the contact
// is not marked as mobile.
void NewChatController::pushMainScreen(const std::shared_ptr<Account>& account)
{
    if (account == nullptr)
        return;
    std::shared_ptr<Account> chosen = account;
    if (account->isAddressBookObject()) {
        if (const auto person = std::dynamic_pointer_cast<ABPersonObject>(account))
            chosen = person->preferredBuddyAccount();
    }
    if (chosen == nullptr)
        return;
    selectedAccount_ = chosen;
    numberChat_ = false;
    pushPeerToPeerChat();
}

// Takes 10 to 15 digits after an optional leading plus. "+14155554567" has 11 and passes;
// "415-555-4567" fails on its dashes, and a plus anywhere but in front fails as well.
bool NewChatController::isValidSMSNumber(const QString& number)
{
    const QStringView digits =
        number.startsWith(QLatin1Char('+')) ? QStringView(number).mid(1) : QStringView(number);
    if (digits.size() < 10 || digits.size() > 15)
        return false;
    return std::all_of(digits.begin(), digits.end(), isDigit);
}

// Writes a number the way the account's service names it. It expects one that isValidSMSNumber has
// passed, and services without a case get it unchanged.
QString NewChatController::formatSMSNumber(const QString& number, const UserAccount& account)
{
    QString formatted = number;
    switch (account.service()) {
    case ServiceAIM:
        if (!formatted.startsWith(QLatin1Char('+')))
            formatted.prepend(QLatin1Char('+'));
        // The length includes the plus, so 11 means ten digits without a country code:
        // "4155554567" becomes "+4155554567" and then "+14155554567". With the code it is 12 long
        // and stays as it is.
        if (formatted.size() <= 11)
            formatted.insert(1, QLatin1Char('1'));
        break;
    case ServiceYahoo:
        if (formatted.startsWith(QLatin1Char('+')))
            formatted.remove(0, 1);
        break;
    case ServiceGTalk:
        if (!formatted.startsWith(QLatin1Char('+')))
            formatted.prepend(QLatin1Char('+'));
        formatted += QLatin1Char('@') + BuddyAccount::smsGatewayDomain();
        break;
    default:
        break;
    }
    return formatted;
}

void NewChatController::doStartAsNonBuddy()
{
    // The recipients input may hold just the space kept for the delete key; trimming turns that
    // into an empty handle, which starts nothing.
    const QString handle =
        (smsMode_ ? smsTextField_->text() : multiTextField_->inputField()->text()).trimmed().toLower();
    if (handle.isEmpty())
        return;
    if (smsMode_ && !isValidSMSNumber(handle)) {
        Alerts::showError(
            localized("error.invalidSMS", "Invalid SMS Number"),
            localized("error.invalidSMS.detail",
                      "Please enter a valid mobile number for AIM/Yahoo/Google SMS out, make sure you "
                      "include the country and area code, e.g. (14155554567 or +14155554567)."));
        return;
    }
    QList<std::shared_ptr<UserAccount>> candidates = user().allOnlineUserAccountsIncludingHoxa();
    if (smsMode_)
        candidates.removeIf([](const auto& account) { return !account->isSMSOutSupported(); });
    // A single account needs no question. With none or several the picker is shown, and
    // editSelectionSelected goes on with the account chosen there.
    if (candidates.size() == 1) {
        pushNonBuddyChat(handle, candidates.first());
        return;
    }
    AccountListController::pushAccountPickerFrom(
        *this, candidates, localized("title.selectAccount", "Select Account"),
        localized("label.fromAccount", "From Account"), this, handle, false, navigator_.get());
}

// Both ways out of doStartAsNonBuddy meet here, directly or through the picker. The number is
// formatted this late because its form depends on the service of the chosen account.
void NewChatController::pushNonBuddyChat(const QString& handle, const std::shared_ptr<UserAccount>& account)
{
    if (account == nullptr || handle.isEmpty())
        return;
    const QString name = smsMode_ ? formatSMSNumber(handle, *account) : handle;
    const auto contact = user().buddyAccountByHandle(name, account, true);
    if (contact == nullptr)
        return;
    selectedAccount_ = contact;
    numberChat_ = smsMode_;
    pushPeerToPeerChat();
}

// The last step of every single chat: opens the stream, closes the form, shows the chat and sends
// the initial text or file. Callers set selectedAccount_ and numberChat_ first.
void NewChatController::pushPeerToPeerChat()
{
    if (selectedAccount_ == nullptr)
        return;
    const std::shared_ptr<BuddyAccount> contact = selectedAccount_->buddyAccountForChat();
    if (contact == nullptr)
        return;
    const std::shared_ptr<ChatStream> stream = user().chatStreamForPeerAccount(contact, true);
    if (numberChat_) {
        contact->setExtendedProperty(QStringLiteral("mobile"), QStringLiteral("true"));
        // The name of the person the number was picked from, unless the contact has one.
        if (!nickname_.isEmpty() && contact->nickname().isEmpty())
            contact->setNickname(nickname_);
        contact->postBuddyStateChange();
    }
    // Closing may release the last outside owner of the form, and the lines below still use its
    // members; this pointer holds it until the method returns.
    const std::shared_ptr<NewChatController> keep =
        std::static_pointer_cast<NewChatController>(shared_from_this());
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
    if (navigator_ != nullptr && stream != nullptr)
        navigator_->showChat(stream, *this);
    // Checked after closing, so without a stream the form still goes away, but nothing is shown or
    // sent.
    if (stream == nullptr)
        return;
    if (initialText_) {
        // The form is gone by then; the call lives as long as the application and the chat.
        const std::weak_ptr<ChatStream> weak = stream;
        const QString message = *initialText_;
        RunLoop::performLater(Owner(QCoreApplication::instance()), kInitialMessageDelay, [weak, message] {
            if (const auto chat = weak.lock())
                chat->generateMessage(message);
        });
    } else if (initialFile_ != nullptr) {
        stream->sendFile(initialFile_->fileName(), initialFile_->data());
    }
}

// Hands the recipients to the room form, using the account of the first one. A null room stands
// for a new chat; an existing one makes it an invitation. The form stays beneath on the navigation
// stack.
void NewChatController::pushGroupChatScreen()
{
    multiTextField_->inputField()->resignFirstResponder();
    if (invitees_.isEmpty())
        return;
    if (navigator_ == nullptr) {
        Alerts::showInfo(
            localized("title.chat.room", "Chat Room"),
            localized("msg.chat.room.unavailable", "Chat rooms cannot be started or joined from here yet."));
        return;
    }
    std::shared_ptr<ViewController> roomForm = navigator_->roomFormWithInvitees(
        invitees_, invitees_.first()->userAccount(), existingGroupChat_.lock());
    if (roomForm != nullptr && navigationController() != nullptr)
        navigationController()->pushViewController(roomForm, true);
}

// The address book's numbers

void NewChatController::doLaunchAddressBookForSMS()
{
    auto picker = std::make_shared<PeoplePickerNavigationController>(ABPersonObject::sharedAddressBook());
    picker->setPeoplePickerDelegate(this);
    BackgroundsAndColors::setTintColorForNavBar(picker->navigationBar());
    // The member keeps the popover alive while the user picks; closePeoplePicker lets go of it.
    popover_ = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(picker);
    PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
        *popover_, addressBookButton_->bounds(), addressBookButton_.get());
}

// The popover may be off the screen already, so it is dismissed only when visible but released in
// either case. Calling this with no popover does nothing.
void NewChatController::closePeoplePicker()
{
    if (popover_ != nullptr && popover_->isPopoverVisible())
        popover_->dismissPopover(true);
    popover_.reset();
}

bool NewChatController::shouldContinueAfterSelectingPerson(PeoplePickerNavigationController*,
                                                           const std::shared_ptr<AddressBookRecord>&)
{
    // Lets the picker go on to the person's details, where one of the phone numbers can be chosen.
    return true;
}

// Takes over a tapped phone number and ignores other properties. The result is false in both
// cases, so the picker does not act on the tap itself, such as by placing a call.
bool NewChatController::shouldContinueAfterSelectingPersonProperty(
    PeoplePickerNavigationController*, const std::shared_ptr<AddressBookRecord>& person,
    PersonProperty property, int identifier)
{
    if (property != PersonProperty::Phone || person == nullptr)
        return false;
    QString number;
    for (const LabeledValue& phone : person->phoneNumbers()) {
        if (phone.identifier == identifier)
            number = phone.value;
    }
    const QString first = person->firstName();
    const QString last = person->lastName();
    // A record with no first or last name is named after its organization. pushPeerToPeerChat
    // later gives this name to a contact that has none.
    if (first.isEmpty() && last.isEmpty() && !person->organization().isEmpty())
        nickname_ = person->organization();
    else
        nickname_ = (first + QLatin1Char(' ') + last).trimmed();
    // Drops all but the digits, a leading plus included, and gives ten digits the country code 1:
    // "(415) 555-4567" becomes "14155554567". Other lengths stay as they are and are checked when
    // the chat is started.
    QString digits;
    for (const QChar c : number) {
        if (isDigit(c))
            digits += c;
    }
    if (digits.size() == 10)
        digits.prepend(QLatin1Char('1'));
    smsTextField_->setText(digits);
    closePeoplePicker();
    return false;
}

void NewChatController::peoplePickerDidCancel(PeoplePickerNavigationController*)
{
    closePeoplePicker();
}

// Life cycle

void NewChatController::viewWillAppear(bool animated)
{
    UIViewPelluneController::viewWillAppear(animated);
    searchDelegate_->repositionSearchViewsTopWithDelegate(*this, *this);
}

void NewChatController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
}

void NewChatController::onKeyboardDidShow()
{
    searchDelegate_->repositionSearchViewsBottomWithKeyboardUp(true, *this);
}

void NewChatController::onKeyboardWillHide()
{
    searchDelegate_->repositionSearchViewsBottomWithKeyboardUp(false, *this);
}

// The recipients field

QList<std::shared_ptr<Account>> NewChatController::modelObjects()
{
    // Copied one by one because a list of BuddyAccount pointers does not convert to a list of
    // Account pointers, although the single pointers do.
    QList<std::shared_ptr<Account>> objects;
    objects.reserve(invitees_.size());
    for (const auto& invitee : invitees_)
        objects.append(invitee);
    return objects;
}

// The results begin at the bottom edge of the recipients field, so they move whenever it gains or
// loses a line.
void NewChatController::viewboundsChanged()
{
    searchDelegate_->repositionSearchViewsTopWithDelegate(*this, *this);
}

// Return with no text starts the chat with the recipients at hand. Otherwise a matching contact is
// tried first, then an addition to the recipients or the room, and last a chat with a stranger.
void NewChatController::textFieldReturnButtonClickedWithText(const QString& typed)
{
    const QString handle = typed.trimmed();
    if (handle.isEmpty()) {
        pushMainScreen();
        return;
    }
    // A half-typed name that matches a contact means that contact, never a stranger of that name;
    // a name typed whole goes the usual way, which finds the same contact.
    if (!searchDelegate_->isEmpty()) {
        // Without a selected row the first result is taken. With "Alice" on top, "ali" picks her
        // here, while "alice" matches her name whole and goes on below.
        const std::optional<IndexPath> highlighted =
            searchDelegate_->searchTableView()->indexPathForSelectedRow();
        const auto match = searchDelegate_->resultAt(highlighted ? highlighted->row : 0);
        const auto whole = [&handle](const QString& name) {
            return name.compare(handle, Qt::CaseInsensitive) == 0;
        };
        if (match != nullptr && !whole(match->display()) && !whole(match->username())) {
            onMainAction(match, nullptr);
            return;
        }
    }
    // With the account already fixed, the handle is looked up there and joins the recipients. If
    // no contact comes back, onMainAction passes the null on to pushMainScreen, which ignores it.
    if (!invitees_.isEmpty() || existingGroupChat_.lock() != nullptr) {
        if (const auto account = selectedUserAccount())
            onMainAction(user().buddyAccountByHandle(handle, account, true), nullptr);
        return;
    }
    doStartAsNonBuddy();
}

void NewChatController::textFieldDeleteButtonClicked(const std::shared_ptr<Account>& object)
{
    // Compares pointers, not names; this works because the tokens are made from the very objects
    // that modelObjects returned.
    invitees_.removeIf([&](const auto& invitee) { return invitee == object; });
    inviteesChanged();
}

void NewChatController::searchWithText(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    searchDelegate_->filter(trimmed);
    // Only a lone "+" with no recipients switches to SMS, so a plus inside a longer text stays an
    // ordinary search.
    if (onlineForSMSEnabledAccount_ && !smsMode_ && trimmed == QLatin1String("+") && invitees_.isEmpty()) {
        setupForSMS();
        // The "+" that started a number goes on in the number's field; the recipients' input
        // takes the edit first.
        if (smsTextField_->text().isEmpty())
            smsTextField_->setText(trimmed);
        performLater(QStringLiteral("clearRecipients"), 0, [this] { multiTextField_->clearTypedText(); });
        return;
    }
    // Put off so that isEmpty is asked once the input has taken the edit, not while the change is
    // still being decided.
    performLater(QStringLiteral("rightButton"), 0, [this] { updateRightNavbarItem(); });
}

// Starting a chat can close the form and with it the field, so it waits until the field's own
// callback has returned.
bool NewChatController::textFieldShouldReturn(TextField* field)
{
    if (field == smsTextField_.get())
        performLater(QStringLiteral("go"), 0, [this] { doStartAsNonBuddy(); });
    return false;
}

// The search

QList<std::shared_ptr<Account>> NewChatController::allAccounts()
{
    // Once an account is fixed, its contacts alone are offered, which keeps further recipients on
    // the same service account; before that, everybody's are.
    QList<std::shared_ptr<BuddyAccount>> contacts;
    if (const auto account = selectedUserAccount())
        contacts = user().buddyAccountsForUserAccount(account);
    else if (const auto& all = user().allBuddiesGroup())
        contacts = all->buddyAccounts();
    std::sort(contacts.begin(), contacts.end(),
              [](const auto& a, const auto& b) { return a->compareDisplayCaseInsensitive(*b) < 0; });
    QList<std::shared_ptr<Account>> accounts;
    accounts.reserve(contacts.size());
    for (const auto& contact : contacts)
        accounts.append(contact);
    return accounts;
}

// In SMS mode the hidden recipients field may still be several lines high, so its frame cannot be
// used.
double NewChatController::topPositionForSearchViews()
{
    return smsMode_ ? kBandHeight : multiTextField_->frame().bottom();
}

// Acts on a chosen result or a typed handle. A contact whose account supports group chats is added
// to the recipients and the form stays open; with other accounts a single chat starts at once. An
// account that is no buddy goes to pushMainScreen, which resolves address book people.
void NewChatController::onMainAction(const std::shared_ptr<Account>& account, AccountTile*)
{
    const auto contact = std::dynamic_pointer_cast<BuddyAccount>(account);
    if (contact == nullptr) {
        pushMainScreen(account);
        return;
    }
    const std::shared_ptr<UserAccount>& own = contact->userAccount();
    if (own != nullptr && own->isGroupChatSupported()) {
        const auto room = existingGroupChat_.lock();
        // Someone already listed or already in the room is not added twice; the search is still
        // reset below.
        const bool known = invitees_.contains(contact) || (room != nullptr && room->isParticipant(*contact));
        if (!known) {
            invitees_.append(contact);
            inviteesChanged();
        }
    } else {
        pushMainScreen(contact);
    }
    if (smsMode_)
        smsTextField_->setText(QString());
    searchDelegate_->invalidateData();
}

void NewChatController::onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView)
{
    onMainAction(account, fromView);
}

bool NewChatController::editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                                              bool)
{
    // A selection of another type yields a null account here, and pushNonBuddyChat turns that
    // away. The handle comes back as the picker's context object.
    const auto account = selectedObject.value<std::shared_ptr<UserAccount>>();
    if (picker != nullptr)
        pushNonBuddyChat(picker->contextObject().toString(), account);
    return false;
}
