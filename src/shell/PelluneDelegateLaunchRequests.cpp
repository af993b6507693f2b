// Pushed payloads, activated notifications, launch URLs and buddy pounces: the chat they name
// opens, now or once the saved chats are loaded.
#include "shell/PelluneDelegate.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "foundation/StringUtil.h"
#include "model/BuddyAccount.h"
#include "model/ChatLogBuilder.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Notification.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "shell/OKCancelActionDelegate.h"

#include <algorithm>

namespace {

// A contact named from outside (a launch URL, a pushed sender): bounded, printable, not empty.
bool isUsableHandle(const QString& handle)
{
    // The limit counts UTF-16 units of the text as given, spaces included, and a handle of exactly
    // the limit passes. Trimming serves the emptiness test alone.
    if (handle.trimmed().isEmpty() || handle.size() > PelluneDelegate::kMaxLaunchHandleLength)
        return false;
    // A single control character, such as a tab or newline, refuses the whole handle. Direction
    // marks are format characters in Unicode, not controls, so this test lets them through;
    // withoutBidiControls has to run first.
    return std::none_of(handle.cbegin(), handle.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Direction controls (U+202A-U+202E, U+2066-U+2069, the marks) would turn a chat's title around.
QString withoutBidiControls(QString handle)
{
    handle.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F ||
               u == 0x061C;
    });
    return handle;
}

void logRefusedHandle(const QString& where)
{
    Log::error([&] {
        return QStringLiteral("%1 names no usable contact (empty, over %2 characters or with control "
                              "characters): nothing opened")
            .arg(where)
            .arg(PelluneDelegate::kMaxLaunchHandleLength);
    });
}

} // namespace

// ---- pushes and notifications ------------------------------------------------------------------

void PelluneDelegate::didReceiveRemoteNotification(const QVariantMap& payload)
{
    Log::info(QStringLiteral("GOT REMOTE NOTIFICATION"));
    // Reads the state from before this push. setActive below must stay after the branch, or a push
    // to a sleeping application would never reach handleRemoteNotification.
    if (lifecycle_.isActive()) {
        // The messages come through the session itself.
        Log::info(QStringLiteral("calling check server connection"));
        lifecycle_.checkServerConnectionSoon(0);
    } else {
        Log::info(QStringLiteral("calling handle remote notification"));
        handleRemoteNotification(payload);
    }
    lifecycle_.setActive(true);
}

void PelluneDelegate::handleRemoteNotification(const QVariantMap& payload)
{
    // What the push announced arrives through the session too: it must not ring twice.
    events_.setDisableReceiveMessageSound(true);
    if (payload.contains(QStringLiteral("dc")))
        return;
    // A payload without "f" gives an empty sender, which doLaunchChatForBuddyKey turns down by
    // returning null.
    const QString sender = payload.value(QStringLiteral("f")).toString().toLower();
    // "bp" is tested before the plain "f" case and returns, so a pounce opens one chat, without a
    // room.
    if (payload.contains(QStringLiteral("bp"))) {
        Log::error(QStringLiteral("***remote notification buddy pounce"));
        if (const auto contact = doLaunchChatForBuddyKey(sender, QString(QLatin1String("")))) {
            RunLoop::performLater(lifetime_, AppLifecycle::currentTimings().pounceRemoval,
                                  [this, contact] { removePounce(contact); });
        }
        return;
    }
    if (payload.contains(QStringLiteral("f")))
        doLaunchChatForBuddyKey(sender, payload.value(QStringLiteral("r")).toString().toLower());
}

// Turns "a/b" into the key "a|b" and opens that contact's chat, or parks it until the chats are
// loaded. Null means nothing was opened or parked.
std::shared_ptr<BuddyAccount> PelluneDelegate::doLaunchChatForBuddyKey(const QString& keyText,
                                                                       const QString& room)
{
    if (keyText.isEmpty())
        return nullptr;
    // Exactly one slash is accepted: "ab" gives one part and "a/b/c" three, and both are refused
    // without a log line.
    const QStringList parts = withoutBidiControls(keyText).split(QLatin1Char('/'));
    if (parts.size() != 2)
        return nullptr;
    if (!isUsableHandle(parts.at(0)) || !isUsableHandle(parts.at(1))) {
        logRefusedHandle(QStringLiteral("the sender key"));
        return nullptr;
    }
    const QString key =
        lowercaseStringNoSpace(parts.at(0)) + QLatin1Char('|') + lowercaseStringNoSpace(parts.at(1));
    const std::shared_ptr<BuddyAccount> contact = user().buddyAccountFromKey(key, true);
    if (!contact)
        return nullptr;
    const QString noText = QString(QLatin1String(""));
    // launchChatOnLoad_ holds one request: a later one arriving before the load replaces it.
    if (loaded_)
        pushChatOnLoad(contact, room, noText);
    else
        launchChatOnLoad_ = LaunchChat{contact, room, noText};
    // Returned for a parked chat as well, so handleRemoteNotification schedules the pounce removal
    // in both cases.
    return contact;
}

void PelluneDelegate::didActivateLocalNotification(const QVariantMap& userInfo)
{
    Log::info(QStringLiteral("notification activated"));
    // Expects the same "f" and "r" entries as a push; without "f" the activation opens nothing.
    if (userInfo.contains(QStringLiteral("f")))
        doLaunchChatForBuddyKey(userInfo.value(QStringLiteral("f")).toString().toLower(),
                                userInfo.value(QStringLiteral("r")).toString().toLower());
}

