#pragma once

#include "../chats/ChatsTestSupport.h"
#include "FileDialogDriving.h"

#include "media/SendPhotoDelegate.h"
#include "model/ChatStream.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "ScreenClicks.h"

#include <QTest>

#include <gtest/gtest.h>

namespace mediatest {

// The chat window as the attachment screens see it: it hands files to its chat stream.
class TestChatWindow : public SendPhotoDelegate {
public:
    void sendFile(const QString& fileName, const QByteArray& data) override
    {
        sentNames << fileName;
        chat->sendFile(fileName, data);
    }
    void sendFileFromPath(const QString& fileName, const QString& path) override
    {
        sentNames << fileName;
        chat->sendFileFromPath(fileName, path);
    }
    std::shared_ptr<ChatStream> chat;
    QStringList sentNames;
};

// A chat with bob, signed on at the simulator, in a shown window with animations finishing at
// once.
class MediaScreenTest : public chatstest::ChatsTest {
protected:
    void SetUp() override
    {
        chatstest::ChatsTest::SetUp();
        View::setAnimationsFinishAtOnce(true);
        window = std::make_shared<Window>(QRectF(0, 0, 1024, 768));
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        bob = chatWith(QStringLiteral("bob"));
        chatWindow.chat = bob;
    }
    void TearDown() override
    {
        window.reset();
        View::setAnimationsFinishAtOnce(false);
        chatstest::ChatsTest::TearDown();
    }

    void clickView(const View* view) { ptest::clickOn(view, std::nullopt, window.get(), ptest::AfterClick::Nothing); }

    static QFileDialog* openFileDialog() { return filedialogtest::openFileDialog(); }
    // Types the path into the open dialog and presses Return, as a user would.
    static void chooseInDialog(const QString& path) { filedialogtest::chooseInDialog(path); }

    // The file that reached the simulator under a name matching the pattern, once it is whole.
    std::optional<SimReceivedFile> receivedFile(const QString& pattern)
    {
        const QRegularExpression re(pattern);
        std::optional<SimReceivedFile> found;
        ptest::waitUntil([&] {
            for (const SimReceivedFile& f : sim.receivedFiles())
                if (re.match(f.fileName).hasMatch())
                    found = f;
            return found.has_value();
        });
        return found;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Chat> bob;
    TestChatWindow chatWindow;
};

} // namespace mediatest
