/*
 * Builds the XML text of the simulator's answers and callback stanzas. Each function fills an
 * Element and returns it as a string; such strings can be nested as children or joined by batch,
 * which wraps them in a successful body. Text and attribute values are escaped as they enter an
 * Element, while child XML goes in as it is. Escaping therefore happens once, at the innermost
 * level, and finished XML must not be passed as text.
 */
#include "SimXml.h"

// One element under construction: attributes in the order given, then text or children.
class SimXml::Element {
public:
    // Element names, like attribute names, are written unescaped, so they must already be valid
    // XML names.
    explicit Element(const QString& name) : m_name(name) {}

    // The leading space lets attributes follow the tag name directly. Repeated names aren't
    // detected, and XML forbids them, so a caller must give each name once.
    Element& attr(const QString& name, const QString& value)
    {
        m_attributes += QLatin1Char(' ') + name + QStringLiteral("=\"") + escape(value) + QLatin1Char('"');
        return *this;
    }
    // Left out when empty: the parser reads an absent attribute as none.
    Element& optional(const QString& name, const QString& value)
    {
        return value.isEmpty() ? *this : attr(name, value);
    }
    // Both values are written out; a caller that wants false to mean absent has to skip the call.
    Element& flag(const QString& name, bool value)
    {
        return attr(name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    Element& number(const QString& name, qint64 value) { return attr(name, QString::number(value)); }
    // Text and children share one string, so they appear in the order of the calls.
    Element& text(const QString& value)
    {
        m_inner += escape(value);
        return *this;
    }
    // Takes finished XML and adds it unescaped; plain text belongs in text(), or a stray "&" would
    // break the whole document.
    Element& child(const QString& xml)
    {
        m_inner += xml;
        return *this;
    }

    // Reads the parts without changing them. An element with no content still gets separate
    // opening and closing tags.
    QString closed() const { return open() + m_inner + QStringLiteral("</") + m_name + QLatin1Char('>'); }
    // Text and children are not written here, so this form suits elements that hold attributes
    // alone.
    QString selfClosed() const { return QLatin1Char('<') + m_name + m_attributes + QStringLiteral("/>"); }

private:
    QString open() const { return QLatin1Char('<') + m_name + m_attributes + QLatin1Char('>'); }

    QString m_name;
    QString m_attributes;
    QString m_inner;
};

// Replaces the characters that have a meaning in markup: "a&b" becomes "a&amp;b". An apostrophe
// may stay because attributes are written in double quotes. Characters beyond 16 bits arrive as
// two halves, both above the control range, and pass through in order.
QString SimXml::escape(const QString& text)
{
    QString out;
    // Enough when nothing needs escaping; otherwise the string grows as replacements are added.
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            // XML 1.0 has no place for other control characters.
            if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
                out += c;
        }
    }
    return out;
}

// A call with nothing to report still gets a body that carries the success result.
QString SimXml::success()
{
    return body({});
}

// The reason travels in an attribute, not as content, and is written even when empty.
QString SimXml::failure(const QString& message)
{
    return Element(QStringLiteral("body"))
        .attr(QStringLiteral("callResult"), QStringLiteral("error"))
        .attr(QStringLiteral("msg"), message)
        .closed();
}

// The inner string must be finished XML or empty, since it is added as a child without escaping.
QString SimXml::body(const QString& inner)
{
    return Element(QStringLiteral("body"))
        .attr(QStringLiteral("callResult"), QStringLiteral("success"))
        .child(inner)
        .closed();
}

// Joined without a separator, so no stray text lands between the elements. An empty list gives the
// same answer as success().
QString SimXml::batch(const QStringList& elements)
{
    return body(elements.join(QString()));
}

