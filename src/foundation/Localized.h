#pragma once

#include <QString>

// The text of a localization key, with its English written where it is used (UTF-8): the one
// way the screens look up what they show.
QString localized(const char* key, const char* english);
QString localized(const char* key, const QString& english);

// A text that counts something, in its singular or plural form ("<key>.one", "<key>.other" in
// the table), with "%n" replaced by the count. The singular stands for counts below two: no
// caller counts nothing. numberStart, when given, is where the count begins in the text (-1
// when the text does not show it).
QString localizedCount(const char* key, qint64 count, const char* one, const char* other,
                       qsizetype* numberStart = nullptr);
