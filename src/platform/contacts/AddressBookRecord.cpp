/*
 * Reads a person's names, email addresses, phone numbers, handles and picture out of a vCard on
 * demand, and turns edits into changes of that card. The getters work from card_ at each call and
 * cache nothing, so an edit shows at once. Setters go through change(), which lets apply() edit
 * card_ and remembers the Change in pending_ if the card came out different; rebase() replays that
 * list on a newer card and saved() empties it. Handles are read by handleOf() and compared by
 * handleKey(), so different spellings of one handle count as one.
 */
#include "platform/contacts/AddressBookRecord.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace {

// What handleOf() makes of a property; neither part is empty in a result it returns.
struct Handle {
    QString service;
    QString username;
};

const QLatin1String kMySpace("myspace");
const QLatin1String kSametime("sametime");
const QLatin1String kFacebook("facebook");

struct NamePair {
    const char* name;
    QLatin1String service;
};

// Fields of the programs that wrote handles before IMPP. The first five are the ones written: every
// common program reads them.
const NamePair kHandleFields[] = {
    {"X-AIM", kInstantMessageServiceAIM},
    {"X-JABBER", kInstantMessageServiceJabber},
    {"X-MSN", kInstantMessageServiceMSN},
    {"X-YAHOO", kInstantMessageServiceYahoo},
    {"X-ICQ", kInstantMessageServiceICQ},
    {"X-GTALK", kInstantMessageServiceJabber},
    {"X-GOOGLE-TALK", kInstantMessageServiceJabber},
    {"X-MYSPACE", kMySpace},
    {"X-SKYPE", QLatin1String("Skype")},
    {"X-SKYPE-USERNAME", QLatin1String("Skype")},
    {"X-QQ", QLatin1String("QQ")},
    {"X-GADUGADU", QLatin1String("GaduGadu")},
};

// Read in both directions. For writing, schemeForService() takes the first row with the service,
// so "xmpp" must stay ahead of "jabber" and "gtalk", and "msnim" ahead of "msn"; the later rows
// serve reading only.
const NamePair kSchemes[] = {
    {"aim", kInstantMessageServiceAIM},
    {"xmpp", kInstantMessageServiceJabber},
    {"icq", kInstantMessageServiceICQ},
    {"msnim", kInstantMessageServiceMSN},
    {"ymsgr", kInstantMessageServiceYahoo},
    {"myspaceim", kMySpace},
    {"sametime", kSametime},
    {"jabber", kInstantMessageServiceJabber},
    {"gtalk", kInstantMessageServiceJabber},
    {"msn", kInstantMessageServiceMSN},
    {"yahoo", kInstantMessageServiceYahoo},
    {"facebook", kFacebook},
    {"skype", QLatin1String("Skype")},
};

// Service names as other programs spell them (X-SERVICE-TYPE), without case, spaces or dashes.
const NamePair kServiceSpellings[] = {
    {"aim", kInstantMessageServiceAIM},
    {"jabber", kInstantMessageServiceJabber},
    {"xmpp", kInstantMessageServiceJabber},
    {"googletalk", kInstantMessageServiceJabber},
    {"gtalk", kInstantMessageServiceJabber},
    {"icq", kInstantMessageServiceICQ},
    {"msn", kInstantMessageServiceMSN},
    {"windowslive", kInstantMessageServiceMSN},
    {"yahoo", kInstantMessageServiceYahoo},
    {"myspace", kMySpace},
    {"sametime", kSametime},
    {"facebook", kFacebook},
};

// "Google-Talk" and "google talk" both become "googletalk" and so map to Jabber. A name not in the
// table keeps its own spelling, only trimmed, so unknown services survive.
QString knownService(const QString& spelled)
{
    QString plain = spelled.toLower();
    plain.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    for (const NamePair& s : kServiceSpellings) {
        if (plain == QLatin1String(s.name))
            return s.service;
    }
    return spelled.trimmed();
}

// Expects a lower-case scheme, which handleOf() provides. An unknown scheme serves as the service
// name itself, so its handle is still listed.
QString serviceForScheme(const QString& scheme)
{
    for (const NamePair& s : kSchemes) {
        if (scheme == QLatin1String(s.name))
            return s.service;
    }
    return scheme;
}

