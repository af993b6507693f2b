// Walking an arbitrary document as a listen answer, with every callback reader, the way the
// session walks a batch. Whatever the document holds, the walk ends (at the end of "body" or
// with XmlParsingException), no other failure escapes, and no own account is made.
#include "FuzzSupport.h"

#include "model/ChatRoomEvent.h"
#include "model/HoxaAccount.h"
#include "model/InstantMessage.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "session/Parser.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

#include <QString>

namespace {

// Runs once per process, so these accounts, and whatever earlier inputs did to them, carry over to
// later inputs.
void setUpAccounts()
{
    static const bool done = [] {
        auto alice = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
        alice->updateStatus(ModeAvailable, QString());
        user().addUserAccount(alice);
        user().hoxaAccountFromUsername(QStringLiteral("dana@pellune.example"), 5001, 6001);
        return true;
    }();
    (void)done;
}

int accountCount()
{
    return user().imAccountCount() + user().hoxaAccountCount();
}

// Expects the parser to stand on a child's opening tag and hands it to the reader for that name.
// Unknown names go to handleUnexpectedTag, so they are exercised as well.
void readChild(Parser& parser)
{
    if (parser.isElement("c")) {
        parser.readContact();
    } else if (parser.isElement("cn")) {
        // Starts as true so that the check below shows the reader itself has set it to false.
        bool connected = true;
        std::shared_ptr<ZWError> error;
        parser.readConnectionEvent(connected, error);
        fuzzCheck(!connected);
    } else if (parser.isElement("bi")) {
        parser.readBuddyIconEvent();
    } else if (parser.isElement("ce")) {
        parser.readContactEvent();
    } else if (parser.isElement("ft")) {
        parser.readFileTransferRequest();
    } else if (parser.isElement("ap")) {
        parser.readAccountProperty();
    } else if (parser.isElement("e") || parser.isElement("ir")) {
        // Two elements share this reader, which has to be told the name of the end tag to stop at.
        parser.readTextToEndElement(parser.isElement("e") ? "e" : "ir");
    } else if (parser.isElement("m")) {
        parser.readMessage();
    } else if (parser.isElement("sys")) {
        parser.readSystemMessage();
    } else if (parser.isElement("i")) {
        parser.readInfoUpdate();
    } else if (parser.isElement("s")) {
        parser.readAccountStatusChange();
    } else if (parser.isElement("ri")) {
        parser.readRoomInvite();
    } else if (parser.isElement("re")) {
        parser.readRoomEvent();
    } else if (parser.isElement("th")) {
        parser.readThreadInfo();
    } else if (parser.isElement("te")) {
        parser.readThreadEvent();
    } else if (parser.isElement("sessionToken")) {
        QString socketUrl, directUrl;
        std::int32_t stanza = 0;
        std::int64_t timestamp = 0;
        parser.readSessionToken(socketUrl, directUrl, stanza, timestamp);
    } else if (parser.isElement("account")) {
        bool isError = false, rateLimited = false;
        QString message;
        parser.readLoginAccount(isError, message, rateLimited);
    } else {
        parser.handleUnexpectedTag(parser.name());
    }
}

// The order matters: the first read reaches the root element, its name and call result are checked
// while the parser still stands on it, and the second read steps inside.
void walk(const QString& xml)
{
    Parser parser(xml);
    parser.read();
    parser.requireBeginElement("body");
    parser.checkCallResultIsSuccessful();
    parser.read();
    while (!parser.isAtElementEnd()) {
        if (parser.isAtElementBegin())
            readChild(parser);
        // Runs after a child reader as well as after text between children. A reader therefore has
        // to stop on its own child's end tag: if it went further, this read would skip a node.
        parser.read();
    }
    // The loop stops at whichever end tag it meets first, so this confirms that it was the one
    // closing the body.
    parser.requireEndElement("body");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    setUpAccounts();
    // Counted after the setup, so that the fixed accounts are included on the first input too.
    const int accounts = accountCount();
    try {
        // Malformed UTF-8 becomes replacement characters, so any bytes give a string to parse.
        walk(QString::fromUtf8(fuzzBytes(data, size)));
    } catch (const XmlParsingException&) {
    }
    // Reached both when the walk finishes and when it raises XmlParsingException, so a document
    // that fails halfway must not have added an account either.
    fuzzCheck(accountCount() == accounts);
    return 0;
}
