/*
 * Turns what the session reports into model changes, notices to the lists, sounds, alerts and
 * queued saves. Contacts do not go straight in: they join a queue that is applied in slices, and
 * icons that arrive meanwhile wait behind it. A roster counts as arrived once its callback batch
 * has ended and that queue is empty, whichever comes last. Messages, file offers, room events and
 * thread events are each led to their chat first and then added to it. Work put off to a later
 * turn is tied to the hub's lifetime object.
 */
#include "shell/ServerEventHub.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatRoomEvent.h"
#include "model/ChatRoomInvite.h"
#include "model/DomainPort.h"
#include "model/FileTransfer.h"
#include "model/GroupChat.h"
#include "model/HoxaAccount.h"
#include "model/Icon.h"
#include "model/IconHistory.h"
#include "model/InstantMessage.h"
#include "model/Thread.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "session/AccountDisconnectedOnErrorEvent.h"
#include "session/AccountPropertyChangeEvent.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ContactEvent.h"
#include "session/FileTransferRequest.h"
#include "session/InfoUpdatedEvent.h"
#include "session/SendMessageStateEvent.h"
#include "session/Server.h"
#include "session/ThreadInfo.h"
#include "session/ZWError.h"
#include "shell/AlertUtils.h"
#include "shell/Alerts.h"
#include "shell/AppLifecycle.h"
#include "shell/ChatScreensPort.h"
#include "shell/ContactScreensPort.h"
#include "shell/ProfileArchives.h"

#include <QElapsedTimer>

namespace {

// Names the one waiting slice, so that it can be looked up and cancelled.
const QString kContactSliceKey = QStringLiteral("contactSlice");
// Upper limit of one slice, shared by contacts and the icons shown after them.
constexpr qsizetype kContactSlice = 2000;
// Time after which a slice stops taking contacts; it is looked at only once in 64 contacts.
constexpr qint64 kContactSliceMilliseconds = 40;
// Least time between two list notices while contacts are still queued; the slice that empties the
// queue posts regardless.
constexpr qint64 kSliceNoticeMilliseconds = 250;

// Written on the next run-loop turn, after the callback has returned.
void storeDeferred(const Owner& owner, const std::shared_ptr<Domain>& record)
{
    // The lambda's own pointer keeps the record alive until it is stored, and what the rest of the
    // callback changes in the record is stored with it. A null record is ignored.
    if (record)
        RunLoop::performLater(owner, 0, [record] { DomainPort::store(record); });
}

// For log lines only: an event may come without an account, and the log must not fail on it.
QString keyOf(const std::shared_ptr<UserAccount>& account)
{
    return account ? account->key() : QStringLiteral("(no account)");
}

} // namespace

// The hub refers to the owner's pointer rather than to the server itself, so it sees a session
// that is created or dropped later. That pointer has to outlive the hub and may be null at any
// call, hence the checks before each use of server_.
ServerEventHub::ServerEventHub(std::unique_ptr<Server>& server, ProfileArchives& archives,
                               AppLifecycle& lifecycle, Hooks hooks)
    : server_(server), archives_(archives), lifecycle_(lifecycle), hooks_(std::move(hooks))
{
}

ServerEventHub::~ServerEventHub() = default;

void ServerEventHub::queueSaveBL()
{
    archives_.queueSave();
}

void ServerEventHub::saveConnectionStateSoon()
{
    archives_.saveConnectionStateSoon();
}

// Hooks are optional; one that was not set is skipped.
void ServerEventHub::updateAppBadgeCount()
{
    if (hooks_.updateAppBadgeCount)
        hooks_.updateAppBadgeCount();
}

void ServerEventHub::networkActivityEnded()
{
    if (hooks_.networkActivityEnded)
        hooks_.networkActivityEnded();
}

// Runs half a second after a batch that ended with the sound off; a second run changes nothing.
void ServerEventHub::reEnableSound()
{
    disableReceiveMessageSound_ = false;
}