// The reverse of serviceForScheme(). A service without a row gets a scheme built from its ASCII
// letters and digits: "My Chat 2" gives "mychat2", and a name with none of them gives "x-im", so
// the URI never starts with a bare colon.
QString schemeForService(const QString& service)
{
    if (service == kFacebook)
        return QStringLiteral("xmpp"); // its chat was XMPP; the service type says which it is
    for (const NamePair& s : kSchemes) {
        if (service == s.service)
            return QString::fromLatin1(s.name);
    }
    QString scheme;
    for (const QChar c : service.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            scheme += c;
    }
    return scheme.isEmpty() ? QStringLiteral("x-im") : scheme;
}

// Looks only at the first five rows, so their place in the table matters: a row inserted among
// them would change what gets written. An empty result sends AddHandle to IMPP instead.
QString fieldForService(const QString& service)
{
    for (int i = 0; i < 5; ++i) {
        if (service == kHandleFields[i].service)
            return QString::fromLatin1(kHandleFields[i].name);
    }
    return QString();
}

// The user name of an IMPP value: "xmpp:a@b", "aim:goim?screenname=a", "ymsgr:sendIM?a".
QString usernameFromUri(const QString& rest)
{
    QString r = rest.startsWith(QLatin1String("//")) ? rest.mid(2) : rest;
    // The text before "?" is either the user or a verb. "goim?screenname=a" yields "a" from the
    // named item; "sendIM?a" yields "a" because the path is a known verb and the query has no "=";
    // "a@b?message" keeps "a@b".
    const qsizetype q = r.indexOf(QLatin1Char('?'));
    QString user = r;
    if (q >= 0) {
        const QString path = r.left(q);
        const QString query = r.mid(q + 1);
        static const QStringList verbs = {QStringLiteral("goim"),      QStringLiteral("sendim"),
                                          QStringLiteral("chat"),      QStringLiteral("call"),
                                          QStringLiteral("addfriend"), QStringLiteral("add")};
        user = path;
        bool found = false;
        for (const QString& item : query.split(QLatin1Char('&'))) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            const QString key = item.left(eq).toLower();
            // Without "=" eq is -1 and left() returns the whole item, so eq > 0 is what keeps a
            // bare word from passing as a key.
            if (eq > 0 && (key == QLatin1String("screenname") || key == QLatin1String("contact") ||
                           key == QLatin1String("name") || key == QLatin1String("id"))) {
                user = item.mid(eq + 1);
                found = true;
                break;
            }
        }
        if (!found && (path.isEmpty() || verbs.contains(path.toLower())) && !query.contains(QLatin1Char('=')))
            user = query;
    }
    // Decoding comes last, so an encoded "?", "&" or "=" inside a name is not mistaken for a
    // separator above.
    return QUrl::fromPercentEncoding(user.toUtf8()).trimmed();
}

// Gives nothing for a property that is no handle, or one whose user or service stays empty. An
// IMPP value without a scheme therefore needs an X-SERVICE-TYPE to count.
std::optional<Handle> handleOf(const VCardProperty& p)
{
    Handle h;
    if (p.name() == QLatin1String("IMPP")) {
        const QString value = p.textValue().trimmed();
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        const QStringList named = p.parameterValues(QStringLiteral("X-SERVICE-TYPE"));
        if (colon > 0) {
            h.service = serviceForScheme(value.left(colon).toLower());
            h.username = usernameFromUri(value.mid(colon + 1));
        } else {
            h.username = value;
        }
        // The named service overrules the scheme. Facebook handles depend on this: they are
        // written with the xmpp scheme and would otherwise read back as Jabber.
        if (!named.isEmpty() && !named.first().trimmed().isEmpty())
            h.service = knownService(named.first());
    } else {
        bool isField = false;
        for (const NamePair& f : kHandleFields) {
            if (p.name() == QLatin1String(f.name)) {
                h.service = f.service;
                isField = true;
                break;
            }
        }
        if (!isField)
            return std::nullopt;
        h.username = p.textValue().trimmed();
    }
    if (h.username.isEmpty() || h.service.isEmpty())
        return std::nullopt;
    return h;
}

