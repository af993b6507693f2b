/*
 * Runs a Facebook sign-in as a chain of callbacks. connect starts the authorization, fbDidLogin
 * then asks for the Graph "me" object, and requestDidLoad passes its id and name to the delegate
 * as a success; a sign-in that fails or a failed "me" request ends in the delegate's failure call.
 * The answer to checkPermisssions reaches the same requestDidLoad, which calls connect again if a
 * permission is missing. The static methods ask the user first and then start a new controller to
 * reconnect.
 */
#include "contacts/FBConnectController.h"

#include "contacts/FBConnectDelegate.h"
#include "contacts/ReconnectDelegate.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/facebook/FacebookClient.h"
#include "platform/facebook/FacebookRequest.h"
#include "platform/ui/AlertView.h"
#include "shell/OKCancelActionDelegate.h"

#include <QMap>

namespace {

constexpr double kReconnectDelay = 0.2;

QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

FBConnectController::FBConnectController()
    : FBConnectController(std::make_shared<FacebookClient>(FacebookClient::appIdFromSettings(),
                                                           FacebookClient::endpointsFromSettings()))
{
}

FBConnectController::FBConnectController(std::shared_ptr<FacebookClient> facebook) : facebook_(std::move(facebook))
{
}

FBConnectController::~FBConnectController()
{
    delegate_ = nullptr;
    // A request still running must not call back into this controller.
    if (meRequest_ != nullptr)
        meRequest_->setDelegate(nullptr);
}

// One list serves three uses: the permissions asked for in connect, the columns of the permissions
// query and the keys checked in its answer. A name added here reaches all of them.
QStringList FBConnectController::requiredPermissions()
{
    return {QStringLiteral("xmpp_login"), QStringLiteral("publish_stream"), QStringLiteral("offline_access")};
}

QString FBConnectController::expireDateText(const QDateTime& date)
{
    // An invalid date gives "0.000000". A date of 1 January 2001, 00:01:30 UTC is 90000 ms after
    // the reference and gives "90.000000".
    if (!date.isValid())
        return QString::number(0.0, 'f', 6);
    return QString::number(double(referenceDate().msecsTo(date)) / 1000.0, 'f', 6);
}

void FBConnectController::connect()
{
    facebook_->authorize(requiredPermissions(), this);
}

void FBConnectController::fbDidLogin()
{
    Log::info(QStringLiteral("Facebook signed in"));
    // Remembered so that the destructor can detach it, and so that its failure can be told from
    // that of the permissions query. It is cleared once the request has answered or failed.
    meRequest_ = facebook_->requestWithGraphPath(QStringLiteral("me"), this);
}

void FBConnectController::fbDidNotLogin(bool cancelled)
{
    // The user closing the sign-in is no fault.
    if (cancelled)
        Log::info(QStringLiteral("Facebook sign-in cancelled"));
    else
        Log::error(QStringLiteral("Facebook sign-in failed"));
    // Cancelling differs only in the log; the delegate hears of a failure either way.
    if (delegate_ != nullptr)
        delegate_->onFBConnectionFailed();
}

void FBConnectController::requestDidLoad(FacebookRequest* request, const QVariant& result)
{
    if (request == meRequest_)
        meRequest_ = nullptr;
    if (facebook_->isGraphUrl(request->url())) {
        const QVariantMap me = result.toMap();
        // A result that is not a map, a missing id and an id of blanks only all come out empty
        // here and are reported as a failure.
        const QString uid = me.value(QStringLiteral("id")).toString().trimmed();
        const QString name = me.value(QStringLiteral("name")).toString();
        if (uid.isEmpty()) {
            // Without an id there is no account to make: a failure, not an empty account.
            Log::error([&] {
                return QStringLiteral("request didFailWithError Error(%1) %2")
                    .arg(FacebookRequest::kErrorServerError)
                    .arg(QStringLiteral("no id in the answer"));
            });
            if (delegate_ != nullptr)
                delegate_->onFBConnectionFailed();
            return;
        }
        Log::info([&] { return QStringLiteral("Logged in as %1").arg(name); });
        if (delegate_ != nullptr)
            delegate_->onFBConnectionSuccessfulWithUID(uid, name, facebook_->accessToken(),
                                                       expireDateText(facebook_->expirationDate()));
        return;
    }
    const QVariantList rows = result.toList();
    // With no rows the map stays empty, so the first permission checked counts as missing and the
    // sign-in starts again.
    const QVariantMap first = rows.isEmpty() ? QVariantMap() : rows.constFirst().toMap();
    if (Log::isInfoEnabled()) {
        QStringList shown;
        for (auto it = first.constBegin(); it != first.constEnd(); ++it)
            shown << it.key() + QLatin1Char('=') + it.value().toString();
        Log::info(QStringLiteral("got permissions result: %1").arg(shown.join(QStringLiteral(", "))));
    }
    for (const QString& permission : requiredPermissions()) {
        const QVariant granted = first.value(permission);
        // A missing column is an invalid QVariant, which reads as false and 0. With xmpp_login 1
        // and publish_stream 0 the second pass calls connect and returns, so one answer starts at
        // most one sign-in.
        if (!(granted.toBool() || granted.toInt() == 1)) {
            connect();
            return;
        }
    }
}

void FBConnectController::requestDidFailWithError(FacebookRequest* request, int code, const QString& description)
{
    Log::error(
        [&] { return QStringLiteral("request didFailWithError Error(%1) %2").arg(code).arg(description); });
    // The comparison is saved because the pointer is cleared before the delegate is told. A failed
    // permissions query is logged and goes no further.
    const bool wasMe = request == meRequest_;
    if (wasMe)
        meRequest_ = nullptr;
    if (wasMe && delegate_ != nullptr)
        delegate_->onFBConnectionFailed();
}

void FBConnectController::checkPermisssions()
{
    const QString query = QStringLiteral("SELECT %1 FROM permissions WHERE uid=me()")
                              .arg(requiredPermissions().join(QStringLiteral(", ")));
    Log::error(query);
    facebook_->requestWithMethodName(QStringLiteral("fql.query"), {{QStringLiteral("query"), query}}, "GET", this);
}

void FBConnectController::reconnectAccount(const std::shared_ptr<UserAccount>& account,
                                           std::shared_ptr<Navigator> navigator)
{
    // The answer holds the account and the navigator by value, as the user may respond long after
    // this method has returned.
    auto answer = OKCancelActionDelegate::initWithTarget(
        [account, navigator] { launchReconnectFB(account, navigator); }, {});
    auto alert = std::make_shared<AlertView>(
        QStringLiteral("Facebook"), QStringLiteral("Authorization Error"), nullptr,
        Util::localizedString(QStringLiteral("button.cancel"), QStringLiteral("Cancel")),
        QStringList{Util::localizedString(QStringLiteral("button.reconnect"), QStringLiteral("Reconnect"))});
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(answer));
    alert->show();
}

void FBConnectController::launchReconnectFB(const std::shared_ptr<UserAccount>&,
                                            std::shared_ptr<Navigator> navigator)
{
    auto controller = std::make_shared<FBConnectController>();
    // The local pointer goes when this method returns and the delayed call holds only a weak one,
    // so something else must keep the controller until then, or no sign-in starts.
    ReconnectDelegate::shared().setFBConnect(controller, std::move(navigator));
    RunLoop::performLater(Owner(), kReconnectDelay, [weak = std::weak_ptr<FBConnectController>(controller)] {
        if (auto running = weak.lock())
            running->connect();
    });
}
