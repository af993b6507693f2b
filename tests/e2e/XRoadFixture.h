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

    // Waits until the simulator delivered exactly these texts (to the contact's user name, when
    // one is given), in this order.
    bool delivered(const QStringList& texts, const QString& to = QString())
    {
        ptest::waitUntil([&] { return sim.deliveries(to).size() >= texts.size(); });
        // Anything more that was still coming.
        client.settleOnX();
        ptest::spin(std::chrono::milliseconds(300));
        const QStringList got = sim.deliveries(to);
        EXPECT_EQ(got.join(QStringLiteral(" | ")).toStdString(),
                  texts.join(QStringLiteral(" | ")).toStdString())
            << got.size() << " delivered" << (to.isEmpty() ? "" : " to ") << to.toStdString();
        return got == texts;
    }

    XServer x;
    QString display;
};
