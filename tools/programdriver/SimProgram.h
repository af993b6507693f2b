#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The relay simulator as its own program on a loopback port, asked what it recorded and told to
// misbehave through its command channel on standard input.
class SimProgram {
public:
    ~SimProgram();

    // Starts it with the scenario; port 0 takes a free one. Answers once it listens.
    bool start(const QString& scenario, quint16 port = 0, const QStringList& extra = {});
    // Kills it the hard way, as a crash of the server would.
    void kill();
    bool running() const { return process_.state() != QProcess::NotRunning; }

    quint16 port() const { return port_; }
    QString bootstrapUrl() const;

    // One command, its one-line answer (empty when none came).
    QString ask(const QString& command);
    int count(const QString& call) { return ask(QStringLiteral("count ") + call).toInt(); }
    // Sign-ons that made a new session (not those inside one).
    int sessions() { return ask(QStringLiteral("sessions")).toInt(); }
    int delivered(const QString& text) { return ask(QStringLiteral("delivered ") + text).toInt(); }
    // Every message body delivered (to the contact's user name, when one is given), in order.
    QStringList deliveries(const QString& to = QString());
    bool listening(const QString& account)
    {
        return ask(QStringLiteral("listening ") + account) == QLatin1String("yes");
    }
    QString log() const { return stderr_; }

private:
    QString readLine();

    QProcess process_;
    QString stderr_;
    quint16 port_ = 0;
};