// Writes one roster entry: attributes for the contact itself, then a child for each resource and
// each group.
QString SimXml::contact(const Contact& c)
{
    Element e(QStringLiteral("c"));
    e.attr(QStringLiteral("a"), c.account)
        .attr(QStringLiteral("u"), c.user)
        .optional(QStringLiteral("n"), c.nickname);
    // The online flag is written either way, while the blocked flag and the one after the
    // subscription appear only when true.
    e.flag(QStringLiteral("o"), c.online);
    if (c.blocked)
        e.flag(QStringLiteral("blk"), true);
    e.optional(QStringLiteral("sp"), c.subscription).optional(QStringLiteral("pd"), c.pending);
    if (c.pelluneUser)
        e.flag(QStringLiteral("bu"), true);
    // The prefix keeps these names apart from the fixed attributes above. The names themselves go
    // in unescaped and must not repeat.
    for (const auto& [name, value] : c.extended)
        e.attr(QStringLiteral("x_") + name, value);
    // A contact without resources gets no such child. Inside it "p" names the priority attribute
    // as well as the element; a priority of 0 is still written.
    for (const Resource& r : c.resources) {
        e.child(Element(QStringLiteral("p"))
                    .attr(QStringLiteral("r"), r.name)
                    .attr(QStringLiteral("m"), r.mode)
                    .optional(QStringLiteral("s"), r.status)
                    .number(QStringLiteral("p"), r.priority)
                    .closed());
    }
    for (const QString& group : c.groups)
        e.child(Element(QStringLiteral("g")).text(group).closed());
    return e.closed();
}

// Writes a chat message with its details as attributes and its text as the content. Empty strings
// and false flags are left out, so a plain message stays short, but the account, sender and
// timestamp are there every time.
QString SimXml::message(const Message& m)
{
    Element e(QStringLiteral("m"));
    e.attr(QStringLiteral("a"), m.account).attr(QStringLiteral("f"), m.from);
    e.optional(QStringLiteral("rm"), m.room).optional(QStringLiteral("tid"), m.threadId);
    if (m.self)
        e.flag(QStringLiteral("self"), true);
    e.optional(QStringLiteral("msgid"), m.msgId).number(QStringLiteral("ts"), m.ts);
    if (m.offline)
        e.flag(QStringLiteral("mo"), true);
    if (m.autoReply)
        e.flag(QStringLiteral("ma"), true);
    e.optional(QStringLiteral("mec"), m.errorCode).optional(QStringLiteral("mem"), m.errorMessage);
    // The address decides whether the message carries a file: without it, name and length are
    // dropped too. A negative length is sent as 0, so -1 becomes 0.
    if (!m.fileUrl.isEmpty()) {
        e.attr(QStringLiteral("ft_url"), m.fileUrl).attr(QStringLiteral("ft_name"), m.fileName);
        e.number(QStringLiteral("ft_length"), qMax<qint64>(m.fileLength, 0));
    }
    return e.text(m.text).closed();
}

// The type is fixed; the error flag tells a failure from an ordinary sign-off, and is written in
// both cases.
QString SimXml::disconnected(const QString& account, bool isError, const QString& text)
{
    return Element(QStringLiteral("cn"))
        .attr(QStringLiteral("a"), account)
        .attr(QStringLiteral("t"), QStringLiteral("disconnected"))
        .flag(QStringLiteral("e"), isError)
        .text(text)
        .closed();
}

// The hash is sent even when empty, but the contact and the data are left out when empty, so an
// icon can be announced by its hash alone.
QString SimXml::buddyIcon(const QString& account, const QString& contact, const QString& hash,
                          const QString& dataBase64)
{
    return Element(QStringLiteral("bi"))
        .attr(QStringLiteral("a"), account)
        .optional(QStringLiteral("c"), contact)
        .attr(QStringLiteral("h"), hash)
        .optional(QStringLiteral("d"), dataBase64)
        .selfClosed();
}

