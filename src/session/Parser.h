#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AccountPropertyChangeEvent;
class AccountStatusChangeEvent;
class BuddyAccount;
class BuddyIconEvent;
class ChatRoomEvent;
class ContactEvent;
class FileTransferRequest;
class InfoUpdatedEvent;
class InstantMessage;
class ChatRoomInvite;
class ThreadInfo;
class UserAccount;
class ZWError;

struct _xmlNode;
struct _xmlTextReader;

// A forward-only reader over one response or callback document (root element "body") on
// libxml2's text reader: reading primitives, and one reader per callback element that turns the
// element into an event or a model object.
//
// The reader stands on one node at a time. Element readers are called on the element's begin
// node and leave the reader on the last node of the element they consumed (its end node, or the
// begin node of an empty element); the caller reads on from there.
//
// Every read is checked: malformed or truncated XML, a document type declaration, nesting deeper
// than kMaxDepth, a document above kMaxDocumentBytes and reading past the end all raise
// XmlParsingException, so no walk can loop or run past the document. Entities are not
// substituted and nothing is loaded from outside the document.
//
// An element whose "a" names no registered own account yields nothing (null, or an empty
// optional); it is read through and the rest of the document stays readable. The same holds for a
// "cn" of an unknown type and a "ce" of an unknown type.
class Parser {
public:
    // libxml2's reader node types that the walks use.
    static constexpr int kElementBegin = 1;
    static constexpr int kElementEnd = 15;

    // UTF-8 bytes of the cleaned document.
    static constexpr qsizetype kMaxDocumentBytes = 32 * 1024 * 1024;
    // "body" is depth 0; a callback's children sit at depth 2.
    static constexpr int kMaxDepth = 32;

    // Drops control characters other than tab, line feed and carriage return, then opens the
    // reader before the first node. Raises XmlParsingException for a document that is too long
    // or declares a document type.
    explicit Parser(const QString& xmlString);
    // The bytes a source hands over, written into the buffer it is given (0 at the end; it
    // raises on failure).
    using Source = std::function<qsizetype(char* buffer, qsizetype capacity)>;
    // Reads a document of any length as its source hands it over, so a long one (a listen
    // answer's backlog) is read in bounded memory: only the nodes being read are held, each
    // within libxml2's own caps on one text or name. Control characters go as they pass, and a
    // prolog that declares a document type (or runs past kMaxPrologBytes) is refused before the
    // reader sees it. A failure of the source is raised again, as it was, by the read that met it.
    explicit Parser(Source source);
    static constexpr qsizetype kMaxPrologBytes = 64 * 1024;
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The document as given (its first bytes when it is read from a source), for error logs,
    // which only ever show its shape.
    const QString& xmlString() const { return xmlString_; }

    // Primitives

    // 1 moved to the next node, 0 end of the document. Raises XmlParsingException for a reader
    // error, a node beyond the limits, or a read after the end.
    int read();
    // The current node's type; 0 before the first read and after the end.
    int nodeType() const;
    bool isAtElementBegin() const { return nodeType() == kElementBegin; }
    bool isAtElementEnd() const { return nodeType() == kElementEnd; }
    // An element written as one self-closing tag.
    bool isEmptyElement() const;
    // The current node's name (empty before the first read and after the end).
    QString name() const;
    bool isElement(const char* name) const;
    bool isElement(const QString& name) const;
    static bool isElementName(const QString& name, const QString& actualName);

    // Attributes of the current element; null when absent.
    QString readAttribute(const char* name) const;
    // Leading whitespace and sign accepted, leading digits taken; 0 when absent or not numeric.
    std::int32_t readIntAttribute(const char* name) const;
    std::int64_t readLongAttribute(const char* name) const;
    // Exactly "true" or "1".
    bool readBooleanAttribute(const char* name) const;

    // Raise XmlParsingException ("Unexpected Node: ...") unless the current node has that type
    // and name; the log gets the document's element and attribute names, never its values.
    void requireElementType(int type, const char* name) const;
    void requireBeginElement(const char* name) const { requireElementType(kElementBegin, name); }
    void requireEndElement(const char* name) const { requireElementType(kElementEnd, name); }

