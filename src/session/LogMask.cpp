/*
 * Prepares names, values and XML for the log so that secrets do not show. isSecretName() decides
 * by name alone, and value(), parameters() and xml() mask what it picks out. xmlHead() shortens a
 * text before masking it. xmlShape() makes no such choice: it leaves out all values and texts and
 * keeps the structure.
 */
#include "session/LogMask.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Compared in lower case, without a trailing account index ("password0").
constexpr const char* kSecretParts[] = {"token",      "pass",   "pwd",          "secret",
                                        "sessionkey", "cookie", "authorization"};
// Matched as whole names, since a short one like "tk" would also be found inside harmless names
// such as "outkey".
constexpr const char* kSecretNames[] = {"tk", "verificationnum"};

QString normalised(const QString& name)
{
    QString n = name.toLower();
    // Strips all trailing digits, so "tk12" is compared as "tk"; a name made of digits alone
    // becomes empty and counts as no secret.
    qsizetype end = n.size();
    while (end > 0 && n.at(end - 1).isDigit())
        --end;
    n.truncate(end);
    return n;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.';
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

bool LogMask::isSecretName(const QString& name)
{
    const QString n = normalised(name);
    if (n.isEmpty())
        return false;
    // Found anywhere in the name, so "authToken2" is secret through "token".
    for (const char* part : kSecretParts)
        if (n.contains(QLatin1String(part)))
            return true;
    for (const char* exact : kSecretNames)
        if (n == QLatin1String(exact))
            return true;
    return false;
}

QString LogMask::value(const QString& name, const QString& value)
{
    // An empty value stays empty, so the log still tells a missing secret from a masked one.
    if (value.isEmpty() || !isSecretName(name))
        return value;
    return QString::fromLatin1(kMasked);
}

QString LogMask::parameters(const CallParameters& parameters)
{
    QString text;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!text.isEmpty())
            text += QLatin1Char('&');
        text += it.key() + QLatin1Char('=') + value(it.key(), it.value());
    }
    return text;
}

QString LogMask::xml(const QString& xml)
{
    if (xml.isEmpty())
        return xml;
    // name="value" or name='value' inside a tag.
    static const QRegularExpression attribute(
        QStringLiteral("([\\s<][A-Za-z_:][-A-Za-z0-9_:.]*)(\\s*=\\s*)(\"[^\"]*\"|'[^']*')"));
    // <name ...>text< for elements whose text is a secret (the session token).
    static const QRegularExpression element(
        QStringLiteral("<([A-Za-z_:][-A-Za-z0-9_:.]*)(\\s[^>]*)?>([^<]+)"));

    QString out;
    out.reserve(xml.size());
    qsizetype last = 0;
    auto it = attribute.globalMatch(xml);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The first group includes the space or "<" before the name, which is dropped here.
        const QString name = m.captured(1).mid(1);
        // The captured value includes its quotes, so a length of 2 means it is empty.
        if (!isSecretName(name) || m.capturedLength(3) <= 2)
            continue;
        // Copies up to and including the opening quote, and "last" is then set on the closing one,
        // so both survive. In <a tk="xy"> the value starts at 6: seven characters are copied, the
        // mask follows, and copying resumes at 9.
        out += QStringView(xml).mid(last, m.capturedStart(3) + 1 - last);
        out += QLatin1String(kMasked);
        last = m.capturedEnd(3) - 1;
    }
    out += QStringView(xml).mid(last);

    QString masked;
    masked.reserve(out.size());
    last = 0;
    // The second pass reads the result of the first, so masked attributes stay masked while
    // element texts are replaced.
    auto et = element.globalMatch(out);
    while (et.hasNext()) {
        const QRegularExpressionMatch m = et.next();
        // Text of white space alone, such as indentation before a child element, is left as it is.
        if (!isSecretName(m.captured(1)) || m.captured(3).trimmed().isEmpty())
            continue;
        masked += QStringView(out).mid(last, m.capturedStart(3) - last);
        masked += QLatin1String(kMasked);
        last = m.capturedEnd(3);
    }
    masked += QStringView(out).mid(last);
    return masked;
}