// ---- launch URLs -------------------------------------------------------------------------------

bool PelluneDelegate::handleOpenURL(const QUrl& url)
{
    return doHandleURL(url);
}

// False only for an empty URL. Another host, or a path that names no contact, still returns true
// although no chat opens.
bool PelluneDelegate::doHandleURL(const QUrl& url)
{
    if (url.isEmpty())
        return false;
    // Kept encoded because buddyAccountFromPath decodes it: decoding twice would turn "%2541"
    // first into "%41" and then into "A".
    const QString path = url.path(QUrl::FullyEncoded);
    Log::info([&] {
        return QStringLiteral("URL command: %1, url: %2, path: %3")
            .arg(url.host(), url.toString(QUrl::FullyEncoded), path);
    });
    if (url.host().toLower() == QLatin1String("chat")) {
        if (const std::shared_ptr<BuddyAccount> contact = buddyAccountFromPath(path)) {
            const QString noText = QString(QLatin1String(""));
            if (loaded_)
                pushChatOnLoad(contact, QString(), noText);
            else
                launchChatOnLoad_ = LaunchChat{contact, noText, noText};
        }
    }
    return true;
}

std::shared_ptr<BuddyAccount> PelluneDelegate::buddyAccountFromPath(const QString& path)
{
    // The leading slash yields an empty first part: "/x/y" splits into "", "x" and "y", so the
    // service is part 1, the handle part 2, and three parts are the least that will do. Further
    // parts are ignored.
    const QStringList parts =
        withoutBidiControls(QUrl::fromPercentEncoding(path.toUtf8())).toLower().split(QLatin1Char('/'));
    if (parts.size() < 3)
        return nullptr;
    const std::int32_t service = ServiceFromString(parts.at(1));
    if (!isUsableHandle(parts.at(2))) {
        logRefusedHandle(QStringLiteral("the launch URL"));
        return nullptr;
    }
    const QString handle = lowercaseStringNoSpace(parts.at(2));
    if (service == ServiceZW || service == ServiceAddressBook || handle.isEmpty())
        return nullptr;
    QList<std::shared_ptr<UserAccount>> candidates = user().userAccountsForService(service);
    // ServiceGTalk and ServiceJabber stand in for each other, but only when the user has no
    // account at all on the service asked for; an offline account there still wins over an online
    // one on the other.
    if (candidates.isEmpty() && service == ServiceGTalk)
        candidates = user().userAccountsForService(ServiceJabber);
    else if (candidates.isEmpty() && service == ServiceJabber)
        candidates = user().userAccountsForService(ServiceGTalk);
    if (candidates.isEmpty())
        return nullptr;
    // The first online account is preferred; with none online the first in the list is used, so a
    // contact can still be looked up while offline.
    const auto online = std::find_if(candidates.cbegin(), candidates.cend(),
                                     [](const auto& account) { return account->online(); });
    const std::shared_ptr<UserAccount> account = online != candidates.cend() ? *online : candidates.first();
    return user().buddyAccountByHandle(handle, account, true);
}

// ---- buddy pounce ------------------------------------------------------------------------------

void PelluneDelegate::_onBuddyPounce(const Notification& notification)
{
    const auto contact = notification.objectAs<BuddyAccount>();
    // One alert at a time. The pounce dropped here is not removed, so it stays set for that
    // contact.
    if (isPounceActive_) {
        Log::error(QStringLiteral(
            "User already being alerted for a buddy pounce, will just ignore this pounce alert"));
        return;
    }
    if (!contact || !contact->online() || !user().isPounceSetForBuddyAccount(*contact))
        return;
    // Each answer must end in a call that lowers isPounceActive_; otherwise later pounces would go
    // on being ignored.
    auto answer = OKCancelActionDelegate::initWithTarget([this, contact] { doStartPounceChat(contact); },
                                                         [this, contact] { doCancelPounce(contact); });
    auto alert = std::make_shared<AlertView>(
        Util::localizedString(QStringLiteral("label.pounce.alert"), QStringLiteral("Buddy Pounce")),
        ChatLogBuilder::fill(
            Util::localizedString(QStringLiteral("label.pounce.alert.msg"),
                                  QStringLiteral("%@ just came online. Do you want to start a chat?")),
            {contact->display()}),
        nullptr, Util::localizedString(QStringLiteral("button.no"), QStringLiteral("No")),
        QStringList{Util::localizedString(QStringLiteral("button.yes"), QStringLiteral("Yes"))});
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(answer));
    // Raised before show(), so a pounce delivered while the alert is coming up is already turned
    // away.
    isPounceActive_ = true;
    alert->show();
}

void PelluneDelegate::doStartPounceChat(const std::shared_ptr<BuddyAccount>& contact)
{
    const QString none = QString(QLatin1String(""));
    if (loaded_)
        pushChatOnLoad(contact, none, none);
    else
        launchChatOnLoad_ = LaunchChat{contact, none, none};
    // A pounce serves once: accepting uses it up just as declining does in doCancelPounce.
    removePounce(contact);
    isPounceActive_ = false;
}

void PelluneDelegate::doCancelPounce(const std::shared_ptr<BuddyAccount>& contact)
{
    removePounce(contact);
    isPounceActive_ = false;
}

void PelluneDelegate::removePounce(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact)
        user().removePounce(contact);
}
