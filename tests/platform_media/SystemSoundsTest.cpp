/*
 * Registers sounds, plays them by handle and reads back the list of what was played, then checks
 * the status codes for files that cannot be used.
 */
#include "platform/media/SystemSounds.h"
#include "platform/core/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestSupport.h"

TEST(SystemSoundsTest, RegisteredSoundsPlayByHandleAndAreRecorded)
{
    // The list is shared by the whole process, so sounds played by earlier tests have to go first.
    SystemSounds::clearPlayed();
    SystemSoundID id = 1;
    const QString path = Paths::resourcePath(QStringLiteral("pop"), QStringLiteral("caf"));
    ASSERT_FALSE(path.isEmpty()) << "the bundled sounds are there";
    ASSERT_EQ(SystemSounds::create(path, &id), SystemSounds::kStatusOk);
    EXPECT_NE(id, SystemSounds::kNone);
    SystemSounds::play(id);
    SystemSounds::play(SystemSounds::kVibrate);
    SystemSounds::play(SystemSounds::kNone);
    // Three calls but two entries, as playing kNone is ignored. The size is asserted because the
    // next lines index the list.
    ASSERT_EQ(SystemSounds::played().size(), 2u);
    EXPECT_EQ(SystemSounds::played()[0].name, QStringLiteral("pop.caf"));
    EXPECT_EQ(SystemSounds::played()[1].name, QStringLiteral("vibrate"));
    SystemSounds::dispose(id);
    SystemSounds::play(id);
    EXPECT_EQ(SystemSounds::played().size(), 2u) << "a released handle plays nothing";

    // Missing and unreadable files give no handle and say why.
    EXPECT_EQ(SystemSounds::create(QDir(ptest::testHome()).filePath(QStringLiteral("none.caf")), &id),
              SystemSounds::kStatusFileNotFound);
    // The variable still held the earlier handle, so a failed create() has to overwrite it.
    EXPECT_EQ(id, SystemSounds::kNone);
    const QString bogus = QDir(ptest::testHome()).filePath(QStringLiteral("bogus.caf"));
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a sound at all");
    // Closing flushes the text to disk before create() reads it. The name ends in .caf, so it is
    // the content that gets refused.
    f.close();
    EXPECT_EQ(SystemSounds::create(bogus, &id), SystemSounds::kStatusUnsupported);
    EXPECT_EQ(id, SystemSounds::kNone);
}
