// Where the client looks for its browser engine module: beside an installed program
// (bin/../lib/pellune) and in the build tree (lib/pellune under the tree's top, where the
// programs and their tests, one folder below, also find it).
#include "TestSupport.h"

#include "platform/web/WebEngineSetup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

TEST(WebEngineModule, IsFoundBesideAnInstalledProgramAndInTheBuildTree)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    struct Case {
        const char* what;
        const char* module;  // where the module lies, under the root ("" for nowhere)
        const char* program; // the program's folder
        const char* found;   // where it is found ("" for not at all)
    };
    for (const Case& c :
         {Case{"installed", "opt/lib/pellune", "opt/bin", "opt/lib/pellune"},
          Case{"the build tree's own client", "build/lib/pellune", "build", "build/lib/pellune"},
          Case{"a test of the build tree", "build/lib/pellune", "build/tests", "build/lib/pellune"},
          Case{"nowhere", "", "none/bin", ""}}) {
        SCOPED_TRACE(c.what);
        if (*c.module != '\0') {
            ASSERT_TRUE(top.mkpath(QString::fromLatin1(c.module)));
            ptest::writeFile(top.filePath(QString::fromLatin1(c.module) + QStringLiteral("/") +
                                          QLatin1String(WebEngineSetup::kModuleFileName)),
                             "module");
        }
        ASSERT_TRUE(top.mkpath(QString::fromLatin1(c.program)));
        const QString expected = *c.found == '\0'
                                     ? QString()
                                     : top.filePath(QString::fromLatin1(c.found) + QStringLiteral("/") +
                                                    QLatin1String(WebEngineSetup::kModuleFileName));
        EXPECT_EQ(WebEngineSetup::modulePath(top.filePath(QString::fromLatin1(c.program))), expected);
    }
    // The first folder wins: an installed program never takes a module from a tree beside it.
    for (const char* folder : {"both/lib/pellune/", "both/bin/lib/pellune/"}) {
        ASSERT_TRUE(top.mkpath(QString::fromLatin1(folder)));
        ptest::writeFile(
            top.filePath(QString::fromLatin1(folder) + QLatin1String(WebEngineSetup::kModuleFileName)),
            "module");
    }
    EXPECT_EQ(
        WebEngineSetup::modulePath(top.filePath(QStringLiteral("both/bin"))),
        top.filePath(QStringLiteral("both/lib/pellune/") + QLatin1String(WebEngineSetup::kModuleFileName)));

    // This test program, in the build tree, finds the tree's module.
    EXPECT_FALSE(WebEngineSetup::modulePath(QCoreApplication::applicationDirPath()).isEmpty());
}

// OpenGL stays on offer where the machine has a GPU's render node; a display-only card or no
// device folder at all does not count.
TEST(WebEngineModule, AGpuIsARenderNodeInTheDeviceFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    EXPECT_FALSE(WebEngineSetup::hasGpu(top.filePath(QStringLiteral("dri"))));
    ASSERT_TRUE(top.mkpath(QStringLiteral("dri")));
    ptest::writeFile(top.filePath(QStringLiteral("dri/card0")), "");
    EXPECT_FALSE(WebEngineSetup::hasGpu(top.filePath(QStringLiteral("dri"))));
    ptest::writeFile(top.filePath(QStringLiteral("dri/renderD128")), "");
    EXPECT_TRUE(WebEngineSetup::hasGpu(top.filePath(QStringLiteral("dri"))));
}

} // namespace
