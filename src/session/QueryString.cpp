/*
 * Turns a parameter map into query-string text: each value goes through UrlEncode, and the
 * optional leading number comes from nextRandom. That number is drawn from one process-wide source
 * held in randomSource, which setQueryStringRandomSource replaces for later calls.
 */
#include "session/QueryString.h"

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace {

std::function<int()>& randomSource()
{
    static std::function<int()> source;
    return source;
}

int nextRandom()
{
    if (randomSource())
        return randomSource()();
    // The static's initialiser runs once, on the first call that finds no source set; while a
    // source is set the C generator is neither seeded nor used.
    static const bool seeded = [] {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        return true;
    }();
    (void)seeded;
    return std::rand();
}

bool passesUnchanged(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '?':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

} // namespace

QString UrlEncode(const QString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Plain char may be signed; without the cast a byte from 0x80 up could give a negative
        // index into kHex. "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (passesUnchanged(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(kHex[c >> 4]);
            out.append(kHex[c & 0x0f]);
        }
    }
    return QString::fromLatin1(out);
}

QString QueryStringFromParameters(const CallParameters& parameters, bool withRandomPrefix)
{
    if (parameters.isEmpty())
        return QString(QLatin1String(""));
    QString text;
    if (withRandomPrefix)
        text = QStringLiteral("_r_=") + QString::number(nextRandom());
    // QMap iterates in key order, so pairs come out sorted by key, whatever the order of
    // insertion.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // The prefix already counts as text, so the first pair gets a separator after it:
        // "_r_=7&a=1".
        if (!text.isEmpty())
            text += QLatin1Char('&');
        text += it.key();
        text += QLatin1Char('=');
        text += UrlEncode(it.value());
    }
    return text;
}

void setQueryStringRandomSource(std::function<int()> source)
{
    randomSource() = std::move(source);
}
