/*
 * Cuts a text into plain and matched segments by running a POSIX expression over a byte copy whose
 * indexes equal the text's. splice and splitMatches make that copy, call the virtual find and cut
 * the original text at the offsets it returns. The default find passes findAny's matches through
 * mayStartAt, and findAny has the expression compiled on first use. An override of find must
 * return a non-empty range at or after from, or splice would not advance.
 */
#include "content/RegexSegmentor.h"

#include "content/TextSegment.h"
#include "foundation/Log.h"
#include "platform/core/Exception.h"

#include <QVarLengthArray>

#include <locale.h>

namespace {

// The expressions are ASCII, so they are compiled and run in the C locale: no multibyte
// decoding, and the same answers whatever the user's locale.
class CLocale {
public:
    // uselocale changes the calling thread only and returns what was set before, which the
    // destructor puts back.
    CLocale() : previous_(uselocale(cLocale())) {}
    ~CLocale() { uselocale(previous_); }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // If newlocale fails, the thread falls back to the process-wide locale. A null locale
        // would make uselocale a mere query that switches nothing.
        return c != locale_t(nullptr) ? c : LC_GLOBAL_LOCALE;
    }
    locale_t previous_;
};

// One byte per UTF-16 unit, keeping indexes; '#' stands for everything that is not ASCII. A
// chat line's units stay on the stack: most texts are cut only once.
class AsciiUnits {
public:
    // The extra byte holds the closing NUL, so texts of up to 255 units fit the 256 bytes on the
    // stack.
    explicit AsciiUnits(QStringView text) : buffer_(text.size() + 1)
    {
        char* out = buffer_.data();
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            *out++ = u != 0 && u < 0x80 ? char(u) : '#';
        }
        *out = '\0';
        // fromRawData does not copy: the bytes point into buffer_ and must not be used after this
        // object is gone. Copying is deleted for the same reason.
        units_ = QByteArray::fromRawData(buffer_.constData(), text.size());
    }
    AsciiUnits(const AsciiUnits&) = delete;
    AsciiUnits& operator=(const AsciiUnits&) = delete;

    const QByteArray& bytes() const { return units_; }

private:
    QVarLengthArray<char, 256> buffer_;
    QByteArray units_;
};

} // namespace

RegexSegmentor::RegexSegmentor(QString expression) : expression_(std::move(expression)) {}

RegexSegmentor::~RegexSegmentor()
{
    // regfree releases what regcomp allocated inside the struct; the unique_ptr frees only the
    // struct itself.
    if (regex_)
        regfree(regex_.get());
}

const regex_t* RegexSegmentor::compiledExpressionPtr()
{
    if (compiled_)
        return regex_.get();
    // Set before the attempt, so a failed expression is neither compiled nor logged again; later
    // calls return the null regex_.
    compiled_ = true;
    auto regex = std::make_unique<regex_t>();
    const CLocale c;
    const int status = regcomp(regex.get(), expression_.toUtf8().constData(), REG_EXTENDED);
    if (status != 0) {
        char message[256] = {};
        regerror(status, regex.get(), message, sizeof message);
        Log::error([&] {
            return QStringLiteral("Could not compile expression %1, %2")
                .arg(expression_, QString::fromUtf8(message));
        });
        return nullptr;
    }
    // Stored only after success, so the destructor never calls regfree on a failed compile.
    regex_ = std::move(regex);
    return regex_.get();
}

bool RegexSegmentor::find(const QString& text, const QByteArray& units, qsizetype from, qsizetype* start,
                          qsizetype* end)
{
    // A refused match at 3 to 8 is retried from 4, not from 8, so a match overlapping it can still
    // be found. mayStartAt keeps getting the original from.
    for (qsizetype at = from; findAny(units, at, start, end); at = *start + 1)
        if (mayStartAt(text, *start, from))
            return true;
    return false;
}

bool RegexSegmentor::findAny(const QByteArray& units, qsizetype from, qsizetype* start, qsizetype* end)
{
    const regex_t* regex = compiledExpressionPtr();
    if (regex == nullptr || from >= units.size())
        return false;
    regmatch_t match[1];
    // With REG_STARTEND, match[0] is input as well as output: it bounds the search, so no NUL is
    // needed to end it. The offsets that come back count from the start of units, not from from.
    match[0].rm_so = regoff_t(from);
    match[0].rm_eo = regoff_t(units.size());
    const CLocale c;
    if (regexec(regex, units.constData(), 1, match, REG_NOTBOL | REG_STARTEND) != 0)
        return false;
    // An empty match would never move on; the patterns in use cannot make one.
    if (match[0].rm_so < from || match[0].rm_eo <= match[0].rm_so || match[0].rm_eo > units.size())
        return false;
    *start = match[0].rm_so;
    *end = match[0].rm_eo;
    return true;
}

bool RegexSegmentor::splitMatches(const QString& text, QString* before, QString* match, QString* after)
{
    qsizetype start = 0;
    qsizetype end = 0;
    const AsciiUnits units(text);
    const bool found = find(text, units.bytes(), 0, &start, &end);
    if (before != nullptr)
        *before = found && start > 0 ? text.left(start) : QString();
    if (match != nullptr)
        *match = found ? text.mid(start, end - start) : QString();
    if (after != nullptr)
        *after = found && end < text.size() ? text.mid(end) : QString();
    return found;
}

std::shared_ptr<Segment> RegexSegmentor::segmentForMatch(const QString&) const
{
    throw PelluneException(QStringLiteral("NSInvalidArgumentException"),
                           QStringLiteral("abstract method: segmentForMatch"));
}

SegmentList RegexSegmentor::splice(const std::shared_ptr<Segment>& segment, int)
{
    const QString& text = segment->text();
    const AsciiUnits ascii(text);
    const QByteArray& units = ascii.bytes();
    SegmentList list;
    bool found = false;
    qsizetype rest = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    // One pass over one buffer: each search starts where the last match ended.
    while (find(text, units, rest, &start, &end)) {
        if (!found) {
            found = true;
            // Room for the usual result of one match: text before, match, text after.
            list.reserve(3);
        }
        if (start > rest)
            list += std::make_shared<TextSegment>(text.mid(rest, start - rest));
        list += segmentForMatch(text.mid(start, end - start));
        rest = end;
    }
    // Without a match the caller gets the same segment object back, not a copy.
    if (!found)
        return {segment};
    if (rest < text.size())
        list += std::make_shared<TextSegment>(text.mid(rest));
    return list;
}
