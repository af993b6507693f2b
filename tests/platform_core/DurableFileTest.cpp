// Stored files on a full disk, unreadable files, and who may read what the client writes.
#include "platform/core/CorruptFile.h"
#include "platform/core/DeniedFile.h"
#include "platform/core/DurableFile.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

#include "CoreTestFiles.h"
#include "DiskFaults.h"

using coretest::readFile;
using coretest::setAsideCopies;
using coretest::writeFile;

namespace {

// Returns the permission bits with the set-id and sticky bits, or -1 if the path cannot be
// examined, which equals no real mode and so fails a comparison. stat() needs no right to read the
// file itself, so this works on a file with mode 0 too, and it follows links.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Collects the platform log in memory for each test and clears the record of denied files before
// and after it, because both are shared by the whole process: a path denied in one test would
// otherwise still count as denied in the next.
class StoredFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPlatformLogSink([this](PlatformLogLevel, const QString& line) { log << line; });
        DeniedFile::reset();
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, which is destroyed after the test, so it has
        // to be removed before then.
        setPlatformLogSink(nullptr);
        DeniedFile::reset();
    }
    // Finds a part of a line, so tests can look for a path without depending on the wording around
    // it.
    bool logged(const QString& part) const
    {
        return std::any_of(log.cbegin(), log.cend(), [&](const QString& line) { return line.contains(part); });
    }
    QStringList log;
};

// One writer per kind of stored file, each answering whether the file holds the new value.
struct Writer {
    // Serves as the trace text and as part of the file name, so each writer gets a file of its
    // own.
    const char* name;
    // The size sets the length of the content, not the exact length of the file, since the archive
    // and the defaults add their own framing.
    std::function<bool(const QString& path, int size)> write;
};

const Writer kWriters[] = {
    {"archive",
     [](const QString& path, int size) {
         return KeyedArchiver::archiveRootObject(ArchiveValue(QString(size, QLatin1Char('a'))), path);
     }},
    {"user defaults",
     [](const QString& path, int size) {
         UserDefaults defaults(path);
         // The value comes first and the key second: the long text is stored under the key
         // "value".
         defaults.setString(QString(size, QLatin1Char('d')), QStringLiteral("value"));
         return defaults.synchronize();
     }},
    {"bytes", [](const QString& path, int size) { return DurableFile::write(path, QByteArray(size, 'b')); }},
    {"stream",
     [](const QString& path, int size) {
         // Writes in pieces of at most 1000 bytes, so 3000 takes three calls and 50 takes one. The
         // results of put() are ignored on purpose of the check: commit() alone has to report a
         // failure from an earlier piece.
         DurableFile::Stream stream(path);
         for (int i = 0; i < size; i += 1000)
             stream.put(QByteArray(std::min(1000, size - i), 's'));
         return stream.commit();
     }},
};

} // namespace

TEST_F(StoredFiles, AFullDiskKeepsTheOldFileAndSaysSo)
{
    ptest::SmallDisk disk(256 * 1024);
    // The small disk has to be mounted, which not every machine allows, so the test is skipped
    // there with the reason.
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const QString path = disk.path() + QStringLiteral("/stored-") + QString::fromLatin1(writer.name);
        ASSERT_TRUE(writer.write(path, 100));
        const QByteArray before = readFile(path);
        ASSERT_FALSE(before.isEmpty());

        disk.fill();
        // Drops what was logged while there was still room, so that the path found below must come
        // from a failed write.
        log.clear();
        // Small enough for a write buffer, large enough for a page: both must be caught.
        for (int size : {50, 3000, 20000}) {
            EXPECT_FALSE(writer.write(path, size)) << size;
            EXPECT_EQ(readFile(path), before) << size;
        }
        EXPECT_TRUE(logged(path)) << log.join(QLatin1Char('\n')).toStdString();
        // The two files are the stored one and the one that fills the disk. Hidden files are
        // listed as well because temporaries have names that begin with a dot.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 1 + 1)
            << "no temporary left: " << QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();

        disk.makeRoom();
        // The same writer must work again once there is room, so a failure may not leave anything
        // behind that blocks the path.
        EXPECT_TRUE(writer.write(path, 3000));
        EXPECT_NE(readFile(path), before);
        // Leaves the disk as the next writer expects it; otherwise its file count would be one too
        // high.
        QFile::remove(path);
    }
}