QDateTime ServerEventHub::toLocalTime(std::int64_t serverMilliseconds) const
{
    if (server_)
        return server_->toLocalTime(serverMilliseconds);
    // Without a session there is no server clock to go by: the time is taken as it stands, in UTC,
    // and cut to whole seconds, so 1999 ms becomes second 1.
    return QDateTime::fromSecsSinceEpoch(serverMilliseconds / 1000, Qt::UTC);
}

// Empty without a session; the roster bookkeeping records nothing under an empty token.
QString ServerEventHub::sessionToken() const
{
    return server_ ? server_->sessionToken() : QString();
}

void ServerEventHub::rostersArrived()
{
    // Called from both sides, at the end of a batch and after each slice. An empty token means
    // that no batch end is waiting to be reported, and queued contacts mean that the roster is not
    // in yet. Say 5000 contacts come and time allows full slices: 2000 go in at once, the batch
    // ends with 3000 queued, and the slice that takes the last 1000 reports the roster.
    if (rostersArriving_.isEmpty() || !pendingContacts_.isEmpty())
        return;
    archives_.rosters().batchApplied(rostersArriving_);
    // Cleared so that later slices do not report the same batch again.
    rostersArriving_.clear();
}

void ServerEventHub::callbackReceived()
{
    Log::debug(QStringLiteral("callback received"));
    // The roster of a sign-on before this batch is in once its contacts are.
    rostersArriving_ = sessionToken();
    // Reports at once if no contacts are queued; otherwise the slice that empties the queue does
    // it, with the token kept above.
    rostersArrived();
    networkActivityEnded();
    saveConnectionStateSoon();
    // The delay lets messages that follow closely on this batch stay silent too.
    if (disableReceiveMessageSound_)
        RunLoop::performLater(lifetime_, 0.5, [this] { reEnableSound(); });
    updateAppBadgeCount();
    if (hooks_.batchHandled)
        hooks_.batchHandled();
}

void ServerEventHub::exceptionOccurred(const std::shared_ptr<ZWError>& error)
{
    Log::error(QStringLiteral("exceptionOccurred"), error.get());
    // A missing error still brings up the alert, with an empty text.
    Alerts::showError(QStringLiteral("Error"), error ? error->message() : QString());
}

// ---- own accounts ------------------------------------------------------------------------------

void ServerEventHub::accountConnected(const std::shared_ptr<UserAccount>& account)
{
    Log::info(QStringLiteral("accountConnected"));
    if (!account)
        return;
    // Only an offline account is given mode 4 and an empty status text. One that already has an
    // online mode keeps both, since a connected message may follow the status it was given.
    if (!account->online())
        account->updateStatus(4, QString());
    else
        Log::info([&] {
            return QStringLiteral("account already has online mode, ignoring the connected message, %1")
                .arg(account->key());
        });
    // Being connected is taken as proof that the account is verified.
    if (auto hoxa = std::dynamic_pointer_cast<HoxaAccount>(account); hoxa && !hoxa->isVerified())
        hoxa->setVerified(true);
    // From here the account's roster is awaited under this session's token; the next batch
    // reported by rostersArrived marks it as arrived.
    archives_.rosters().accountSignedOn(sessionToken(), account->key());
    AccountsDataChangeNotification.post({}, {account});
    queueSaveBL();
}

void ServerEventHub::disconnectAccountAndContacts(const std::shared_ptr<UserAccount>& account)
{
    // The account must not be null. Its roster is forgotten here, so a contacts save that is still
    // running does not count it as saved when it finishes. Notices and the save are left to the
    // callers, which post them once however many accounts went offline.
    archives_.rosters().accountGone(account->key());
    account->updateStatus(0, QString());
    user().updateBuddyAccountsOnAccountDisconnect(account);
}

