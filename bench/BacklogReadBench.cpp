// The memory a listen answer holding a whole backlog costs the session's read path: 800,000
// short messages (about 100 MB inflated) and 700 of 50,000 characters (35 MB), compressed and
// enciphered as the relay sends them, read by the session with nobody taking the messages. The
// figure is the growth of the peak resident memory while it reads, held far below the inflated
// size; the read's time is shown beside it.
#include "Figures.h"

#include "foundation/CryptoUtil.h"
#include "foundation/Log.h"
#include "model/Resource.h"
#include "model/ServerClockPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "session/Packet.h"
#include "session/Server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <zlib.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The session's clock: server times as instants.
class SessionClock : public ServerClockPort {
public:
    QDateTime toLocalTime(double serverMilliseconds) override
    {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(serverMilliseconds), Qt::UTC);
    }
};

double statusMb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts the peak again from what is resident now (Linux: 5 to clear_refs).
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The answer's body made a message at a time, so the whole document never exists here either.
struct Body {
    QByteArray enciphered;
    qint64 inflated = 0;
};

Body backlogBody(int messages, int length)
{
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    QByteArray packed;
    qint64 inflated = 0;
    const auto add = [&](const QByteArray& piece, int flush) {
        inflated += piece.size();
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        zs.avail_in = static_cast<uInt>(piece.size());
        do {
            packed.resize(qsizetype(zs.total_out) + 256 * 1024);
            zs.next_out = reinterpret_cast<Bytef*>(packed.data() + zs.total_out);
            zs.avail_out = 256 * 1024;
            deflate(&zs, flush);
        } while (zs.avail_out == 0);
    };
    add("<body callResult=\"success\">", Z_NO_FLUSH);
    static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"};
    quint32 state = 1;
    for (int n = 0; n < messages; ++n) {
        QByteArray text = QByteArray::number(n) + ':';
        while (text.size() < length) {
            state = state * 1664525u + 1013904223u;
            text += ' ' + QByteArray(words[(state >> 16) % std::size(words)]);
        }
        text.truncate(length);
        add("<m a=\"aim:alice\" f=\"peer" + QByteArray::number(n % 37) + "\" msgid=\"srv-" +
                QByteArray::number(n) + "\" ts=\"" + QByteArray::number(1700000000000LL + n) + "\">" + text +
                "</m>",
            Z_NO_FLUSH);
    }
    add("</body>", Z_FINISH);
    packed.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return {CryptoUtil::zwEncrypt(packed), inflated};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Log::setLevel(Log::Error);
    ServerClockPort::install(std::make_shared<SessionClock>());
    auto alice = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
    alice->updateStatus(ModeAvailable, QString());
    user().addUserAccount(alice);

    struct Case {
        const char* what;
        int messages;
        int length;
        double limitMb;
    };
    const Case cases[] = {
        {"800,000 messages of 20 characters", 800000, 20, 16},
        {"700 messages of 50,000 characters", 700, 50000, 16},
    };
    for (const Case& one : cases) {
        const Body body = backlogBody(one.messages, one.length);
        const auto packet =
            std::make_shared<Packet>(0,
                                     PacketHeaders{{QStringLiteral("code"), QStringLiteral("200")},
                                                   {QStringLiteral("cl"), QStringLiteral("1")}},
                                     body.enciphered);
        Server server(nullptr);
        if (!resetPeak()) {
            bench::figures().notMeasured("peak memory while reading a backlog (no clear_refs)");
            continue;
        }
        const double before = statusMb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        const bool read = server.parseCallback(packet);
        const double seconds = double(timer.elapsed()) / 1000.0;
        const double growth = statusMb("VmHWM") - before;
        if (!read) {
            bench::figures().notMeasured(std::string("reading a backlog of ") + one.what);
            continue;
        }
        const std::string what = std::string("listen answer of ") + one.what + " (" +
                                 std::to_string(body.inflated / 1000000) + " MB inflated, " +
                                 std::to_string(body.enciphered.size() / 1000) + " kB sent)";
        bench::figures().shown(what + ", seconds to read", seconds);
        bench::figures().atMost(what + ", peak memory added while reading, MB", growth, one.limitMb);
    }
    return bench::figures().exitCode();
}