// The event type is passed through unchecked, and the message becomes the content, which may be
// empty.
QString SimXml::contactEvent(const QString& account, const QString& contact, const QString& type,
                             const QString& message)
{
    return Element(QStringLiteral("ce"))
        .attr(QStringLiteral("a"), account)
        .attr(QStringLiteral("c"), contact)
        .attr(QStringLiteral("t"), type)
        .text(message)
        .closed();
}

// The token and file details are attributes; the sender's message is the content. The size is
// written as given, without the lower limit that message() applies to its file length.
QString SimXml::fileOffer(const QString& account, const QString& from, const QString& token,
                          const QString& fileName, qint64 size, const QString& message)
{
    return Element(QStringLiteral("ft"))
        .attr(QStringLiteral("a"), account)
        .attr(QStringLiteral("f"), from)
        .attr(QStringLiteral("tk"), token)
        .attr(QStringLiteral("n"), fileName)
        .number(QStringLiteral("sz"), size)
        .text(message)
        .closed();
}

// The value is an attribute written even when empty, so a property set to nothing still differs
// from one with no value at all.
QString SimXml::accountProperty(const QString& account, const QString& name, const QString& value)
{
    return Element(QStringLiteral("ap"))
        .attr(QStringLiteral("a"), account)
        .attr(QStringLiteral("n"), name)
        .attr(QStringLiteral("v"), value)
        .closed();
}

QString SimXml::endSession(const QString& text)
{
    return Element(QStringLiteral("e")).text(text).closed();
}

QString SimXml::systemMessage(const QString& msgId, const QString& from, qint64 ts, const QString& text)
{
    return Element(QStringLiteral("sys"))
        .attr(QStringLiteral("msgid"), msgId)
        .attr(QStringLiteral("f"), from)
        .number(QStringLiteral("ts"), ts)
        .text(text)
        .closed();
}

// Unlike accountProperty, this puts the value in the content and names no account.
QString SimXml::info(const QString& name, const QString& value)
{
    return Element(QStringLiteral("i")).attr(QStringLiteral("n"), name).text(value).closed();
}

// The status text is left out when empty, while the mode is written regardless.
QString SimXml::accountStatus(const QString& account, const QString& mode, const QString& message)
{
    return Element(QStringLiteral("s"))
        .attr(QStringLiteral("a"), account)
        .attr(QStringLiteral("m"), mode)
        .optional(QStringLiteral("s"), message)
        .closed();
}

// Even the message is an attribute here, so nothing is lost by the self-closing form.
QString SimXml::roomInvite(const QString& account, const QString& room, const QString& from,
                           const QString& token, const QString& message)
{
    return Element(QStringLiteral("ri"))
        .attr(QStringLiteral("a"), account)
        .attr(QStringLiteral("rm"), room)
        .attr(QStringLiteral("f"), from)
        .attr(QStringLiteral("tk"), token)
        .optional(QStringLiteral("mg"), message)
        .selfClosed();
}

// An element without a member list is written self-closing, so the parser gives it none at all.
QString SimXml::memberEvent(const QString& name, const QString& idName, const QString& account,
                            const QString& id, const QString& type, qint64 ts, const QStringList& members,
                            bool listed)
{
    // Shared by room and thread events, which differ in the element name and in the attribute that
    // holds the id.
    Element e(name);
    e.attr(QStringLiteral("a"), account)
        .attr(idName, id)
        .attr(QStringLiteral("t"), type)
        .number(QStringLiteral("ts"), ts);
    // The flag decides, not the list: a listed event with no members still gets an opening and a
    // closing tag, and an unlisted one drops any members passed in.
    if (!listed)
        return e.selfClosed();
    for (const QString& member : members)
        e.child(Element(QStringLiteral("b")).text(member).closed());
    return e.closed();
}

QString SimXml::roomEvent(const QString& account, const QString& room, const QString& type, qint64 ts,
                          const QStringList& members)
{
    // Types "a" and "r" carry members; for any other type the members argument is ignored.
    const bool listed = type == QLatin1String("a") || type == QLatin1String("r");
    return memberEvent(QStringLiteral("re"), QStringLiteral("rm"), account, room, type, ts, members, listed);
}

