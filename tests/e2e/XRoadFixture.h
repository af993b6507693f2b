#pragma once

// The road on a real X server: the client draws on a private Xvfb of the test's own and gets real
// key presses and clicks through XTest (XTyper.h), which take the window's own routing as a
// user's keyboard and mouse do. Where no Xvfb can be started the test is skipped.

#include "RoadFixture.h"
#include "XServer.h"
#include "XTyper.h"

class XRoadFixture : public RoadFixture {
protected:
    // What the chat input shows while it holds the keys with nothing typed.
    static inline const QString kEmptyInput = QStringLiteral("...");

    void SetUp() override
    {
        RoadFixture::SetUp();
        if (HasFatalFailure())
            return;
        display = x.start();
        if (display.isEmpty())
            GTEST_SKIP() << "no Xvfb to start (scripts/install-deps.sh installs it)";
        client.drawOnDisplay(display);
        ASSERT_TRUE(client.typer()->valid()) << client.xError().toStdString();
    }

    // The account signed on at launch, the roster shown and the window holding the keyboard;
    // answers whether all went well.
    bool startSignedOn()
    {
        EXPECT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
        EXPECT_TRUE(client.start());
        EXPECT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
        EXPECT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty()) << "no roster";
        EXPECT_TRUE(client.activateOnX()) << "the window never got the keyboard";
        return !HasFailure();
    }

    // The contact's chat opened by a real click in the buddy list, its input holding the keys.
    bool openChatOnX(const QString& nickname)
    {
        EXPECT_TRUE(client.clickLabelOnX(nickname)) << client.xError().toStdString();
        EXPECT_FALSE(client.waitForLabel(kEmptyInput).isEmpty()) << "the input did not come up with the chat";
        return !HasFailure();
    }

    // Waits until the simulator delivered exactly these texts, in this order.
    bool delivered(const QStringList& texts)
    {
        const bool all = ptest::waitUntil([&] { return sim.deliveries().size() >= texts.size(); });
        // Anything more that was still coming.
        client.settleOnX();
        ptest::spin(std::chrono::milliseconds(300));
        EXPECT_EQ(sim.deliveries(), texts);
        return all && sim.deliveries() == texts;
    }

    XServer x;
    QString display;
};
