// Which rosters the contacts archive holds: only those in before its save began, of the session
// that sent them, and of accounts still on when the save ended.
#include "shell/SavedRosters.h"

#include <gtest/gtest.h>

namespace {

const QString kAlice = QStringLiteral("aim:alice");
const QString kWork = QStringLiteral("aim:work");
const QString kOld = QStringLiteral("old-token");
const QString kNew = QStringLiteral("new-token");

} // namespace

TEST(SavedRosters, ARosterCountsOnceItsBatchIsInAndASaveThatBeganAfterItIsOnDisk)
{
    SavedRosters rosters;
    rosters.accountSignedOn(kOld, kAlice);
    // Saved before the batch after the sign-on was in: the contacts may lack the roster.
    rosters.saved(rosters.heldNow());
    EXPECT_FALSE(rosters.isSaved(kOld, kAlice));

    rosters.batchApplied(kOld);
    const SavedRosters::Held held = rosters.heldNow();
    EXPECT_FALSE(rosters.isSaved(kOld, kAlice)) << "not before the save is on disk";
    EXPECT_TRUE(rosters.saved(held));
    EXPECT_TRUE(rosters.isSaved(kOld, kAlice));
    EXPECT_EQ(rosters.savedFor(kOld), QStringList{kAlice});
    EXPECT_TRUE(rosters.savedFor(kNew).isEmpty());
    EXPECT_FALSE(rosters.saved(rosters.heldNow())) << "nothing changed, nothing to write";
}

TEST(SavedRosters, AnAccountGoneOrANewSessionKeepsNothingOfBefore)
{
    SavedRosters rosters;
    rosters.restore(kOld, {kAlice, kWork});
    EXPECT_TRUE(rosters.isSaved(kOld, kWork));

    // Work goes offline while a save runs: that save does not hold it any more.
    const SavedRosters::Held during = rosters.heldNow();
    rosters.accountGone(kWork);
    rosters.saved(during);
    EXPECT_EQ(rosters.savedFor(kOld), QStringList{kAlice});

    // A new session sends every roster anew; what the archive held was of the old one.
    rosters.accountSignedOn(kNew, kAlice);
    rosters.saved(rosters.heldNow());
    EXPECT_FALSE(rosters.isSaved(kNew, kAlice));
    EXPECT_TRUE(rosters.savedFor(kOld).isEmpty());
    rosters.batchApplied(kNew);
    rosters.saved(rosters.heldNow());
    EXPECT_EQ(rosters.savedFor(kNew), QStringList{kAlice});
    EXPECT_TRUE(rosters.savedFor(kOld).isEmpty());
}
