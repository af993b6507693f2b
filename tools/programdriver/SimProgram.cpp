/*
 * Runs the relay simulator as a child process and talks to it over its standard streams: a command
 * is one line in, its answer one line out. Starting it reads the port it reports, which the
 * bootstrap address is then built from. Error output is gathered apart, so it never mixes with the
 * answers.
 */
#include "SimProgram.h"

#include "DriveSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

SimProgram::~SimProgram()
{
    kill();
}

// Ends an earlier run first, so one object can be started repeatedly.
bool SimProgram::start(const QString& scenario, quint16 port, const QStringList& extra)
{
    kill();
    stderr_.clear();
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    QObject::connect(&process_, &QProcess::readyReadStandardError, &process_,
                     [this] { stderr_ += QString::fromUtf8(process_.readAllStandardError()); });
    process_.start(QStringLiteral(PELLUNE_RELAYSIM_BINARY),
                   QStringList{QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"), QString::number(port), QStringLiteral("--scenario"),
                               scenario, QStringLiteral("--control")} +
                       extra);
    if (!process_.waitForStarted(30000))
        return false;
    // The first line of output is the port, and it must be read before any ask(), which would
    // otherwise take it for its answer. An empty line or one that is no number gives 0, and the
    // start fails.
    port_ = quint16(readLine().toUInt());
    return port_ != 0;
}

void SimProgram::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(30000);
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
}

QString SimProgram::bootstrapUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString SimProgram::ask(const QString& command)
{
    if (!running())
        return {};
    process_.write(command.toUtf8() + '\n');
    return readLine();
}

// An answer that is not a JSON array, or none because the simulator has ended, gives an empty
// list.
QStringList SimProgram::deliveries(const QString& to)
{
    QStringList out;
    const QString command = to.isEmpty() ? QStringLiteral("deliveries") : QStringLiteral("deliveries ") + to;
    for (const QJsonValue& body : QJsonDocument::fromJson(ask(command).toUtf8()).array())
        out << body.toString();
    return out;
}

QString SimProgram::readLine()
{
    // Ends on a full line, on the simulator's exit or when the patience runs out; in the last two
    // cases the result may be empty.
    ptest::waitUntil([this] { return process_.canReadLine() || !running(); });
    return QString::fromUtf8(process_.readLine()).trimmed();
}
