#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPoint>
#include <QPointF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

class XTyper;

// A user's profile that outlives one run of the client: documents (database, archives, log),
// settings, and the runtime folder of the one-client socket, each private to the user.
struct ClientProfile {
    ClientProfile();
    bool valid() const;
    // The settings file with the relay's address in it, and the log level ("1", debug, lets a
    // test read what happened; an empty level is a user's own default, errors only).
    bool writeSettings(const QString& bootstrapUrl, const QString& logLevel = QStringLiteral("1"));
    // As a user's profile has them: the relay's address and the default log level. What the
    // benchmarks measure runs this way.
    bool writeUserSettings(const QString& bootstrapUrl) { return writeSettings(bootstrapUrl, QString()); }
    // The account ("service:user") added as a user adds one from the command line, so the next
    // start of the client signs it on at launch.
    bool addAccount(const QString& account, const QByteArray& password);
    QString documentsPath() const { return documents.path(); }
    QString log() const;

    QTemporaryDir documents, config, runtime, driver;
};

// The client program on the offscreen platform, driven through its test driver: views are found
// by the words they show or their identifiers, and what they get are real clicks and keys.
class ClientProgram {
public:
    explicit ClientProgram(ClientProfile& profile);
    ~ClientProgram();

    // Starts the program with the arguments and waits for its driver to call in; false when the
    // program ended first (a start that handed its launch over, say).
    bool start(const QStringList& arguments = {});
    // Before start(): the program does not check the texts it draws, as a user's does not; what a
    // benchmark times runs this way.
    void withoutTextChecks() { textChecks_ = false; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // Waits for the program to end; answers its exit code (-1 when it did not end or crashed).
    int waitForExit();
    // How a program that is no longer running ended, for a failure's account.
    QString ending() const;
    // Before start(): the one-client socket's folder, instead of the profile's (another login of
    // the same user on the same profile).
    void useRuntimeFolder(const QString& path) { runtimeFolder_ = path; }
    qint64 processId() const { return process_.processId(); }
    // Before start(): the program draws on the X server named by DISPLAY instead of offscreen.
    void drawOnDisplay() { onDisplay_ = true; }
    // Before start(): the program draws on that X server (an XServer's), and the calls "OnX"
    // below reach it as real key presses and clicks there (XTyper.h shows their use).
    void drawOnDisplay(const QString& display);
    // Closes the window, which quits, and waits for the program to end; answers its exit code
    // (-1 when it did not end).
    int quitByClosingTheWindow();
    void kill();
    QString output() const { return output_; }

    // One driver command and its answer ("error" on a dead line).
    QJsonObject ask(const QString& command);
    // A view that shows the text (or has the identifier), on screen and still; waits for it. An
    // empty object when none came. The clicks wait until a click at its centre reaches it.
    QJsonObject waitForLabel(const QString& text);
    QJsonObject waitForId(const QString& identifier);
    // Waits until the text shows nowhere.
    bool waitForLabelGone(const QString& text);
    bool clickLabel(const QString& text);
    bool clickId(const QString& identifier);
    bool click(const QJsonObject& view);
    bool rightClick(const QJsonObject& view);
    // Written in one go, so the program takes one after the other before its run loop turns again,
    // as keys typed at full speed come; answers whether each went well.
    bool askAtOnce(const QStringList& commands);
    bool type(const QString& text);
    bool key(const QString& sequence);
    // Every text on screen, back to front.
    QStringList labels();
    // Waits until the view that says the text shows the value beside it (a row's second line).
    bool waitForValue(const QString& text, const QString& value);
    // A view's answer while the predicate on it does not hold yet; its last answer.
    QJsonObject waitFor(const QString& command, const std::function<bool(const QJsonObject&)>& until);
    // The window as painted now, kept as a test artifact "e2e-<name>.png".
    bool screenshot(const QString& name);
    // The longest event of the client's main loop since the last call, in ms (the first call
    // starts the timing and answers 0); negative when the driver did not answer.
    double longestEventMs();

    // On a display: gives the window the X input focus, as a window manager does for a window
    // that comes up, and waits until it has it.
    bool activateOnX();
    // Real keys (XTyper::type's text): with no gap all in one burst, as full-speed typing comes.
    bool keysOnX(const QString& keys, std::chrono::milliseconds gap = std::chrono::milliseconds(0));
    // A real click at the centre of a view the driver answered, once a click there reaches it.
    bool clickOnX(const QJsonObject& view);
    bool clickLabelOnX(const QString& text);
    bool clickIdOnX(const QString& identifier);
    // An icon button, by its tool tip.
    bool clickTipOnX(const QString& tip);
    // Waits until the client has handled every real key and click sent so far.
    bool settleOnX();
    // Where a point of the window lies on the X screen.
    QPoint screenPoint(const QPointF& inWindow);
    // The typer of the display; nullptr when the program was not given one.
    XTyper* typer() const { return typer_.get(); }
    // Why the last call on X failed.
    QString xError() const;

private:
    QJsonObject readAnswer();
    QJsonObject waitForShown(const QString& command);
    bool clickWith(const QString& command, const QJsonObject& view);

    ClientProfile& profile_;
    QProcess process_;
    QLocalServer server_;
    QLocalSocket* line_ = nullptr;
    QByteArray pending_;
    QString output_;
    bool onDisplay_ = false;
    bool textChecks_ = true;
    QString display_;
    std::unique_ptr<XTyper> typer_;
    QString runtimeFolder_;
};
