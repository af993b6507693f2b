#pragma once

#include "foundation/Log.h"
#include "session/Packet.h"
#include "session/PacketReader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <memory>
#include <optional>
#include <vector>

namespace stest {

// The frames of the shared wire fixtures (key "k7Wq93MpZ&x4vTn8", prefix number 12345).
inline QByteArray requestVector()
{
    return QByteArray::fromHex(
        "5a57000c72657169643d3726743d6d6b0000002026e6bc1508e83bc4b3da7029ed2186ec0af1cbcabb092f7"
        "d916c5bc57d18f100");
}
inline QByteArray compressedAnswerVector()
{
    return QByteArray::fromHex(
        "5a57001672657169643d3726636f64653d32303026636c3d3334000000308055af6895b5ad98b163d86915"
        "4ed5dc312877f6791a22794114ebc5114a04514ee782c4d404c4289229eb12639efc38");
}
inline QByteArray plainAnswerVector()
{
    return QByteArray::fromHex(
        "5a57001572657169643d3726636f64653d32303026706c3d74000000223c626f64792063616c6c52657375"
        "6c743d2273756363657373223e3c2f626f64793e");
}
inline QString successXml()
{
    return QStringLiteral("<body callResult=\"success\"></body>");
}

// A frame put together by hand, apart from the writer under test.
inline QByteArray frame(const QByteArray& header, const QByteArray& body,
                        std::optional<quint32> announcedBody = std::nullopt)
{
    QByteArray out("ZW");
    char len16[2];
    qToBigEndian(static_cast<quint16>(header.size()), len16);
    out.append(len16, 2);
    out.append(header);
    char len32[4];
    qToBigEndian(announcedBody.value_or(static_cast<quint32>(body.size())), len32);
    out.append(len32, 4);
    out.append(body);
    return out;
}

// A plain-body answer packet with the given header text.
inline std::shared_ptr<Packet> plainAnswer(const QByteArray& header, const QByteArray& body)
{
    PacketReader reader;
    std::shared_ptr<Packet> packet;
    qsizetype consumed = 0;
    const QByteArray bytes = frame(header, body);
    EXPECT_TRUE(reader.readPacket(bytes, packet, consumed));
    EXPECT_EQ(consumed, bytes.size());
    return packet;
}

// What a socket does with its read buffer: cut frames from the front while there are any.
struct FrameStream {
    PacketReader reader;
    QByteArray pending;
    std::vector<std::shared_ptr<Packet>> packets;
    int readsWithoutPacket = 0;

    void feed(const QByteArray& chunk)
    {
        pending.append(chunk);
        while (!pending.isEmpty()) {
            std::shared_ptr<Packet> packet;
            qsizetype consumed = -1;
            if (!reader.readPacket(pending, packet, consumed)) {
                EXPECT_EQ(consumed, 0);
                EXPECT_EQ(packet, nullptr);
                break;
            }
            EXPECT_GT(consumed, 0);
            EXPECT_LE(consumed, pending.size());
            pending.remove(0, consumed);
            if (packet)
                packets.push_back(packet);
            else
                ++readsWithoutPacket;
        }
    }
};

// A fresh log file with every level on.
inline void freshLog()
{
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    QFile::remove(Log::logFilePath() + QStringLiteral(".bk"));
    Log::setLevel(Log::Trace);
}

inline QString logText()
{
    return Log::logContent();
}

} // namespace stest
