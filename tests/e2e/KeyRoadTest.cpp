// Keys as a user types them on a real X server, at full speed: each reaches the focus the user
// sees, in order, Return included.
#include "XRoadFixture.h"

namespace {

using namespace std::chrono_literals;

class KeyRoadTest : public XRoadFixture {};

TEST_F(KeyRoadTest, MessagesTypedInOneBurstGoOutWholeEachByItsReturn)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("first of a burst\nsecond of it\n")))
        << client.xError().toStdString();
    ASSERT_TRUE(client.keysOnX(QStringLiteral("typed a key every 5 ms\n"), 5ms));
    EXPECT_TRUE(delivered({QStringLiteral("first of a burst"), QStringLiteral("second of it"),
                           QStringLiteral("typed a key every 5 ms")}));
    client.screenshot(QStringLiteral("keys-01-burst"));
}

} // namespace
