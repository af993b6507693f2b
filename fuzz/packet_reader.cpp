// Cutting answer frames from arbitrary received bytes, as the session socket does, and decoding
// every answer: the first outside input the client reads.
#include "FuzzSupport.h"

#include "platform/core/Exception.h"
#include "session/NetworkException.h"
#include "session/Packet.h"
#include "session/PacketReader.h"

#include <memory>
#include <vector>

namespace {

// Cuts the same bytes into frames twice, once in a single read and once split in two, and requires
// both runs to give the same packets, skip count and refusal. A Cut carries one run's outcome to
// that comparison, and the packets of the unsplit run are then decoded as well. A refused frame is
// an accepted outcome, but it must be refused however the bytes arrive.
struct Cut {
    std::vector<std::shared_ptr<Packet>> packets;
    int skipped = 0;
    bool refused = false;
};

// Feeds the input in two reads split at `at`, cutting frames after each read.
Cut cut(const QByteArray& input, qsizetype at)
{
    Cut result;
    PacketReader reader;
    QByteArray pending;
    for (const QByteArray& chunk : {input.left(at), input.mid(at)}) {
        pending.append(chunk);
        while (!result.refused && !pending.isEmpty()) {
            std::shared_ptr<Packet> packet;
            // Starts at a value the checks below reject, so the reader has to set it on both
            // outcomes, to 0 when it wants more bytes.
            qsizetype consumed = -1;
            bool produced = false;
            try {
                produced = reader.readPacket(pending, packet, consumed);
            } catch (const NetworkException&) {
                // Also keeps the loop from running for the second chunk, so nothing after a
                // refused frame is read.
                result.refused = true;
                break;
            }
            if (!produced) {
                fuzzCheck(consumed == 0 && !packet);
                break;
            }
            fuzzCheck(consumed > 0 && consumed <= pending.size());
            if (packet) {
                fuzzCheck(consumed >= PacketReader::kFrameOverhead + packet->bodyLength());
                fuzzCheck(packet->bodyLength() <= PacketReader::maxBodyLength());
                result.packets.push_back(packet);
            } else {
                fuzzCheck(consumed == 2);
                ++result.skipped;
            }
            pending.remove(0, consumed);
        }
    }
    return result;
}

void decode(const Packet& packet)
{
    (void)packet.requestId();
    (void)packet.responseCode();
    (void)packet.description();
    // Only these two calls may throw; an exception from the accessors above escapes and fails the
    // run.
    try {
        (void)packet.rawXml();
        packet.assertCallResultIsSuccessful();
    } catch (const PelluneException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    static const bool capped = [] {
        PacketReader::setMaxBodyLength(1 << 20);
        return true;
    }();
    (void)capped;

    const QByteArray input = fuzzBytes(data, size);
    const Cut whole = cut(input, input.size());
    // The remainder lies between 0 and the input's size, so either read may be empty: with 10
    // bytes and a first byte of 25, 25 % 11 = 3 splits them into 3 and 7. The first byte stays
    // part of the input.
    const Cut split = cut(input, size == 0 ? 0 : static_cast<qsizetype>(data[0]) % (input.size() + 1));
    fuzzCheck(whole.packets.size() == split.packets.size());
    fuzzCheck(whole.skipped == split.skipped && whole.refused == split.refused);
    for (size_t i = 0; i < whole.packets.size(); ++i) {
        fuzzCheck(whole.packets[i]->headers() == split.packets[i]->headers());
        fuzzCheck(whole.packets[i]->data() == split.packets[i]->data());
        decode(*whole.packets[i]);
    }
    return 0;
}
