/*
 * Walks the server's XML with a forward-only libxml2 reader and turns elements into model and
 * event objects. Both constructors drop control characters and look for a document type
 * declaration before parsing; read() then moves the cursor one node at a time. The element methods
 * expect the cursor on their start tag, take the attributes there, and then read on to the
 * element's end, so that a caller can go through siblings in one loop. Wrong structure throws,
 * while an element whose account is unknown is still read through and answered with null or
 * nullopt. The cursor, the last account found and the kept property names are shared by these
 * methods.
 */
#include "session/Parser.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomEvent.h"
#include "model/ChatRoomInvite.h"
#include "model/FileTransfer.h"
#include "model/HoxaAccount.h"
#include "model/InstantMessage.h"
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/ServerClockPort.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "session/AccountPropertyChangeEvent.h"
#include "session/InputCaps.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ContactEvent.h"
#include "session/FileTransferRequest.h"
#include "session/InfoUpdatedEvent.h"
#include "session/LogMask.h"
#include "session/ThreadInfo.h"
#include "session/XmlParsingException.h"
#include "session/ZWError.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

const char* chars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

// An attribute or node value as text: null only when there is none.
QString text(const xmlChar* value)
{
    if (value == nullptr)
        return QString();
    // An empty value must stay apart from a missing one: readMessage() recognises a link by
    // fileUrl.isNull(), so `ft_url=""` has to come out as empty but not null.
    if (*value == 0)
        return QStringLiteral("");
    return QString::fromUtf8(chars(value));
}

// Takes over a string that libxml2 allocated: the text is copied first and the original freed, so
// the pointer is dead after the call.
QString takeText(xmlChar* value)
{
    const QString result = text(value);
    xmlFree(value);
    return result;
}

// Takes the place of libxml2's default generic error function, which prints to the standard error
// stream. The errors of a running parse are collected by Reader::onError() instead.
void ignoreGenericError(void*, const char*, ...) {}

// `at` must lie within the bytes or at their end. The length is tested before the comparison, so a
// prefix longer than what is left answers false without reading past the end; prologOf() therefore
// has to test separately for an opening that is only half there.
bool startsWith(const QByteArray& bytes, qsizetype at, const char* prefix)
{
    const qsizetype n = static_cast<qsizetype>(std::strlen(prefix));
    return bytes.size() - at >= n && std::memcmp(bytes.constData() + at, prefix, static_cast<size_t>(n)) == 0;
}

// Undecided asks for more bytes. Root says that no document type came before the first other
// content, which also covers text that is no XML at all, and a complete document that ends without
// a root element.
enum class Prolog { Undecided, Root, DocumentType };

// Whether the prolog (before the root element) holds a document type declaration. Answers are
// never written with one, and refusing it keeps entity declarations away from the parser. Of a
// document's first bytes (not complete), it may be too early to tell.
Prolog prologOf(const QByteArray& bytes, bool complete)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    // The answer when the bytes run out within the prolog: nothing can follow a complete document,
    // so it declares no type, while a piece has to wait for its next bytes.
    const Prolog open = complete ? Prolog::Root : Prolog::Undecided;
    // One or two bytes may be the beginning of the byte order mark. No bytes at all also count as
    // undecided, which is what makes the reading constructor fetch its first block.
    if (!complete && bytes.size() < bom.size() && bom.startsWith(bytes))
        return Prolog::Undecided;
    qsizetype at = startsWith(bytes, 0, bom.constData()) ? bom.size() : 0;
    while (at < bytes.size()) {
        const char c = bytes.at(at);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        const char* close = nullptr;
        if (startsWith(bytes, at, "<?")) {
            close = "?>";
        } else if (startsWith(bytes, at, "<!--")) {
            close = "-->";
        } else {
            if (startsWith(bytes, at, "<!DOCTYPE"))
                return Prolog::DocumentType;
            // A piece may stop in the middle of an opening. With `<!DO` left, "<!DOCTYPE" starts
            // with the rest and more bytes are needed; with `<a` none of the three openings does,
            // so the root element has begun.
            const QByteArrayView rest = QByteArrayView(bytes).sliced(at);
            for (const char* opening : {"<!DOCTYPE", "<!--", "<?"}) {
                if (!complete && QByteArrayView(opening).startsWith(rest))
                    return Prolog::Undecided;
            }
            return Prolog::Root;
        }
        const qsizetype end = bytes.indexOf(close, at + 2);
        if (end < 0)
            return open;
        at = end + static_cast<qsizetype>(std::strlen(close));
    }
    return open;
}

bool declaresDocumentType(const QByteArray& bytes)
{
    return prologOf(bytes, true) == Prolog::DocumentType;
}

bool isRemovedControl(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // below 0x20, and every longer UTF-8 sequence would be torn apart.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F;
}

// The first control character to drop. Eight bytes at a time: a word without any byte below 0x20
// or equal to 0x7F (most of a document) needs no closer look.
const char* firstRemovedControl(const char* p, const char* end)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    while (p != end) {
        if (end - p >= 8) {
            std::uint64_t word = 0;
            // Copied rather than read through a cast pointer, since p need not be aligned for a
            // 64-bit value.
            std::memcpy(&word, p, sizeof word);
            // Sets the top bit of bytes below 0x20. Byte 0x0A gives 0x0A - 0x20 = 0xEA, top bit
            // set; 0x41 gives 0x21, not set; 0xC3 gives 0xA3, but ~word clears it again. A borrow
            // can mark a neighbour wrongly only when a lower byte was a real hit, so a result of
            // zero can be relied on.
            const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
            // Turns a byte of 0x7F into 0 and others into something else. The next line then finds
            // zero bytes in the same manner: 0 - 1 = 0xFF has its top bit set, and so has ~0.
            const std::uint64_t del = word ^ (ones * 0x7F);
            if ((below | ((del - ones) & ~del & highs)) == 0) {
                p += 8;
                continue;
            }
        }
        // Handles a marked word and the last bytes short of a word. Tab, line feed and return mark
        // a word too but are kept, so the inner loop may find nothing, and the scan goes on with
        // the next eight bytes.
        for (const char* stop = std::min(p + 8, end); p != stop; ++p) {
            if (isRemovedControl(*p))
                return p;
        }
    }
    return end;
}

