/*
 * Stores, finds and deletes secrets by blocking D-Bus calls to the Secret Service. Requests go
 * through call(), which sorts the reply into an Answer; store() and search() first make sure
 * through openSession() that a session exists, and lookup() and remove() build on search().
 * session_ is reused until the service reports it unknown, gone_ turns later calls into
 * Unavailable without waiting, and known_ spares store() a call for an unchanged secret.
 */
#include "platform/desktop/SecretServiceKeyring.h"

#include "platform/core/PlatformLog.h"
#include "platform/desktop/DesktopBus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaType>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
// The Secret Service's "no object": no prompt needed, no collection under that alias.
const QString kNoPrompt = QStringLiteral("/");

// The Secret Service's secret: (session, parameters, value, content type).
struct SecretValue {
    QDBusObjectPath session;
    // Left empty by store(): a plain session has no cipher parameters.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

Q_DECLARE_METATYPE(SecretValue)

namespace {

// The order of the fields is the wire format, D-Bus signature (oayays), and has to stay the same
// in both operators.
QDBusArgument& operator<<(QDBusArgument& argument, const SecretValue& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretValue& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    // The initialiser of the static runs once per process, however many keyrings are made; QtDBus
    // can marshal these types only after it.
    static const bool registered = [] {
        qDBusRegisterMetaType<SecretValue>();
        qDBusRegisterMetaType<SecretServiceKeyring::Attributes>();
        return true;
    }();
    (void)registered;
}

// One string per attribute set, for the cache.
QString idOf(const SecretServiceKeyring::Attributes& attributes)
{
    QString id;
    // QMap iterates in key order, so the id does not depend on the order of insertion: b=2 added
    // before a=1 still gives a=1, newline, b=2, newline.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        id += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return id;
}

// The bus could not bring the call to the service or its answer back.
bool isTransportError(const QString& name)
{
    static const QStringList transport{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        QStringLiteral("org.freedesktop.DBus.Error.NoNetwork"),
    };
    // An empty name, with no error to go by, counts as well. The Spawn names arise when the bus
    // fails to start the service.
    return name.isEmpty() || transport.contains(name) ||
           name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

QStringList pathsOf(const QVariant& value)
{
    QStringList paths;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value))
        paths.append(path.path());
    return paths;
}

} // namespace

SecretServiceKeyring::SecretServiceKeyring() : SecretServiceKeyring(DesktopBus::session()) {}

SecretServiceKeyring::SecretServiceKeyring(const QDBusConnection& bus) : bus_(bus)
{
    registerTypes();
}

void SecretServiceKeyring::logOnce(const QString& text)
{
    // Only the last text is compared: a run of equal failures gives one line, but A, B, A gives
    // three.
    if (text == lastLogged_)
        return;
    lastLogged_ = text;
    platformLog(PlatformLogLevel::Error, text);
}

SecretServiceKeyring::Reply SecretServiceKeyring::call(const QString& path, const QString& interface,
                                                       const QString& method, const QVariantList& args)
{
    Reply reply;
    // A default Reply already says Unavailable.
    if (gone_)
        return reply;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    reply.message = bus_.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.message.type() == QDBusMessage::ReplyMessage) {
        reply.answer = Answer::Done;
        return reply;
    }
    const QString name = reply.message.errorName();
    // NoSession itself is answered as Refused below, so the current operation fails and only a
    // later one gets the new session.
    if (name == QLatin1String("org.freedesktop.Secret.Error.NoSession"))
        session_.clear(); // the service started anew: the next call opens another
    // Locked and Refused leave gone_ unset, so a keyring that answers at all is asked again next
    // time.
    if (name == QLatin1String("org.freedesktop.Secret.Error.IsLocked")) {
        reply.answer = Answer::Locked;
    } else if (isTransportError(name)) {
        // No such service, no answer in time, no bus: the keyring is not there for this run.
        reply.answer = Answer::Unavailable;
        gone_ = true;
    } else {
        reply.answer = Answer::Refused;
    }
    // The error's name says enough; its message is left out of the log.
    logOnce(QStringLiteral("keyring: %1 failed: %2").arg(method, name));
    return reply;
}

