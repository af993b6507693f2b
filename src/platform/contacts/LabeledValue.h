#pragma once

#include <QString>

// One entry of a card's e-mail or phone list. The label is the card's own ("home", "work",
// "mobile", a custom text), empty when the card gives none; the identifier names the entry while
// the program runs.
struct LabeledValue {
    QString value;
    QString label;
    int identifier = -1;
};