// Case and spaces do not tell handles apart: service "AIM" with user "John Doe" gives
// "aim:johndoe". This is for comparing only; the card keeps the user's spelling.
QString handleKey(const QString& service, const QString& username)
{
    QString user = username.toLower();
    user.remove(QLatin1Char(' '));
    return service.toLower() + QLatin1Char(':') + user;
}

bool isHandleProperty(const VCardProperty& p, const QString& key)
{
    const auto h = handleOf(p);
    return h && handleKey(h->service, h->username) == key;
}

// "_$!<HomeFAX>!$_", the form one widely used program gives its standard labels.
QString labelText(const QString& label)
{
    if (!label.startsWith(QLatin1String("_$!<")) || !label.endsWith(QLatin1String(">!$_")))
        return label;
    // Both markers are four characters long, so 8 come off in all: the 15 characters of
    // "_$!<HomeFAX>!$_" leave the 7 of "HomeFAX".
    const QString inner = label.mid(4, label.size() - 8);
    if (inner == QLatin1String("HomeFAX"))
        return QStringLiteral("home fax");
    if (inner == QLatin1String("WorkFAX"))
        return QStringLiteral("work fax");
    if (inner == QLatin1String("OtherFAX"))
        return QStringLiteral("other fax");
    if (inner == QLatin1String("iPhone"))
        return inner;
    return inner.toLower();
}

// A property and its label share a group prefix, as in "item1.TEL" and "item1.X-ABLabel". The
// first label line of the group wins, wherever in the card it stands, and group names match
// without regard to case.
QString groupLabel(const VCard& card, const VCardProperty& p)
{
    if (p.group().isEmpty())
        return QString();
    for (const VCardProperty& other : card.properties()) {
        if (other.name() == QLatin1String("X-ABLABEL") &&
            other.group().compare(p.group(), Qt::CaseInsensitive) == 0)
            return labelText(other.textValue().trimmed());
    }
    return QString();
}

// The order of the tests decides when a number has several types: fax goes before mobile, and both
// before the plain places. Types home and fax give "home fax"; home and cell give "mobile".
// Properties other than TEL get only home, work or other.
QString typeLabel(const VCardProperty& p)
{
    const QStringList types = p.types();
    auto has = [&](const char* t) { return types.contains(QLatin1String(t)); };
    if (p.name() == QLatin1String("TEL")) {
        if (has("fax"))
            return has("home")   ? QStringLiteral("home fax")
                   : has("work") ? QStringLiteral("work fax")
                                 : QStringLiteral("fax");
        if (has("cell") || has("mobile"))
            return QStringLiteral("mobile");
        if (has("iphone"))
            return QStringLiteral("iPhone");
        if (has("pager"))
            return QStringLiteral("pager");
        if (has("main"))
            return QStringLiteral("main");
    }
    for (const char* t : {"home", "work", "other"}) {
        if (has(t))
            return QString::fromLatin1(t);
    }
    return QString();
}

// A group label, which can be the user's own wording, takes precedence over the types.
QString labelOf(const VCard& card, const VCardProperty& p)
{
    const QString grouped = groupLabel(card, p);
    return grouped.isEmpty() ? typeLabel(p) : grouped;
}

VCardProperty textProperty(const VCard& card, const QString& group, const QString& name,
                           QList<VCardProperty::Parameter> params, const QByteArray& value)
{
    // 2.1 reads ASCII unless told otherwise.
    if (card.isVersion21()) {
        // One byte outside ASCII is enough to need the parameter, so the search stops there. The
        // cast matters because char may be signed, which would make such bytes negative and hide
        // them from the comparison.
        for (const char c : value) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                params.append({QStringLiteral("CHARSET"), {QStringLiteral("UTF-8")}});
                break;
            }
        }
    }
    return VCardProperty(group, name, params, value);
}

QByteArray escaped(const QString& text)
{
    return VCardProperty::escapeText(text).toUtf8();
}

