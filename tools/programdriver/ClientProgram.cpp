/*
 * Runs the client as a child process and drives it over a local socket, with one line of text for
 * a command and one line of JSON for its answer. A profile owns the temporary folders and is held
 * by reference, so it must outlive the program that uses it. Starting listens in the profile's
 * driver folder, passes the socket's path in the environment and takes the connection the client
 * opens. Finding, waiting and clicking are then built on sending a command and reading its answer
 * in turn. The calls for X take positions from the same driver but send their input through the
 * typer.
 */
#include "ClientProgram.h"

#include "DriveSupport.h"
#include "XTyper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Leaves read, write and search rights to the owner alone, 0700 in Unix terms.
bool makePrivate(const QTemporaryDir& dir)
{
    return QFile::setPermissions(dir.path(),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// On screen and still; something in front (a popover's outside) may take a click at it.
bool shown(const QJsonObject& view)
{
    // An answer without "found", such as the "no driver" error or an empty object, reads as not
    // shown. A missing "animating" counts as still.
    return view.value(QStringLiteral("found")).toBool() && !view.value(QStringLiteral("animating")).toBool();
}

// Shown, and a click at its centre reaches it.
bool clickable(const QJsonObject& view)
{
    return shown(view) && view.value(QStringLiteral("hit")).toBool();
}

} // namespace

// A folder that could not be made is passed over here; valid() tells of it, so ask that before
// using the profile.
ClientProfile::ClientProfile()
{
    for (const QTemporaryDir* dir : {&documents, &config, &runtime, &driver})
        if (dir->isValid())
            makePrivate(*dir);
}

bool ClientProfile::valid() const
{
    return documents.isValid() && config.isValid() && runtime.isValid() && driver.isValid();
}

// Replaces the whole file, so nothing of an earlier call's settings remains. With an empty level
// the key is left out altogether rather than written empty.
bool ClientProfile::writeSettings(const QString& bootstrapUrl, const QString& logLevel)
{
    QFile file(config.filePath(QStringLiteral("UserDefaults.json")));
    QJsonObject settings{{QStringLiteral("bootstrapUrl"), bootstrapUrl}};
    if (!logLevel.isEmpty())
        settings.insert(QStringLiteral("logLevel"), logLevel);
    const QByteArray text = QJsonDocument(settings).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A separate run of the client that ends by itself, on the same documents and settings as start()
// uses. The exit status and code mean something only once the process has finished, so the wait
// comes first; a run longer than 60 seconds counts as failed.
bool ClientProfile::addAccount(const QString& account, const QByteArray& password)
{
    QProcess add;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), documents.path());
    env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), config.path());
    add.setProcessEnvironment(env);
    add.start(QStringLiteral(PELLUNE_BINARY), {QStringLiteral("--add-account"), account});
    // The password goes through standard input, which keeps it out of the argument list. QProcess
    // holds the bytes until the program takes them, and closing the channel then gives the reader
    // its end of input.
    add.write(password + '\n');
    add.closeWriteChannel();
    return add.waitForFinished(60000) && add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
}

QString ClientProfile::log() const
{
    return QString::fromUtf8(ptest::readFile(documents.filePath(QStringLiteral("pellune.log"))));
}

ClientProgram::ClientProgram(ClientProfile& profile) : profile_(profile) {}

// No client is left running once its driver object is gone.
ClientProgram::~ClientProgram()
{
    kill();
}

void ClientProgram::drawOnDisplay(const QString& display)
{
    onDisplay_ = true;
    display_ = display;
    typer_ = std::make_unique<XTyper>(display);
}