TEST_F(StoredFiles, WhatIsWrittenIsTheOwnersAloneWhateverTheUmask)
{
    QTemporaryDir dir;
    // With a mask of 0, nothing is taken away from the modes that are asked for, so the private
    // modes checked below must come from the writing code itself.
    const mode_t umaskBefore = ::umask(0);
    const QString folder = dir.path() + QStringLiteral("/made/deeper");
    const QString path = folder + QStringLiteral("/file");
    const bool written = DurableFile::write(path, "bytes");
    ::umask(077 | 0200); // an odd one that would leave the owner unable to write
    // The mask is now 0277, which also removes the owner's right to write. A temporary created
    // under it would get 0400 unless its mode is set explicitly.
    const bool rewritten = KeyedArchiver::archiveRootObject(ArchiveValue(QStringLiteral("x")), path);
    ::umask(umaskBefore);
    // Asserted only after the mask is restored: a failed assertion leaves the test at once, and
    // the odd mask would stay in force for the tests after it.
    ASSERT_TRUE(written);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder), 0700);
    // Both levels were missing, so the parent folder has to be made private too, not just the one
    // that holds the file.
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/made")), 0700);
}

TEST_F(StoredFiles, ALinkInTheFilesPlaceIsKeptAndTheBytesGoWhereItPoints)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/elsewhere/UserDefaults.json");
    const QString link = dir.path() + QStringLiteral("/UserDefaults.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    writeFile(target, "{}");
    ASSERT_TRUE(QFile::link(target, link));
    // Replacing a file by renaming a temporary over it would replace the link itself and leave the
    // target as it was. The link therefore has to be resolved first; the checks look at both ends.
    ASSERT_TRUE(DurableFile::write(link, "{\"a\": 1}"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), QByteArray("{\"a\": 1}"));
}

TEST_F(StoredFiles, ProfileFoldersOpenToOthersAreClosedAndLogged)
{
    QTemporaryDir dir;
    const QString documents = dir.path() + QStringLiteral("/documents");
    const QString config = dir.path() + QStringLiteral("/config");
    const QString fresh = dir.path() + QStringLiteral("/fresh/config");
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_EQ(::chmod(QFile::encodeName(documents).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0775), 0);
    const QByteArray oldDocuments = qgetenv("PELLUNE_DOCUMENTS_DIR");
    const QByteArray oldConfig = qgetenv("PELLUNE_CONFIG_DIR");
    // Runs on a failed assertion too. Paths::reset() comes last, so that nothing remembered from
    // the test folders outlives the old variables.
    const auto restore = qScopeGuard([&] {
        qputenv("PELLUNE_DOCUMENTS_DIR", oldDocuments);
        qputenv("PELLUNE_CONFIG_DIR", oldConfig);
        Paths::reset();
    });

    qputenv("PELLUNE_DOCUMENTS_DIR", documents.toUtf8());
    qputenv("PELLUNE_CONFIG_DIR", config.toUtf8());
    Paths::reset();
    EXPECT_EQ(Paths::documentsPath(), documents);
    EXPECT_EQ(Paths::configPath(), config);
    // No call to tighten the folders was made: asking for the paths is what closes them, from 0755
    // and 0775 to 0700.
    EXPECT_EQ(modeOf(documents), 0700);
    EXPECT_EQ(modeOf(config), 0700);
    EXPECT_TRUE(logged(documents));
    EXPECT_TRUE(logged(config));

    const mode_t umaskBefore = ::umask(0);
    // There is no Paths::reset() here, so configPath() has to follow the changed variable by
    // itself. It also creates the folder, with a mask of 0 that would let any wider mode show.
    qputenv("PELLUNE_CONFIG_DIR", fresh.toUtf8());
    EXPECT_EQ(Paths::configPath(), fresh);
    ::umask(umaskBefore);
    EXPECT_EQ(modeOf(fresh), 0700);
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/fresh")), 0700);
}

