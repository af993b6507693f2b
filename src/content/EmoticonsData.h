#pragma once

#include "content/Emoticon.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <bitset>
#include <memory>
#include <optional>

// One emoticon table: its rows in order (the first row whose code fits wins) and the characters
// its codes start with.
class EmoticonsData {
public:
    explicit EmoticonsData(QList<std::shared_ptr<Emoticon>> emoticons);

    const QList<std::shared_ptr<Emoticon>>& emoticons() const { return emoticons_; }
    // The first character of every code of every row, hidden rows included, each once and in
    // the order met. Built on first use and kept.
    const QString& firstCharacters() const;
    // One set test per character of scanned text.
    bool isFirstCharacter(char16_t c) const
    {
        if (!first_)
            firstCharacters();
        return first_->test(c);
    }
    // The row that wins at the index: the first, in table order, with a code that occurs there
    // (its codes tried in order); *length gets that code's length. Null when no row fits.
    const std::shared_ptr<Emoticon>* firstMatch(const QString& text, qsizetype index,
                                                qsizetype* length) const;

private:
    // The codes that start with one character, in table order and, inside a row, code order.
    struct Candidate {
        qsizetype row;
        QString code;
    };

    QList<std::shared_ptr<Emoticon>> emoticons_;
    mutable QString firstString_;
    mutable std::optional<std::bitset<0x10000>> first_;
    // The candidates of an ASCII character sit in a plain array: most texts are scanned for
    // those, and most of their first characters start no code there ("o", "0").
    const QList<Candidate>* candidatesOf(char16_t c) const;
    mutable std::array<QList<Candidate>, 128> asciiCandidates_;
    mutable QHash<char16_t, QList<Candidate>> candidates_;
};