void ServerEventHub::accountDisconnected(const std::shared_ptr<UserAccount>& account)
{
    Log::info(QStringLiteral("accountDisconnected"));
    if (!account)
        return;
    disconnectAccountAndContacts(account);
    AccountsDataChangeNotification.post({}, {account});
    BuddyListChangeNotification.post();
    queueSaveBL();
}

void ServerEventHub::accountsDisconnectedOnError(
    const std::shared_ptr<AccountDisconnectedOnErrorEvent>& event)
{
    const std::shared_ptr<ZWError> error = event ? event->error() : nullptr;
    const QString message = error ? error->message() : QString();
    Log::error([&] { return QStringLiteral("accountsDisconnectedOnError %1").arg(message); });
    QList<std::shared_ptr<UserAccount>> accounts;
    // Null entries are dropped here, because the code below uses the accounts unchecked.
    if (event) {
        for (const auto& account : event->accounts()) {
            if (account)
                accounts.append(account);
        }
    }
    // An event that names no account, or no event at all, stands for the whole session: every
    // account that is online now is taken. The list has to be gathered before the loop below sets
    // them offline.
    if (accounts.isEmpty()) {
        Log::error(QStringLiteral("ALL ACCOUNTS LOGGED OFF ON ERROR"));
        accounts = user().allOnlineUserAccountsIncludingHoxa();
    }

    ContactScreensPort* contacts = ContactScreensPort::current();
    // The size is tested first because the list may still be empty here, when nobody was online.
    // Reconnecting is offered for exactly one Facebook account with this error and only while the
    // contact screens exist; two accounts with the same error get the plain alert.
    if (accounts.size() == 1 && accounts.first()->isFBIM() &&
        message == QLatin1String("fbconnect.auth.error") && contacts != nullptr)
        contacts->reconnectFacebookAccount(accounts.first());
    else
        Alerts::showError(QStringLiteral("Error"), message);

    for (const auto& account : std::as_const(accounts))
        disconnectAccountAndContacts(account);
    AccountsDataChangeNotification.post({}, accounts);
    BuddyListChangeNotification.post();
    queueSaveBL();
}

void ServerEventHub::infoUpdated(const std::shared_ptr<InfoUpdatedEvent>& event)
{
    if (!event)
        return;
    Log::info(
        [&] { return QStringLiteral("infoUpdated, name=%1, value=%2").arg(event->name(), event->value()); });
    // Other names are logged and have no effect.
    if (event->name() != QLatin1String("timeout"))
        return;
    // Zero is also the fallback handed to toInt, so it leaves the session's timeout as it is.
    const int timeout = Util::toInt(event->value(), 0);
    if (timeout != 0 && server_)
        server_->setSessionTimeout(timeout);
}

void ServerEventHub::accountPropertyChanged(const std::shared_ptr<AccountPropertyChangeEvent>& event)
{
    if (!event || !event->account())
        return;
    // The log shows the property's name but hides the value of a secret one, such as a password.
    Log::debug([&] {
        return QStringLiteral("accountPropertyChanged, acct=%1, name=%2, value=%3")
            .arg(event->account()->key(), event->name(),
                 UserAccount::isSecretProperty(event->name()) ? QStringLiteral("(hidden)") : event->value());
    });
    // The value goes first and the name second; both are strings, so the compiler would not notice
    // a swap.
    event->account()->setExtendedProperty(event->value(), event->name());
    AccountsDataChangeNotification.post({}, {event->account()});
    queueSaveBL();
}

void ServerEventHub::accountStatusChangesReceived(
    const QList<std::shared_ptr<AccountStatusChangeEvent>>& changes)
{
    Log::debug([&] { return QStringLiteral("accountStatusChangesReceived, count=%1").arg(changes.size()); });
    QList<std::shared_ptr<UserAccount>> accounts;
    // Changes are applied in the order received, so the last one for an account wins, while the
    // notice names each account once: two changes for A and one for B give three updates and a
    // notice with A and B.
    for (const auto& change : changes) {
        if (!change || !change->account())
            continue;
        change->account()->updateStatus(change->mode(), change->message());
        if (!accounts.contains(change->account()))
            accounts.append(change->account());
    }
    AccountsDataChangeNotification.post({}, accounts);
    queueSaveBL();
}