// Blanks and line breaks left from folded lines are dropped first, because the strict decoding
// option rejects them. Any other foreign character makes the whole result empty rather than a
// damaged picture.
QByteArray base64Decoded(const QByteArray& text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact += c;
    }
    // Padding beyond what the data needs (a stray "=" that some exporters add) says nothing.
    while (compact.endsWith('='))
        compact.chop(1);
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

// Handles inline base64 as well as "data:" URIs. A photo that is only a link to some other place
// gives empty data; nothing is fetched.
QByteArray imageOf(const VCardProperty& p)
{
    const QString enc = p.encoding();
    if (enc == QLatin1String("B") || enc == QLatin1String("BASE64"))
        return base64Decoded(p.rawValue());
    const QString value = p.textValue().trimmed();
    if (!value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return QByteArray();
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QByteArray();
    // "data:" takes 5 characters. In "data:image/png;base64,AAAA" the comma is at 21, so meta is
    // the 16 characters "image/png;base64" and the payload "AAAA".
    const QString meta = value.mid(5, comma - 5);
    const QByteArray payload = value.mid(comma + 1).toLatin1();
    if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return base64Decoded(payload);
    return QByteArray::fromPercentEncoding(payload);
}

// Goes by the first bytes only. Whatever is not recognised is labelled JPEG, so the result is a
// label for the card and no proof of the format.
QString imageType(const QByteArray& data)
{
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("PNG");
    if (data.startsWith("GIF8"))
        return QStringLiteral("GIF");
    if (data.startsWith("BM"))
        return QStringLiteral("BMP");
    return QStringLiteral("JPEG");
}

// The outer trim removes the joining space when one part is empty: "Ann" and "" give "Ann", and
// two empty parts give an empty text.
QString composed(const QString& first, const QString& last)
{
    return (first.trimmed() + QLatin1Char(' ') + last.trimmed()).trimmed();
}

} // namespace

// A new card starts with its own UID, so it can be told apart before it has a name. The four
// semicolons make the five empty parts of N, the number that apply() also fills up to.
AddressBookRecord::AddressBookRecord() : card_(QStringLiteral("3.0"))
{
    card_.append(VCardProperty(QString(), QStringLiteral("UID"), {},
                               escaped(QUuid::createUuid().toString(QUuid::WithoutBraces))));
    card_.append(VCardProperty(QString(), QStringLiteral("N"), {}, ";;;;"));
    card_.append(VCardProperty(QString(), QStringLiteral("FN"), {}, QByteArray()));
}

// For a card read from a file: its file name and position there are kept, and it counts as on disk
// from the start.
AddressBookRecord::AddressBookRecord(const VCard& card, const QString& fileName, qsizetype cardIndex)
    : card_(card), fileName_(fileName), cardIndex_(cardIndex), onDisk_(true)
{
}

bool AddressBookRecord::isSameHandle(const QString& serviceA, const QString& usernameA,
                                     const QString& serviceB, const QString& usernameB)
{
    return handleKey(serviceA, usernameA) == handleKey(serviceB, usernameB);
}

QString AddressBookRecord::uid() const
{
    const VCardProperty* p = card_.property(QStringLiteral("UID"));
    return p ? p->textValue().trimmed() : QString();
}

QString AddressBookRecord::firstName() const
{
    const VCardProperty* p = card_.property(QStringLiteral("N"));
    const QStringList parts = p ? p->components() : QStringList();
    // N lists the last name first, so the first name is part 1. The size test covers cards whose N
    // has a single part.
    return parts.size() > 1 ? parts[1].trimmed() : QString();
}

QString AddressBookRecord::lastName() const
{
    const VCardProperty* p = card_.property(QStringLiteral("N"));
    return p ? p->components().value(0).trimmed() : QString();
}

// Falls back step by step: FN, then first and last name, then the organization, then the nickname.
// The result is empty only when all of them are.
QString AddressBookRecord::compositeName() const
{
    if (const VCardProperty* fn = card_.property(QStringLiteral("FN"))) {
        const QString name = fn->textValue().trimmed();
        if (!name.isEmpty())
            return name;
    }
    const QString names = composed(firstName(), lastName());
    if (!names.isEmpty())
        return names;
    const QString org = organization();
    return org.isEmpty() ? nickname() : org;
}

