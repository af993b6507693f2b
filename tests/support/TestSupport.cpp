/*
 * Gives a test program its private surroundings and a few shared helpers. The home folder is made
 * once, announced through environment variables that child processes inherit, and deleted by an
 * explicit release. The other helpers wait on the run loop, judge elapsed time, make files and
 * images, and hold the process-wide flag that permits cut texts.
 */
#include "TestSupport.h"
#include "CutTextAllowance.h"

#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

namespace ptest {

namespace {
// A plain pointer, so no static destructor removes the folder at exit; it lasts until
// releaseHome() deletes it.
QTemporaryDir*& homeDir()
{
    static QTemporaryDir* dir = nullptr;
    return dir;
}
} // namespace

void isolateHome()
{
    // A second call keeps the first folder, so paths already handed out stay valid.
    if (homeDir() != nullptr)
        return;
    homeDir() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/pellune-test-XXXXXX"));
    const QString home = homeDir()->path();
    // As the client makes them: the owner's alone.
    for (const char* folder : {"config", "data", "documents"}) {
        QDir(home).mkpath(QLatin1String(folder));
        QFile::setPermissions(home + QLatin1Char('/') + QLatin1String(folder),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("PELLUNE_DOCUMENTS_DIR", (home + QStringLiteral("/documents")).toUtf8());
    // Nothing listens there: no test, nor a client program it starts, reaches the desktop's own
    // session (its keyring above all). Tests that want a bus start their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            (QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus")).toUtf8());
}

void releaseHome()
{
    delete homeDir();
    // Cleared so that testHome() answers with an empty string afterwards instead of reading a
    // deleted object.
    homeDir() = nullptr;
}

QString testHome()
{
    return homeDir() != nullptr ? homeDir()->path() : QString();
}

bool within(const QElapsedTimer& timer, double seconds)
{
    // For 0.5 seconds the limit is 500,000,000 ns; a timer that was never started gives false.
    return timer.isValid() && timer.nsecsElapsed() < static_cast<qint64>(seconds * 1e9);
}

void runDueCalls()
{
    // The first marker runs behind the calls already due, the second behind those that they
    // scheduled meanwhile.
    for (int round = 0; round < 2; ++round) {
        bool reached = false;
        RunLoop::performLater(Owner(), 0, [&reached] { reached = true; });
        ASSERT_TRUE(waitUntil([&reached] { return reached; }));
    }
}

QByteArray pngData(int width, int height, unsigned int argb)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The value is read as 0xAARRGGBB: 0xFFFF0000 fills with opaque red, and a zero top byte makes
    // the image fully transparent.
    image.fill(argb);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

namespace {
bool cutTextAllowance = false;
} // namespace

void allowCutText()
{
    cutTextAllowance = true;
}

bool cutTextAllowed()
{
    return cutTextAllowance;
}

void resetCutTextAllowance()
{
    cutTextAllowance = false;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed assertion leaves just this function; the calling test goes on unless it checks for
    // fatal failures itself.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

} // namespace ptest