TEST_F(StoredFiles, AFileThatMayNotBeReadStaysAndIsNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/pelluneIMAccounts");
    const QString defaultsPath = dir.path() + QStringLiteral("/UserDefaults.json");
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue(QStringList{QStringLiteral("kept")}), archive));
    writeFile(defaultsPath, "{\"skin\": \"Zol\"}");
    const QByteArray archiveBytes = readFile(archive);
    for (const QString& path : {archive, defaultsPath})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    QStringList told;
    DeniedFile::setTeller([&told](const QString& path) { told << path; });

    {
        // Permission bits do not hold back a privileged user, so the reads below mean something
        // only while this object is in force; where it cannot be, the test is skipped.
        ptest::ModesEnforced modes;
        if (!modes.isEnforced())
            GTEST_SKIP() << modes.whyNot().toStdString();
        bool keptInPlace = false;
        // An empty result alone could also mean that there is no file. The flag tells the caller
        // that one is there and must not be replaced by a fresh one.
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(archive, &keptInPlace).has_value());
        EXPECT_TRUE(keptInPlace);
        // Replacing a file by rename needs rights on the folder, not on the file, so the system
        // would let this through. The refusal has to come from the archiver.
        EXPECT_FALSE(KeyedArchiver::archiveRootObject(ArchiveValue(QStringList()), archive));

        UserDefaults defaults(defaultsPath);
        EXPECT_TRUE(defaults.stringForKey(QStringLiteral("skin")).isNull());
        defaults.setString(QStringLiteral("Other"), QStringLiteral("skin"));
        EXPECT_FALSE(defaults.synchronize());
    }

    for (const QString& path : {archive, defaultsPath}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(modeOf(path), 0);
        // A file that cannot be read is not known to be damaged, so it must not be moved aside as
        // a corrupt one.
        EXPECT_TRUE(setAsideCopies(path).isEmpty());
        EXPECT_TRUE(DeniedFile::isDenied(path));
        EXPECT_TRUE(logged(path));
    }
    ::chmod(QFile::encodeName(archive).constData(), 0600);
    ::chmod(QFile::encodeName(defaultsPath).constData(), 0600);
    EXPECT_EQ(readFile(archive), archiveBytes);
    EXPECT_EQ(readFile(defaultsPath), QByteArray("{\"skin\": \"Zol\"}"));
    // The teller is called from the event loop and not from inside the failed read, hence the
    // wait.
    ASSERT_TRUE(ptest::waitUntil([&] { return told.size() == 2; }));
    // Both files failed twice, once on reading and once on writing, yet each is told once, in the
    // order of the first failure.
    EXPECT_EQ(told, (QStringList{archive, defaultsPath}));
}

// A folder the user closed stands for all its files: it is named once, as the folder, and nothing
// is written into it.
TEST_F(StoredFiles, AFolderThatMayNotBeOpenedIsNamedOnceForAllItsFiles)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("pelluneIMAccounts"));
    const QString other = dir.filePath(QStringLiteral("pelluneIMBuddies"));
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue(QStringList{QStringLiteral("kept")}), archive));
    const QByteArray saved = readFile(archive);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0), 0);
    // Declared after the temporary folder and so run before its destructor, which could not clean
    // up a folder that is still closed.
    const auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); });
    QStringList told;
    DeniedFile::setTeller([&told](const QString& path) { told << path; });
    {
        ptest::ModesEnforced modes;
        if (!modes.isEnforced())
            GTEST_SKIP() << modes.whyNot().toStdString();
        for (const QString& path : {archive, other}) {
            bool keptInPlace = false;
            // The second path has no file at all, but behind a closed folder that cannot be found
            // out, so it has to be treated like the first: denied, not missing.
            EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path, &keptInPlace).has_value());
            EXPECT_TRUE(keptInPlace) << "a file behind the folder is not missing";
            EXPECT_TRUE(DeniedFile::isDenied(path));
        }
        EXPECT_FALSE(KeyedArchiver::archiveRootObject(ArchiveValue(QStringList()), archive));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    EXPECT_EQ(readFile(archive), saved);
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("pelluneIMAccounts")});
    ASSERT_TRUE(ptest::waitUntil([&] { return !told.isEmpty(); }));
    // Waiting for the first message would miss a second one that comes later, so the loop runs a
    // little longer before the list is compared.
    ptest::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(told, QStringList{dir.path()});
}