// Drops control characters other than tab, line feed and return from the bytes in place and
// answers how many are left. Those are single bytes that never occur inside a longer UTF-8
// sequence, so they are dropped byte by byte, and a document cut into pieces anywhere loses the
// same ones.
qsizetype dropControlCharacters(char* data, qsizetype length)
{
    const char* end = data + length;
    const char* first = firstRemovedControl(data, end);
    if (first == end)
        return length;
    // Same place as `first`, but writable. The bytes before it need no move.
    char* out = data + (first - data);
    // `out` never overtakes `in`, so one buffer serves for both. The bytes 'a', 0x01, 'b', 0x02,
    // 'c' start at index 1 and end as "abc", with 3 as the answer.
    for (const char* in = out; in != end; ++in) {
        if (!isRemovedControl(*in))
            *out++ = *in;
    }
    return out - data;
}

// The text's UTF-8 without control characters other than tab, line feed and return.
QByteArray withoutControlCharacters(QByteArray bytes)
{
    // Asked through constData() because data() would copy an array that is shared; bytes with
    // nothing to drop come back untouched.
    if (firstRemovedControl(bytes.constData(), bytes.constData() + bytes.size()) ==
        bytes.constData() + bytes.size())
        return bytes;
    bytes.truncate(dropControlCharacters(bytes.data(), bytes.size()));
    return bytes;
}

bool sameName(const char* a, const char* b)
{
    // Stops at the first difference or at the end of `a`. For "m" against "mo" the last comparison
    // is 0 against 'o', so a mere beginning does not count as the same name.
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Calls `take(name, attribute)` for each of the element's attributes without a namespace, in order.
template <typename Take> void eachAttribute(xmlNodePtr node, Take take)
{
    // The node is null before the first read() and after the end. Like a text node, it then simply
    // has no attributes to hand out.
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->ns == nullptr)
            take(chars(attribute->name), attribute);
    }
}

// The element's attribute of that name without a namespace, or none.
xmlAttrPtr findAttribute(xmlNodePtr node, const char* name)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->ns == nullptr && sameName(chars(attribute->name), name))
            return attribute;
    }
    return nullptr;
}

// An attribute's value when it is one text ("" for an empty value), without a copy; null when it
// is made of several nodes.
const xmlChar* simpleValue(const xmlAttr* attribute)
{
    // libxml2 keeps a value as a list of nodes, and an empty value as no node at all. The pointer
    // handed out belongs to the document tree, so it must be used or copied before the reader
    // moves on.
    const xmlNode* value = attribute->children;
    if (value == nullptr)
        return xml("");
    if (value->type == XML_TEXT_NODE && value->next == nullptr && value->content != nullptr)
        return value->content;
    return nullptr;
}

// Null only for no attribute.
QString attributeText(const xmlAttr* attribute)
{
    if (attribute == nullptr)
        return QString();
    if (const xmlChar* value = simpleValue(attribute))
        return text(value);
    // A value of several nodes is joined into a newly allocated string, which takeText() frees.
    return takeText(xmlNodeListGetString(attribute->doc, attribute->children, 1));
}