// Account and thread id are written every time; an empty membership id, subject or unique name is
// left out.
QString SimXml::threadInfo(const QString& account, const QString& threadId, const QString& membershipId,
                           const QString& subject, const QString& uniqueName)
{
    return Element(QStringLiteral("th"))
        .attr(QStringLiteral("a"), account)
        .attr(QStringLiteral("tid"), threadId)
        .optional(QStringLiteral("mbid"), membershipId)
        .optional(QStringLiteral("sbj"), subject)
        .optional(QStringLiteral("n"), uniqueName)
        .closed();
}

QString SimXml::threadEvent(const QString& account, const QString& threadId, const QString& type, qint64 ts,
                            const QStringList& members)
{
    // Threads list members for "l" as well, which a room event would send without them.
    const bool listed =
        type == QLatin1String("a") || type == QLatin1String("r") || type == QLatin1String("l");
    return memberEvent(QStringLiteral("te"), QStringLiteral("tid"), account, threadId, type, ts, members,
                       listed);
}

// The general form for elements without a function of their own. Attributes keep the order of the
// list, and empty values are written, not skipped.
QString SimXml::element(const QString& name, const QList<QPair<QString, QString>>& attributes,
                        const QString& text)
{
    Element e(name);
    for (const auto& [key, value] : attributes)
        e.attr(key, value);
    return e.text(text).closed();
}

// The token is the content and the rest attributes. Both addresses are written even when empty, so
// the client finds the attributes either way.
QString SimXml::sessionToken(const QString& token, const QString& directUrl, const QString& socketUrl,
                             int startingStanzaId, qint64 timestamp)
{
    return Element(QStringLiteral("sessionToken"))
        .attr(QStringLiteral("directUrl"), directUrl)
        .attr(QStringLiteral("socketUrl"), socketUrl)
        .number(QStringLiteral("startingStanzaId"), startingStanzaId)
        .number(QStringLiteral("timestamp"), timestamp)
        .text(token)
        .closed();
}

// The content is the account key, which ties each result to its account when several are answered
// together.
QString SimXml::loginAccount(const QString& key, bool isError, const QString& message)
{
    return Element(QStringLiteral("account"))
        .flag(QStringLiteral("error"), isError)
        .optional(QStringLiteral("msg"), message)
        .text(key)
        .closed();
}

// The response is written every time, the hash only when there is one.
QString SimXml::setIcon(const QString& response, const QString& hash)
{
    return Element(QStringLiteral("setIcon"))
        .attr(QStringLiteral("response"), response)
        .optional(QStringLiteral("buddyIconHash"), hash)
        .closed();
}

QString SimXml::transfer(const QString& response, const QString& token)
{
    return Element(QStringLiteral("transfer"))
        .attr(QStringLiteral("response"), response)
        .attr(QStringLiteral("transferToken"), token)
        .closed();
}

// Escaping matters for addresses with several query parameters: the "&" between them is written as
// an entity, and the parser turns it back.
QString SimXml::url(const QString& address)
{
    return Element(QStringLiteral("url")).text(address).closed();
}

QString SimXml::userCreation(qint64 userId, qint64 credId, bool verified)
{
    return Element(QStringLiteral("userCreation"))
        .number(QStringLiteral("userId"), userId)
        .number(QStringLiteral("credId"), credId)
        .flag(QStringLiteral("verified"), verified)
        .closed();
}

// Uses the element name of threadEvent but no attributes, so a reader can't tell thread or account
// from it. An empty list gives an empty element.
QString SimXml::threadMembers(const QStringList& members)
{
    Element e(QStringLiteral("te"));
    for (const QString& member : members)
        e.child(Element(QStringLiteral("b")).text(member).closed());
    return e.closed();
}
