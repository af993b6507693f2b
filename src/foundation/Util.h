#pragma once

#include <QString>

#include <cstdint>

// Small helpers the whole program leans on. A null QString stands for "no text".
class Util {
public:
    // The documents folder (cached for the life of the process).
    static QString docPath();

    // The text for the key in the application's localization table ("Localizable.json" among the
    // resources, a JSON object of key to text), or the default when the table has no entry.
    static QString localizedString(const QString& key, const QString& defaultValue);
    // Forgets the loaded localization table (tests change the resources).
    static void reset();

    // The decimal integer at the start of the text (leading white space and a sign allowed,
    // the rest ignored), clamped to the type's range; the default when there is none.
    static int toInt(const QString& text, int defaultValue);
    static std::int64_t toLong(const QString& text, std::int64_t defaultValue);

    static bool isEmpty(const QString& text) { return text.isEmpty(); }
    static bool isNotEmpty(const QString& text) { return !text.isEmpty(); }

    // "2 hr 2 min 2 sec" and shorter forms; a null text for an interval that is not positive.
    static QString formatTimeInterval(double seconds, bool includeSeconds);

    // Raises "Not implemented yet".
    [[noreturn]] static void toDo();
};
