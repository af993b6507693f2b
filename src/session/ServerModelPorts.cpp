/*
 * Lets the model call the session through ports: two small adapters implement the model's
 * interfaces and forward to the Server they were built with. installModelPorts makes them the
 * current ports, and removeModelPorts takes them down again. The adapters hold a plain reference
 * and do not keep the Server alive, so the removal has to come before the Server is destroyed.
 */
#include "model/FileTransferPort.h"
#include "model/InstantMessage.h"
#include "model/OutgoingMessagePort.h"
#include "session/Server.h"

namespace {

class SessionOutgoingMessages : public OutgoingMessagePort {
public:
    explicit SessionOutgoingMessages(Server& server) : server_(server) {}
    void validateSendMessage(const std::shared_ptr<InstantMessage>& message) override
    {
        // A null message is passed on as a null account, which leaves the verdict to
        // validateLoggedIn.
        server_.validateLoggedIn(message ? message->userAccount() : nullptr);
    }
    void sendMessage(const std::shared_ptr<InstantMessage>& message) override
    {
        server_.sendMessage(message);
    }
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) override
    {
        server_.sendMessageQueue().checkMessageStateForLoadedMessage(message);
    }

private:
    Server& server_;
};

class SessionFileCalls : public FileTransferPort {
public:
    explicit SessionFileCalls(Server& server) : server_(server) {}
    void sendFile(const std::shared_ptr<FileTransfer>& transfer) override { server_.sendFile(transfer); }
    void sendFileByLink(const std::shared_ptr<FileTransfer>& transfer) override
    {
        server_.sendFileByLink(transfer);
    }
    void receiveFile(const std::shared_ptr<FileTransfer>& transfer) override
    {
        server_.receiveFile(transfer);
    }
    void denyFileTransfer(const std::shared_ptr<FileTransfer>& transfer) override
    {
        server_.denyFileTransfer(transfer);
    }

private:
    Server& server_;
};

// Only the port this session installed is taken down; a newer session may have replaced it.
template <typename Port> void uninstall(const std::shared_ptr<Port>& mine)
{
    if (Port::current() == mine.get())
        Port::install(nullptr);
}

} // namespace

// Keeps each adapter in a member, because removeModelPorts recognises the session's own port by
// that pointer.
void Server::installModelPorts()
{
    outgoingMessagePort_ = std::make_shared<SessionOutgoingMessages>(*this);
    OutgoingMessagePort::install(outgoingMessagePort_);
    fileTransferPort_ = std::make_shared<SessionFileCalls>(*this);
    FileTransferPort::install(fileTransferPort_);
}

void Server::removeModelPorts()
{
    uninstall(outgoingMessagePort_);
    uninstall(fileTransferPort_);
}
