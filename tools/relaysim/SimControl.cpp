#include "SimControl.h"

#include "RelaySim.h"
#include "SimAccountState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// A command line longer than this is refused rather than kept growing.
constexpr qsizetype kMaxLine = 64 * 1024;
// A flood queues its messages this often; what one tick queues goes out in one listen answer.
constexpr int kFloodTickMs = 5;
// A repeated text stays below what a listen answer may hold.
constexpr int kMaxRepeats = 4 * 1024 * 1024;

} // namespace

SimControl::SimControl(RelaySim& sim, QObject* parent) : QObject(parent), sim_(sim)
{
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readCommands(); });
    floodTimer_.setTimerType(Qt::PreciseTimer);
    floodTimer_.setInterval(kFloodTickMs);
    connect(&floodTimer_, &QTimer::timeout, this, [this] { floodTick(); });
}

QString SimControl::startFlood(const QString& account, int senders, int count, int perSecond,
                               const QString& prefix)
{
    const SimAccountState* state = sim_.account(account);
    if (state == nullptr || !state->isOnline())
        return QStringLiteral("error not signed on");
    if (senders < 1 || senders > state->def.contacts.size() || count < 1 || perSecond < 0)
        return QStringLiteral("error bad flood");
    floodTimer_.stop();
    flood_ = Flood{};
    flood_.account = account;
    for (int i = 0; i < senders; ++i)
        flood_.senders.append(state->def.contacts.at(i).user);
    flood_.prefix = prefix;
    flood_.count = count;
    flood_.perSecond = perSecond;
    flood_.startedMs = QDateTime::currentMSecsSinceEpoch();
    floodTick();
    if (flood_.sent < flood_.count)
        floodTimer_.start();
    return QStringLiteral("ok");
}

void SimControl::floodTick()
{
    const qint64 elapsedMs = QDateTime::currentMSecsSinceEpoch() - flood_.startedMs;
    const int due = flood_.perSecond == 0
                        ? flood_.count
                        : int(std::min<qint64>(flood_.count, (elapsedMs + kFloodTickMs) * flood_.perSecond / 1000));
    const int senders = int(flood_.senders.size());
    for (; flood_.sent < due; ++flood_.sent) {
        // Counted back from the last, so the last message comes from the first sender.
        const int sender = (flood_.count - 1 - flood_.sent) % senders;
        const QString text = flood_.prefix + QLatin1Char(' ') + QString::number(flood_.sent);
        sim_.injectForAccount(flood_.account,
                              SimXml::message({.account = flood_.account,
                                               .from = flood_.senders.at(sender),
                                               .text = text,
                                               .msgId = QStringLiteral("flood-") + QString::number(flood_.sent),
                                               .ts = sim_.serverTime()}));
    }
    if (flood_.sent >= flood_.count)
        floodTimer_.stop();
}

void SimControl::readCommands()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        // The test that drove us has gone: nothing more will come.
        notifier_->setEnabled(false);
        return;
    }
    pending_.append(buffer, got);
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
        const QByteArray answer = run(line).toUtf8().replace('\n', ' ') + '\n';
        std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
        std::fflush(stdout);
    }
    if (pending_.size() > kMaxLine)
        pending_.clear();
}

QString SimControl::run(const QString& line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString arg1 = line.section(QLatin1Char(' '), 1, 1);
    const QString rest1 = line.section(QLatin1Char(' '), 1);
    const QString arg2 = line.section(QLatin1Char(' '), 2, 2);
    const QString rest3 = line.section(QLatin1Char(' '), 3);
    const QString token = sim_.sessionOfAccount(arg1);

    if (command == QLatin1String("count"))
        return QString::number(sim_.callCount(arg1));
    if (command == QLatin1String("param")) {
        const auto call = sim_.lastCall(arg1);
        return call && call->params.contains(arg2) ? call->param(arg2) : QStringLiteral("-");
    }
    if (command == QLatin1String("delivered")) {
        int n = 0;
        for (const SimDelivery& d : sim_.deliveredMessages())
            n += d.body == rest1 ? 1 : 0;
        return QString::number(n);
    }
    if (command == QLatin1String("deliveries")) {
        // Every body delivered, in order, as one JSON line: bodies may hold line breaks.
        QJsonArray bodies;
        for (const SimDelivery& d : sim_.deliveredMessages())
            bodies.append(d.body);
        return QString::fromUtf8(QJsonDocument(bodies).toJson(QJsonDocument::Compact));
    }
    if (command == QLatin1String("mode")) {
        const SimAccountState* account = sim_.account(arg1);
        return account != nullptr && account->isOnline() ? account->mode : QStringLiteral("offline");
    }
    if (command == QLatin1String("drop")) {
        sim_.dropAnswer(arg1);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("listening"))
        return !token.isEmpty() && sim_.hasPendingListen(token) ? QStringLiteral("yes")
                                                                : QStringLiteral("no");
    if (command == QLatin1String("message")) {
        if (token.isEmpty())
            return QStringLiteral("error not signed on");
        SimEvent event;
        event.kind = SimEvent::Kind::Message;
        event.from = arg2;
        event.text = rest3;
        sim_.runEvent(arg1, event);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("repeated")) {
        // A message too long for a command line: its text repeated.
        if (token.isEmpty())
            return QStringLiteral("error not signed on");
        const int times = line.section(QLatin1Char(' '), 3, 3).toInt();
        if (times < 1 || times > kMaxRepeats)
            return QStringLiteral("error bad count");
        SimEvent event;
        event.kind = SimEvent::Kind::Message;
        event.from = arg2;
        event.text = line.section(QLatin1Char(' '), 4).repeated(times);
        sim_.runEvent(arg1, event);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("flood")) {
        const QStringList args = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (args.size() < 6)
            return QStringLiteral("error flood ACCOUNT SENDERS COUNT RATE PREFIX");
        return startFlood(args.at(1), args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(),
                          line.section(QLatin1Char(' '), 5));
    }
    if (command == QLatin1String("acked")) {
        if (token.isEmpty())
            return QStringLiteral("error no session");
        return QStringLiteral("%1 %2").arg(sim_.acknowledgedStanza(token)).arg(sim_.lastQueuedStanza(token));
    }
    if (command == QLatin1String("expire") || command == QLatin1String("garbage") ||
        command == QLatin1String("close")) {
        if (token.isEmpty())
            return QStringLiteral("error no session");
        if (command == QLatin1String("expire"))
            sim_.expireSession(token);
        else if (command == QLatin1String("garbage"))
            sim_.sendGarbage(token);
        else
            sim_.closeSocket(token);
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command");
}
