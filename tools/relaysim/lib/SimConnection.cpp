/*
 * Turns the byte stream of one socket into frames, HTTP requests or runs of raw bytes. onReadyRead
 * gathers bytes in m_buffer and process takes complete units from its front, emitting a signal for
 * each frame or request and leaving a partial one for the next read. A handler may call expectRaw,
 * close or abort from inside that loop, which checks the mode and the raw state anew each round.
 * Whichever way the connection ends, finish announces it once and schedules the deletion.
 */
#include "SimConnection.h"

#include "SimFrameReader.h"
#include "SimLog.h"

#include <QTcpSocket>

#include <utility>

SimConnection::SimConnection(QTcpSocket* socket, quint64 id, QObject* parent)
    : QObject(parent), m_socket(socket), m_id(id)
{
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SimConnection::finish);
    // An error that leaves the socket connected does not end the connection.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            finish();
    });
    // Bytes may have arrived before the signals were connected.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SimConnection::onReadyRead, Qt::QueuedConnection);
}

SimConnection::~SimConnection() = default;

void SimConnection::write(const QByteArray& bytes)
{
    if (m_mode != Mode::Closed && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(bytes);
}

void SimConnection::close()
{
    if (m_mode == Mode::Closed)
        return;
    // With nothing left to send the socket may be unconnected at once; otherwise the mode blocks
    // further reads and writes until the disconnected signal leads to finish.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        finish();
    else
        m_mode = Mode::Closed;
}

void SimConnection::abort()
{
    // Tests m_finished and not the mode, so it can still cut off a connection whose close is
    // waiting for its last bytes to go out.
    if (m_finished)
        return;
    m_socket->abort();
    finish();
}

// Call it before the frame's handler returns, or the loop would parse file bytes already in the
// buffer as a frame. A call made while another run is pending drops that run and its callback.
void SimConnection::expectRaw(qint64 length, std::function<void(const QByteArray&)> done)
{
    m_rawRemaining = length;
    m_raw.clear();
    m_raw.reserve(length); // a large file is not copied again as it grows
    m_rawDone = std::move(done);
    if (!m_processing)
        process();
}

void SimConnection::onReadyRead()
{
    if (m_mode == Mode::Closed)
        return;
    m_buffer += m_socket->readAll();
    process();
}

bool SimConnection::takeRaw()
{
    // For a run of 100 with 60 bytes buffered, all 60 are taken and 40 remain; if 50 arrive next,
    // 40 finish the run and 10 stay for the next frame.
    const qint64 n = qMin<qint64>(m_rawRemaining, m_buffer.size());
    if (m_raw.isEmpty() && n == m_buffer.size() && n == m_rawRemaining) {
        m_raw = std::exchange(m_buffer, {}); // the whole file in one read: no copy
    } else {
        m_raw.append(m_buffer.constData(), n);
        m_buffer.remove(0, n);
    }
    m_rawRemaining -= n;
    if (m_rawRemaining > 0)
        return false;
    // The raw state is reset before done runs, because done may call expectRaw again for a
    // following run.
    m_rawRemaining = -1;
    auto done = std::move(m_rawDone);
    m_rawDone = nullptr;
    const QByteArray data = std::move(m_raw);
    m_raw.clear();
    done(data);
    return true;
}

void SimConnection::process()
{
    if (m_processing)
        return;
    m_processing = true;
    while (m_mode != Mode::Closed) {
        // Comes before the empty-buffer test so that a run of length 0 completes without waiting
        // for more bytes.
        if (m_rawRemaining >= 0) {
            if (!takeRaw())
                break;
            continue;
        }
        if (m_buffer.isEmpty())
            break;
        // Decided once per connection; bytes that do not look like HTTP go to the frame reader,
        // which can report them as bad.
        if (m_mode == Mode::Sniffing)
            m_mode = m_buffer.at(0) != 'Z' && SimHttp::looksLikeRequest(m_buffer) ? Mode::Http : Mode::Framed;
        if (m_mode == Mode::Framed) {
            SimFrame frame;
            const auto result = SimFrameReader::read(m_buffer, frame);
            if (result == SimFrameReader::Result::NeedMore)
                break;
            if (result == SimFrameReader::Result::BadMagic) {
                fail(QStringLiteral("bytes that are no frame"));
                break;
            }
            if (result == SimFrameReader::Result::TooLarge) {
                fail(QStringLiteral("a frame body above the limit"));
                break;
            }
            Q_EMIT frameReceived(this, frame);
        } else {
            SimHttpRequest request;
            int status = 400;
            const auto result = SimHttp::read(m_buffer, request, &status);
            if (result == SimHttp::Result::NeedMore)
                break;
            if (result == SimHttp::Result::Bad) {
                fail(QStringLiteral("a malformed HTTP request"), SimHttp::response(status, {}, {}, false));
                break;
            }
            Q_EMIT requestReceived(this, request);
        }
    }
    m_processing = false;
}

void SimConnection::fail(const QString& why, const QByteArray& answer)
{
    qCWarning(lcRelaySim) << "connection" << m_id << "closed after" << why;
    if (!answer.isEmpty())
        write(answer);
    // The answer has to be written before close, since write drops everything once the mode is
    // Closed.
    m_buffer.clear();
    close();
}

void SimConnection::finish()
{
    m_mode = Mode::Closed;
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT closed(this);
    // Deferred because process may still be running further up the stack when a handler ends the
    // connection.
    deleteLater();
}