// Exactly "true" or "1".
bool attributeIsTrue(const xmlAttr* attribute)
{
    if (attribute == nullptr)
        return false;
    if (const xmlChar* value = simpleValue(attribute))
        return sameName(chars(value), "true") || sameName(chars(value), "1");
    const QString value = attributeText(attribute);
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// Digits with an optional sign and nothing else, short enough not to overflow: what the server
// sends; anything else goes the general way.
std::optional<std::int64_t> plainInteger(const xmlChar* value)
{
    const char* p = chars(value);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // An empty value and a lone sign hold no digit and are left to the caller's general way.
    if (*p == 0)
        return std::nullopt;
    std::int64_t result = 0;
    int digits = 0;
    for (; *p != 0; ++p, ++digits) {
        // At most 18 digits are taken: 999999999999999999 still fits 64 bits, so the
        // multiplication below cannot overflow. A 19th digit gives up, even where the number would
        // have fitted.
        if (*p < '0' || *p > '9' || digits == 18)
            return std::nullopt;
        result = result * 10 + (*p - '0');
    }
    return negative ? -result : result;
}

// Leading whitespace and sign accepted, leading digits taken; 0 when absent or not numeric.
std::int64_t attributeLong(const xmlAttr* attribute)
{
    if (attribute == nullptr)
        return 0;
    if (const xmlChar* value = simpleValue(attribute)) {
        if (const auto number = plainInteger(value))
            return *number;
    }
    // Reached when the value consists of several nodes or plainInteger() declined it, as with
    // `12px` or 19 digits.
    return Util::toLong(attributeText(attribute), 0);
}

std::int32_t attributeInt(const xmlAttr* attribute)
{
    if (attribute == nullptr)
        return 0;
    if (const xmlChar* value = simpleValue(attribute)) {
        // Held at the limits instead of wrapped: 5000000000 becomes 2147483647, where a bare cast
        // would give 705032704, a number that looks right and is not.
        if (const auto number = plainInteger(value))
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(
                *number, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    return Util::toInt(attributeText(attribute), 0);
}

} // namespace

// The libxml2 reader together with what its two callbacks need. libxml2 is given this object's
// address as their context, so it must not move while the reader exists; that is why Parser holds
// it through a pointer.
struct Parser::Reader {
    xmlTextReaderPtr reader = nullptr;
    QString firstError;
    int firstErrorLine = 0;
    // Reading from a source: the bytes read ahead for the prolog go first, then the source's.
    Parser::Source source;
    QByteArray head;
    // How many bytes of `head` onRead() has handed out so far.
    qsizetype headOffset = 0;
    // Set when the source threw. From then on onRead() reports an error without calling the source
    // again, and the exception is thrown anew once libxml2 has returned.
    std::exception_ptr sourceFailure;

    ~Reader()
    {
        // Runs before the members are destroyed, so the source and the bytes read ahead still
        // exist while libxml2 closes its input.
        if (reader != nullptr)
            xmlFreeTextReader(reader);
    }

    static void onError(void* arg, xmlErrorPtr error)
    {
        auto* self = static_cast<Reader*>(arg);
        // The first error is the one that names the cause; what follows is often its consequence,
        // so later ones are ignored.
        if (error == nullptr || !self->firstError.isEmpty())
            return;
        // libxml2 ends its messages with a line feed, hence the trimming. The cut keeps a long
        // message from filling the log and the exception text.
        self->firstError = QString::fromUtf8(error->message != nullptr ? error->message : "unknown error")
                               .trimmed()
                               .left(160);
        self->firstErrorLine = error->line;
    }

    // The source's next bytes without control characters; 0 at its end.
    qsizetype pullSource(char* buffer, qsizetype capacity)
    {
        // A block may consist of nothing but dropped characters. Its 0 remaining bytes would look
        // like the end of the input, so the next block is fetched instead.
        for (;;) {
            const qsizetype n = source(buffer, capacity);
            if (n <= 0)
                return 0;
            // The bound keeps the scan within the buffer should the source report more than it was
            // asked for.
            const qsizetype kept = dropControlCharacters(buffer, std::min(n, capacity));
            if (kept > 0)
                return kept;
        }
    }

    // libxml2 asks for input here; a failure of the source waits in sourceFailure, since no
    // exception may pass through the library.
    static int onRead(void* context, char* buffer, int length)
    {
        auto* self = static_cast<Reader*>(context);
        if (self->sourceFailure || length <= 0)
            return -1;
        // The bytes read ahead must go first, as they are the document's beginning. A head of
        // 16384 bytes asked for in steps of 4000 takes five calls, the last one handing out 384.
        if (self->headOffset < self->head.size()) {
            const qsizetype n = std::min<qsizetype>(length, self->head.size() - self->headOffset);
            std::memcpy(buffer, self->head.constData() + self->headOffset, static_cast<size_t>(n));
            self->headOffset += n;
            // The memory is given back as soon as the last of these bytes is out; the offset then
            // lies past the size, so this branch is not taken again.
            if (self->headOffset == self->head.size())
                self->head = QByteArray();
            return static_cast<int>(n);
        }
        try {
            // Never more than `length`, so the cast loses nothing. 0 tells libxml2 that the input
            // has ended, -1 that it failed.
            return static_cast<int>(self->pullSource(buffer, length));
        } catch (...) {
            self->sourceFailure = std::current_exception();
            return -1;
        }
    }
};

Parser::Parser(const QString& xmlString) : xmlString_(xmlString), reader_(std::make_unique<Reader>())
{
    // Checked before the copy so a huge text costs no further memory.
    if (xmlString_.size() > kMaxDocumentBytes)
        fail(QStringLiteral("XML document of %1 characters is too long").arg(xmlString_.size()));
    bytes_ = withoutControlCharacters(xmlString_.toUtf8());
    // The first check counts UTF-16 units, this one bytes. A text of nothing but "é" doubles in
    // size on the way, so it can pass the first and still be stopped here.
    if (bytes_.size() > kMaxDocumentBytes)
        fail(QStringLiteral("XML document of %1 bytes is too long").arg(bytes_.size()));
    // Looked for in the bytes the reader will get, after the control characters are gone: `<!DOC`,
    // 0x01, `TYPE` becomes a declaration only once the 0x01 has been dropped.
    if (declaresDocumentType(bytes_))
        fail(QStringLiteral("XML document declares a document type"));

    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    // The bytes are UTF-8 whatever the document's declaration says: the text was decoded already.
    reader_->reader = xmlReaderForMemory(bytes_.constData(), static_cast<int>(bytes_.size()), nullptr,
                                         "UTF-8", XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
    openReader();
}

Parser::Parser(Source source) : reader_(std::make_unique<Reader>())
{
    reader_->source = std::move(source);
    // Read ahead until the prolog is over, so a document type is refused before libxml2 parses it.
    constexpr qsizetype kStep = 16 * 1024;
    // How much of the document's beginning is kept for the log.
    constexpr qsizetype kLoggedHead = 4096;
    QByteArray& head = reader_->head;
    for (;;) {
        // Judges from the first byte again in each round, since a piece may have ended anywhere.
        // The limit below bounds how often that happens.
        const Prolog prolog = prologOf(head, false);
        if (prolog == Prolog::DocumentType)
            fail(QStringLiteral("XML document declares a document type"));
        if (prolog == Prolog::Root)
            break;
        // Without this a source sending endless blanks or one endless comment would fill the
        // memory. It is tested before a block is added, so head may end up to one block past the
        // limit.
        if (head.size() >= kMaxPrologBytes)
            fail(QStringLiteral("XML prolog runs past %1 bytes").arg(kMaxPrologBytes));
        const qsizetype before = head.size();
        // Grown by a full block so that the source can write straight behind the bytes already
        // there, then cut back to what really came.
        head.resize(before + kStep);
        const qsizetype n = reader_->pullSource(head.data() + before, kStep);
        head.truncate(before + n);
        if (n == 0)
            break; // the whole document is here; the reader tells what is wrong with it
    }
    // Here xmlString_ holds only the document's beginning, which requireElementType() logs. A
    // character split by the cut comes out as a replacement character.
    xmlString_ = QString::fromUtf8(head.left(kLoggedHead));

    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    reader_->reader = xmlReaderForIO(&Reader::onRead, nullptr, reader_.get(), nullptr, "UTF-8",
                                     XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
    // Opening the reader may already ask for input. If the source threw then, its own exception
    // tells more than the general one from openReader().
    if (reader_->reader == nullptr && reader_->sourceFailure)
        std::rethrow_exception(reader_->sourceFailure);
    openReader();
}

void Parser::openReader()
{
    // fail() throws, so a Parser that has been constructed has a reader, and the other methods use
    // it without asking.
    if (reader_->reader == nullptr)
        fail(QStringLiteral("Unable to open an XML reader"));
    xmlTextReaderSetStructuredErrorHandler(reader_->reader, &Reader::onError, reader_.get());
}

Parser::~Parser() = default;

// Never returns. Callers go on after it without an else, so it must keep throwing.
void Parser::fail(const QString& reason) const
{
    Log::error([&] { return QStringLiteral("XML parsing error: %1").arg(reason); });
    throw XmlParsingException(reason);
}

int Parser::read()
{
    // The end and every failure in this method set atEnd_, so a caller that goes on reading after
    // either gets an exception, and a loop waiting for an end tag cannot run forever.
    if (atEnd_)
        fail(QStringLiteral("Read past the end of the XML document"));
    const int result = xmlTextReaderRead(reader_->reader);
    started_ = true;
    if (result == 0) {
        atEnd_ = true;
        return 0;
    }
    if (result < 0) {
        atEnd_ = true;
        // Comes before the parse error: the broken XML is then only the result of input that
        // stopped.
        if (reader_->sourceFailure)
            std::rethrow_exception(reader_->sourceFailure);
        if (reader_->firstError.isEmpty())
            fail(QStringLiteral("Malformed XML"));
        fail(QStringLiteral("Malformed XML at line %1: %2")
                 .arg(reader_->firstErrorLine)
                 .arg(reader_->firstError));
    }
    const int type = xmlTextReaderNodeType(reader_->reader);
    // Entity substitution is not switched on for the reader, so a reference to an entity other
    // than the built-in ones shows up as a node of its own. It is refused as well, since only a
    // document type could have declared it.
    if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE) {
        atEnd_ = true;
        fail(QStringLiteral("XML document declares a document type"));
    }
    // The root has depth 0, and text counts one deeper than its element. The limit also bounds the
    // recursion of skipContent().
    if (xmlTextReaderDepth(reader_->reader) > kMaxDepth) {
        atEnd_ = true;
        fail(QStringLiteral("XML nested deeper than %1 elements").arg(kMaxDepth));
    }
    return 1;
}

int Parser::nodeType() const
{
    // 0 is the reader's own value for "no node". It equals neither an element's begin nor its end,
    // so the checks built on it fail in an orderly way before the first read() and after the end.
    if (!started_ || atEnd_)
        return 0;
    return xmlTextReaderNodeType(reader_->reader);
}

bool Parser::isEmptyElement() const
{
    // A self-closing `<c/>` yields no end node, so a walk has to ask this before it waits for one.
    // `<c></c>` answers false and does yield one.
    return started_ && !atEnd_ && xmlTextReaderIsEmptyElement(reader_->reader) == 1;
}

// The characters belong to the reader. Whoever needs the name after moving on has to copy it, as
// skipContent() does.
const char* Parser::constName() const
{
    if (!started_ || atEnd_)
        return "";
    const xmlChar* n = xmlTextReaderConstName(reader_->reader);
    return n != nullptr ? chars(n) : "";
}

QString Parser::name() const
{
    return QString::fromUtf8(constName());
}

bool Parser::isElement(const char* name) const
{
    return name != nullptr && std::strcmp(constName(), name) == 0;
}

bool Parser::isElement(const QString& name) const
{
    // Qt holds a null text equal to an empty one, so without the first test a null name would
    // match when there is no current node.
    return !name.isNull() && name == name.fromUtf8(constName());
}

bool Parser::isElementName(const QString& name, const QString& actualName)
{
    return !name.isNull() && name == actualName;
}

QString Parser::extendedName(const char* name) const
{
    // A roster names the same few properties for every contact: their names are made once.
    const qsizetype length = qsizetype(std::strlen(name));
    // Compares bytes, so a name seen before costs neither a conversion nor an allocation; the
    // texts handed out share their data.
    for (const auto& [bytes, text] : extendedNames_) {
        if (bytes.size() == length && std::memcmp(bytes.constData(), name, size_t(length)) == 0)
            return text;
    }
    const QString text = QString::fromUtf8(name, length);
    // Once the list is full, new names are still converted but no longer kept, so that neither the
    // list nor the search through it can grow with the document.
    if (extendedNames_.size() < kKeptExtendedNames)
        extendedNames_.append({QByteArray(name, length), text});
    return text;
}

// The node stays with the reader and is good only until the next read(). It may be a text node;
// findAttribute() and eachAttribute() answer that with nothing.
xmlNodePtr Parser::currentElement() const
{
    if (!started_ || atEnd_)
        return nullptr;
    return xmlTextReaderCurrentNode(reader_->reader);
}

QString Parser::readAttribute(const char* name) const
{
    return attributeText(findAttribute(currentElement(), name));
}

std::int32_t Parser::readIntAttribute(const char* name) const
{
    return attributeInt(findAttribute(currentElement(), name));
}

std::int64_t Parser::readLongAttribute(const char* name) const
{
    return attributeLong(findAttribute(currentElement(), name));
}

bool Parser::readBooleanAttribute(const char* name) const
{
    return attributeIsTrue(findAttribute(currentElement(), name));
}

void Parser::requireElementType(int type, const char* name) const
{
    // Also catches a call before the first read() or after the end: the type is then 0 and the
    // name empty, and the exception below reports them.
    const int actualType = nodeType();
    if (actualType == type && isElement(name))
        return;
    const QString actualName = this->name();
    const QString expectedName = QString::fromUtf8(name);
    if (Log::isErrorEnabled()) {
        Log::error(
            QStringLiteral("Unexpected XML element type for nodeName %1, expected %2, actual nodeName %3, "
                           "actual type %4")
                .arg(expectedName)
                .arg(type)
                .arg(actualName)
                .arg(actualType));
        Log::error(QStringLiteral("-- START XML --\n%1\n--  END XML --").arg(LogMask::xmlShape(xmlString_)));
    }
    throw XmlParsingException(QStringLiteral("Unexpected Node: %1, %2, expected: %3, %4")
                                  .arg(actualType)
                                  .arg(actualName)
                                  .arg(type)
                                  .arg(expectedName));
}

// Goes from the start tag to the end tag: `<p/>` needs no step, `<p></p>` one, `<p>hi</p>` two.
// The first two give a null text. An element that follows the text, as in `<p>hi<b/></p>`, fails
// the check for the end tag and throws.
QString Parser::readTextToEndElement(const char* name)
{
    requireBeginElement(name);
    if (isEmptyElement())
        return QString();
    read();
    QString value;
    if (!isAtElementEnd()) {
        // Copied before the next read(), as the value belongs to the node the reader is about to
        // leave.
        value = text(xmlTextReaderConstValue(reader_->reader));
        read();
    }
    requireEndElement(name);
    return value;
}

// Starts on the start tag. Each nested element is used up by its own call, so an end seen in this
// loop is the element's own: in `<a><b>x</b></a>` the inner call takes x and the end of b, and the
// next step here meets the end of a.
void Parser::skipContent(const char* name, bool logNested)
{
    if (isEmptyElement())
        return;
    for (;;) {
        read();
        if (isAtElementEnd())
            break;
        if (!isAtElementBegin())
            continue;
        // A copy, because the inner call moves the reader and still needs the name for its check
        // at the end.
        const QByteArray nested(constName());
        if (logNested)
            Log::error([&] {
                return QStringLiteral("UNEXPECTED TAG INSIDE CALLBACK: %1").arg(QString::fromUtf8(nested));
            });
        skipContent(nested.constData(), logNested);
    }
    requireEndElement(name);
}

// An element nobody knows is logged and passed over instead of failing the whole document. The
// elements inside it are logged too.
void Parser::handleUnexpectedTag(const QString& name)
{
    Log::error([&] { return QStringLiteral("UNEXPECTED TAG INSIDE CALLBACK: %1").arg(name); });
    skipContent(name.toUtf8().constData(), true);
}

void Parser::skipCurrentElement()
{
    const QByteArray name(constName());
    skipContent(name.constData(), false);
}

void Parser::skipElement(const char* name)
{
    requireBeginElement(name);
    skipContent(name, false);
}

void Parser::checkCallResultIsSuccessful()
{
    requireBeginElement("body");
    const QString callResult = readAttribute("callResult");
    // On success the cursor stays on the start tag of `body`, so the caller can go on with what is
    // inside. A missing attribute is null and counts as a failure.
    if (callResult == QLatin1String("success"))
        return;
    const QString msg = readAttribute("msg");
    Log::error(
        [&] { return QStringLiteral("CALL RESULT ERROR, CALLRESULT=%1, MSG=%2").arg(callResult, msg); });
    // The server's own words go into the exception where there are some; otherwise it names the
    // result, as in `callResult=denied`.
    throw XmlParsingException(msg.isEmpty() ? QStringLiteral("callResult=%1").arg(callResult) : msg);
}

std::shared_ptr<UserAccount> Parser::knownAccount(const char* element) const
{
    // A batch names the same few accounts over and over.
    const xmlAttr* attribute = findAttribute(currentElement(), "a");
    const xmlChar* raw = attribute != nullptr ? simpleValue(attribute) : nullptr;
    // Compares the raw bytes before any text is made. A value of several nodes has no such bytes,
    // so it goes through the registry each time.
    if (raw != nullptr && lastAccount_ && std::strcmp(chars(raw), lastAccountKey_.constData()) == 0)
        return lastAccount_;
    const QString key = attributeText(attribute);
    std::shared_ptr<UserAccount> account;
    if (!key.isEmpty()) {
        User& registry = user();
        account = registry.existingUserAccountFromKey(key);
        // `svc:Ann` has its colon at 3 and is looked up again as service `svc` and user `ann`. A
        // colon at the very front names no service and gets no second try.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        // Keys hold lower-case user names; one spelled otherwise names the same account.
        if (!account && colon > 0)
            account = registry.existingUserAccountFromKey(
                ModelKeys::account(ServiceFromString(key.left(colon)), key.mid(colon + 1).toLower()));
    }
    // Kept under the spelling that was sent, so a differently cased key is also found at once next
    // time. Failures are not kept; each is looked up and logged anew.
    if (account && raw != nullptr) {
        lastAccountKey_ = QByteArray(chars(raw));
        lastAccount_ = account;
    }
    if (!account)
        Log::error([&] {
            return QStringLiteral("callback element %1 names no own account (%2), skipped")
                .arg(QString::fromUtf8(element), key.isEmpty() ? QStringLiteral("none") : key);
        });
    return account;
}

std::shared_ptr<BuddyAccount> Parser::readContact()
{
    requireBeginElement("c");
    const auto account = knownAccount("c");
    // One pass over the attributes: a roster batch holds thousands of these.
    QString username;
    QString nickname;
    QString subscription;
    QString pending;
    bool online = false;
    bool blocked = false;
    bool pelluneUser = false;
    eachAttribute(currentElement(), [&](const char* attributeName, xmlAttrPtr attribute) {
        if (sameName(attributeName, "u"))
            username = attributeText(attribute);
        else if (sameName(attributeName, "n"))
            nickname = attributeText(attribute);
        else if (sameName(attributeName, "o"))
            online = attributeIsTrue(attribute);
        else if (sameName(attributeName, "blk"))
            blocked = attributeIsTrue(attribute);
        else if (sameName(attributeName, "sp"))
            subscription = attributeText(attribute);
        else if (sameName(attributeName, "pd"))
            pending = attributeText(attribute);
        else if (sameName(attributeName, "bu"))
            pelluneUser = attributeIsTrue(attribute);
    });
    // Nothing has been read since the start tag, which is where skipElement() needs the cursor.
    // Skipping the element's content lets the batch go on with the next contact.
    if (!account || username.isEmpty() || !InputCaps::nameFits(username, "contact user name")) {
        if (account && username.isEmpty())
            Log::error(QStringLiteral("callback element c without user name, skipped"));
        skipElement("c");
        return nullptr;
    }
    auto contact = std::make_shared<BuddyAccount>(account, username);
    contact->setNickname(InputCaps::cut(nickname, InputCaps::kName, "contact nickname"));
    contact->setOnline(online);
    contact->setBlocked(blocked);
    contact->setSubscription(subscription);
    contact->setPending(pending);
    contact->setPelluneUser(pelluneUser);
    int properties = 0;
    // A second pass, since the properties need the contact to exist. `x_color` is stored as
    // `color`. Looking at the second character is fine even for a name of just "x", where it is
    // the terminator. Names past the cap are counted but not stored.
    eachAttribute(currentElement(), [&](const char* attributeName, xmlAttrPtr attribute) {
        if (attributeName[0] == 'x' && attributeName[1] == '_' && ++properties <= InputCaps::kEntryParts)
            contact->setExtendedProperty(extendedName(attributeName + 2), attributeText(attribute));
    });
    // Beyond the caps the parts of one entry are dropped, so no entry costs more than a few.
    int parts = 0;
    const auto takesPart = [&parts, &username] {
        // Resources and groups share the counter. Calls up to the cap answer true, the one right
        // after it logs and answers false, and later ones answer false in silence, so a contact is
        // logged once at most.
        if (++parts != InputCaps::kEntryParts + 1)
            return parts <= InputCaps::kEntryParts;
        Log::error([&] {
            return QStringLiteral("contact %1 has more than %2 resources and groups, the rest dropped")
                .arg(username.left(64), QString::number(InputCaps::kEntryParts));
        });
        return false;
    };

    if (isEmptyElement())
        return contact;
    for (;;) {
        read();
        if (isAtElementEnd())
            break;
        if (!isAtElementBegin())
            continue;
        if (isElement("p")) {
            // Starts out empty rather than null, so a resource without a name is handed on as an
            // empty one.
            QString resourceName = QStringLiteral("");
            QString mode;
            QString status;
            std::int32_t priority = 0;
            eachAttribute(currentElement(), [&](const char* attributeName, xmlAttrPtr attribute) {
                if (sameName(attributeName, "r"))
                    resourceName = attributeText(attribute);
                else if (sameName(attributeName, "m"))
                    mode = attributeText(attribute);
                else if (sameName(attributeName, "s"))
                    status = attributeText(attribute);
                else if (sameName(attributeName, "p"))
                    priority = attributeInt(attribute);
            });
            if (takesPart())
                contact->addResourceAllFields(InputCaps::cut(resourceName, InputCaps::kName, "resource name"),
                                              Resource::modeFromString(mode),
                                              InputCaps::cut(status, InputCaps::kStatusText, "status text"),
                                              priority);
            // Done even when the part was dropped: the cursor must reach the end of `p`, or the
            // loop would take that for the end of the contact.
            readTextToEndElement("p");
        } else if (isElement("g")) {
            const QString group = readTextToEndElement("g");
            // The order matters: an empty group is sorted out first and does not use up one of the
            // parts.
            if (!group.isEmpty() && takesPart())
                contact->addGroup(InputCaps::cut(group, InputCaps::kName, "group name"));
        } else {
            handleUnexpectedTag(name());
        }
    }
    requireEndElement("c");
    return contact;
}

std::shared_ptr<UserAccount> Parser::readConnectionEvent(bool& outputConnected,
                                                         std::shared_ptr<ZWError>& outputError)
{
    requireBeginElement("cn");
    // Set before the early returns below. Only `disconnected` is accepted, so this stays false
    // whenever the method returns; a disconnection without an error leaves outputError null.
    outputConnected = false;
    outputError.reset();
    const auto account = knownAccount("cn");
    const bool isError = readBooleanAttribute("e");
    const QString type = readAttribute("t");
    const QString message = readTextToEndElement("cn");
    // Judged only after the element has been read to its end, so returning null leaves the walk in
    // step.
    if (type != QLatin1String("disconnected")) {
        Log::error(
            [&] { return QStringLiteral("Unexpected connection type: %1, element skipped").arg(type); });
        return nullptr;
    }
    if (!account)
        return nullptr;
    if (isError)
        outputError = ZWError::errorWithType(QString::fromLatin1(ZWError::kDisconnectedException), message);
    return account;
}

std::shared_ptr<BuddyIconEvent> Parser::readBuddyIconEvent()
{
    requireBeginElement("bi");
    const auto account = knownAccount("bi");
    std::shared_ptr<BuddyIconEvent> event;
    // The attributes are read here, ahead of skipContent(), which may move the cursor off the
    // start tag.
    if (account)
        event = std::make_shared<BuddyIconEvent>(readAttribute("h"), account, readAttribute("c"),
                                                 readAttribute("d"));
    // Written self-closing; an explicit end tag is read through so the walk goes on after it.
    skipContent("bi", true);
    return event;
}

std::shared_ptr<ContactEvent> Parser::readContactEvent()
{
    requireBeginElement("ce");
    const auto account = knownAccount("ce");
    const QString contact = readAttribute("c");
    const QString type = readAttribute("t");
    const QString message = readTextToEndElement("ce");
    if (!account)
        return nullptr;
    // The element has already been read through, so a type that cannot be turned into an event
    // costs this one element and not the rest of the batch.
    try {
        return std::make_shared<ContactEvent>(ContactEvent::eventTypeFromString(type), account, contact,
                                              message);
    } catch (const PelluneException& e) {
        Log::error([&] { return QStringLiteral("%1, element skipped").arg(e.reason()); });
        return nullptr;
    }
}

std::shared_ptr<FileTransferRequest> Parser::readFileTransferRequest()
{
    requireBeginElement("ft");
    const auto account = knownAccount("ft");
    const QString from = readAttribute("f");
    const QString token = readAttribute("tk");
    const QString fileName = readAttribute("n");
    const std::int32_t size = readIntAttribute("sz");
    const QString message = readTextToEndElement("ft");
    // Tested last on purpose: an early return would leave the cursor in the middle of the element,
    // and the caller's next step would meet its text or end tag.
    if (!account)
        return nullptr;
    return std::make_shared<FileTransferRequest>(fileName, size, account, from, message, token);
}

std::shared_ptr<AccountPropertyChangeEvent> Parser::readAccountProperty()
{
    requireBeginElement("ap");
    const auto account = knownAccount("ap");
    const QString propertyName = readAttribute("n");
    const QString value = readAttribute("v");
    readTextToEndElement("ap");
    if (!account)
        return nullptr;
    return std::make_shared<AccountPropertyChangeEvent>(account, propertyName, value);
}

namespace {

// A file a contact sent as a link: known by its address, its bytes not kept here.
std::shared_ptr<InstantMessage> linkTransfer(const std::shared_ptr<UserAccount>& account,
                                             const QString& buddyUsername, const QString& fileName,
                                             std::int32_t length, const QString& url)
{
    // A negative length becomes 0 before the cast; -1 would otherwise turn into 4294967295.
    auto transfer = FileTransfer::initForReceiveFile(account, buddyUsername, fileName,
                                                     static_cast<std::uint32_t>(std::max(length, 0)),
                                                     QString(), QString());
    transfer->setLinkURL(url);
    transfer->updateState(FileTransfer::StateLinkOnly, 0);
    return transfer;
}

// "user/resource": each part made from the attribute's bytes, without the whole as a text first.
void splitSender(const xmlAttr* attribute, QString& username, QString& resource)
{
    if (const xmlChar* value = simpleValue(attribute)) {
        const char* raw = chars(value);
        // The first slash divides, so `ann/phone/2` gives `ann` and `phone/2`. Cutting the raw
        // bytes is fine because the byte of '/' never occurs inside a longer UTF-8 sequence.
        // Without a slash the resource keeps what the caller put there.
        const char* slash = std::strchr(raw, '/');
        if (slash == nullptr) {
            username = text(value);
            return;
        }
        username = QString::fromUtf8(raw, slash - raw);
        resource = QString::fromUtf8(slash + 1);
        return;
    }
    const QString from = attributeText(attribute);
    const qsizetype slash = from.indexOf(QLatin1Char('/'));
    username = slash < 0 ? from : from.left(slash);
    resource = slash < 0 ? QString() : from.mid(slash + 1);
}

QDateTime localTime(std::int64_t serverMilliseconds)
{
    // A double holds whole numbers exactly up to 2^53, far beyond any present-day time in
    // milliseconds.
    return ServerClockPort::localTimeFromServerTime(static_cast<double>(serverMilliseconds));
}

} // namespace

std::shared_ptr<InstantMessage> Parser::readMessage()
{
    requireBeginElement("m");
    const auto account = knownAccount("m");
    // One pass over the attributes: a flood or a backlog holds thousands of these.
    QString buddyUsername;
    QString resourceName;
    QString room;
    QString threadId;
    bool self = false;
    QString messageId;
    std::int64_t ts = 0;
    bool offline = false;
    bool autoReply = false;
    QString errorCode;
    QString errorMessage;
    QString fileUrl;
    QString fileName;
    std::int32_t fileLength = 0;
    // Each value is copied out here, because reading the text below moves the cursor. Attributes
    // not named here are passed over.
    eachAttribute(currentElement(), [&](const char* attributeName, xmlAttrPtr attribute) {
        if (sameName(attributeName, "f"))
            splitSender(attribute, buddyUsername, resourceName);
        else if (sameName(attributeName, "rm"))
            room = attributeText(attribute);
        else if (sameName(attributeName, "tid"))
            threadId = attributeText(attribute);
        else if (sameName(attributeName, "self"))
            self = attributeIsTrue(attribute);
        else if (sameName(attributeName, "msgid"))
            messageId = attributeText(attribute);
        else if (sameName(attributeName, "ts"))
            ts = attributeLong(attribute);
        else if (sameName(attributeName, "mo"))
            offline = attributeIsTrue(attribute);
        else if (sameName(attributeName, "ma"))
            autoReply = attributeIsTrue(attribute);
        else if (sameName(attributeName, "mec"))
            errorCode = attributeText(attribute);
        else if (sameName(attributeName, "mem"))
            errorMessage = attributeText(attribute);
        else if (sameName(attributeName, "ft_url"))
            fileUrl = attributeText(attribute);
        else if (sameName(attributeName, "ft_name"))
            fileName = attributeText(attribute);
        else if (sameName(attributeName, "ft_length"))
            fileLength = attributeInt(attribute);
    });
    if (!room.isEmpty())
        Log::debug([&] { return QStringLiteral("**** SWITCHBOARD: %1 ******").arg(room); });
    if (!threadId.isEmpty())
        Log::error([&] { return QStringLiteral("***** THREADID: %1 *******").arg(threadId); });
    // Too long a text is shortened and the message kept, whereas a sender or room name that does
    // not fit drops the message: a shortened name would point to someone else.
    const QString body = InputCaps::cut(readTextToEndElement("m"), InputCaps::kMessageText, "message text");
    if (!account || !InputCaps::nameFits(buddyUsername, "sender name") ||
        !InputCaps::nameFits(room, "room name"))
        return nullptr;

    std::shared_ptr<InstantMessage> message;
    // The presence of the attribute decides, not its content, so an empty address still makes this
    // a link.
    if (!fileUrl.isNull()) {
        message = linkTransfer(account, buddyUsername, fileName, fileLength, fileUrl);
    } else {
        message = InstantMessage::initWithUserAccount(account, buddyUsername, resourceName, self,
                                                      localTime(ts), body);
    }
    // This and the next three are set only when the server sent them, so otherwise the message
    // keeps the values it was made with.
    if (!room.isEmpty())
        message->setRoomName(room);
    // A code that is not numeric counts as 0. An error text without a code is ignored.
    if (!errorCode.isEmpty())
        message->setError(Util::toInt(errorCode, 0), errorMessage);
    if (!messageId.isEmpty())
        message->setServerMessageId(messageId);
    if (!threadId.isEmpty())
        message->setServerThreadId(threadId);
    message->setOffline(offline);
    message->setAutoReply(autoReply);
    return message;
}

std::shared_ptr<InstantMessage> Parser::readSystemMessage()
{
    requireBeginElement("sys");
    const QString messageId = readAttribute("msgid");
    const QString from = readAttribute("f");
    const std::int64_t ts = readLongAttribute("ts");
    const QString body = InputCaps::cut(readTextToEndElement("sys"), InputCaps::kMessageText, "message text");
    // The element names no account, so the message goes under zwAccount(). A sender name that is
    // too long is cut here, not refused as in readMessage(), so the message still arrives.
    auto message = InstantMessage::initWithUserAccount(
        UserAccount::zwAccount(), InputCaps::cut(from, InputCaps::kName, "sender name"), QString(), false,
        localTime(ts), body);
    message->setServerMessageId(messageId);
    return message;
}

std::shared_ptr<InfoUpdatedEvent> Parser::readInfoUpdate()
{
    requireBeginElement("i");
    const QString itemName = readAttribute("n");
    const QString value = readTextToEndElement("i");
    // Without text the value is null, whether the element is self-closing or has an end tag.
    return std::make_shared<InfoUpdatedEvent>(itemName, value);
}

std::shared_ptr<AccountStatusChangeEvent> Parser::readAccountStatusChange()
{
    requireBeginElement("s");
    const auto account = knownAccount("s");
    const std::int32_t mode = Resource::modeFromString(readAttribute("m"));
    const QString message = InputCaps::cut(readAttribute("s"), InputCaps::kStatusText, "status text");
    // The text itself is not wanted; the call takes the cursor to the end of the element and makes
    // sure nothing is nested behind the text.
    readTextToEndElement("s");
    if (!account)
        return nullptr;
    return std::make_shared<AccountStatusChangeEvent>(account, mode, message);
}

std::shared_ptr<ChatRoomInvite> Parser::readRoomInvite()
{
    requireBeginElement("ri");
    const auto account = knownAccount("ri");
    std::shared_ptr<ChatRoomInvite> invitation;
    if (account)
        invitation = std::make_shared<ChatRoomInvite>(account, readAttribute("f"), readAttribute("rm"),
                                                      readAttribute("mg"), readAttribute("tk"));
    // Unlike readTextToEndElement(), this puts up with nested elements: they are logged and passed
    // over.
    skipContent("ri", true);
    return invitation;
}

std::shared_ptr<ThreadInfo> Parser::readThreadInfo()
{
    requireBeginElement("th");
    // The cast gives null both for an unknown account and for one of another kind. Either way the
    // element is read through and null is answered.
    auto account = std::dynamic_pointer_cast<HoxaAccount>(knownAccount("th"));
    std::shared_ptr<ThreadInfo> info;
    if (account) {
        info = std::make_shared<ThreadInfo>();
        info->setHoxaAccount(account);
        info->setThreadId(readAttribute("tid"));
        info->setMembershipId(readAttribute("mbid"));
        info->setSubject(readAttribute("sbj"));
        info->setUniqueName(readAttribute("n"));
    }
    readTextToEndElement("th");
    return info;
}

// Expects the cursor on the list's start tag, with its attributes already taken. A self-closing
// list gives nullopt, one with an end tag but no members an empty list.
std::optional<QStringList> Parser::readMembers(const char* name)
{
    if (isEmptyElement())
        return std::nullopt;
    QStringList members;
    for (;;) {
        read();
        if (isAtElementEnd())
            break;
        if (!isAtElementBegin())
            continue;
        if (isElement("b")) {
            const QString member = readTextToEndElement("b");
            // A name that is empty or does not fit drops that member alone; the others are still
            // reported.
            if (!member.isEmpty() && InputCaps::nameFits(member, "member name"))
                members.append(member);
        } else {
            handleUnexpectedTag(this->name());
        }
    }
    requireEndElement(name);
    return members;
}

std::optional<std::shared_ptr<ChatRoomEvent>> Parser::readRoomEvent()
{
    return readMemberEvent("re", "rm", false);
}

std::optional<std::shared_ptr<ChatRoomEvent>> Parser::readThreadEvent()
{
    return readMemberEvent("te", "tid", true);
}

// Has three outcomes: nullopt when the account is unknown, a null pointer inside the optional when
// the type is, and otherwise the event. Callers have to test both levels before they use it.
std::optional<std::shared_ptr<ChatRoomEvent>>
Parser::readMemberEvent(const char* element, const char* roomAttribute, bool isThread)
{
    requireBeginElement(element);
    const auto account = knownAccount(element);
    const QString room = readAttribute(roomAttribute);
    const QString type = readAttribute("t");
    const QDateTime serverTime = localTime(readLongAttribute("ts"));
    // Comes after the attributes, since it moves the cursor to the end of the element. A
    // self-closing element counts as one without members.
    const QStringList members = readMembers(element).value_or(QStringList());
    if (!account)
        return std::nullopt;
    if (type == QLatin1String("a"))
        return ChatRoomEvent::initRoomMembersAddedWithUserAccount(account, room, members, serverTime);
    if (type == QLatin1String("r"))
        return ChatRoomEvent::initRoomMembersRemovedWithUserAccount(account, room, members, serverTime);
    if (type == QLatin1String("e"))
        return ChatRoomEvent::initRoomEndedWithUserAccount(account, room, serverTime);
    if (type == QLatin1String("j"))
        return ChatRoomEvent::initRoomJoinedWithUserAccount(account, room, serverTime);
    // Rooms know no other types and tell nothing of them.
    if (!isThread)
        return std::shared_ptr<ChatRoomEvent>();
    if (type == QLatin1String("c"))
        return ChatRoomEvent::initRoomClosedWithUserAccount(account, room, serverTime);
    if (type == QLatin1String("l"))
        return ChatRoomEvent::initRoomListWithUserAccount(account, room, members, serverTime);
    // Reached for threads alone, as rooms have returned above; there `c` and `l` count as unknown
    // too.
    Log::error([&] { return QStringLiteral("unknown thread event type: %1").arg(type); });
    return std::shared_ptr<ChatRoomEvent>();
}

QString Parser::readSessionToken(QString& outputSocketUrl, QString& outputDirectHttpUrl,
                                 std::int32_t& outputStartingStanzaId, std::int64_t& outputTimestamp)
{
    requireBeginElement("sessionToken");
    // The outputs are filled while the cursor is still on the start tag; the token is the
    // element's text and is read last. A missing address comes out as null, a missing number as 0.
    outputDirectHttpUrl = readAttribute("directUrl");
    outputSocketUrl = readAttribute("socketUrl");
    outputStartingStanzaId = readIntAttribute("startingStanzaId");
    outputTimestamp = readLongAttribute("timestamp");
    return readTextToEndElement("sessionToken");
}

QString Parser::readLoginAccount(bool& outputIsError, QString& outputMessage, bool& outputAIMRateLimited)
{
    requireBeginElement("account");
    // A missing flag reads as false and a missing message as null, so all three outputs hold a
    // defined value even if reading the text then throws.
    outputIsError = readBooleanAttribute("error");
    outputMessage = readAttribute("msg");
    outputAIMRateLimited = readBooleanAttribute("aimRL");
    return readTextToEndElement("account");
}