QString LogMask::xmlHead(const QString& xml, qsizetype length)
{
    if (xml.size() <= length)
        return LogMask::xml(xml);
    // Cuts in front of a "<", because half a tag could end in a value without its closing quote,
    // which the attribute pattern would not mask. With length 100 and the last "<" at 90, 90
    // characters are kept; with no "<" at all, only the count is shown.
    const qsizetype cut = std::max<qsizetype>(0, xml.lastIndexOf(QLatin1Char('<'), length));
    return LogMask::xml(xml.left(cut)) +
           QStringLiteral("... (%1 more characters)").arg(QString::number(xml.size() - cut));
}

// Writes tags and attribute names, and "#" for text: <a b="1">x</a> becomes <a b>#</a>. The index
// i moves forward through the input and is compared with n before a character is read.
QString LogMask::xmlShape(const QString& xml)
{
    QString out;
    const qsizetype n = xml.size();
    qsizetype i = 0;
    // The limit is tested between pieces, so a tag once begun is written in full and the result
    // can run past it.
    while (i < n && out.size() < kShapeLength) {
        if (xml.at(i) != u'<') {
            bool text = false;
            for (; i < n && xml.at(i) != u'<'; ++i)
                text = text || !isSpace(xml.at(i));
            // White space between tags leaves no mark.
            if (text)
                out += QLatin1Char('#');
            continue;
        }
        ++i;
        if (i < n && (xml.at(i) == u'?' || xml.at(i) == u'!')) {
            // Declarations, comments and sections: only their kind.
            out += QLatin1Char('<');
            out += xml.at(i);
            out += QStringLiteral("...>");
            while (i < n && xml.at(i) != u'>')
                ++i;
            // Steps over the ">". If the input ended first, i becomes n + 1, which the later "i <
            // n" tests allow for.
            ++i;
            continue;
        }
        out += QLatin1Char('<');
        if (i < n && xml.at(i) == u'/') {
            out += QLatin1Char('/');
            ++i;
        }
        const qsizetype nameStart = i;
        while (i < n && isNameChar(xml.at(i)))
            ++i;
        out += QStringView(xml).mid(nameStart, i - nameStart);
        // Attribute names; quoted values are stepped over whole, so a ">" inside one does not end
        // the tag.
        while (i < n && xml.at(i) != u'>' && xml.at(i) != u'<') {
            const QChar c = xml.at(i);
            if (c == u'"' || c == u'\'') {
                const qsizetype close = xml.indexOf(c, i + 1);
                // A quote that never closes swallows the rest of the input, so its value does not
                // show.
                i = close < 0 ? n : close + 1;
            } else if (isNameChar(c)) {
                const qsizetype start = i;
                while (i < n && isNameChar(xml.at(i)))
                    ++i;
                out += QLatin1Char(' ');
                out += QStringView(xml).mid(start, i - start);
            } else if (c == u'=') {
                // An unquoted value (not XML, but it must not show either).
                ++i;
                while (i < n && isSpace(xml.at(i)))
                    ++i;
                if (i < n && xml.at(i) != u'"' && xml.at(i) != u'\'') {
                    while (i < n && !isSpace(xml.at(i)) && xml.at(i) != u'>' && xml.at(i) != u'<')
                        ++i;
                }
            } else {
                // Keeps the slash of a self-closing tag.
                if (c == u'/')
                    out += QLatin1Char('/');
                ++i;
            }
        }
        out += QLatin1Char('>');
        // The output tag is closed in any case, but only a real ">" is consumed; a "<" stays to
        // begin the next tag.
        if (i < n && xml.at(i) == u'>')
            ++i;
    }
    // True only when the length limit ended the loop with input left over.
    if (i < n)
        out += QStringLiteral("... (%1 more characters)").arg(n - i);
    return out;
}