// Can be called again on the same object: the earlier run is killed first, while the profile's
// folders stay as that run left them. Listening comes before the process starts, so the client
// finds the socket there however early it connects.
bool ClientProgram::start(const QStringList& arguments)
{
    kill();
    const QString path = profile_.driver.filePath(QStringLiteral("driver"));
    // On Unix a socket file left behind by an earlier run would make listen() fail.
    QLocalServer::removeServer(path);
    if (!server_.listen(path))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), profile_.documents.path());
    env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), profile_.config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
               runtimeFolder_.isEmpty() ? profile_.runtime.path() : runtimeFolder_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               onDisplay_ ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    if (!display_.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("PELLUNE_TEST_DRIVER"), path);
    // A value inherited from the test's own environment must not reach the driven client.
    env.remove(QStringLiteral("PELLUNE_QUIT_AFTER_MS"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    output_.clear();
    // Drops the earlier connection, or a second start would append each piece of output twice.
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    QObject::connect(&process_, &QProcess::readyRead, &process_,
                     [this] { output_ += QString::fromUtf8(process_.readAll()); });
    process_.start(QStringLiteral(PELLUNE_BINARY), arguments);
    if (!process_.waitForStarted(30000))
        return false;
    // Also ends when the program does, so an early exit is noticed at once instead of after the
    // full patience. There is then no connection to take, and the null check below answers false.
    if (!ptest::waitUntil([&] { return server_.hasPendingConnections() || !running(); }))
        return false;
    line_ = server_.nextPendingConnection();
    server_.close();
    // Bytes left from the last run would otherwise be read as the answer to this run's first
    // command.
    pending_.clear();
    if (line_ == nullptr)
        return false;
    // Nothing is sent when the checks stay on; otherwise the start counts only once the client has
    // confirmed turning them off.
    return textChecks_ || ask(QStringLiteral("textchecks off")).value(QStringLiteral("ok")).toBool();
}

// The answer to "close" is not looked at, since the program may be gone before it can give one;
// its exit is what counts.
int ClientProgram::quitByClosingTheWindow()
{
    ask(QStringLiteral("close"));
    return waitForExit();
}

int ClientProgram::waitForExit()
{
    if (!ptest::waitUntil([&] { return !running(); }))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString ClientProgram::ending() const
{
    if (running())
        return QStringLiteral("running");
    // A crash's exit code is the signal that ended it.
    return process_.exitStatus() == QProcess::NormalExit
               ? QStringLiteral("exited with code %1").arg(process_.exitCode())
               : QStringLiteral("ended by signal %1 (%2)").arg(process_.exitCode()).arg(process_.errorString());
}

// Does nothing harmful when called twice or before any start. Clearing the line makes a later
// ask() answer "no driver". The output handler stays connected until the wait is over, so output
// read meanwhile still lands in output_.
void ClientProgram::kill()
{
    if (line_ != nullptr) {
        line_->abort();
        delete line_;
        line_ = nullptr;
    }
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(30000);
    }
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
}

// The newline ends a command, so the command itself must hold none; otherwise answers and commands
// would fall out of step.
QJsonObject ClientProgram::ask(const QString& command)
{
    if (line_ == nullptr || line_->state() != QLocalSocket::ConnectedState)
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("no driver")}};
    line_->write(command.toUtf8() + '\n');
    line_->flush();
    return readAnswer();
}

QJsonObject ClientProgram::readAnswer()
{
    // Waits on the socket itself, so an answer is read the moment it comes rather than at the
    // next turn of a polling loop.
    qsizetype end = -1;
    QDeadlineTimer deadline(ptest::kPatience);
    for (;;) {
        // Reading comes before the state check, so an answer that arrived just ahead of a
        // disconnect is still found.
        pending_.append(line_->readAll());
        end = pending_.indexOf('\n');
        if (end >= 0 || line_->state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            break;
        // The time may run out between the check above and this line, hence the lower bound of 1
        // ms.
        line_->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    if (end < 0)
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("no answer")}};
    // What follows the newline stays for the next call. With {"ok":true} and the start of a second
    // answer waiting, end is 11: 11 bytes are taken, 12 removed, and the second answer's start
    // remains.
    const QByteArray answer = pending_.left(end);
    pending_.remove(0, end + 1);
    // A line that is not a JSON object gives an empty object, which callers read as a failure.
    return QJsonDocument::fromJson(answer).object();
}

bool ClientProgram::askAtOnce(const QStringList& commands)
{
    if (line_ == nullptr || line_->state() != QLocalSocket::ConnectedState)
        return false;
    QByteArray lines;
    for (const QString& command : commands)
        lines += command.toUtf8() + '\n';
    line_->write(lines);
    line_->flush();
    bool ok = true;
    // readAnswer() stands left of the && so that each command's answer is taken off the line even
    // after one has failed. An answer left there would be taken for the next command's.
    for (qsizetype i = 0; i < commands.size(); ++i)
        ok = readAnswer().value(QStringLiteral("ok")).toBool() && ok;
    return ok;
}

// Asks again after each miss with a pause of about 50 ms, and gives up when the client ends. The
// predicate can run more than once on the same answer, so it should have no side effects.
QJsonObject ClientProgram::waitFor(const QString& command,
                                   const std::function<bool(const QJsonObject&)>& until)
{
    QJsonObject last;
    ptest::waitUntil([&] {
        last = ask(command);
        if (until(last))
            return true;
        ptest::spin(std::chrono::milliseconds(50));
        return !running();
    });
    // The wait also ends when the client does, so the predicate decides once more. An empty object
    // means it never held.
    return until(last) ? last : QJsonObject();
}

QJsonObject ClientProgram::waitForShown(const QString& command)
{
    return waitFor(command, shown);
}

QJsonObject ClientProgram::waitForLabel(const QString& text)
{
    return waitForShown(QStringLiteral("label ") + text);
}

QJsonObject ClientProgram::waitForId(const QString& identifier)
{
    return waitForShown(QStringLiteral("find ") + identifier);
}

bool ClientProgram::waitForLabelGone(const QString& text)
{
    // An error answer has no "found" at all, and asking for the key keeps a dead line from passing
    // as a text that is gone.
    return !waitFor(QStringLiteral("label ") + text, [](const QJsonObject& view) {
                return view.contains(QStringLiteral("found")) &&
                       !view.value(QStringLiteral("found")).toBool();
            }).isEmpty();
}

bool ClientProgram::click(const QJsonObject& view)
{
    return clickWith(QStringLiteral("click"), view);
}

bool ClientProgram::rightClick(const QJsonObject& view)
{
    return clickWith(QStringLiteral("rightclick"), view);
}

