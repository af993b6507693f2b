#pragma once

#include "content/Segmentor.h"

#include <QByteArray>
#include <QString>

#include <regex.h>

#include <memory>

// Cuts out every match of a POSIX extended expression: leftmost, and longest at that position.
// The expression sees the text one byte per UTF-16 unit, ASCII as it is and every other unit
// (and NUL) as a byte the patterns never match, with explicit lengths; so odd characters in a
// peer's text neither end the search nor move the cuts off the text's own indexes.
class RegexSegmentor : public Segmentor {
public:
    explicit RegexSegmentor(QString expression);
    ~RegexSegmentor() override;

    const QString& expression() const { return expression_; }
    // Compiled on first use; null when compiling failed (logged once).
    const regex_t* compiledExpressionPtr();

    // The first match in the text: the parts before it and after it are null texts when empty.
    bool splitMatches(const QString& text, QString* before, QString* match, QString* after);
    // The segment for a matched text; only subclasses make one.
    virtual std::shared_ptr<Segment> segmentForMatch(const QString& match) const;
    // Whether a match may begin at that index of the text, the search having begun at `from`
    // (0, or where the last match ended); a refused match is looked for again one unit on.
    virtual bool mayStartAt(const QString& text, qsizetype start, qsizetype from) const { return true; }

    SegmentList splice(const std::shared_ptr<Segment>& segment, int service) override;

protected:
    // The leftmost match at or after `from` that may start where it does.
    virtual bool find(const QString& text, const QByteArray& units, qsizetype from, qsizetype* start,
                      qsizetype* end);

private:
    // The leftmost match at or after `from`, the longest there, in the units of the text.
    bool findAny(const QByteArray& units, qsizetype from, qsizetype* start, qsizetype* end);

    QString expression_;
    std::unique_ptr<regex_t> regex_;
    bool compiled_ = false;
};