// ---- contacts ----------------------------------------------------------------------------------

void ServerEventHub::contactChangesReceived(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    Log::debug(QStringLiteral("contactChangesReceived"));
    // Queued behind what is still waiting, so an older state never overwrites a newer one. The
    // first slice runs inside this call: a small roster is usually in when it returns.
    pendingContacts_ += contacts;
    applyContactSlice();
}

// A large roster goes in in slices, one per run-loop turn, so that the window keeps answering.
void ServerEventHub::applyContactSlice()
{
    QElapsedTimer timer;
    timer.start();
    qsizetype applied = 0;
    // The clock is read only when the count is 63, 127 and so on, which keeps its cost low. A
    // slice therefore takes at least 63 contacts, or all that wait, and the queue shrinks even
    // when each one is slow.
    while (applied < pendingContacts_.size() && applied < kContactSlice &&
           (applied % 64 != 63 || timer.elapsed() < kContactSliceMilliseconds)) {
        // A reference into the queue: nothing may be removed from it inside the loop, so the
        // applied entries go together afterwards.
        const std::shared_ptr<BuddyAccount>& state = pendingContacts_.at(applied++);
        // Null entries count as applied and leave the queue with the others.
        if (!state)
            continue;
        // A contact that throws is logged and also counts as applied; it would otherwise stay at
        // the head of the queue and block the rest.
        try {
            // An XMPP contact that no longer shares presence shows offline, whatever it says.
            if (state->isXMPP() && !state->isFBIM() && state->isUnsubscribed() && state->online())
                state->setOffline();
            user().updateBuddyAccountForKey(state->key(), state);
        } catch (const std::exception& e) {
            Log::error([&] { return QStringLiteral("error updating buddy account: %1").arg(state->key()); },
                       &e);
        }
    }
    // Has to come before rostersArrived, which looks at whether the queue is empty.
    pendingContacts_.remove(0, applied);
    rostersArrived();
    // The lists follow a large roster a few times a second and once it is all in: each notice
    // has them take in every row again.
    if (pendingContacts_.isEmpty() || !sliceNotice_.isValid() || sliceNotice_.elapsed() >= kSliceNoticeMilliseconds) {
        BuddyListChangeNotification.post();
        sliceNotice_.start();
    }
    queueSaveBL();
    // Icons that came with the roster find their contacts once those are in.
    qsizetype iconsShown = 0;
    // Icons wait for an empty contact queue, because buddyIconEventReceived would otherwise queue
    // them again. They use what the contacts left of the limit: after 1500 contacts up to 500
    // icons follow, after 2000 none until the next turn.
    while (pendingContacts_.isEmpty() && iconsShown < pendingIcons_.size() && applied + iconsShown < kContactSlice)
        buddyIconEventReceived(pendingIcons_.at(iconsShown++));
    pendingIcons_.remove(0, iconsShown);
    // New contacts may arrive between two slices and run one of their own; the check keeps that
    // from scheduling a second task beside the waiting one.
    if ((!pendingContacts_.isEmpty() || !pendingIcons_.isEmpty()) &&
        !RunLoop::isPending(lifetime_, kContactSliceKey))
        RunLoop::performLater(lifetime_, kContactSliceKey, 0, [this] { applyContactSlice(); });
}

// What changes a contact afterwards finds the roster that came before it in.
void ServerEventHub::applyPendingContacts()
{
    // Empties both queues within this call, for callers that cannot wait for later turns. Each
    // pass removes at least one contact or icon, so the loop ends.
    RunLoop::cancel(lifetime_, kContactSliceKey);
    while (!pendingContacts_.isEmpty() || !pendingIcons_.isEmpty())
        applyContactSlice();
    // The passes above schedule a follow-up whenever something is left over; by now there is
    // nothing for it to do.
    RunLoop::cancel(lifetime_, kContactSliceKey);
}