SecretServiceKeyring::Answer SecretServiceKeyring::openSession()
{
    if (!session_.isEmpty())
        return Answer::Done;
    if (gone_)
        return Answer::Unavailable;
    if (!bus_.isConnected()) {
        gone_ = true;
        logOnce(QStringLiteral("keyring: no session bus: passwords stay enciphered in the archives"));
        return Answer::Unavailable;
    }
    // The method's signature is sv, so the second argument has to be wrapped in a QDBusVariant.
    const Reply reply = call(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (reply.answer != Answer::Done) {
        if (reply.answer == Answer::Unavailable)
            logOnce(
                QStringLiteral("keyring: no Secret Service runs: passwords stay enciphered in the archives"));
        return reply.answer;
    }
    // The answer holds the algorithm's output and then the session's path; a path of / stands for
    // no object and is treated as a failure.
    const QList<QVariant> out = reply.message.arguments();
    session_ = out.size() == 2 ? qvariant_cast<QDBusObjectPath>(out.at(1)).path() : QString();
    if (session_.isEmpty() || session_ == kNoPrompt) {
        session_.clear();
        logOnce(QStringLiteral("keyring: OpenSession gave no session"));
        return Answer::Refused;
    }
    return Answer::Done;
}

bool SecretServiceKeyring::isAvailable()
{
    if (openSession() != Answer::Done)
        return false;
    // Only a default collection that is unlocked takes a password without a prompt.
    const Reply alias =
        call(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    // A failed ReadAlias is folded into kNoPrompt, the same path the service gives when no
    // collection has the alias.
    const QString collection = alias.answer == Answer::Done && alias.message.arguments().size() == 1
                                   ? qvariant_cast<QDBusObjectPath>(alias.message.arguments().first()).path()
                                   : kNoPrompt;
    if (collection == kNoPrompt)
        return false;
    const Reply locked =
        call(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    // Properties.Get wraps its result in a variant, so the bool is unpacked in two steps. An error
    // or an answer of another shape counts as not available.
    return locked.answer == Answer::Done && locked.message.arguments().size() == 1 &&
           !qvariant_cast<QDBusVariant>(locked.message.arguments().first()).variant().toBool();
}

SecretServiceKeyring::Answer SecretServiceKeyring::search(const Attributes& attributes, QStringList* unlocked,
                                                          bool* anyLocked)
{
    if (const Answer session = openSession(); session != Answer::Done)
        return session;
    const Reply reply = call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                             {QVariant::fromValue(attributes)});
    if (reply.answer != Answer::Done)
        return reply.answer;
    // SearchItems answers with two lists, unlocked items first and locked ones second. The out
    // parameters are written only for an answer of that shape, so callers initialise them.
    const QList<QVariant> out = reply.message.arguments();
    if (out.size() != 2)
        return Answer::Refused;
    *unlocked = pathsOf(out.at(0));
    *anyLocked = !pathsOf(out.at(1)).isEmpty();
    // One unlocked item is enough for Done: with 1 unlocked and 2 locked matches the result is
    // Done and anyLocked is true.
    if (unlocked->isEmpty())
        return *anyLocked ? Answer::Locked : Answer::NotFound;
    return Answer::Done;
}

SecretServiceKeyring::Answer SecretServiceKeyring::store(const QString& label, const Attributes& attributes,
                                                         const QString& secret)
{
    const QString id = idOf(attributes);
    // Comes before openSession(), so an unchanged secret causes no D-Bus traffic and gives Done
    // even after gone_ was set.
    if (const auto it = known_.constFind(id); it != known_.cend() && *it == secret)
        return Answer::Done;
    if (const Answer session = openSession(); session != Answer::Done)
        return session;
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), label);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                      QVariant::fromValue(attributes));
    const SecretValue value{QDBusObjectPath(session_), QByteArray(), secret.toUtf8(),
                            QStringLiteral("text/plain; charset=utf8")};
    // The final true asks the service to replace an item with equal attributes; with false each
    // changed secret would add another item.
    const Reply reply = call(kDefaultCollection, QStringLiteral("org.freedesktop.Secret.Collection"),
                             QStringLiteral("CreateItem"),
                             {properties, QVariant::fromValue(value), QVariant::fromValue(true)});
    if (reply.answer != Answer::Done)
        return reply.answer;
    // CreateItem answers with the item and a prompt path; only / as the prompt means that the item
    // is stored.
    const QList<QVariant> out = reply.message.arguments();
    if (out.size() != 2 || qvariant_cast<QDBusObjectPath>(out.at(1)).path() != kNoPrompt) {
        // Only a prompt could take it; nobody is asked in the middle of a save.
        logOnce(QStringLiteral("keyring: storing wants a prompt; not asked"));
        return Answer::Refused;
    }
    // Recorded only after the service confirmed it, so a failed store is tried again next time.
    known_.insert(id, secret);
    return Answer::Done;
}

SecretServiceKeyring::Answer SecretServiceKeyring::lookup(const Attributes& attributes, QString* secret)
{
    QStringList unlocked;
    bool anyLocked = false;
    if (const Answer found = search(attributes, &unlocked, &anyLocked); found != Answer::Done)
        return found;
    // search() returned Done, so session_ is set and unlocked has at least one entry; with several
    // matches the first is taken.
    const Reply reply = call(unlocked.first(), kItemInterface, QStringLiteral("GetSecret"),
                             {QVariant::fromValue(QDBusObjectPath(session_))});
    if (reply.answer != Answer::Done)
        return reply.answer;
    const QList<QVariant> out = reply.message.arguments();
    // A D-Bus structure arrives as a QDBusArgument still to be unpacked, so the type is checked
    // before the fields are read.
    if (out.size() != 1 || !out.at(0).canConvert<QDBusArgument>())
        return Answer::Refused;
    SecretValue value;
    qvariant_cast<QDBusArgument>(out.at(0)) >> value;
    *secret = QString::fromUtf8(value.value);
    // The cache is filled here but not read: each lookup asks the service, while storing the same
    // secret afterwards makes no call.
    known_.insert(idOf(attributes), *secret);
    return Answer::Done;
}

SecretServiceKeyring::Answer SecretServiceKeyring::remove(const Attributes& attributes)
{
    // Forgotten first, so that even after a failed removal the next store() writes the secret
    // again.
    known_.remove(idOf(attributes));
    QStringList unlocked;
    bool anyLocked = false;
    if (const Answer found = search(attributes, &unlocked, &anyLocked); found != Answer::Done)
        return found;
    // The first failure ends the loop: items before it have been handled, those after it are left.
    for (const QString& item : unlocked) {
        const Reply reply = call(item, kItemInterface, QStringLiteral("Delete"), {});
        if (reply.answer != Answer::Done)
            return reply.answer;
    }
    // Locked can mean a partial removal: with 1 unlocked and 1 locked match, Delete is called for
    // the first and Locked is returned.
    return anyLocked ? Answer::Locked : Answer::Done;
}
