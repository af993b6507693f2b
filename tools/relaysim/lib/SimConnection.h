#pragma once

#include "SimFrame.h"
#include "SimHttp.h"

#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;

// One accepted TCP connection. Its first bytes decide its kind: "ZW" frames (a session socket or a
// file channel) or HTTP requests. Between frames it can take a run of raw file bytes.
class SimConnection : public QObject {
    Q_OBJECT
public:
    enum class Mode { Sniffing, Framed, Http, Closed };

    SimConnection(QTcpSocket* socket, quint64 id, QObject* parent);
    ~SimConnection() override;

    quint64 id() const { return m_id; }
    Mode mode() const { return m_mode; }
    bool isOpen() const { return m_mode != Mode::Closed; }

    void write(const QByteArray& bytes);
    // Closes once the written bytes are out.
    void close();
    void abort();

    // The next length bytes are file data, handed to done in one piece; frames follow them.
    static constexpr qint64 kMaxRaw = 64 * 1024 * 1024;
    void expectRaw(qint64 length, std::function<void(const QByteArray&)> done);

    // The session this connection made calls for, and whether it is a file channel.
    QString token;
    bool isFileChannel = false;

Q_SIGNALS:
    void frameReceived(SimConnection* connection, const SimFrame& frame);
    void requestReceived(SimConnection* connection, const SimHttpRequest& request);
    void closed(SimConnection* connection);

private:
    void onReadyRead();
    void process();
    bool takeRaw();
    void fail(const QString& why, const QByteArray& answer = {});
    void finish();

    QTcpSocket* m_socket;
    quint64 m_id;
    Mode m_mode = Mode::Sniffing;
    QByteArray m_buffer;
    qint64 m_rawRemaining = -1;
    QByteArray m_raw;
    std::function<void(const QByteArray&)> m_rawDone;
    bool m_processing = false;
    bool m_finished = false;
};