// Whoever tells the user comes late in a start: files set aside before are told then, each once,
// with where it was kept.
TEST_F(StoredFiles, AFileSetAsideIsToldOnceWithWhereItWasKept)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("pelluneIMAccounts"));
    const QString defaultsPath = dir.filePath(QStringLiteral("UserDefaults.json"));
    writeFile(archive, "not an archive");
    writeFile(defaultsPath, "{ not json");
    // The content is no archive, so reading it fails and moves the file aside; nobody is listening
    // yet, and the event has to be kept for the teller set below.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(archive).has_value());
    EXPECT_TRUE(UserDefaults(defaultsPath).stringForKey(QStringLiteral("skin")).isNull());
    ASSERT_EQ(setAsideCopies(archive).size(), 1);
    ASSERT_EQ(setAsideCopies(defaultsPath).size(), 1);

    QList<QPair<QString, QString>> told;
    const auto teller = [&told](const QString& path, const QString& keptAs) { told.append({path, keptAs}); };
    CorruptFile::setTeller(teller);
    const QList<QPair<QString, QString>> expected{
        qMakePair(archive, setAsideCopies(archive).front()),
        qMakePair(defaultsPath, setAsideCopies(defaultsPath).front())};
    // Checked without running the event loop, so setTeller() itself has to hand over what was
    // waiting, in the order the files were set aside.
    EXPECT_EQ(told, expected);

    // Told once: neither a later teller nor a later turn hears of them again.
    ptest::spin(std::chrono::milliseconds(50));
    CorruptFile::setTeller(teller);
    EXPECT_EQ(told, expected);

    // One set aside while a teller listens reaches it on the next turn.
    writeFile(archive, "");
    // An empty file is damaged as well, not an empty archive. The path was free again because the
    // first bad file had been moved away.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(archive).has_value());
    ASSERT_TRUE(ptest::waitUntil([&] { return told.size() == 3; }));
    EXPECT_EQ(told.back().first, archive);
    EXPECT_TRUE(told.back().second.startsWith(archive + QStringLiteral(".corrupt-")));
    EXPECT_TRUE(QFileInfo::exists(told.back().second));
    // The teller refers to a local list, and TearDown() does not reset CorruptFile, so it has to
    // be removed before the test ends.
    CorruptFile::setTeller(nullptr);
}

TEST_F(StoredFiles, AStreamDroppedBeforeItsCommitLeavesTheOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stored"));
    ASSERT_TRUE(DurableFile::write(path, QByteArrayLiteral("old")));
    {
        // The inner block ends the stream's life without a commit; the destructor then has to
        // remove the temporary and leave the stored file alone.
        DurableFile::Stream stream(path);
        EXPECT_TRUE(stream.put(QByteArray(200000, 'n')));
    }
    EXPECT_EQ(readFile(path), QByteArrayLiteral("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("stored")});
    EXPECT_TRUE(log.isEmpty()) << "a save given up is no failure";
}

TEST_F(StoredFiles, TheTemporariesOfAWriteKilledHalfwayAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stored"));
    ASSERT_TRUE(DurableFile::write(path, QByteArrayLiteral("whole")));
    // Only a dot, the file's name, another dot and exactly six characters make a leftover of this
    // file. The first two names fit; the others belong to another file, have a longer ending, or
    // lack the leading dot.
    for (const char* name : {".stored.Ab12Cd", ".stored.zzzzzz", ".other.Ab12Cd", ".stored.long-name", "stored.Ab12Cd"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DurableFile::removeLeftovers(path);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral(".other.Ab12Cd"), QStringLiteral(".stored.long-name"),
                           QStringLiteral("stored"), QStringLiteral("stored.Ab12Cd")}));
    EXPECT_EQ(readFile(path), QByteArrayLiteral("whole"));
    EXPECT_TRUE(logged(QStringLiteral("left by a write that did not end")));
}

