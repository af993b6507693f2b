// Arbitrary bytes as what a file channel's socket receives, through the channel's own reading.
//   byte 0: bit 0 clear: receiving an accepted offer, whose length is byte 1: the file's raw
//           bytes come first, then the framed answer; bit 0 set: sending, by link unless bit 1
//           is set (then under a transfer token): only framed answers come;
//   byte 2: where the bytes are split into two reads; the rest: the bytes.
// Whatever arrives, a received file holds exactly the first bytes of the stream, a transfer is
// done only complete (by link: with its link), and no failure escapes but a refused frame.
#include "SessionFuzzSupport.h"

#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/FileTransfer.h"
#include "session/NetworkException.h"
#include "session/ReceiveFileTransfer.h"
#include "session/SendFileTransfer.h"

#include <QDir>

namespace {

// As the channel's socket does: after each read, frames are cut from the front of what is not
// consumed yet until the reader wants more; each answer goes to the channel's one call.
void feed(PacketReader& reader, PacketResponseHandler& call, const QByteArray& input, qsizetype at)
{
    QByteArray pending;
    for (const QByteArray& chunk : {input.left(at), input.mid(at)}) {
        pending.append(chunk);
        while (!pending.isEmpty()) {
            std::shared_ptr<Packet> packet;
            qsizetype consumed = 0;
            try {
                if (!reader.readPacket(pending, packet, consumed))
                    break;
            } catch (const NetworkException&) {
                return; // the socket closes with an error
            }
            if (consumed <= 0 && !packet)
                break;
            fuzzCheck(consumed <= pending.size());
            pending.remove(0, consumed);
            if (!packet && reader.shouldCloseOnNoPacket())
                return;
            if (packet)
                call.packetResponseReceived(packet);
        }
    }
}

void receive(const SessionAccounts& accounts, std::uint32_t length, const QByteArray& input, qsizetype at)
{
    const auto transfer =
        FileTransfer::initForReceiveFile(accounts.alice, QStringLiteral("bob"), QStringLiteral("notes.txt"),
                                         length, QStringLiteral("tt1"), QString());
    // As the channel's opening leaves it.
    transfer->updateState(FileTransfer::StateTransferring, 0);
    const auto channel = ReceiveFileTransfer::withoutSocket(transfer);
    feed(*channel, *channel, input, at);
    fuzzCheck(transfer->completedLength() <= transfer->length());
    if (transfer->state() == FileTransfer::StateDone) {
        fuzzCheck(transfer->completedLength() == length);
        fuzzCheck(transfer->data() == input.left(length));
    }
}

void send(const SessionAccounts& accounts, bool withToken, const QByteArray& input, qsizetype at)
{
    const auto chat =
        Chat::initWithBuddyAccount(user().buddyAccountByHandle(QStringLiteral("bob"), accounts.alice, true));
    const auto transfer = FileTransfer::initForSendFile(*chat, QStringLiteral("photo.jpg"), "jpeg bytes");
    if (withToken)
        transfer->setTransferToken(QStringLiteral("tt2"));
    else
        transfer->setByLink(true);
    transfer->updateState(FileTransfer::StateTransferring, 0);
    const auto channel = SendFileTransfer::withoutSocket(transfer);
    PacketReader frames;
    feed(frames, *channel, input, at);
    if (transfer->state() == FileTransfer::StateDone && !withToken)
        fuzzCheck(!transfer->linkUrl().trimmed().isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionAccounts accounts = fuzzSetUpSession();
    if (size < 3)
        return 0;
    static const bool capped = [] {
        PacketReader::setMaxBodyLength(1 << 20);
        return true;
    }();
    (void)capped;
    const QByteArray input = fuzzBytes(data + 3, size - 3);
    const qsizetype at = data[2] % (input.size() + 1);
    if ((data[0] & 1) == 0)
        receive(accounts, data[1], input, at);
    else
        send(accounts, (data[0] & 2) != 0, input, at);
    QDir(Util::docPath() + QLatin1Char('/') + FileTransfer::folderName()).removeRecursively();
    return 0;
}
