// The chat windows on their own: real chats in the registry, windows from a recording maker.
#include "shell/ChatWindowCache.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatStream.h"
#include "model/User.h"
#include "shell/PlaceholderChatController.h"

#include <gtest/gtest.h>

namespace {

// Drives a ChatWindowCache with chats held in the global User registry and checks which windows it
// makes, hands back and puts in order. chatWith() adds a contact of aim:alice with its chat and
// stream, and recorder() builds the maker that the cache calls when it needs a window. That maker
// logs the streams it is asked for in `made`, so a test can tell a new window from a cached one.
// The registry outlives a single test, so it is reset before and after each one.
class ChatWindowCacheTest : public ::testing::Test {
protected:
    void SetUp() override { User::resetForTesting(); }
    void TearDown() override { User::resetForTesting(); }

    static std::shared_ptr<ChatStream> chatWith(const QString& name)
    {
        // The name "bob" gives the key "aim:alice|bob". The contact's chat is created before its
        // stream is asked for.
        const auto contact = user().buddyAccountFromKey(QStringLiteral("aim:alice|") + name, true);
        user().chatFromBuddyAccountAndCreateIfNotExists(contact);
        return user().chatStreamForPeerAccount(contact, true);
    }

    // Makes placeholders and keeps the streams it was asked for; declines the one named.
    ChatWindowCache::Maker recorder(std::shared_ptr<ChatStream> declined = nullptr)
    {
        // Captures the fixture by pointer to reach `made`, so a cache built from it must not
        // outlive the test.
        return [this, declined](
                   const std::shared_ptr<ChatStream>& stream) -> std::shared_ptr<ChatControllerInterface> {
            made.push_back(stream);
            if (stream == declined)
                return nullptr;
            return std::make_shared<PlaceholderChatController>(stream);
        };
    }

    std::vector<std::shared_ptr<ChatStream>> made;
};

} // namespace

TEST_F(ChatWindowCacheTest, FirstUseMakesOneWindowPerViewableChatAndLaterStreamsOneEach)
{
    user().userAccountFromKey(QStringLiteral("aim:alice"));
    const auto bob = chatWith(QStringLiteral("bob"));
    const auto carol = chatWith(QStringLiteral("carol"));
    ChatWindowCache cache(recorder());
    EXPECT_FALSE(cache.windows().has_value()) << "nothing before the first use";
    EXPECT_EQ(cache.windowFor(nullptr), nullptr);
    EXPECT_FALSE(cache.windows().has_value()) << "no stream is no use";
    cache.fill();
    ASSERT_TRUE(cache.windows().has_value());
    // Bob and carol account for both; the null request above would have added a third had it
    // reached the maker.
    EXPECT_EQ(made.size(), 2u);

    const auto bobs = cache.windowFor(bob);
    ASSERT_NE(bobs, nullptr);
    EXPECT_EQ(bobs->chatStream(), bob);
    EXPECT_EQ(cache.windowFor(bob), bobs);
    EXPECT_EQ(made.size(), 2u) << "a cached stream makes no new window";

    const auto dave = chatWith(QStringLiteral("dave"));
    // Dave's chat came after fill(), so this lookup itself has to call the maker.
    EXPECT_EQ(cache.windowFor(dave)->chatStream(), dave);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(cache.windows()->size(), 3);

    // `bobs` still owns the removed window, so the next one cannot land at the same address and
    // the comparison below means something.
    cache.remove(bobs);
    EXPECT_EQ(cache.windows()->size(), 2);
    EXPECT_NE(cache.windowFor(bob), bobs) << "a stream asked about after its window left gets a new one";
}

TEST_F(ChatWindowCacheTest, AStreamTheMakerDeclinesGetsAPlaceholderWindow)
{
    user().userAccountFromKey(QStringLiteral("aim:alice"));
    const auto bob = chatWith(QStringLiteral("bob"));
    ChatWindowCache cache(recorder(bob));
    const auto window = cache.windowFor(bob);
    ASSERT_NE(window, nullptr);
    // The maker returned null for bob, so this placeholder can only have come from the cache.
    EXPECT_NE(dynamic_cast<PlaceholderChatController*>(window.get()), nullptr);
    EXPECT_EQ(window->chatStream(), bob);
}

TEST_F(ChatWindowCacheTest, WindowsAreOrderedByWhenTheyWereLastShown)
{
    user().userAccountFromKey(QStringLiteral("aim:alice"));
    const auto bob = chatWith(QStringLiteral("bob"));
    const auto carol = chatWith(QStringLiteral("carol"));
    const auto dave = chatWith(QStringLiteral("dave"));
    // Times 200, 500 and 300 give carol, dave, bob, which is neither the order of creation nor its
    // reverse.
    bob->setLastDisplayedInAbsoluteTime(200);
    carol->setLastDisplayedInAbsoluteTime(500);
    dave->setLastDisplayedInAbsoluteTime(300);
    ChatWindowCache cache(recorder());

    std::vector<std::shared_ptr<ChatStream>> order;
    // No fill() comes first: sorting counts as a first use and makes the windows.
    for (const auto& window : cache.sortedTimeLatestFirst())
        order.push_back(window->chatStream());
    EXPECT_EQ(order, (std::vector<std::shared_ptr<ChatStream>>{carol, dave, bob}));
    EXPECT_EQ(cache.lastDisplayedAt(0)->chatStream(), carol);
    EXPECT_EQ(cache.lastDisplayedAt(2)->chatStream(), bob);
    // Three windows give positions 0 to 2; either side of that range the answer is null.
    EXPECT_EQ(cache.lastDisplayedAt(3), nullptr);
    EXPECT_EQ(cache.lastDisplayedAt(-1), nullptr);
}
