/*
 * Checks that the documents folder lies under the test home and exists, and that a resource lookup
 * gives a path only for an existing file inside the resource folder.
 */
#include "platform/core/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestSupport.h"

TEST(Paths, DocumentsFolderFollowsTheEnvironmentAndExists)
{
    Paths::reset();
    EXPECT_EQ(Paths::documentsPath(), QDir::cleanPath(ptest::testHome() + QStringLiteral("/documents")));
    EXPECT_TRUE(QDir(Paths::documentsPath()).exists());
}

TEST(Paths, ResourceNamesStayInsideTheResourceFolder)
{
    QTemporaryDir dir;
    qputenv("PELLUNE_RESOURCE_DIR", dir.path().toUtf8());
    // The lookup returns an empty path for a missing file, so this one is created first.
    QFile f(dir.path() + QStringLiteral("/pop.caf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(Paths::resourcePath(QStringLiteral("pop"), QStringLiteral("caf")), dir.path() + QStringLiteral("/pop.caf"));
    EXPECT_TRUE(Paths::resourcePath(QStringLiteral("missing"), QStringLiteral("caf")).isEmpty());
    EXPECT_TRUE(Paths::resourcePath(QStringLiteral("../etc/passwd")).isEmpty());
    qunsetenv("PELLUNE_RESOURCE_DIR");
}
