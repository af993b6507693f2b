#include "platform/core/Tunable.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace {

Tunable<double> delay{3.0};

} // namespace

// Values tuned after a snapshot go back to what they held, and one that first registered later
// goes back to its first value; a value the snapshot kept alive is the same object again.
TEST(TunableTest, ASnapshotPutsEveryValueBack)
{
    auto port = std::make_shared<int>(1);
    static Tunable<std::shared_ptr<int>> installed{nullptr};
    installed.set(port);
    const TunableRegistry::Snapshot saved;

    delay.set(0.01);
    installed.set(std::make_shared<int>(2));
    static int late = 7;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(late);
    late = 8;
    saved.restore();

    EXPECT_EQ(delay.get(), 3.0);
    EXPECT_EQ(installed.get(), port);
    EXPECT_EQ(late, 7);
    installed.set(nullptr);
}

// The shared settings store: a key set after the snapshot is gone again, in memory and in the
// file, and a store made after it is dropped without writing.
TEST(TunableTest, TheSettingsStoreAndItsFileArePutBack)
{
    UserDefaults::standardUserDefaults().setString(QStringLiteral("kept"), QStringLiteral("tunableKept"));
    UserDefaults::standardUserDefaults().synchronize();
    QFile file(UserDefaults::standardFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const TunableRegistry::Snapshot saved;

    UserDefaults::standardUserDefaults().setString(QStringLiteral("added"), QStringLiteral("tunableAdded"));
    UserDefaults::standardUserDefaults().synchronize();
    saved.restore();
    EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("tunableAdded")).isNull());
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("tunableKept")),
              QStringLiteral("kept"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    UserDefaults::resetStandardUserDefaults();
    const TunableRegistry::Snapshot withoutStore;
    UserDefaults::standardUserDefaults().setString(QStringLiteral("unsaved"), QStringLiteral("tunableAdded"));
    withoutStore.restore();
    EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("tunableAdded")).isNull());
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("tunableKept"));
}
