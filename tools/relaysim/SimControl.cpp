/*
 * Reads command lines from standard input, runs each against the RelaySim it was given and writes
 * one answer line to standard output. readCommands() collects bytes in pending_, cuts out the
 * complete lines and hands each to run(), which chooses by the first word. Each answer is flushed
 * before the next line is run, so answers keep the order of the commands. A flood with a rate
 * outlives its command: its state stays in flood_ and floodTimer_ drives floodTick() until the
 * count is reached.
 */
#include "SimControl.h"

#include "RelaySim.h"
#include "SimAccountState.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unistd.h>

namespace {

// A command line longer than this is refused rather than kept growing.
constexpr qsizetype kMaxLine = 64 * 1024;
// A flood queues its messages this often; what one tick queues goes out in one listen answer.
constexpr int kFloodTickMs = 5;
// A repeated text stays below what a listen answer may hold.
constexpr int kMaxRepeats = 4 * 1024 * 1024;
// A backlog beyond this is more than any test needs.
constexpr qint64 kMaxBacklogCharacters = 512LL * 1024 * 1024;

// "backlog N: " and words to the length, the same for the same N and length.
QString backlogText(int n, int length)
{
    static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliett", "kilo",  "lima", "mike",    "november"};
    QString text = QStringLiteral("backlog %1:").arg(n);
    // The seed comes from n alone, so a shorter text with the same n is the beginning of a longer
    // one. The unsigned arithmetic wraps around by definition.
    quint32 state = 2166136261u ^ static_cast<quint32>(n);
    while (text.size() < length) {
        state = state * 16777619u + 1013904223u;
        text += QLatin1Char(' ') + QLatin1String(words[(state >> 16) % std::size(words)]);
    }
    // The cut applies to the heading as well: n 0 with length 5 gives "backl".
    text.truncate(length);
    return text;
}
// An offered file's bytes are made up in memory.
constexpr qsizetype kMaxOffer = 64 * 1024 * 1024;

} // namespace

SimControl::SimControl(RelaySim& sim, QObject* parent) : QObject(parent), sim_(sim)
{
    // The notifier calls back from the event loop when input is there, so waiting for a command
    // does not hold up the simulator.
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readCommands(); });
    floodTimer_.setTimerType(Qt::PreciseTimer);
    floodTimer_.setInterval(kFloodTickMs);
    connect(&floodTimer_, &QTimer::timeout, this, [this] { floodTick(); });
}

// Starts a flood from the account's first contacts. A refused request leaves a running flood
// alone, because the timer is stopped only after the checks. The first tick runs before the
// answer, so a flood without a rate is fully queued by the time "ok" is written.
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

// Queues as many messages as the time since the start calls for. Should the account sign off
// meanwhile, the messages find no session and are dropped, yet they still count as sent, so the
// flood comes to its end.
void SimControl::floodTick()
{
    const qint64 elapsedMs = QDateTime::currentMSecsSinceEpoch() - flood_.startedMs;
    // The amount due follows the clock and not the number of ticks, so a late tick catches up. At
    // 200 a second the first tick, at 0 ms, gives (0 + 5) * 200 / 1000 = 1 message, and at 100 ms
    // the total due is 21. Taking the minimum in 64 bits keeps the result within int.
    const int due = flood_.perSecond == 0
                        ? flood_.count
                        : int(std::min<qint64>(flood_.count, (elapsedMs + kFloodTickMs) * flood_.perSecond / 1000));
    const int senders = int(flood_.senders.size());
    // With 4 messages and 3 senders the sender indexes run 0, 2, 1, 0.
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

// Makes one read per notification; if more than a buffer is waiting, the notifier fires again. A
// line split over two reads waits in pending_ for its end.
void SimControl::readCommands()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // At end of input the descriptor stays readable, so an enabled notifier would fire without
    // pause. The simulator itself keeps running.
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
        // A line break within an answer would look like a second answer to the asker, so it
        // becomes a space.
        const QByteArray answer = run(line).toUtf8().replace('\n', ' ') + '\n';
        std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
        // Output to a pipe is buffered, and an asker waiting for its line would get nothing
        // without the flush.
        std::fflush(stdout);
    }
    if (pending_.size() > kMaxLine)
        pending_.clear();
}

