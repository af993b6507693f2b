#pragma once

#include <QtGlobal>

// A span of UTF-16 code units in a text: where it starts and how many units it covers.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};
