// Arbitrary bytes as the body of the answer to one of the session's calls, through the
// session's own reading of that answer. The first byte picks the call (and its flags):
//   0 set the own icon, 1 start a room, 2 accept a room invitation, 3 load a thread's members,
//   4 register on the thread service, 5 verify a thread service account, 6 offer a file.
// Whatever the answer holds, only the failure the reader documents escapes, an invitation and an
// offer are settled, and members are the thread's others, each once.
#include "SessionFuzzSupport.h"

#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatRoomInvite.h"
#include "model/FileTransfer.h"
#include "platform/core/Exception.h"
#include "session/Server.h"

#include <QDir>

#include <exception>

namespace {

const QString kIconBase64 = QStringLiteral("iVBORw0KGgo=");

void answer(Server& server, const SessionAccounts& accounts, std::uint8_t pick,
            const std::shared_ptr<Packet>& packet)
{
    const bool first = (pick & 0x10) != 0;
    const bool second = (pick & 0x20) != 0;
    switch (pick % 7) {
    case 0:
        server.onSetBuddyIconResponsePacket(packet, accounts.alice, kIconBase64);
        break;
    case 1:
        server.onStartChatRoomResponsePacket(packet, accounts.alice, first, second);
        break;
    case 2: {
        auto invite = std::make_shared<ChatRoomInvite>(accounts.alice, QStringLiteral("bob"),
                                                       first ? QStringLiteral("lounge") : QString(),
                                                       QStringLiteral("join us"), QStringLiteral("t1"));
        invite->setInvitationState(ChatRoomInvite::StateAcceptRequested);
        server.onInviteChatRoomAcceptResponsePacket(packet, invite);
        const std::int32_t state = invite->invitationState();
        fuzzCheck(state == ChatRoomInvite::StateAccepted || state == ChatRoomInvite::StateAcceptFailed);
        break;
    }
    case 3: {
        const auto members = std::make_shared<QList<std::shared_ptr<BuddyAccount>>>();
        std::exception_ptr failure;
        try {
            server.onLoadThreadMembersPacket(packet, QStringLiteral("th1"), accounts.dana, members);
        } catch (...) {
            failure = std::current_exception();
        }
        for (qsizetype i = 0; i < members->size(); ++i) {
            const auto& member = members->at(i);
            fuzzCheck(member && members->indexOf(member) == i);
            fuzzCheck(member->username().compare(accounts.dana->username(), Qt::CaseInsensitive) != 0);
        }
        if (failure)
            std::rethrow_exception(failure);
        break;
    }
    case 4: {
        const int before = ownAccountCount();
        try {
            server.onRegisterHoxaResponsePacket(packet, QStringLiteral("erin@pellune.example"),
                                                QStringLiteral("secret"));
        } catch (...) {
            fuzzCheck(ownAccountCount() == before);
            throw;
        }
        fuzzCheck(ownAccountCount() <= before + 1);
        break;
    }
    case 5:
        server.onVerifyThreadsResponsePacket(packet, accounts.dana);
        break;
    case 6: {
        const auto chat = Chat::initWithBuddyAccount(
            user().buddyAccountByHandle(QStringLiteral("bob"), accounts.alice, true));
        const auto offer = FileTransfer::initForSendFile(*chat, QStringLiteral("photo.jpg"), "jpeg bytes");
        offer->updateState(FileTransfer::StateRequested, 0);
        server.sendFileRequestResponse(packet, offer);
        // There is no session socket to stream or upload on: every answer ends the offer.
        fuzzCheck(offer->state() == FileTransfer::StateFailed);
        QDir(Util::docPath() + QLatin1Char('/') + FileTransfer::folderName()).removeRecursively();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionAccounts accounts = fuzzSetUpSession();
    if (size == 0)
        return 0;
    Server server(nullptr);
    try {
        answer(server, accounts, data[0], plainAnswer(fuzzBytes(data + 1, size - 1)));
    } catch (const PelluneException&) {
        // The readers that raise hand on what they reported; a progress target hears false.
    }
    return 0;
}