    // The text of the element the reader stands on: null for an empty element (the reader stays
    // on it) or an element without text; one node of content at most, else XmlParsingException.
    QString readTextToEndElement(const char* name);
    // Logs and skips the current element with everything inside it; leaves the reader on its end.
    void handleUnexpectedTag(const QString& name);
    // Reads through the element the reader stands on without a word; leaves the reader on its
    // last node.
    void skipCurrentElement();
    // "body" with callResult "success"; else XmlParsingException with the server's "msg", or
    // "callResult=..." without one.
    void checkCallResultIsSuccessful();

    // Callback elements

    // "c": a detached contact carrying the roster state (not registered anywhere).
    std::shared_ptr<BuddyAccount> readContact();
    // "cn": the account it names (null when unknown, or for an unknown type); never connected;
    // a "DisconnectedException" error with the element's text when "e" is set.
    std::shared_ptr<UserAccount> readConnectionEvent(bool& outputConnected,
                                                     std::shared_ptr<ZWError>& outputError);
    // "bi"
    std::shared_ptr<BuddyIconEvent> readBuddyIconEvent();
    // "ce"
    std::shared_ptr<ContactEvent> readContactEvent();
    // "ft"
    std::shared_ptr<FileTransferRequest> readFileTransferRequest();
    // "ap"
    std::shared_ptr<AccountPropertyChangeEvent> readAccountProperty();
    // "m": an InstantMessage, or a FileTransfer in state 6 (link only) for a file sent as a link.
    std::shared_ptr<InstantMessage> readMessage();
    // "sys": an incoming message of the relay service's own account.
    std::shared_ptr<InstantMessage> readSystemMessage();
    // "i"
    std::shared_ptr<InfoUpdatedEvent> readInfoUpdate();
    // "s"
    std::shared_ptr<AccountStatusChangeEvent> readAccountStatusChange();
    // "ri"
    std::shared_ptr<ChatRoomInvite> readRoomInvite();
    // "re": empty for an unknown account (nothing to tell); holding null for a type the client
    // does not know (the delegate is told with none).
    std::optional<std::shared_ptr<ChatRoomEvent>> readRoomEvent();
    // "th": null unless "a" names a registered thread-service account.
    std::shared_ptr<ThreadInfo> readThreadInfo();
    // "te": as readRoomEvent; the event's room name is the thread id.
    std::optional<std::shared_ptr<ChatRoomEvent>> readThreadEvent();

    // Sign-on answer elements

    // "sessionToken": answers the token (the element's text).
    QString readSessionToken(QString& outputSocketUrl, QString& outputDirectHttpUrl,
                             std::int32_t& outputStartingStanzaId, std::int64_t& outputTimestamp);
    // "account": answers the key of the account the entry answers for (the element's text).
    QString readLoginAccount(bool& outputIsError, QString& outputMessage, bool& outputAIMRateLimited);

private:
    const char* constName() const;
    // The element node the reader stands on, or none.
    _xmlNode* currentElement() const;
    // A contact property's name as text.
    QString extendedName(const char* name) const;
    std::shared_ptr<UserAccount> knownAccount(const char* element) const;
    // Reads through the current element without logging; leaves the reader on its last node.
    void skipElement(const char* name);
    void skipContent(const char* name, bool logNested);
    // "re" or "te"; threads know two more types than rooms.
    std::optional<std::shared_ptr<ChatRoomEvent>> readMemberEvent(const char* element,
                                                                  const char* roomAttribute, bool isThread);
    // From the element's begin node: the names in its "b" children; none for an empty element.
    std::optional<QStringList> readMembers(const char* name);
    [[noreturn]] void fail(const QString& reason) const;
    void openReader();

    QString xmlString_;
    QByteArray bytes_;
    struct Reader;
    std::unique_ptr<Reader> reader_;
    mutable QByteArray lastAccountKey_;
    mutable std::shared_ptr<UserAccount> lastAccount_;
    static constexpr qsizetype kKeptExtendedNames = 16;
    mutable QList<std::pair<QByteArray, QString>> extendedNames_;
    bool atEnd_ = false;
    bool started_ = false;
};
