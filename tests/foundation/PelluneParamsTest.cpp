/*
 * Checks the device and application facts that PelluneParams reports and the text that
 * deviceInfo() joins from them. Values such as the user name are cached, so a test that changes
 * $USER has to call reset() before it can see the change. The fixture also resets around each
 * test, which keeps cached values out of the next one. Some identifier checks pass their own
 * machine id to deviceIdForMachine(), so that they do not depend on the host.
 */
#include "foundation/PelluneParams.h"
#include "foundation/Util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

namespace {
// Restores $USER and the cached values after a test changes them.
class PelluneParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv() gives an empty array for an unset and for an empty variable alike, so a flag
        // is needed to restore the exact state.
        hadUser_ = qEnvironmentVariableIsSet("USER");
        user_ = qgetenv("USER");
        PelluneParams::reset();
    }
    void TearDown() override
    {
        if (hadUser_)
            qputenv("USER", user_);
        else
            qunsetenv("USER");
        // Without this the next reader could still get a user name cached during the test,
        // although $USER is restored.
        PelluneParams::reset();
    }

private:
    bool hadUser_ = false;
    QByteArray user_;
};
} // namespace

TEST_F(PelluneParamsTest, FixedValues)
{
    EXPECT_EQ(PelluneParams::deviceName(), QStringLiteral("iPadNative"));
    EXPECT_EQ(PelluneParams::pushEnvironment(), QStringLiteral("prod-ipad"));
    EXPECT_TRUE(PelluneParams::isIPad());
    EXPECT_FALSE(PelluneParams::isIPod());
    EXPECT_EQ(PelluneParams::version(), QStringLiteral(PELLUNE_VERSION));
    // A dotted release number, never "N/A", and the same after the cached values are dropped.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(PelluneParams::version()).hasMatch())
        << PelluneParams::version().toStdString();
    PelluneParams::reset();
    EXPECT_EQ(PelluneParams::version(), QStringLiteral(PELLUNE_VERSION));
    EXPECT_EQ(PelluneParams::locale(), QLocale::system().name());
    EXPECT_EQ(PelluneParams::userAssignedDeviceName(), QSysInfo::machineHostName());
    EXPECT_TRUE(PelluneParams::osVersion().contains(QLatin1Char(' ')));
}

TEST_F(PelluneParamsTest, IsIPodOfModelTexts)
{
    struct Case {
        QString model;
        bool ipod;
    };
    // The match ignores case and may sit anywhere in the text, as in "my ipOD 5". A null text
    // counts as no iPod.
    const Case cases[] = {
        {QStringLiteral("iPod touch"), true}, {QStringLiteral("IPOD"), true},
        {QStringLiteral("my ipOD 5"), true},  {QStringLiteral("iPad"), false},
        {PelluneParams::model(), false},      {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PelluneParams::isIPod(c.model), c.ipod) << c.model.toStdString();
}

TEST_F(PelluneParamsTest, ScaleFactorComesFromThePrimaryScreen)
{
    // The offscreen platform reports one pixel per point.
    EXPECT_FLOAT_EQ(PelluneParams::scaleFactor(), 1.0f);
}

TEST_F(PelluneParamsTest, DeviceIdIsStableAndHidesTheMachineId)
{
    const QString id = PelluneParams::deviceId();
    EXPECT_EQ(id, PelluneParams::deviceId());
    EXPECT_FALSE(id.isEmpty());
    const QByteArray machine = QSysInfo::machineUniqueId();
    // A system may report no machine id. The checks are skipped then, because contains() with an
    // empty text is true and the last one would fail.
    if (!machine.isEmpty()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(id).hasMatch())
            << id.toStdString();
        EXPECT_FALSE(id.contains(QString::fromLatin1(machine)));
    }
    EXPECT_NE(PelluneParams::deviceIdForMachine("machine-a"), PelluneParams::deviceIdForMachine("machine-b"));
    EXPECT_EQ(PelluneParams::deviceIdForMachine("machine-a"), PelluneParams::deviceIdForMachine("machine-a"));
}

TEST_F(PelluneParamsTest, WithoutAMachineIdAStoredIdentifierIsKept)
{
    const QString path = QDir(Util::docPath()).filePath(QStringLiteral("pelluneDeviceId"));
    // With no file left from an earlier run, the first call has to create one and the second has
    // to return the same text.
    QFile::remove(path);
    const QString first = PelluneParams::deviceIdForMachine(QByteArray());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(PelluneParams::deviceIdForMachine(QByteArray()), first);

    // A damaged file is replaced rather than sent as it is.
    {
        // The block ends before the next lookup, so that the QFile is destroyed and thereby
        // flushed and closed. Otherwise the text could still sit in the write buffer when the file
        // is read.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("garbage|make=x");
    }
    const QString replaced = PelluneParams::deviceIdForMachine(QByteArray());
    EXPECT_NE(replaced, first);
    // A "|" in the identifier would add a field to deviceInfo(), which separates its fields with
    // that character.
    EXPECT_FALSE(replaced.contains(QLatin1Char('|')));
    EXPECT_EQ(PelluneParams::deviceIdForMachine(QByteArray()), replaced);
}

TEST_F(PelluneParamsTest, OsUserIsReadOnce)
{
    qunsetenv("USER");
    PelluneParams::reset();
    EXPECT_EQ(PelluneParams::osUser(), QStringLiteral("N/A"));
    // The "N/A" of the first call is already cached, so the new name shows only after reset().
    qputenv("USER", "alice");
    EXPECT_EQ(PelluneParams::osUser(), QStringLiteral("N/A"));
    PelluneParams::reset();
    EXPECT_EQ(PelluneParams::osUser(), QStringLiteral("alice"));
}

TEST_F(PelluneParamsTest, DeviceInfoFieldsInOrder)
{
    qputenv("USER", "bob");
    PelluneParams::reset();
    const QString info = PelluneParams::deviceInfo();
    const QString expected =
        QStringLiteral("make=iPadNative|model=%1|os=%2|ver=%3|locale=%4|deviceid=%5|user=bob")
            .arg(PelluneParams::model(), PelluneParams::osVersion(), PelluneParams::version(),
                 PelluneParams::locale(), PelluneParams::deviceId());
    EXPECT_EQ(info, expected);
    const QStringList fields = info.split(QLatin1Char('|'));
    // Seven parts also mean that no value holds a "|". The check is fatal because the loop below
    // indexes fields 0 to 6.
    ASSERT_EQ(fields.size(), 7) << info.toStdString();
    const char* names[] = {"make=", "model=", "os=", "ver=", "locale=", "deviceid=", "user="};
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(fields[i].startsWith(QLatin1String(names[i]))) << fields[i].toStdString();
}
