#include "DesktopTestBus.h"

#include "platform/core/PlatformLog.h"

#include <gtest/gtest.h>

#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "TestSupport.h"

namespace desktoptest {

namespace {

// The daemon starts before the first test and goes when the program ends; the test environment
// stops it before Qt goes away.
class PrivateBus : public ::testing::Environment {
public:
    // Qt keeps the first connection to each bus for the whole program: a case that reaches the
    // session bus without asking for the daemon would leave every later one on no bus at all.
    void SetUp() override { start(); }

    QString start()
    {
        if (!address_.isEmpty() || failed_)
            return address_;
        failed_ = true;
        why_.clear();
        if (!folder_.isValid())
            return QString();
        const QString config = folder_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // No service folders: nothing on this bus is started on demand, only our stand-ins run.
        file.write(
            QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(folder_.filePath(QStringLiteral("bus")))
                .toUtf8());
        file.close();
        daemon_ = std::make_unique<QProcess>();
        daemon_->setProgram(QStringLiteral("dbus-daemon"));
        daemon_->setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        daemon_->start();
        if (!daemon_->waitForStarted(10000)) {
            why_ = daemon_->errorString();
            return QString();
        }
        QByteArray out;
        while (!out.contains('\n') && daemon_->waitForReadyRead(10000))
            out += daemon_->readAllStandardOutput();
        address_ = QString::fromUtf8(out).trimmed();
        if (address_.isEmpty()) {
            // What the daemon said, so a failure that happens once can be told apart afterwards.
            why_ = QStringLiteral("%1, exit %2: %3")
                       .arg(daemon_->errorString())
                       .arg(daemon_->state() == QProcess::NotRunning ? daemon_->exitCode() : -1)
                       .arg(QString::fromLocal8Bit(daemon_->readAllStandardError()).trimmed());
            return QString();
        }
        failed_ = false;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        return address_;
    }

    QString why() const { return why_; }

    void TearDown() override
    {
        if (!daemon_)
            return;
        stopProcess(*daemon_);
        daemon_.reset();
    }

private:
    QTemporaryDir folder_{QDir::tempPath() + QStringLiteral("/pellune-bus-XXXXXX")};
    std::unique_ptr<QProcess> daemon_;
    QString address_;
    QString why_;
    bool failed_ = false;
};

PrivateBus* theBus()
{
    static PrivateBus* bus = [] {
        auto* created = new PrivateBus;
        ::testing::AddGlobalTestEnvironment(created);
        return created;
    }();
    return bus;
}

// Registered before the tests run, so gtest calls its TearDown at the end.
[[maybe_unused]] PrivateBus* const registered = theBus();

} // namespace

QString busAddress()
{
    const QString address = theBus()->start();
    EXPECT_FALSE(address.isEmpty()) << "dbus-daemon could not be started: " << theBus()->why().toStdString();
    return address;
}

QDBusConnection connectTo(const QString& name)
{
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress(), name);
    EXPECT_TRUE(connection.isConnected()) << name.toStdString();
    return connection;
}

QDBusMessage callAndWait(const QDBusConnection& bus, const QDBusMessage& call)
{
    QDBusPendingCall pending = bus.asyncCall(call);
    EXPECT_TRUE(ptest::waitUntil([&] { return pending.isFinished(); }));
    return pending.reply();
}

void stopProcess(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

LogCapture::LogCapture()
{
    setPlatformLogSink([this](PlatformLogLevel, const QString& text) { lines_.append(text); });
}

LogCapture::~LogCapture()
{
    setPlatformLogSink({});
}

bool LogCapture::contains(const QString& part) const
{
    for (const QString& line : lines_)
        if (line.contains(part))
            return true;
    return false;
}

} // namespace desktoptest
