#include "TranscriptTestSupport.h"

using screenstest::TranscriptTest;

namespace {

class TranscriptScreenshotTest : public TranscriptTest {};

} // namespace

TEST_F(TranscriptScreenshotTest, OneToOneBalloonsBothWays)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    add(QStringLiteral("Hi! Are we still on for lunch?"), false, start);
    add(QStringLiteral("Yes :-) see www.example.org/menu for the menu"), true, start.addSecs(40));
    add(QStringLiteral("Great, I'll book a table. Call me at 555 123 4567 if you are late, or mail ann@example.org"),
        false, start.addSecs(400));
    auto failed = add(QStringLiteral("This one did not go out"), true, start.addSecs(460));
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    open();
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("transcript-one-to-one")).isEmpty());
}