// Refuses a view that was not clickable when it was answered, including the empty object of a wait
// that ran out. A view at 100, 40 sized 50 by 20 is clicked at 125, 50.
bool ClientProgram::clickWith(const QString& command, const QJsonObject& view)
{
    if (!clickable(view))
        return false;
    const double x =
        view.value(QStringLiteral("x")).toDouble() + view.value(QStringLiteral("w")).toDouble() / 2;
    const double y =
        view.value(QStringLiteral("y")).toDouble() + view.value(QStringLiteral("h")).toDouble() / 2;
    return ask(QStringLiteral("%1 %2 %3").arg(command).arg(x).arg(y)).value(QStringLiteral("ok")).toBool();
}

bool ClientProgram::clickLabel(const QString& text)
{
    // Waits for more than being shown: a view covered by something in front is asked for again
    // until a click would reach it.
    return click(waitFor(QStringLiteral("label ") + text, clickable));
}

bool ClientProgram::clickId(const QString& identifier)
{
    return click(waitFor(QStringLiteral("find ") + identifier, clickable));
}

bool ClientProgram::type(const QString& text)
{
    return ask(QStringLiteral("type ") + text).value(QStringLiteral("ok")).toBool();
}

bool ClientProgram::key(const QString& sequence)
{
    return ask(QStringLiteral("key ") + sequence).value(QStringLiteral("ok")).toBool();
}

// A view with a value adds two entries, its text and then the value, so the list can be longer
// than the number of views.
QStringList ClientProgram::labels()
{
    QStringList out;
    for (const QJsonValue& v : ask(QStringLiteral("labels")).value(QStringLiteral("labels")).toArray()) {
        out << v.toObject().value(QStringLiteral("text")).toString();
        if (const QString value = v.toObject().value(QStringLiteral("value")).toString(); !value.isEmpty())
            out << value;
    }
    return out;
}

bool ClientProgram::waitForValue(const QString& text, const QString& value)
{
    return !waitFor(QStringLiteral("label ") + text, [&](const QJsonObject& view) {
                return shown(view) && view.value(QStringLiteral("value")).toString() == value;
            }).isEmpty();
}

bool ClientProgram::screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("PELLUNE_TEST_ARTIFACTS");
    QDir().mkpath(folder);
    return ask(QStringLiteral("screenshot ") + QDir(folder).filePath(QStringLiteral("e2e-%1.png").arg(name)))
        .value(QStringLiteral("ok"))
        .toBool();
}

double ClientProgram::longestEventMs()
{
    // A missing "ms" becomes -1, because 0 is a real answer.
    const QJsonObject answer = ask(QStringLiteral("longest"));
    return answer.contains(QStringLiteral("ms")) ? answer.value(QStringLiteral("ms")).toDouble() : -1;
}

bool ClientProgram::activateOnX()
{
    if (typer_ == nullptr || !typer_->valid())
        return false;
    // This only asks for the focus; the loop below watches for the window to report itself active.
    ask(QStringLiteral("activate"));
    return !waitFor(QStringLiteral("window"), [](const QJsonObject& window) {
                return window.value(QStringLiteral("active")).toBool();
            }).isEmpty();
}

bool ClientProgram::keysOnX(const QString& keys, std::chrono::milliseconds gap)
{
    return typer_ != nullptr && typer_->type(keys, gap);
}

// Asks for the window's place each time, as it may have moved. With the window at 200, 100 the
// point 125.5, 50 gives 325, 150, the fraction being cut off.
QPoint ClientProgram::screenPoint(const QPointF& inWindow)
{
    const QJsonObject window = ask(QStringLiteral("window"));
    return QPoint(window.value(QStringLiteral("x")).toInt() + int(inWindow.x()),
                  window.value(QStringLiteral("y")).toInt() + int(inWindow.y()));
}

bool ClientProgram::clickOnX(const QJsonObject& view)
{
    if (typer_ == nullptr || !clickable(view))
        return false;
    const QPointF centre(
        view.value(QStringLiteral("x")).toDouble() + view.value(QStringLiteral("w")).toDouble() / 2,
        view.value(QStringLiteral("y")).toDouble() + view.value(QStringLiteral("h")).toDouble() / 2);
    return typer_->click(screenPoint(centre));
}

bool ClientProgram::clickLabelOnX(const QString& text)
{
    return clickOnX(waitFor(QStringLiteral("label ") + text, clickable));
}

bool ClientProgram::clickIdOnX(const QString& identifier)
{
    return clickOnX(waitFor(QStringLiteral("find ") + identifier, clickable));
}

bool ClientProgram::clickTipOnX(const QString& tip)
{
    return clickOnX(waitFor(QStringLiteral("tip ") + tip, clickable));
}

bool ClientProgram::settleOnX()
{
    // The server has passed everything on once the typer's sync is answered; the client then
    // takes in what its connection holds before it answers.
    return typer_ != nullptr && typer_->sync() &&
           ask(QStringLiteral("sync")).value(QStringLiteral("ok")).toBool();
}

QString ClientProgram::xError() const
{
    return typer_ == nullptr ? QStringLiteral("no display given") : typer_->error();
}
