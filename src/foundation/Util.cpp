/*
 * Finds localized texts, reads integers from the start of a text and puts time spans into words.
 * The localization table is the state kept here: the first localizedString() call loads it, later
 * calls read the same copy, and reset() drops it so the next lookup loads again. toInt() and
 * toLong() share one scanner that works in 64 bits, and toInt() narrows its result afterwards.
 */
#include "foundation/Util.h"

#include "foundation/Log.h"
#include "platform/core/Exception.h"
#include "platform/core/Paths.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <optional>

QString Util::docPath()
{
    return Paths::documentsPath();
}

namespace {

// An unset optional means not loaded yet, which an empty table could not say.
std::optional<QHash<QString, QString>>& localizationTable()
{
    static std::optional<QHash<QString, QString>> table;
    return table;
}

// Each failure gives an empty table, which localizedString() keeps, so a missing or broken file is
// not read again until reset().
QHash<QString, QString> loadLocalizationTable()
{
    QHash<QString, QString> table;
    const QString path = Paths::resourcePath(QStringLiteral("Localizable"), QStringLiteral("json"));
    if (path.isEmpty())
        return table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::error([&] { return QStringLiteral("Could not read localization table %1").arg(path); });
        return table;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        Log::error([&] {
            return QStringLiteral("Invalid localization table %1: %2").arg(path, error.errorString());
        });
        return table;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries whose value is not a string are left out, so their keys fall back to the
        // caller's default.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

// Scans like a decimal scanner: white space, an optional sign, at least one digit. Saturates at
// the 64-bit limits; nullopt when no integer starts the text.
std::optional<std::int64_t> scanInteger(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype digitsStart = i;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        const int digit = c - u'0';
        // Further digits are still read over but no longer change the value.
        if (saturated)
            continue;
        // Accumulate towards the sign so the most negative value is reachable.
        if (negative) {
            // The test comes before the multiplication because signed overflow is undefined. With
            // value at -922337203685477580 a digit 8 reaches the minimum exactly, while a 9
            // saturates.
            if (value < (min + digit) / 10) {
                value = min;
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        } else {
            if (value > (max - digit) / 10) {
                value = max;
                saturated = true;
            } else {
                value = value * 10 + digit;
            }
        }
    }
    // A lone sign ends here too: "-" is no number, not zero.
    if (i == digitsStart)
        return std::nullopt;
    return value;
}

} // namespace

QString Util::localizedString(const QString& key, const QString& defaultValue)
{
    auto& table = localizationTable();
    if (!table)
        table = loadLocalizationTable();
    const auto it = table->constFind(key);
    return it != table->cend() ? *it : defaultValue;
}

void Util::reset()
{
    localizationTable().reset();
}

int Util::toInt(const QString& text, int defaultValue)
{
    const std::optional<std::int64_t> value = scanInteger(text);
    if (!value)
        return defaultValue;
    // "3000000000" fits the scanner's 64 bits and comes back as 2147483647.
    if (*value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (*value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(*value);
}

std::int64_t Util::toLong(const QString& text, std::int64_t defaultValue)
{
    return scanInteger(text).value_or(defaultValue);
}

QString Util::formatTimeInterval(double seconds, bool includeSeconds)
{
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0))
        return QString();
    // Capped so the conversion below stays defined for huge or infinite intervals.
    const std::int64_t t = static_cast<std::int64_t>(std::min(seconds, 9.0e15));
    const std::int64_t hours = t / 3600;
    const std::int64_t minutes = (t % 3600) / 60;
    const std::int64_t secs = includeSeconds ? t % 60 : 0;
    QString text;
    if (hours != 0)
        text += QStringLiteral("%1 hr ").arg(hours);
    // Minutes are also written when there are no seconds to show, so the text is never empty: 3600
    // gives "1 hr 0 min", 3605 with seconds "1 hr 5 sec", and 45 without seconds "0 min".
    if (minutes != 0 || secs == 0)
        text += QStringLiteral("%1 min ").arg(minutes);
    if (secs != 0)
        text += QStringLiteral("%1 sec").arg(secs);
    return text.trimmed();
}

void Util::toDo()
{
    PelluneException::raise(QStringLiteral("Not implemented yet"));
}
