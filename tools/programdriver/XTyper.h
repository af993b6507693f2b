#pragma once

#include <QPoint>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

// Real key presses and mouse clicks on an X server, made through its XTest extension: they come
// to the client the way a user's keyboard and mouse make them, through the X server and the
// window's own routing, unlike a widget-level key click. Keys go to the window that has the X
// input focus (ClientProgram::activateOnX gives it to the client's window).
//
//   XServer x;
//   const QString display = x.start();
//   if (display.isEmpty())
//       GTEST_SKIP() << "no Xvfb";
//   client.drawOnDisplay(display);
//   ASSERT_TRUE(client.start());
//   ASSERT_TRUE(client.activateOnX());
//   client.keysOnX(QStringLiteral("{Ctrl+Tab}hello\n"));        // one burst: all keys sent at once
//   client.keysOnX(QStringLiteral("slow\n"), 5ms);               // a key every 5 ms
//   client.clickLabelOnX(QStringLiteral("Alice"));               // a real click at its centre
//   client.settleOnX();                                          // the client has handled them all
//
// tests/e2e/XRoadFixture.h does the setting up for a road test (Xvfb, a signed-on client holding
// the keyboard, a chat opened by a click).
//
// In a key text, "\n" is Return and "\t" Tab; "{Name}" is one key by its name, with modifiers as
// Qt writes them ("{Escape}", "{Down}", "{Shift+Return}", "{Ctrl+Shift+Tab}", "{Ctrl+a}"); "{{"
// is a "{". Other characters are typed as the server's keyboard map has them (US on Xvfb:
// printable ASCII); a text with a character the map lacks is refused whole.
class XTyper {
public:
    explicit XTyper(const QString& display);
    ~XTyper();
    XTyper(const XTyper&) = delete;
    XTyper& operator=(const XTyper&) = delete;

    // Whether the display is open and has XTest.
    bool valid() const;
    // Why the last call failed.
    QString error() const { return error_; }

    // Every key of the text; with no gap, in one write, so they reach the client together as a
    // burst typed at full speed does. Answers once the X server has handled them all.
    bool type(const QString& keys, std::chrono::milliseconds gap = std::chrono::milliseconds(0));
    // Points on the screen (the root window).
    bool moveTo(const QPoint& at);
    bool click(const QPoint& at, int button = 1);
    // Waits until the X server has handled every request sent.
    bool sync();

private:
    struct Stroke;
    bool parse(const QString& keys, std::vector<Stroke>& strokes);
    bool strokeForName(const QString& name, Stroke& stroke);
    bool strokeForCharacter(uint ucs, Stroke& stroke);

    struct Connection;
    std::unique_ptr<Connection> x_;
    QString error_;
};
