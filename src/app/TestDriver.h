#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalSocket;
class View;
class Window;

// The handle end-to-end tests hold on the running client. Only when PELLUNE_TEST_DRIVER names a
// local socket does the client connect there; it then answers one JSON line per command line:
//   find ID          the front-most view on screen whose accessibility identifier is ID
//   label TEXT       the front-most view on screen that says TEXT (a label, a title, a row's name)
//   tip TEXT         the front-most view on screen whose tool tip is TEXT (an icon button)
//   labels           every view on screen that says something, back to front
//   click X Y | rightclick X Y | press X Y | move X Y | release X Y
//   key SEQUENCE     one key with its modifiers ("Return", "Ctrl+A")
//   type TEXT        the text, key by key
//   close            the window's close button, as the window manager offers it
//   screenshot FILE  the window as it is painted now, as a PNG file
//   textchecks off | on   whether each text drawn cut is told (on from the start)
//   longest          the longest event of the main loop since the last "longest" ("ms"); the
//                    first one starts the timing
//   window           its X window id ("id"), where the window lies on the screen, whether it
//                    has the keyboard ("active"), and the widget with the focus ("focus": its
//                    class and the identifier near it)
//   resize W H       the window to that size, as dragging its edge does
//   activate         asks the window system for the keyboard, as a window manager gives it
//   sync             takes in every input event the window system sent so far, then answers
// A view answer holds its rectangle in window coordinates cut to what its superviews show,
// whether a click at its centre reaches it or a superview of it ("hit"), whether it moves
// ("animating"), what it says ("text") and what it shows beside that ("value", a row's second
// line). Mouse input and keys go into the window where the platform's come in, so both take
// the path a user's do. Only a socket in a folder private to this user is accepted.
class TestDriver : public QObject {
public:
    // Connects when the environment asks for it; nullptr otherwise.
    static std::unique_ptr<TestDriver> startIfAsked();
    ~TestDriver() override;

private:
    explicit TestDriver(QLocalSocket* socket);
    void readCommands();
    QByteArray run(const QString& line);
    static Window* frontWindow();

    QLocalSocket* socket_ = nullptr;
    QByteArray pending_;
    bool busy_ = false;
    bool timing_ = false;
    qint64 longestNs_ = 0;
};
