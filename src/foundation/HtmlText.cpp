/*
 * Scans the markup once from left to right, copying text, dropping tags and replacing character
 * references. Whatever does not form a tag or a known reference is copied unchanged, so malformed
 * input loses no text for that reason. resolve() signals an unknown reference with a null string,
 * which the scan relies on.
 */
#include "foundation/HtmlText.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Tags that end a line where they stand.
bool breaksLine(const QString& tag)
{
    static const QStringList names = {QStringLiteral("br"), QStringLiteral("p"), QStringLiteral("div"),
                                      QStringLiteral("li"), QStringLiteral("tr")};
    // Matches lower-case names only; the caller lowers them and strips the slash of a closing tag.
    return names.contains(tag);
}

QString namedReference(const QString& name)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
    };
    // An unknown name gives a null string, which resolve() passes on.
    return names.value(name.toLower());
}

// The character a reference names ("#65", "#x41", "amp"); null when it names none.
QString resolve(const QString& body)
{
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'))
                              ? body.mid(2).toUInt(&ok, 16)
                              : body.mid(1).toUInt(&ok, 10);
        // Refuses zero, values past the last Unicode code point and the surrogate range, none of
        // which stands for a character here.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString();
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return namedReference(body);
}

} // namespace

QString HtmlText::toPlainText(const QString& markup)
{
    // The cut may fall inside a tag; its "<" then has no ">" and stays as text.
    const QString text = markup.left(kMaxLength);
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    // The first ">" after the current "<", found once for a run of "<" before it: looking again
    // from each "<" would be quadratic.
    qsizetype nextClose = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('<')) {
            // A position still ahead of i is reused, and -1 is kept because no ">" can follow
            // later either.
            if (nextClose >= 0 && nextClose <= i)
                nextClose = text.indexOf(QLatin1Char('>'), i + 1);
            const qsizetype end = nextClose;
            const QString inside = end < 0 ? QString() : text.mid(i + 1, end - i - 1).trimmed();
            // A "<" that opens no tag ("a < b") is text.
            const QChar first = inside.isEmpty() ? QChar() : inside[0];
            if (end < 0 || !(first.isLetter() || first == QLatin1Char('/') || first == QLatin1Char('!'))) {
                out += c;
                ++i;
                continue;
            }
            QString name = inside.startsWith(QLatin1Char('/')) ? inside.mid(1) : inside;
            static const QRegularExpression nameEnd(QStringLiteral("[\\s/]"));
            // "br/" and "p class=x" come down to "br" and "p".
            name = name.section(nameEnd, 0, 0).toLower();
            // At most one break in a row comes from tags: "<p>a</p><p>b</p>" gives "a", one line
            // break, "b".
            if (breaksLine(name) && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
                out += QLatin1Char('\n');
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // A reference is short: the ";" is looked for only that far.
            const qsizetype end = QStringView(text).mid(i + 1, 10).indexOf(QLatin1Char(';'));
            if (end > 0) {
                const QString resolved = resolve(text.mid(i + 1, end));
                if (!resolved.isNull()) {
                    // The result is not scanned again, so "&amp;lt;" becomes the text "&lt;".
                    out += resolved;
                    // Skips the "&", the end characters of the body and the ";": 5 for "&amp;",
                    // where end is 3.
                    i = i + end + 2;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out.trimmed();
}
