/*
 * Indexes one emoticon table by the first UTF-16 unit of each code, so a text scan tries few codes
 * per position. A single lazy pass in firstCharacters fills the string, the bit set and both
 * candidate stores. isFirstCharacter triggers that pass, and firstMatch relies on it before it
 * looks candidates up.
 */
#include "content/EmoticonsData.h"

EmoticonsData::EmoticonsData(QList<std::shared_ptr<Emoticon>> emoticons) : emoticons_(std::move(emoticons)) {}

const QString& EmoticonsData::firstCharacters() const
{
    if (first_)
        return firstString_;
    QString characters;
    characters.reserve(20);
    std::bitset<0x10000> set;
    for (qsizetype row = 0; row < emoticons_.size(); ++row) {
        for (const QString& escape : emoticons_[row]->escapes()) {
            if (escape.isEmpty())
                continue;
            // Comes before the duplicate test: a second code with the same first character must
            // still become a candidate, though the character is listed once.
            const char16_t c = escape[0].unicode();
            (c < asciiCandidates_.size() ? asciiCandidates_[c] : candidates_[c]) += Candidate{row, escape};
            if (set.test(escape[0].unicode()))
                continue;
            set.set(escape[0].unicode());
            characters += escape[0];
        }
    }
    firstString_ = characters;
    // Set last, since a filled first_ marks the whole index as built.
    first_ = set;
    return firstString_;
}

const std::shared_ptr<Emoticon>* EmoticonsData::firstMatch(const QString& text, qsizetype index,
                                                           qsizetype* length) const
{
    // The bounds are tested before text[index] is read; isFirstCharacter also builds the index
    // that candidatesOf reads.
    if (index < 0 || index >= text.size() || !isFirstCharacter(text[index].unicode()))
        return nullptr;
    // Codes that start with another character cannot fit, so only this character's are tried.
    const QList<Candidate>* found = candidatesOf(text[index].unicode());
    if (found == nullptr)
        return nullptr;
    for (const Candidate& candidate : *found) {
        if (Emoticon::doesMatch(text, index, candidate.code)) {
            *length = candidate.code.size();
            // Points into emoticons_, so it is valid only while this table lives.
            return &emoticons_[candidate.row];
        }
    }
    return nullptr;
}

const QList<EmoticonsData::Candidate>* EmoticonsData::candidatesOf(char16_t c) const
{
    if (c < asciiCandidates_.size())
        return &asciiCandidates_[c];
    const auto found = candidates_.constFind(c);
    return found == candidates_.constEnd() ? nullptr : &*found;
}