void ServerEventHub::contactEventReceived(const std::shared_ptr<ContactEvent>& event)
{
    Log::info(QStringLiteral("contactEventReceived"));
    // Has to precede the lookup below: a contact still in the queue would not be found, and its
    // queued state could bring back a contact that this event removes.
    applyPendingContacts();
    if (!event || !event->account()) {
        queueSaveBL();
        return;
    }
    // Null when the account has no such contact; each branch below deals with that.
    const std::shared_ptr<BuddyAccount> contact =
        user().buddyAccountByHandle(event->contactUsername(), event->account());
    if (event->isRemovedEvent()) {
        if (contact) {
            user().removeBuddyAccount(contact);
            BuddyListChangeNotification.post();
        }
    } else if (event->isAddRequest()) {
        // Someone who is not in the list yet gets a contact object made for the question and
        // marked as no buddy. This method hands it to the screens without entering it in the
        // registry itself.
        std::shared_ptr<BuddyAccount> asking = contact;
        if (!asking) {
            asking = std::make_shared<BuddyAccount>(event->account(), event->contactUsername());
            asking->setNonBuddy(true);
        }
        if (ContactScreensPort* screens = ContactScreensPort::current())
            screens->answerAuthorizationRequest(asking);
        else
            Log::info([&] {
                return QStringLiteral("authorization request of %1 waits for the contact screens")
                    .arg(asking->key());
            });
    } else if (event->isRemoveRequest()) {
        // Unlike a removed event, this keeps the contact in the registry and only shows it
        // offline.
        if (contact) {
            contact->setOffline();
            contact->postBuddyStateChange();
            BuddyListChangeNotification.post();
        }
    }
    queueSaveBL();
}

void ServerEventHub::buddyIconEventReceived(const std::shared_ptr<BuddyIconEvent>& event)
{
    if (!event || !event->account())
        return;
    // The contact this icon belongs to may still be queued. applyContactSlice hands the event in
    // again once the contacts are in.
    if (!pendingContacts_.isEmpty()) {
        pendingIcons_.append(event);
        return;
    }
    Log::info([&] {
        return QStringLiteral("buddyIconEventReceived, %1, %2")
            .arg(event->account()->key(), event->contactUsername());
    });

    // An event is either about a contact or about the user's own account; the contact branch
    // returns before the account part below.
    if (event->isBuddyAccountEvent()) {
        const std::shared_ptr<BuddyAccount> contact = event->contact();
        if (!contact)
            return;
        // The order of the cases matters. Data is taken whenever it came; without data, a hash
        // that is already known needs nothing, any other real hash means the picture has to be
        // requested, and what remains is the hash that stands for no icon.
        if (event->hasIconData()) {
            contact->setIcon(std::make_shared<Icon>(event->hash(), event->iconData()));
            BuddyListChangeNotification.post();
        } else if (event->hash() == contact->iconHash()) {
            return;
        } else if (!event->isNoIconHash()) {
            Log::debug([&] { return QStringLiteral("requesting icon for %1").arg(contact->key()); });
            if (server_)
                server_->requestBuddyIconOnAccount(contact->userAccount(), contact->username());
        } else {
            Log::debug([&] { return QStringLiteral("no icon hash for %1").arg(contact->key()); });
            contact->setIcon(Icon::noIconIcon());
        }
        return;
    }

    const std::shared_ptr<UserAccount>& account = event->account();
    // The same order of cases as for a contact, with one more reason to do nothing: a request for
    // this hash is already under way.
    if (event->hasIconData()) {
        // Only logged: the data is still taken as the account's icon below.
        if (event->isNoIconHash())
            Log::error([&] {
                return QStringLiteral("GOT BUDDY ICON HASH FOR ACCOUNT %1 AS NO ICON HASH!!!")
                    .arg(account->key());
            });
        updateIconData(std::make_shared<Icon>(event->hash(), event->iconData()), account);
        Log::info([&] { return QStringLiteral("got account icon for %1").arg(account->key()); });
    } else if (event->hash() == account->iconHash() || event->hash() == account->iconHashRequestPending()) {
        return;
    } else if (!event->isNoIconHash()) {
        Log::info([&] { return QStringLiteral("request account icon for %1").arg(account->key()); });
        if (server_)
            server_->requestBuddyIconOnAccount(account, QString());
        // Repeated events for the same hash do not ask again.
        account->setIconHashRequestPending(event->hash());
    } else {
        // Clearing takes the same path as a new icon, so the icon shown until now still goes into
        // the history.
        updateIconData(Icon::noIconIcon(), account);
        Log::info([&] { return QStringLiteral("cleared account icon for %1").arg(account->key()); });
    }
}

