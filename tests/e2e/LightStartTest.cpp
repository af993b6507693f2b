// The client program on a real X server: a run that shows no page maps no web engine and no
// OpenGL stack; the first page (the Facebook sign-in here) brings the engine in.
#include "RoadFixture.h"
#include "XServer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// What of a web engine or an OpenGL stack the process has mapped, by file name. The OpenGL
// dispatch libraries (libGLX.so, libEGL.so, libOpenGL.so, libGLdispatch.so) are not among them:
// Qt's own GUI library links them, and they are a few stubs that load no driver.
QStringList heavyLibraries(qint64 pid)
{
    static const QRegularExpression heavy(QStringLiteral(
        "^(libQt6WebEngine|pellune-webengine|libQt6Quick|libQt6Qml|libQt6OpenGL|libGLX_|libEGL_|libglapi|"
        "libgallium|libvulkan|libqxcb-(glx|egl)-integration)|_dri\\.so"));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString name = QFileInfo(QString::fromUtf8(line.mid(slash))).fileName();
        if (heavy.match(name).hasMatch() && !found.contains(name))
            found.append(name);
    }
    return found;
}

class LightStartTest : public RoadFixture {
protected:
    void SetUp() override
    {
        RoadFixture::SetUp();
        // Facebook's sign-in is the simulator's.
        const QString base = sim.bootstrapUrl();
        ptest::writeFile(profile.config.filePath(QStringLiteral("UserDefaults.json")),
                         QStringLiteral(R"({"bootstrapUrl": "%1", "logLevel": "1",
                                           "facebookLoginUrl": "%1/fb/dialog/oauth",
                                           "facebookRedirectUrl": "%1/fb/connect/login_success.html",
                                           "facebookGraphUrl": "%1/fb/graph", "facebookApiUrl": "%1/fb/api"})")
                             .arg(base)
                             .toUtf8());
        for (const char* name : {"DISPLAY", "QT_XCB_GL_INTEGRATION", "QT_QUICK_BACKEND"})
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv("QT_XCB_GL_INTEGRATION");
        qunsetenv("QT_QUICK_BACKEND");
    }
    void TearDown() override
    {
        RoadFixture::TearDown();
        for (const Saved& s : saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved;
    XServer x;
};

TEST_F(LightStartTest, NoWebEngineNorOpenGLIsMappedUntilAPageIsShown)
{
    const QString display = x.start();
    if (display.isEmpty())
        GTEST_SKIP() << "no Xvfb to start (scripts/install-deps.sh installs it)";
    qputenv("DISPLAY", display.toLatin1());
    client.drawOnDisplay();
    ASSERT_TRUE(client.start());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Add Account")).isEmpty());
    // Idle a while: nothing loads late.
    ptest::spin(1500ms);
    EXPECT_EQ(heavyLibraries(client.processId()), QStringList());
    EXPECT_FALSE(profile.log().contains(QLatin1String("web engine loaded")));

    ASSERT_TRUE(client.clickLabel(QStringLiteral("Facebook IM")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Facebook")).isEmpty()) << "no sign-in sheet";
    EXPECT_TRUE(ptest::waitUntil([&] {
        return !heavyLibraries(client.processId())
                    .filter(QRegularExpression(QStringLiteral("^libQt6WebEngineCore")))
                    .isEmpty();
    })) << heavyLibraries(client.processId()).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(
        ptest::waitUntil([&] { return profile.log().contains(QLatin1String("web engine loaded from")); }));
    client.screenshot(QStringLiteral("light-start-sign-in-page"));
}

} // namespace
