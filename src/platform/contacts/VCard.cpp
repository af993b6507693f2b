#include "platform/contacts/VCard.h"

#include <algorithm>

namespace {

struct LogicalLine {
    QByteArray content;
    QList<QByteArray> physical;
};

// Whether the header of a content line (before its first unquoted colon) asks for
// quoted-printable, whose soft line breaks ("=" at a line end) continue the value on the next line.
bool isQuotedPrintable(const QByteArray& line)
{
    bool quoted = false;
    qsizetype end = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            end = i;
            break;
        }
    }
    return line.left(end).toUpper().contains("QUOTED-PRINTABLE");
}

bool isBlank(const QByteArray& line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

bool isKeyword(const VCardProperty& p, const char* name, const char* value)
{
    return p.group().isEmpty() && p.name() == QLatin1String(name) &&
           p.rawValue().trimmed().compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace

VCard::VCard(const QString& version)
{
    properties_.append(VCardProperty(QString(), QStringLiteral("VERSION"), {}, version.toLatin1()));
}

std::optional<VCard> VCard::parse(const QByteArray& input, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<VCard> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (input.size() > kMaxBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(kMaxBytes));
    QByteArray data = input;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    if (data.contains('\0'))
        return fail(QStringLiteral("not a text file"));

    VCard card;
    card.properties_.clear();
    card.crlf_ = false;
    QList<LogicalLine> logical;
    bool firstLineEnd = true;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        const bool hasEnd = end >= 0;
        if (!hasEnd)
            end = data.size();
        QByteArray line = data.mid(pos, end - pos);
        if (line.endsWith('\r')) {
            line.chop(1);
            if (firstLineEnd)
                card.crlf_ = true;
        }
        if (hasEnd)
            firstLineEnd = false;
        pos = end + 1;

        if (line.isEmpty())
            continue; // blank lines between properties, and the one after a 2.1 base64 value
        const bool continuation = line[0] == ' ' || line[0] == '\t';
        if (continuation || (!logical.isEmpty() && logical.last().content.endsWith('=') &&
                             isQuotedPrintable(logical.last().content))) {
            if (logical.isEmpty())
                return fail(QStringLiteral("a continuation line before the first property"));
            LogicalLine& last = logical.last();
            if (continuation)
                last.content += line.mid(1);
            else {
                last.content.chop(1); // a quoted-printable soft line break
                last.content += line;
            }
            last.physical.append(line);
            continue;
        }
        if (isBlank(line))
            continue;
        logical.append({line, {line}});
    }
    if (logical.isEmpty())
        return fail(QStringLiteral("empty"));

    bool begun = false;
    bool ended = false;
    for (const LogicalLine& l : logical) {
        QString why;
        std::optional<VCardProperty> p = VCardProperty::parse(l.content, &why);
        if (!p)
            return fail(why);
        if (ended)
            return fail(QStringLiteral("more than one card, or text after END:VCARD"));
        if (!begun) {
            if (!isKeyword(*p, "BEGIN", "VCARD"))
                return fail(QStringLiteral("does not begin with BEGIN:VCARD"));
            begun = true;
            continue;
        }
        if (isKeyword(*p, "END", "VCARD")) {
            ended = true;
            continue;
        }
        if (p->group().isEmpty() &&
            (p->name() == QLatin1String("BEGIN") || p->name() == QLatin1String("END")))
            return fail(QStringLiteral("a card inside a card"));
        p->sourceLines_ = l.physical;
        card.properties_.append(*p);
    }
    if (!ended)
        return fail(QStringLiteral("no END:VCARD (cut short?)"));
    return card;
}

QByteArray VCard::serialize() const
{
    const QByteArray eol = crlf_ ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray out = "BEGIN:VCARD" + eol;
    for (const VCardProperty& p : properties_) {
        for (const QByteArray& line : p.lines())
            out += line + eol;
    }
    out += "END:VCARD" + eol;
    return out;
}

QString VCard::version() const
{
    if (const VCardProperty* p = property(QStringLiteral("VERSION"))) {
        const QString v = p->decodedValue().trimmed();
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("3.0");
}

const VCardProperty* VCard::property(const QString& name) const
{
    for (const VCardProperty& p : properties_) {
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

qsizetype VCard::indexOfSerial(int serial) const
{
    for (qsizetype i = 0; i < properties_.size(); ++i) {
        if (properties_[i].serial() == serial)
            return i;
    }
    return -1;
}

void VCard::insert(qsizetype index, const VCardProperty& property)
{
    properties_.insert(std::clamp<qsizetype>(index, 0, properties_.size()), property);
}

qsizetype VCard::removeAll(const QString& name)
{
    return properties_.removeIf(
        [&](const VCardProperty& p) { return p.name().compare(name, Qt::CaseInsensitive) == 0; });
}

void VCard::replace(const VCardProperty& property)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < properties_.size(); ++i) {
        if (properties_[i].name() == property.name()) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        append(property);
        return;
    }
    properties_[at] = property;
    for (qsizetype i = properties_.size() - 1; i > at; --i) {
        if (properties_[i].name() == property.name())
            properties_.removeAt(i);
    }
}
