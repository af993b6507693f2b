/*
 * Runs gnome-keyring-daemon as a child process and questions it over D-Bus. start() points the
 * daemon's environment at a temporary folder and the test bus, launches it and polls until its
 * service name is owned; stop() ends it and waits for the name to go. The queries use this
 * object's own connection and need a start() that returned true before them. The folder belongs to
 * the object and not to a single run, so keyrings outlast a restart.
 */
#include "KeyringDaemon.h"

#include "DesktopTestBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace desktoptest {

namespace {

const QString kProgram = QStringLiteral("gnome-keyring-daemon");
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// Blocks for up to ten seconds without running the event loop. A failure comes back as a message
// of another type than ReplyMessage, so look at the reply before using its arguments.
QDBusMessage callService(const QDBusConnection& bus, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, 10000);
}

// qdbus_cast also reads a value that is still a raw QDBusArgument, which is how Qt hands over
// arrays it does not convert by itself.
QList<QDBusObjectPath> paths(const QVariant& value)
{
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

} // namespace

KeyringDaemon::KeyringDaemon()
    : bus_(connectTo(QStringLiteral("keyring-checker"))),
      folder_(QDir::tempPath() + QStringLiteral("/pellune-keyring-XXXXXX"))
{
    // QtDBus cannot marshal a map of strings to strings, the argument of SearchItems, until the
    // type is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

KeyringDaemon::~KeyringDaemon()
{
    // Must come before the disconnect: stop() watches the service name through this connection.
    stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("keyring-checker"));
}

QString KeyringDaemon::missingReason()
{
    if (QStandardPaths::findExecutable(kProgram).isEmpty())
        return QStringLiteral("gnome-keyring-daemon is not installed (Debian package gnome-keyring; "
                              "scripts/install-deps.sh installs it)");
    return QString();
}

// Gives false without a test failure when there is no bus address or no temporary folder; a daemon
// that does not start or does not serve is also recorded as a failure.
bool KeyringDaemon::start(Start how)
{
    stop();
    const QString address = busAddress();
    if (address.isEmpty() || !folder_.isValid())
        return false;
    const QString home = folder_.path();
    QDir(home).mkpath(QStringLiteral("data"));
    QDir(home).mkpath(QStringLiteral("runtime"));
    // The XDG base directory rules want the runtime folder open to its owner alone.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and the XDG folders are redirected so that the daemon neither reads nor changes the
    // keyrings of whoever runs the tests.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.remove(QStringLiteral("DISPLAY"));
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessEnvironment(environment);
    daemon_->setProgram(kProgram);
    // Without --foreground the daemon would fork away and QProcess would lose hold of it.
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (how == Start::Unlocked)
        arguments.append(QStringLiteral("--unlock"));
    daemon_->setArguments(arguments);
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_->start();
    if (!daemon_->waitForStarted(10000)) {
        ADD_FAILURE() << "gnome-keyring-daemon did not start";
        return false;
    }
    if (how == Start::Unlocked)
        daemon_->write("test-keyring-password");
    // With --unlock the daemon reads the password from standard input up to its end, so it goes on
    // only when the channel closes. Qt closes it after the pending bytes are written.
    daemon_->closeWriteChannel();
    // A started process does not yet own its bus name, and calls made before that would fail.
    const bool serving = ptest::waitUntil(
        [&] { return bus_.interface()->isServiceRegistered(kService).value(); }, std::chrono::seconds(20));
    EXPECT_TRUE(serving) << "gnome-keyring-daemon does not serve " << kService.toStdString();
    return serving;
}

void KeyringDaemon::stop()
{
    // Nothing was started, or it has been stopped already; start() and the destructor can
    // therefore call this at any time.
    if (!daemon_)
        return;
    stopProcess(*daemon_);
    daemon_.reset();
    // The next start finds the name free.
    ptest::waitUntil([&] { return !bus_.interface()->isServiceRegistered(kService).value(); },
                     std::chrono::seconds(5));
}

// Resolves the alias "default" to an object path, then asks for that path to be locked. Lock
// answers with the objects it locked at once and a prompt path, so a collection that would first
// need a prompt is missing from the list and gives false.
bool KeyringDaemon::lockDefaultCollection()
{
    const QDBusMessage alias = callService(bus_, kServicePath, kServiceInterface, QStringLiteral("ReadAlias"),
                                           {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        return false;
    const QDBusObjectPath collection = qvariant_cast<QDBusObjectPath>(alias.arguments().first());
    const QDBusMessage locked = callService(bus_, kServicePath, kServiceInterface, QStringLiteral("Lock"),
                                            {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
    return locked.type() == QDBusMessage::ReplyMessage && !locked.arguments().isEmpty() &&
           paths(locked.arguments().first()).contains(collection);
}

// An empty result means no match, or a failed call, which is also recorded as a test failure.
QStringList KeyringDaemon::labelsOf(const QMap<QString, QString>& attributes)
{
    const QDBusMessage found = callService(bus_, kServicePath, kServiceInterface,
                                           QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2) {
        ADD_FAILURE() << "SearchItems: " << found.errorMessage().toStdString();
        return {};
    }
    QStringList labels;
    // SearchItems answers two lists, the unlocked items and the locked ones; walking both is what
    // makes locked items count.
    for (const QVariant& list : found.arguments()) {
        for (const QDBusObjectPath& item : paths(list)) {
            const QDBusMessage label = callService(
                bus_, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Label")});
            // Properties.Get wraps its value in a variant, hence the two steps. An unreadable
            // label becomes an empty string, so the list still has one entry per item.
            labels.append(label.arguments().isEmpty()
                              ? QString()
                              : qvariant_cast<QDBusVariant>(label.arguments().first()).variant().toString());
        }
    }
    // Sorted so that callers can compare without depending on the daemon's order.
    labels.sort();
    return labels;
}

} // namespace desktoptest
