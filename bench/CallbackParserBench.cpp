// Reading a listen batch of 1,000 messages, and one of 1,000 roster entries, into their model
// objects, against a bare xmlTextReader walk over the same bytes.
#include "BenchRatio.h"

#include "model/BuddyAccount.h"
#include "model/InstantMessage.h"
#include "model/Resource.h"
#include "model/ServerClockPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "session/Parser.h"

#include <QString>

#include <libxml/xmlreader.h>

namespace {

// The entities in the text make both sides decode escapes as well as find tags. Senders repeat
// after 37 messages, so message 40 comes from peer3, with msgid 100040 and a time 40 seconds after
// the first.
QString messageBatch(int count)
{
    QString xml = QStringLiteral("<body callResult=\"success\">");
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral(
                   "<m a=\"aim:alice\" f=\"peer%1/home\" msgid=\"%2\" ts=\"%3\">see you at %4 o'clock, "
                   "bring the &quot;maps&quot; &amp; the tickets</m>")
                   .arg(i % 37)
                   .arg(100000 + i)
                   .arg(1700000000000LL + i * 1000LL)
                   .arg(i % 24);
    return xml + QStringLiteral("</body>");
}

// One arg call fills every %1, so entry 25 is peer25 with hash h25, priority 5 and Group 1. The
// nested p and g elements lie one level below c, which matters to what bareWalk counts.
QString rosterBatch(int count)
{
    QString xml = QStringLiteral("<body callResult=\"success\">");
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral(
                   "<c a=\"aim:alice\" u=\"peer%1\" n=\"Peer %1\" o=\"true\" sp=\"both\" "
                   "x_buddyIconHash=\"h%1\"><p r=\"home\" m=\"away\" s=\"out for lunch\" p=\"%2\"></p>"
                   "<g>Group %3</g></c>")
                   .arg(i)
                   .arg(i % 10)
                   .arg(i % 12);
    return xml + QStringLiteral("</body>");
}

// The session's clock: server times as instants, so no local zone is looked up per message.
class SessionClock : public ServerClockPort {
public:
    QDateTime toLocalTime(double serverMilliseconds) override
    {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(serverMilliseconds), Qt::UTC);
    }
};

void setUpAccount()
{
    // The benchmark function runs several times in one process; the static initialiser installs
    // the clock and adds the account on the first call only.
    static const bool done = [] {
        ServerClockPort::install(std::make_shared<SessionClock>());
        auto alice = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
        alice->updateStatus(ModeAvailable, QString());
        user().addUserAccount(alice);
        return true;
    }();
    (void)done;
}

// The walk of the session over a batch: every child to its reader.
template <typename Read> int parseBatch(const QString& xml, const char* element, Read read)
{
    Parser parser(xml);
    parser.read();
    parser.requireBeginElement("body");
    // callResult is an attribute of body, so it is checked while the parser still stands on that
    // tag, before the next read moves on to the children.
    parser.checkCallResultIsSuccessful();
    parser.read();
    int elements = 0;
    while (!parser.isAtElementEnd()) {
        if (parser.isAtElementBegin() && parser.isElement(element)) {
            if (read(parser))
                ++elements;
        }
        // This steps past the end tag at which the element's reader stopped. A reader that stopped
        // further on would make the loop skip the following sibling.
        parser.read();
    }
    parser.requireEndElement("body");
    return elements;
}

int bareWalk(const QByteArray& bytes)
{
    xmlTextReaderPtr reader = xmlReaderForMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr,
                                                 "UTF-8", XML_PARSE_NONET);
    int elements = 0;
    int result = 0;
    while ((result = xmlTextReaderRead(reader)) == 1) {
        // Depth 1 means a direct child of body, so a roster entry counts once and its p and g, at
        // depth 2, do not count.
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(reader) == 1)
            ++elements;
    }
    xmlFreeTextReader(reader);
    // xmlTextReaderRead gives 0 at a proper end and -1 on a parse error; returning -1 then can
    // never equal the caller's expected count.
    return result == 0 ? elements : -1;
}

using Batch = QString (*)(int);

// Our reader of one element kind over a batch of `count` of them.
template <typename Read> void parse(benchmark::State& state, Batch batch, const char* element, Read read)
{
    setUpAccount();
    const int count = static_cast<int>(state.range(0));
    const QString xml = batch(count);
    // This untimed pass proves that the whole batch is read. After SkipWithError the timed loop
    // below does not run, so a partial read yields no figure.
    if (parseBatch(xml, element, read) != count)
        state.SkipWithError("not every element was read");
    for (auto _ : state)
        benchmark::DoNotOptimize(parseBatch(xml, element, read));
    state.SetItemsProcessed(state.iterations() * count);
}

void bare(benchmark::State& state, Batch batch)
{
    const int count = static_cast<int>(state.range(0));
    // The conversion to UTF-8 happens once, outside the timed loop.
    const QByteArray bytes = batch(count).toUtf8();
    if (bareWalk(bytes) != count)
        state.SkipWithError("bare walk failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(bareWalk(bytes));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_parseMessages(benchmark::State& state)
{
    parse(state, messageBatch, "m", [](Parser& p) { return p.readMessage() != nullptr; });
}

void BM_bareMessages(benchmark::State& state)
{
    bare(state, messageBatch);
}

void BM_parseRoster(benchmark::State& state)
{
    parse(state, rosterBatch, "c", [](Parser& p) { return p.readContact() != nullptr; });
}

void BM_bareRoster(benchmark::State& state)
{
    bare(state, rosterBatch);
}

} // namespace

// The argument becomes part of the name, as in BM_parseMessages/1000. Ratios are paired by that
// suffix, so both sides need the same Arg or the pair is passed over.
BENCHMARK(BM_parseMessages)->Arg(1000);
BENCHMARK(BM_bareMessages)->Arg(1000);
BENCHMARK(BM_parseRoster)->Arg(1000);
BENCHMARK(BM_bareRoster)->Arg(1000);

int main(int argc, char** argv)
{
    // A target of 0.5 lets our reader take up to twice the bare time: 2 ms bare against 4 ms ours
    // just meets it.
    return bench::runWithRatios(
        argc, argv, {{"BM_parseMessages", "BM_bareMessages", 0.5}, {"BM_parseRoster", "BM_bareRoster", 0.5}});
}
