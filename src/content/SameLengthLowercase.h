#pragma once

#include <QString>

// Lower case one character at a time (simple case mapping), so every UTF-16 index of the result
// is the index of the same character in the input. A character whose lower case would take a
// different number of code units stays as it is; lone surrogates stay as they are.
QString sameLengthLowercase(const QString& text);