void ServerEventHub::updateIconData(const std::shared_ptr<Icon>& icon,
                                     const std::shared_ptr<UserAccount>& account)
{
    if (!icon || !account)
        return;
    // Fetched before the new icon is set and stored, since afterwards the account would no longer
    // lead to the old one.
    const std::shared_ptr<Icon> old = Icon::iconForUserAccount(*account);
    account->setIcon(icon);
    icon->storeForUserAccount(*account);
    // The history takes real pictures only: no entry is made for a first icon, for one without a
    // hash or for the no-icon placeholder.
    if (old && !old->hash().isNull() && !old->isNoIcon())
        IconHistory::iconHistoryForOwner(account)->addToHistory(*old);
    AccountsDataChangeNotification.post({}, {account});
}

// ---- messages and files ------------------------------------------------------------------------

void ServerEventHub::fileTransferRequestReceived(const std::shared_ptr<FileTransferRequest>& request)
{
    if (!request)
        return;
    Log::info([&] { return QStringLiteral("fileTransferRequestReceived, %1").arg(request->description()); });
    AlertUtils::playReceivedAlert();
    // Opens the sender's chat if there is none yet. It can still come back null, and then the
    // offer ends with the log entry.
    const std::shared_ptr<Chat> chat =
        user().chatFromBuddyAccountAndCreateIfNotExists(request->buddyAccount());
    if (!chat) {
        Log::error([&] {
            return QStringLiteral("no chat for the file offer from %1 on %2")
                .arg(request->buddyUsername(), keyOf(request->account()));
        });
        return;
    }
    // A negative size is raised to 0 before it becomes unsigned; -1 would otherwise turn into
    // 4294967295 bytes.
    const std::shared_ptr<FileTransfer> transfer = chat->receiveFileRequest(
        request->fileName(), static_cast<std::uint32_t>(std::max(request->size(), 0)),
        request->transferToken(), request->message());
    // Stored at once, unlike room and thread events, which go through storeDeferred.
    if (transfer)
        DomainPort::store(transfer);
    BuddyListChangeNotification.post();
}