// Fields are counted by single spaces, and a trailing text field runs to the end of the line so
// that it may hold spaces. The token is looked up for any command, taking the first argument as an
// account; it is empty when no such account is signed on, which the session commands test before
// doing anything.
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
    if (command == QLatin1String("sessions")) {
        // Sign-ons that made a session; one inside a session carries its token.
        int made = 0;
        for (const SimCall& call : sim_.calls(QStringLiteral("signon")))
            made += call.token.isEmpty() ? 1 : 0;
        return QString::number(made);
    }
    if (command == QLatin1String("param")) {
        const auto call = sim_.lastCall(arg1);
        // "-" stands both for no such call and for a call without the parameter, so an empty
        // answer means the parameter was there and empty.
        return call && call->params.contains(arg2) ? call->param(arg2) : QStringLiteral("-");
    }
    if (command == QLatin1String("delivered")) {
        int n = 0;
        // The text must equal the whole body, spaces and case included.
        for (const SimDelivery& d : sim_.deliveredMessages())
            n += d.body == rest1 ? 1 : 0;
        return QString::number(n);
    }
    if (command == QLatin1String("deliveries")) {
        // Every body delivered, in order, as one JSON line: bodies may hold line breaks.
        QJsonArray bodies;
        for (const SimDelivery& d : sim_.deliveredMessages())
            if (arg1.isEmpty() || d.to == arg1)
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
    if (command == QLatin1String("stall")) {
        SimFault fault;
        fault.call = arg1;
        fault.action = SimFault::Action::StallFile;
        sim_.fault(fault);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("offer")) {
        // offer ACCOUNT FROM SIZE NAME TEXT
        if (token.isEmpty())
            return QStringLiteral("error not signed on");
        // A size that is no number reads as 0 and offers an empty file; larger sizes are held to
        // kMaxOffer. The name is a single field, because the text after it takes the rest of the
        // line.
        const qsizetype size =
            qBound<qsizetype>(0, line.section(QLatin1Char(' '), 3, 3).toLongLong(), kMaxOffer);
        QByteArray data(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            data[i] = char(i % 251);
        sim_.offerFile(arg1, arg2, line.section(QLatin1Char(' '), 4, 4), data,
                       line.section(QLatin1Char(' '), 5));
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("listening"))
        return !token.isEmpty() && sim_.hasPendingListen(token) ? QStringLiteral("yes")
                                                                : QStringLiteral("no");
    if (command == QLatin1String("message") || command == QLatin1String("request")) {
        if (token.isEmpty())
            return QStringLiteral("error not signed on");
        SimEvent event;
        event.kind = command == QLatin1String("message") ? SimEvent::Kind::Message
                                                         : SimEvent::Kind::ContactRequest;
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
        // A count that is no number reads as 0 and is refused here too.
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
        // SENDERS or COUNT that is no number becomes 0, which startFlood() refuses.
        return startFlood(args.at(1), args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(),
                          line.section(QLatin1Char(' '), 5));
    }
    if (command == QLatin1String("acked")) {
        if (token.isEmpty())
            return QStringLiteral("error no session");
        return QStringLiteral("%1 %2").arg(sim_.acknowledgedStanza(token)).arg(sim_.lastQueuedStanza(token));
    }
    if (command == QLatin1String("backlog")) {
        bool countOk = false;
        bool lengthOk = false;
        const int count = line.section(QLatin1Char(' '), 3, 3).toInt(&countOk);
        const int length = line.section(QLatin1Char(' '), 4, 4).toInt(&lengthOk);
        if (token.isEmpty())
            return QStringLiteral("error not signed on");
        // The product is taken in 64 bits, as two valid ints can exceed 32: 100000 messages of
        // 100000 characters make 10000000000, well past the limit.
        if (!countOk || !lengthOk || count < 0 || length < 1 ||
            qint64(count) * length > kMaxBacklogCharacters)
            return QStringLiteral("error bad count or length");
        // One run-loop turn: the session's next answer holds them all.
        SimEvent event;
        event.kind = SimEvent::Kind::Message;
        event.from = arg2;
        // RelaySim sends queued stanzas from a zero timer, which cannot fire until this loop has
        // returned to the event loop. That is what puts them all into one answer.
        for (int n = 0; n < count; ++n) {
            event.text = backlogText(n, length);
            sim_.runEvent(arg1, event);
        }
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("queued"))
        return token.isEmpty() ? QStringLiteral("error no session")
                               : QString::number(sim_.queuedStanzas(token));
    if (command == QLatin1String("fault")) {
        static const QHash<QString, SimFault::Action> actions = {
            {QStringLiteral("garbagebody"), SimFault::Action::GarbageBody},
            {QStringLiteral("wrongkey"), SimFault::Action::WrongKey},
            {QStringLiteral("cutbody"), SimFault::Action::CutBody},
        };
        const auto action = actions.constFind(arg2);
        // Starts out true because a missing count skips the conversion and means 1. A count of -1
        // is let through: takeFault() lowers only positive counts, so such a fault stays for good.
        bool countOk = true;
        const QString countText = line.section(QLatin1Char(' '), 3, 3);
        const int count = countText.isEmpty() ? 1 : countText.toInt(&countOk);
        if (arg1.isEmpty() || action == actions.cend() || !countOk || count == 0 || count < -1)
            return QStringLiteral("error bad fault");
        sim_.fault({.call = arg1, .action = *action, .count = count});
        return QStringLiteral("ok");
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
