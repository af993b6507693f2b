#include "foundation/DateFormats.h"

#include <QList>

#include <algorithm>

namespace {

// A format split into fields (runs of one letter), quoted literals and other characters, so
// fields can be dropped without touching quoted text.
struct Token {
    QString text;
    bool field = false;
};

QList<Token> tokenize(const QString& format)
{
    QList<Token> tokens;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        qsizetype j = i + 1;
        bool field = false;
        if (c == QLatin1Char('\'')) {
            while (j < n && format.at(j) != QLatin1Char('\''))
                ++j;
            j = std::min(j + 1, n);
        } else if (c.isLetter()) {
            while (j < n && format.at(j) == c)
                ++j;
            field = true;
        }
        tokens.append(Token{format.mid(i, j - i), field});
        i = j;
    }
    return tokens;
}

bool isSeparator(const Token& token)
{
    return !token.field && !token.text.startsWith(QLatin1Char('\''));
}

// Removes every field of the letter together with the separators just before it (":" before
// the seconds, " " before the zone).
QString withoutField(const QString& format, QChar letter)
{
    QList<Token> tokens = tokenize(format);
    for (qsizetype i = 0; i < tokens.size();) {
        if (tokens[i].field && tokens[i].text.at(0) == letter) {
            tokens.removeAt(i);
            while (i > 0 && isSeparator(tokens[i - 1])) {
                tokens.removeAt(i - 1);
                --i;
            }
        } else {
            ++i;
        }
    }
    QString out;
    for (const Token& token : tokens)
        out += token.text;
    return out.trimmed();
}

} // namespace

DateFormats DateFormats::forLocale(const QLocale& locale)
{
    DateFormats f;
    f.locale = locale;
    f.timeMinutes = withoutField(locale.timeFormat(QLocale::ShortFormat), QLatin1Char('s'));
    f.timeSeconds = withoutField(locale.timeFormat(QLocale::LongFormat), QLatin1Char('t'));
    f.dateShort = locale.dateFormat(QLocale::ShortFormat);
    f.dateLong = locale.dateFormat(QLocale::LongFormat);
    return f;
}

const DateFormats& DateFormats::shared()
{
    static const DateFormats formats = forLocale(QLocale::system());
    return formats;
}