QString AddressBookRecord::nickname() const
{
    const VCardProperty* p = card_.property(QStringLiteral("NICKNAME"));
    return p ? p->textValue().trimmed() : QString();
}

QString AddressBookRecord::organization() const
{
    const VCardProperty* p = card_.property(QStringLiteral("ORG"));
    return p ? p->components().value(0).trimmed() : QString();
}

QList<LabeledValue> AddressBookRecord::emails() const
{
    QList<LabeledValue> out;
    for (const VCardProperty& p : card_.properties()) {
        if (p.name() != QLatin1String("EMAIL"))
            continue;
        const QString value = p.textValue().trimmed();
        // The serial goes out as the entry's identifier; empty values are left out.
        if (!value.isEmpty())
            out.append({value, labelOf(card_, p), p.serial()});
    }
    return out;
}

QList<LabeledValue> AddressBookRecord::phoneNumbers() const
{
    QList<LabeledValue> out;
    for (const VCardProperty& p : card_.properties()) {
        if (p.name() != QLatin1String("TEL"))
            continue;
        QString value = p.textValue().trimmed();
        // Some cards hold the number as a URI; the 4 characters of "tel:" are cut so that the bare
        // number is shown.
        if (value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            value = value.mid(4);
        if (!value.isEmpty())
            out.append({value, labelOf(card_, p), p.serial()});
    }
    return out;
}

QList<InstantMessageHandle> AddressBookRecord::instantMessages() const
{
    QList<InstantMessageHandle> out;
    QSet<QString> seen;
    for (const VCardProperty& p : card_.properties()) {
        const auto h = handleOf(p);
        if (!h)
            continue;
        const QString key = handleKey(h->service, h->username);
        // The same handle may stand in the card as an old field and as IMPP. Only the first is
        // listed, and its serial is the identifier callers get.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append({h->service, h->username, labelOf(card_, p), p.serial()});
    }
    return out;
}

QByteArray AddressBookRecord::imageData() const
{
    for (const VCardProperty& p : card_.properties()) {
        if (p.name() != QLatin1String("PHOTO"))
            continue;
        // A photo that cannot be decoded is passed over, so a later usable one still counts.
        const QByteArray data = imageOf(p);
        if (!data.isEmpty())
            return data;
    }
    return QByteArray();
}

// Returns the identifier of the handle, also when the card already had it; in that case the label
// given here is not applied.
int AddressBookRecord::addInstantMessage(const QString& service, const QString& username,
                                         const QString& label)
{
    return change({ChangeKind::AddHandle, service, username, label, {}});
}

// The identifier is turned into service and user name before the change is made, because rebase()
// may replay it on another card, where only those can find the handle. False means no listed
// handle has this identifier.
bool AddressBookRecord::removeInstantMessage(int identifier)
{
    for (const InstantMessageHandle& h : instantMessages()) {
        if (h.identifier == identifier)
            return change({ChangeKind::RemoveHandle, h.service, h.username, {}, {}}) > 0;
    }
    return false;
}

void AddressBookRecord::setImageData(const QByteArray& data)
{
    change({ChangeKind::Image, {}, {}, {}, data});
}

void AddressBookRecord::setName(const QString& firstName, const QString& lastName)
{
    change({ChangeKind::Name, firstName, lastName, {}, {}});
}

void AddressBookRecord::setNickname(const QString& nickname)
{
    change({ChangeKind::Nickname, nickname, {}, {}, {}});
}

// Applies first and compares the serialized card before and after, so only edits with an effect
// reach pending_. The result of apply() is passed on either way: a serial, a count or 0, depending
// on the kind.
int AddressBookRecord::change(const Change& c)
{
    const VCard before = card_;
    const int result = apply(c);
    // Asking for what the card already has is no change to write.
    if (card_.serialize() != before.serialize())
        pending_.append(c);
    return result;
}

// Edits card_ only and leaves pending_ alone, which lets rebase() call it for changes already
// recorded there. Each kind must work on any card, as the one met in a replay may differ from the
// one first edited.
int AddressBookRecord::apply(const Change& c)
{
    switch (c.kind) {
    case ChangeKind::AddHandle: {
        const QString key = handleKey(c.first, c.second);
        qsizetype after = -1;
        const QList<VCardProperty>& props = card_.properties();
        for (qsizetype i = 0; i < props.size(); ++i) {
            if (const auto h = handleOf(props[i])) {
                // A handle already present is not added again, which also makes a replay harmless
                // when the newer card has gained it meanwhile.
                if (handleKey(h->service, h->username) == key)
                    return props[i].serial();
                after = i;
            }
        }
        const bool v4 = card_.isVersion4();
        const QString label = c.third.trimmed();
        QList<VCardProperty::Parameter> params;
        QString group;
        const QString lower = label.toLower();
        // Home, work and other fit into a TYPE parameter. Any other label needs a group with a
        // label line of its own, unless it is empty or merely repeats the service name.
        if (lower == QLatin1String("home") || lower == QLatin1String("work") ||
            lower == QLatin1String("other")) {
            params.append({QStringLiteral("TYPE"), {v4 ? lower : lower.toUpper()}});
        } else if (!label.isEmpty() && label.compare(c.first, Qt::CaseInsensitive) != 0) {
            int highest = 0;
            for (const VCardProperty& p : props) {
                // The new group must not collide with one in use, or two properties would share a
                // label. With "item1" and "item3" present it becomes "item4"; a suffix that is no
                // number counts as 0.
                if (p.group().startsWith(QLatin1String("item"), Qt::CaseInsensitive))
                    highest = std::max(highest, p.group().mid(4).toInt());
            }
            group = QStringLiteral("item%1").arg(highest + 1);
        }
        const QString field = fieldForService(c.first);
        VCardProperty handle = [&] {
            // Version 4 cards, and services without a field of their own, get IMPP. X-SERVICE-TYPE
            // then keeps the exact service name, which the scheme alone may not give back.
            if (!v4 && !field.isEmpty())
                return textProperty(card_, group, field, params, escaped(c.second));
            params.prepend({QStringLiteral("X-SERVICE-TYPE"), {c.first}});
            // Characters such as "?", "/" and "%" are encoded, so usernameFromUri() reads the same
            // name back and finds no query in it.
            const QByteArray uri =
                schemeForService(c.first).toUtf8() + ':' + QUrl::toPercentEncoding(c.second, "@!$'()*+:");
            return VCardProperty(group, QStringLiteral("IMPP"), params, uri);
        }();
        // After the last handle and the label lines of its group.
        qsizetype at = after < 0 ? props.size() : after + 1;
        // If the last handle is at 4 and its label line at 5, both in one group, the new handle
        // goes in at 6. Stopping at 5 would put it between the two.
        if (after >= 0 && !props[after].group().isEmpty()) {
            while (at < props.size() &&
                   props[at].group().compare(props[after].group(), Qt::CaseInsensitive) == 0)
                ++at;
        }
        card_.insert(at, handle);
        if (!group.isEmpty())
            card_.insert(at + 1, textProperty(card_, group, QStringLiteral("X-ABLabel"), {}, escaped(label)));
        return handle.serial();
    }
    case ChangeKind::RemoveHandle: {
        const QString key = handleKey(c.first, c.second);
        QSet<QString> groups;
        int removed = 0;
        const QList<VCardProperty>& props = card_.properties();
        // Walks backwards because removeAt() shifts the later entries down. Every copy of the
        // handle goes, not just the one listed, or the next copy would show up in its place. The
        // group is noted before the property is removed.
        for (qsizetype i = props.size() - 1; i >= 0; --i) {
            if (isHandleProperty(props[i], key)) {
                if (!props[i].group().isEmpty())
                    groups.insert(props[i].group().toLower());
                card_.removeAt(i);
                ++removed;
            }
        }
        // A label line left without the handle it named goes with it.
        for (const QString& g : groups) {
            bool used = false;
            // A group that still holds something besides labels keeps its label line, since that
            // line describes the remaining property too.
            for (const VCardProperty& p : card_.properties())
                used = used || (p.group().toLower() == g && p.name() != QLatin1String("X-ABLABEL"));
            if (used)
                continue;
            for (qsizetype i = card_.properties().size() - 1; i >= 0; --i) {
                if (card_.properties()[i].group().toLower() == g)
                    card_.removeAt(i);
            }
        }
        return removed;
    }
    case ChangeKind::Image: {
        qsizetype at = -1;
        for (qsizetype i = 0; i < card_.properties().size(); ++i) {
            if (card_.properties()[i].name() == QLatin1String("PHOTO")) {
                at = i;
                break;
            }
        }
        // Every photo goes, but the new one takes the place of the first. That index stays valid
        // because no photo stood before it. Empty data ends here, which is how a picture is
        // removed.
        card_.removeAll(QStringLiteral("PHOTO"));
        if (c.data.isEmpty())
            return 0;
        const QString type = imageType(c.data);
        const QByteArray encoded = c.data.toBase64();
        VCardProperty photo =
            card_.isVersion4()
                ? VCardProperty(QString(), QStringLiteral("PHOTO"), {},
                                "data:image/" + type.toLower().toLatin1() + ";base64," + encoded)
                : VCardProperty(QString(), QStringLiteral("PHOTO"),
                                {{QStringLiteral("ENCODING"),
                                  {card_.isVersion21() ? QStringLiteral("BASE64") : QStringLiteral("b")}},
                                 {QStringLiteral("TYPE"), {type}}},
                                encoded);
        card_.insert(at < 0 ? card_.properties().size() : at, photo);
        return photo.serial();
    }
    case ChangeKind::Name: {
        const VCardProperty* n = card_.property(QStringLiteral("N"));
        // The parts of N other than first and last name are carried over. Only the two new parts
        // are escaped here; the rest go back as splitStructured() gave them. Short lists are
        // filled to five so that both indexes exist.
        QStringList parts = n ? VCardProperty::splitStructured(n->decodedValue()) : QStringList();
        while (parts.size() < 5)
            parts.append(QString());
        // Must be read before N is replaced below, since it is compared with FN to see whether FN
        // was merely following the old name.
        const QString oldName = composed(firstName(), lastName());
        parts[0] = VCardProperty::escapeText(c.second);
        parts[1] = VCardProperty::escapeText(c.first);
        card_.replace(
            textProperty(card_, QString(), QStringLiteral("N"), {}, parts.join(QLatin1Char(';')).toUtf8()));
        const VCardProperty* fn = card_.property(QStringLiteral("FN"));
        // The formatted name follows unless somebody chose a different one.
        if (fn == nullptr || fn->textValue().trimmed().isEmpty() || fn->textValue().trimmed() == oldName)
            card_.replace(textProperty(card_, QString(), QStringLiteral("FN"), {},
                                       escaped(composed(c.first, c.second))));
        return 0;
    }
    case ChangeKind::Nickname:
        if (c.first.isEmpty())
            card_.removeAll(QStringLiteral("NICKNAME"));
        else
            card_.replace(textProperty(card_, QString(), QStringLiteral("NICKNAME"), {}, escaped(c.first)));
        return 0;
    }
    return 0;
}

// Puts the unsaved edits on top of a card somebody else changed. It uses apply(), not change(), so
// the list does not grow, and pending_ stays filled until saved() confirms the write.
void AddressBookRecord::rebase(const VCard& newer)
{
    card_ = newer;
    const QList<Change> changes = pending_;
    for (const Change& c : changes)
        apply(c);
}

// Takes the card and its unsaved changes together, so that restore() can undo edits. The file
// name, digest and on-disk state are not part of it.
AddressBookRecord::Snapshot AddressBookRecord::snapshot() const
{
    Snapshot s;
    s.card_ = card_;
    s.pending_ = pending_;
    return s;
}

// Both parts must go back as a pair: an old card with the newer list would have undone edits
// replayed by the next rebase().
void AddressBookRecord::restore(const Snapshot& snapshot)
{
    card_ = snapshot.card_;
    pending_ = snapshot.pending_;
}

// To be called only once the card is written, because it drops the changes that rebase() would
// need. The digest replaces the one kept for the earlier content.
void AddressBookRecord::saved(const QByteArray& digest)
{
    digest_ = digest;
    onDisk_ = true;
    pending_.clear();
}