void ServerEventHub::messageReceived(const std::shared_ptr<InstantMessage>& message)
{
    // Once a message at debug level: the entry goes as the bytes it is written in.
    if (Log::isDebugEnabled())
        Log::writeUtf8("messageReceived", Log::Debug);
    if (!message)
        return;
    // The error sound ignores the switch that silences received messages after a sign-on or a
    // flood.
    if (message->isError())
        AlertUtils::playErrorAlert();
    else if (!disableReceiveMessageSound_)
        AlertUtils::playReceivedAlert();

    const std::shared_ptr<UserAccount>& account = message->userAccount();
    std::shared_ptr<Chat> chat;
    // A room name decides first, then a thread id, and the sender's own chat is what remains. A
    // message with a thread id on an account that is no HoxaAccount thus lands in the sender's
    // chat.
    if (!message->roomName().isEmpty()) {
        chat = user().chatFromRoomAndUserAccountCreateIfNotExists(message->roomName(), account);
    } else if (!message->serverThreadId().isEmpty() && std::dynamic_pointer_cast<HoxaAccount>(account)) {
        chat = user().threadWithHoxaAccount(account, message->serverThreadId());
    } else {
        // A thread id from an account outside the thread service names no thread of ours.
        chat = user().chatFromBuddyAccountAndCreateIfNotExists(message->buddyAccount());
    }
    if (!chat) {
        Log::error([&] {
            return QStringLiteral("no chat for the message from %1 on %2, dropped")
                .arg(message->buddyUsername(), keyOf(account));
        });
        return;
    }
    // The id is set first, so that parse and addMessage both work on a message that already names
    // its chat.
    message->setChatID(chat->chatID());
    message->parse();
    chat->addMessage(message);
    postBuddyListChangeInTurn();
    // The notification of what came in while going to sleep opens this sender's chat.
    if (lifecycle_.backgroundTask() != ApplicationObjectPort::kInvalidTask && account)
        lifecycle_.noteIncomingWhileAsleep(
            {{QStringLiteral("f"), account->key() + QLatin1Char('/') + message->buddyUsername()},
             {QStringLiteral("r"), message->roomName()}});
}

void ServerEventHub::postBuddyListChangeInTurn()
{
    // The lists only drop what they show and redraw on a later turn: a flood's turn of messages
    // needs one notice, not one a message.
    if (buddyListChangePending_)
        return;
    buddyListChangePending_ = true;
    RunLoop::performLater(lifetime_, 0, [this] {
        // Reset before posting, so that a change made while the notice is handled schedules a
        // notice of its own. Fifty messages in one turn leave the flag set after the first and
        // cause a single post.
        buddyListChangePending_ = false;
        BuddyListChangeNotification.post();
    });
}

void ServerEventHub::sendMessageStateUpdate(const std::shared_ptr<SendMessageStateEvent>& event)
{
    // The session has set and stored the state and moved its queue on; what is left is the user's.
    if (!event || !event->message())
        return;
    // A failed message always sounds; the alert needs an exception to show.
    if (event->state() == InstantMessage::OutgoingFailed) {
        AlertUtils::playErrorAlert();
        if (event->exception())
            Alerts::showError(*event->exception());
        return;
    }
    // States other than failed and confirmed pass without a sound.
    if (event->state() == InstantMessage::OutgoingConfirmed)
        AlertUtils::playSentAlert();
}

// ---- rooms and threads -------------------------------------------------------------------------

void ServerEventHub::chatRoomInviteReceived(const std::shared_ptr<ChatRoomInvite>& invite)
{
    if (invite)
        invite->setInvitationState(1);
}

void ServerEventHub::createChatroom(const QString& room, const std::shared_ptr<UserAccount>& account)
{
    // The returned chat is not passed on; chatRoomEventReceived looks the room up again
    // afterwards.
    user().chatFromRoomAndUserAccountCreateIfNotExists(room, account);
    BuddyListChangeNotification.post();
}

