#pragma once

#include <QString>

// The text of a localization key, with its English written where it is used (UTF-8): the one
// way the screens look up what they show.
QString localized(const char* key, const char* english);
QString localized(const char* key, const QString& english);
