/*
 * Reads one unfolded content line into a group, a name, parameters and a raw value, and writes
 * such a property back. The value stays encoded as it came; decodedValue() undoes quoted-printable
 * and the character set on request, and textValue() and components() then undo the backslash
 * escapes. For writing, the bytes a property was read from win, and only a property without them
 * is rebuilt by contentLine() and folded. Serials come from one counter shared by parsed and newly
 * built properties.
 */
#include "platform/contacts/VCardProperty.h"

#include <QStringDecoder>

namespace {

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Bytes of a name or parameter as text; they are ASCII in every card worth reading, but a wrong
// byte must not turn into a failure.
QString bytesAsText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. Latin-1 then gives every byte a character, so a lone E9 becomes "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// RFC 6868: ^n is a line end, ^' a double quote, ^^ a caret.
QString uncaret(const QString& value)
{
    if (!value.contains(QLatin1Char('^')))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A caret before any other character, or at the very end, stays as it is. Both characters
        // of a pair are consumed, so "^^n" gives "^n" and not a line end.
        if (c == QLatin1Char('^') && i + 1 < value.size()) {
            const QChar n = value[i + 1];
            if (n == QLatin1Char('n') || n == QLatin1Char('N')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\'')) {
                out += QLatin1Char('"');
                ++i;
                continue;
            }
            if (n == QLatin1Char('^')) {
                out += QLatin1Char('^');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Quotes a value whose characters would otherwise end it or be misread, and undoes what uncaret()
// does: a"b,c is written as "a^'b,c". A caret alone also takes this path, because only here is it
// doubled. Control characters other than the line end are dropped.
QByteArray writtenParameterValue(const QString& value)
{
    bool quote = false;
    for (const QChar c : value) {
        if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':') ||
            c == QLatin1Char('"') || c == QLatin1Char('^') || c == QLatin1Char('\n') || c.unicode() < 0x20) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return value.toUtf8();
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('^'))
            escaped += QStringLiteral("^^");
        else if (c == QLatin1Char('"'))
            escaped += QStringLiteral("^'");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("^n");
        else if (c.unicode() >= 0x20)
            escaped += c;
    }
    return '"' + escaped.toUtf8() + '"';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Works on bytes, not text, because one character may be spread over several escapes: "=C3=A9"
// gives the two bytes that are "é" in UTF-8. An "=" without two hex digits after it is kept as it
// stands.
QByteArray quotedPrintableDecoded(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '=' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
            out += char(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

int VCardProperty::nextSerial()
{
    static int serial = 0; // main thread only, like the address book
    return ++serial;
}

// The value is written later exactly as given, so the caller passes it already escaped and
// encoded. The name is kept twice: in upper case for comparing and as spelled for writing.
VCardProperty::VCardProperty(const QString& group, const QString& name, const QList<Parameter>& parameters,
                             const QByteArray& value)
    : group_(group), name_(name.toUpper()), spelled_(name), parameters_(parameters), value_(value),
      serial_(nextSerial())
{
    for (Parameter& p : parameters_)
        p.name = p.name.toUpper();
}

// Walks the line once with the cursor i and expects folded lines to be joined already. For
// example, "item1.TEL;HOME;TYPE=work,voice:123" gives the group "item1", the name TEL, a TYPE of
// "HOME", a second TYPE of "work" and "voice", and the value "123".
std::optional<VCardProperty> VCardProperty::parse(const QByteArray& line, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<VCardProperty> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    VCardProperty p;
    qsizetype i = 0;
    const qsizetype n = line.size();
    // Name, with an optional group before a dot.
    qsizetype start = 0;
    while (i < n && (isNameChar(line[i]) || line[i] == '.'))
        ++i;
    QByteArray fullName = line.mid(start, i - start);
    // The last dot divides, so "a.b.TEL" has the group "a.b". A dot with nothing before it or
    // nothing after it fails below.
    const qsizetype dot = fullName.lastIndexOf('.');
    if (dot >= 0) {
        p.group_ = QString::fromLatin1(fullName.left(dot));
        fullName = fullName.mid(dot + 1);
    }
    if (fullName.isEmpty() || (dot >= 0 && p.group_.isEmpty()))
        return fail(QStringLiteral("a line without a property name"));
    p.spelled_ = QString::fromLatin1(fullName);
    p.name_ = p.spelled_.toUpper();
    // Parameters.
    while (i < n && line[i] == ';') {
        ++i;
        const qsizetype nameStart = i;
        while (i < n && line[i] != '=' && line[i] != ';' && line[i] != ':')
            ++i;
        const QString paramName = bytesAsText(line.mid(nameStart, i - nameStart)).trimmed();
        Parameter param;
        if (i < n && line[i] == '=') {
            ++i;
            param.name = paramName.toUpper();
            // Comma-separated values, each optionally quoted.
            while (true) {
                QByteArray value;
                // Inside quotes a comma, semicolon or colon is part of the value. Text between the
                // closing quote and the next delimiter is still added to it, so "a"b reads as ab.
                if (i < n && line[i] == '"') {
                    ++i;
                    while (i < n && line[i] != '"')
                        value += line[i++];
                    if (i >= n)
                        return fail(QStringLiteral("an unterminated quoted parameter in %1").arg(p.name_));
                    ++i;
                }
                while (i < n && line[i] != ',' && line[i] != ';' && line[i] != ':')
                    value += line[i++];
                param.values.append(uncaret(bytesAsText(value)));
                if (i < n && line[i] == ',') {
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            if (paramName.isEmpty())
                continue; // a stray ";;" loses nothing
            // A bare 2.1 parameter is stored as a TYPE whatever it means, so a bare
            // QUOTED-PRINTABLE lands here too and encoding() looks for it among the types.
            param.name = QStringLiteral("TYPE");
            param.values.append(paramName);
        }
        p.parameters_.append(param);
    }
    if (i >= n || line[i] != ':')
        return fail(QStringLiteral("a line without a value: %1").arg(QString::fromLatin1(line.left(40))));
    // Only the first colon outside quoted parameters divides; later ones belong to the value.
    p.value_ = line.mid(i + 1);
    p.serial_ = nextSerial();
    return p;
}

QStringList VCardProperty::parameterValues(const QString& name) const
{
    QStringList out;
    // A parameter may be repeated, so "TYPE=home;TYPE=work" and "TYPE=home,work" give the same
    // list.
    for (const Parameter& p : parameters_) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            out += p.values;
    }
    return out;
}

QStringList VCardProperty::types() const
{
    QStringList out;
    for (const QString& v : parameterValues(QStringLiteral("TYPE"))) {
        // Parsing splits at unquoted commas only, so TYPE="home,work" arrives as one value and is
        // divided here.
        for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.append(part.trimmed().toLower());
    }
    return out;
}

bool VCardProperty::hasType(const QString& type) const
{
    return types().contains(type.toLower());
}

// An explicit ENCODING wins over bare forms found among the types. The answer is in upper case but
// not unified: base64 may come back as "BASE64" or as "B", and empty means none was named.
QString VCardProperty::encoding() const
{
    const QStringList values = parameterValues(QStringLiteral("ENCODING"));
    if (!values.isEmpty())
        return values.first().toUpper();
    for (const QString& t : types()) {
        if (t == QLatin1String("quoted-printable") || t == QLatin1String("base64") || t == QLatin1String("b"))
            return t.toUpper();
    }
    return QString();
}

// Quoted-printable goes first because the character set describes the bytes underneath it. An
// unknown character set, or one that does not fit the bytes, falls back to UTF-8 and then Latin-1.
// Base64 is not undone here.
QString VCardProperty::decodedValue() const
{
    QByteArray bytes = value_;
    if (encoding() == QLatin1String("QUOTED-PRINTABLE"))
        bytes = quotedPrintableDecoded(bytes);
    const QStringList charsets = parameterValues(QStringLiteral("CHARSET"));
    if (!charsets.isEmpty() && charsets.first().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charsets.first().toLatin1().constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            QString text = decoder(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    return bytesAsText(bytes);
}

QString VCardProperty::textValue() const
{
    return unescapeText(decodedValue());
}

QStringList VCardProperty::components() const
{
    // Splitting has to come before unescaping, or an escaped semicolon would pass for a separator:
    // "a\;b;c" gives "a;b" and "c".
    QStringList parts = splitStructured(decodedValue());
    for (QString& part : parts)
        part = unescapeText(part);
    return parts;
}

QByteArray VCardProperty::contentLine() const
{
    QByteArray line;
    if (!group_.isEmpty())
        line += group_.toLatin1() + '.';
    line += spelled_.toLatin1();
    for (const Parameter& p : parameters_) {
        line += ';' + p.name.toLatin1() + '=';
        for (qsizetype i = 0; i < p.values.size(); ++i) {
            if (i > 0)
                line += ',';
            line += writtenParameterValue(p.values[i]);
        }
    }
    line += ':' + value_;
    return line;
}

QByteArray VCardProperty::written(const QByteArray& eol) const
{
    // The source bytes hold their own folding and line ends, so eol matters only for a rebuilt
    // property.
    if (!source_.isEmpty())
        return source_ + trailer_;
    QByteArray out;
    for (const QByteArray& line : fold(contentLine()))
        out += line + eol;
    return out + trailer_;
}

// Cuts a line into pieces of at most 75 bytes, line end not counted. 200 ASCII bytes become pieces
// of 75, 74 and 51 bytes, the later two with a space in front that unfolding takes away again.
QList<QByteArray> VCardProperty::fold(const QByteArray& line)
{
    constexpr qsizetype kMax = 75;
    QList<QByteArray> out;
    qsizetype pos = 0;
    qsizetype room = kMax;
    while (line.size() - pos > room) {
        // The loop condition keeps cut inside the line, so line[cut], the first byte of the next
        // piece, can be read. A continuation byte there means the cut would fall within a
        // character.
        qsizetype cut = pos + room;
        // Never split a UTF-8 sequence: back up to the start of the character.
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        // Nothing but continuation bytes were found, which is not valid UTF-8. Cutting at full
        // length keeps the loop moving forward.
        if (cut == pos)
            cut = pos + room;
        out.append((out.isEmpty() ? QByteArray() : QByteArray(" ")) + line.mid(pos, cut - pos));
        pos = cut;
        room = kMax - 1; // the leading space counts
    }
    out.append((out.isEmpty() ? QByteArray() : QByteArray(" ")) + line.mid(pos));
    return out;
}

// Escapes every semicolon, so the parts of a structured value are escaped one by one before they
// are joined.
QString VCardProperty::escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char(','))
            out += QStringLiteral("\\,");
        else if (c == QLatin1Char(';'))
            out += QStringLiteral("\\;");
        else if (c == QLatin1Char('\r')) {
            // A CRLF pair counts as one line end, so its LF is skipped; a lone CR gives "\n" as
            // well.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString VCardProperty::unescapeText(const QString& text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            // The backslash and the character after it are taken together, so an escaped backslash
            // followed by "n" does not become a line end. Characters other than n stand for
            // themselves, and a single backslash at the end is kept.
            const QChar n = text[++i];
            out += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at unescaped semicolons and leaves the escapes in the parts for unescapeText(). Empty
// parts keep their place, since position carries the meaning: "a;;c" gives three parts, and empty
// text gives one empty part.
QStringList VCardProperty::splitStructured(const QString& text)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            current += c;
            current += text[++i];
        } else if (c == QLatin1Char(';')) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current);
    return parts;
}
