#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// zlib compression a piece at a time, so a long answer (a backlog of many thousand stanzas) is
// compressed as it is walked and never joined into one text first.
class SimDeflater {
public:
    // zlib wrapper at zlib's default level: fast enough for backlogs of many megabytes.
    SimDeflater();
    ~SimDeflater();
    SimDeflater(const SimDeflater&) = delete;
    SimDeflater& operator=(const SimDeflater&) = delete;

    void add(QByteArrayView piece);
    // The whole compressed stream; empty when zlib failed.
    QByteArray finish();
    qint64 bytesIn() const { return m_in; }

private:
    bool run(QByteArrayView piece, int flush);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_out;
    qint64 m_in = 0;
    bool m_failed = false;
};