void ServerEventHub::chatRoomEventReceived(const std::shared_ptr<ChatRoomEvent>& event)
{
    if (!event) {
        Log::error(QStringLiteral("room event of an unknown kind ignored"));
        return;
    }
    // This lookup does not create the room: whether an unknown one may be opened depends on the
    // event's type.
    std::shared_ptr<GroupChat> room = user().chatFromRoom(event->roomName(), event->userAccount());
    // Read before addEvent gets the event, because a join may change the answer; the end of the
    // method needs the state from before.
    bool wasInRoom = room && room->isInRoom();
    const bool opensRoom =
        event->type() == ChatRoomEvent::TypeMembersAdded || event->type() == ChatRoomEvent::TypeJoined;
    // Only added members or a join open an unknown room. An event of another type, such as a late
    // one for a room already removed, is logged and ignored instead of bringing the room back.
    if (!room && opensRoom && event->userAccount()) {
        createChatroom(event->roomName(), event->userAccount());
        room = user().chatFromRoom(event->roomName(), event->userAccount());
        wasInRoom = false;
    }
    if (!room) {
        Log::error([&] {
            return QStringLiteral("No chat room found for the room %1 ignoring the event %2")
                .arg(event->roomName(), QChar(event->type()));
        });
        return;
    }
    // The store is scheduled before addEvent, so the event is written even if adding it throws.
    // After such an error the join handling below still runs.
    try {
        event->setChatID(room->chatID());
        storeDeferred(lifetime_, event);
        room->addEvent(event);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Unable to save chatroomevent message"), &e);
    }
    if (event->type() != ChatRoomEvent::TypeJoined)
        return;
    // Bookmarking waits for the join event, so a room that could not be entered is not bookmarked
    // by this path.
    if (event->isSetRoomToAutoJoinOnSuccess())
        room->setBookmarkedWithPassword(event->roomPassword());
    // Screens are prepared only for a room newly entered at the user's wish: a repeated join event
    // or an automatic join does not bring one up.
    if (!wasInRoom && !event->isAutoJoin()) {
        if (ChatScreensPort* chats = ChatScreensPort::current())
            chats->prepareJoinedRoom(room);
    }
}

void ServerEventHub::threadInfoReceived(const std::shared_ptr<ThreadInfo>& info)
{
    if (!info || !info->hoxaAccount() || info->threadId().isEmpty()) {
        Log::error(QStringLiteral("thread info without an account or id ignored"));
        return;
    }
    // Set by the lookup below when it had to make the thread.
    bool created = false;
    const std::shared_ptr<Thread> thread =
        user().threadWithHoxaAccount(info->hoxaAccount(), info->threadId(), &created);
    if (!thread)
        return;
    // Collects both reasons for a notice, so that a new thread with a new subject is announced
    // once.
    bool changed = created;
    if (thread->subject() != info->subject()) {
        thread->setSubject(info->subject());
        storeDeferred(lifetime_, thread);
        changed = true;
    }
    thread->setActive(true);
    if (changed)
        ThreadChangeNotification.post(thread);
    // Thread info can come for a thread the user is not marked as being in. A join event made here
    // takes the same path as one from the server; the thread exists by now, so that path posts no
    // second notice for its creation.
    if (!thread->isInRoom())
        threadEventReceived(ChatRoomEvent::initRoomJoinedWithUserAccount(
            info->hoxaAccount(), info->threadId(), QDateTime::currentDateTimeUtc()));
}

void ServerEventHub::threadEventReceived(const std::shared_ptr<ChatRoomEvent>& event)
{
    if (!event) {
        Log::error(QStringLiteral("thread event of an unknown kind ignored"));
        return;
    }
    // Only the thread service has threads; a thread event of another account has none to go to.
    if (!std::dynamic_pointer_cast<HoxaAccount>(event->userAccount())) {
        Log::error([&] {
            return QStringLiteral("thread event of %1, which is no thread service account, ignored")
                .arg(keyOf(event->userAccount()));
        });
        return;
    }
    bool created = false;
    const std::shared_ptr<Thread> thread =
        user().threadWithHoxaAccount(event->userAccount(), event->roomName(), &created);
    if (!thread)
        return;
    // Set before the event is scheduled for storing and added, as both need to know its thread.
    event->setChatID(thread->chatID());
    // Announces a thread made by this event even if adding the event fails below.
    if (created)
        ThreadChangeNotification.post(thread);
    try {
        storeDeferred(lifetime_, event);
        thread->addEvent(event);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Unable to save chatroomevent message for thread"), &e);
    }
}
