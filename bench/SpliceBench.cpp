// Cutting a message into segments against a bare scan of the same text for the characters
// emoticon codes start with, at 4 KiB and 64 KiB; the cost per character must not grow (64 KiB
// may cost at most 1.25 times 16 times 4 KiB).
#include "BenchRatio.h"

#include "content/EmailSegmentor.h"
#include "content/EmoticonSegmentor.h"
#include "content/Emoticons.h"
#include "content/PhoneSegmentor.h"
#include "content/Splice.h"
#include "content/URLSegmentor.h"

#include <QString>

#include <array>
#include <cstdio>
#include <map>

namespace {

constexpr int kJabber = 3;
constexpr qsizetype kSmall = 4 * 1024;
constexpr qsizetype kLarge = 64 * 1024;
// Near what the splice reaches (about 0.02 to 0.04 of the bare scan, its cost per character not
// growing with the text), with room for noise.
constexpr double kLeastRatio = 0.015;
constexpr double kMostGrowth = 1.25;

// Chat-like text: words, links, emoticons, now and then an address or a number.
QString message(qsizetype length)
{
    static const char* const pieces[] = {
        "hey there, ",
        "did you see ",
        "www.example.com/news?id=42 ",
        "yesterday :) ",
        "it was great ",
        "http://pictures.example.org/a/b/c.jpg ",
        ";-) ",
        "mail me at sam@example.net ",
        "or call 555-0199 ",
        "tonight ",
        ":D ",
        "see you at the station <3 ",
        "(y) ",
        "ok ",
        "https://maps.example.com/x ",
    };
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QString::fromLatin1(pieces[i % std::size(pieces)]);
    text.truncate(length);
    return text;
}

const QString& textOf(qsizetype length)
{
    static std::map<qsizetype, QString> texts;
    auto found = texts.find(length);
    if (found == texts.end())
        found = texts.emplace(length, message(length)).first;
    return found->second;
}

const SegmentorList& segmentors()
{
    static const SegmentorList list = {std::make_shared<URLSegmentor>(), std::make_shared<EmailSegmentor>(),
                                       std::make_shared<PhoneSegmentor>(),
                                       std::make_shared<EmoticonSegmentor>()};
    return list;
}

void BM_splice(benchmark::State& state)
{
    const QString& text = textOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Splice::splice(text, segmentors(), kJabber));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

void BM_firstCharacterScan(benchmark::State& state)
{
    const QString& text = textOf(state.range(0));
    std::array<bool, 128> first{};
    for (const QChar c : Emoticons::allEmoticons().firstCharacters())
        first[c.unicode() & 0x7F] = true;
    for (auto _ : state) {
        qsizetype hits = 0;
        for (const QChar c : text)
            hits += c.unicode() < 128 && first[c.unicode()] ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

} // namespace

BENCHMARK(BM_splice)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_firstCharacterScan)->Arg(kSmall)->Arg(kLarge);

int main(int argc, char** argv)
{
    std::map<std::string, double> times;
    bench::runWithRatios(argc, argv, {{"BM_splice", "BM_firstCharacterScan", kLeastRatio}}, &times);
    const std::string growth = "growth BM_splice 64K-time / 4K-time / 16 (linear is 1.0)";
    const auto small = times.find("BM_splice/" + std::to_string(kSmall));
    const auto large = times.find("BM_splice/" + std::to_string(kLarge));
    if (small != times.end() && large != times.end() && small->second > 0)
        bench::figures().atMost(growth, large->second / small->second / double(kLarge / kSmall), kMostGrowth);
    else
        bench::figures().notMeasured(growth);
    return bench::figures().exitCode();
}
