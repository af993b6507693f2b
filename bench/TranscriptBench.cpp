// The transcript against itself at two sizes and against bare Qt and sqlite3 in the same run:
// - opening the transcript of a chat with 1,000,000 stored messages and of one with 10,000, up to
//   the first painted screen (growth target <= 1.5);
// - one incoming message appended to a transcript of 10,000 loaded rows and to one of 100, with
//   only the visible rows having cells (growth target <= 1.3);
// - laying out and painting a balloon of 5,000 emoticons and one of 500 (growth target <= 12).
// Each also prints its ratio to the bare library doing the nearest same work (bare / ours).
#include "BenchRatio.h"

#include "chat/BubbleGut.h"
#include "chat/BubbleStyle.h"
#include "chat/BubbleStyleProvider.h"
#include "chat/BubbleTableView.h"
#include "chat/ScreenNavigator.h"
#include "chat/TranscriptHost.h"
#include "content/ContentSplicer.h"
#include "content/Splice.h"
#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ModelKeys.h"
#include "model/OutgoingMessagePort.h"
#include "model/Service.h"
#include "model/TextSplicerPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Window.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kText = QStringLiteral("Are we still on for lunch at noon? I can bring the slides along.");
constexpr qreal kWidth = 768;
constexpr qreal kHeight = 660;

QString gHome;

class Host : public TranscriptHost {
public:
    std::shared_ptr<ChatStream> chatStream() override { return chat; }
    std::shared_ptr<ChatStream> chat;
};

class NoQueue : public OutgoingMessagePort {
public:
    void validateSendMessage(const std::shared_ptr<InstantMessage>&) override {}
    void sendMessage(const std::shared_ptr<InstantMessage>&) override {}
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>&) override {}
};

// A store file with one chat of `count` read messages, written with bare prepared inserts.
struct Store {
    QString path;
    int count = 0;
    int chatID = 0;
};

std::shared_ptr<UserAccount> gMe;
std::shared_ptr<Chat> gChat;
QString gOpenPath;

void openStore(const Store& store)
{
    if (gOpenPath == store.path)
        return;
    SQL::setPersistence(std::make_unique<Persistence>(store.path));
    User::resetForTesting();
    gMe = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
    user().addUserAccount(gMe);
    auto contact = std::make_shared<BuddyAccount>(gMe, QStringLiteral("ann@example.org"));
    contact = user().updateBuddyAccountForKey(ModelKeys::contact(gMe->key(), contact->username()), contact);
    gChat = user().chatFromBuddyAccountAndCreateIfNotExists(contact);
    gOpenPath = store.path;
}

Store buildStore(int count, const QString& name)
{
    Store store{gHome + QStringLiteral("/") + name, count, 0};
    gOpenPath.clear();
    openStore(store);
    store.chatID = gChat->chatID();
    sqlite3* db = SQL::persistence()->connection();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Message (MessageID,ChatID,Username,Outgoing,ServerTime,LocalTime,Message,"
                       "OutgoingState,ParseState,IsFile) VALUES (?,?,?,0,?,?,?,0,1,0)",
                       -1, &st, nullptr);
    const QByteArray text = kText.toUtf8();
    const double start = double(QDateTime::currentSecsSinceEpoch()) - count;
    for (int id = 1; id <= count; ++id) {
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_int64(st, 2, store.chatID);
        sqlite3_bind_text(st, 3, "ann@example.org", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 4, start + id);
        sqlite3_bind_double(st, 5, start + id);
        sqlite3_bind_text(st, 6, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return store;
}

std::vector<Store> gStores;

// A text laid out at the balloon width with Qt's text layout and drawn, as a bare program would;
// answers the height it took.
qreal drawBare(QPainter& painter, const QString& text, const QFont& font, const QPointF& at,
               bool wrapAnywhere)
{
    QTextLayout layout(text, font);
    if (wrapAnywhere) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
    }
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && y < LinkAwareText::kMaxHeight;
         line = layout.createLine()) {
        line.setLineWidth(410);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&painter, at);
    return y;
}

// The transcript of the shared chat in a window of the chat pane's size, laid out.
struct Shown {
    std::shared_ptr<Window> window;
    std::shared_ptr<BubbleTableView> table;
};

Shown showTranscript(TranscriptHost& host)
{
    // The transcript holds its navigator weakly: this one outlives every table.
    static const auto navigator = std::make_shared<ScreenNavigator>();
    Shown shown{std::make_shared<Window>(QRectF(0, 0, kWidth, kHeight)),
                BubbleTableView::initBubbleTableView(navigator)};
    shown.table->setFrame(shown.window->bounds());
    shown.window->addSubview(shown.table);
    shown.table->setChatController(&host);
    shown.window->layoutIfNeeded();
    return shown;
}

QImage paintOf(Window& window)
{
    return window.renderImage(1).qimage();
}

// ---- opening

void BM_OpenTranscript(benchmark::State& state)
{
    const Store& store = gStores[size_t(state.range(0))];
    openStore(store);
    Host host;
    host.chat = gChat;
    for (auto _ : state) {
        gChat->lazyLoadWithMessageCount(store.count);
        gChat->setReadMessagesCount(store.count);
        const Shown shown = showTranscript(host);
        benchmark::DoNotOptimize(paintOf(*shown.window));
        if (shown.table->messageItems().size() < 25)
            state.SkipWithError("short first page");
        shown.table->setChatController(nullptr);
    }
}

// The same page read bare and its texts laid out and painted bare.
void BM_BareOpen(benchmark::State& state)
{
    const Store& store = gStores[size_t(state.range(0))];
    openStore(store);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        SQL::persistence()->connection(),
        "SELECT Message FROM Message WHERE ChatID=? AND MessageID<? ORDER BY MessageID DESC LIMIT 25", -1,
        &st, nullptr);
    const QFont font = BubbleStyle::bubbleTextFont().qfont();
    for (auto _ : state) {
        QStringList texts;
        sqlite3_bind_int64(st, 1, store.chatID);
        sqlite3_bind_int64(st, 2, 2147483647);
        while (sqlite3_step(st) == SQLITE_ROW)
            texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_reset(st);
        QImage image(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        qreal y = 0;
        for (const QString& text : texts)
            y += drawBare(painter, text, font, QPointF(40, y), false);
        benchmark::DoNotOptimize(image);
    }
    sqlite3_finalize(st);
}

// ---- appending

void BM_AppendIncoming(benchmark::State& state)
{
    const int rows = int(state.range(0));
    openStore(gStores[0]);
    gChat->lazyLoadWithMessageCount(gStores[0].count);
    gChat->loadMessagesBeforeWithCount(rows);
    gChat->setReadMessagesCount(gStores[0].count);
    Host host;
    host.chat = gChat;
    const Shown shown = showTranscript(host);
    Window& window = *shown.window;
    BubbleTableView& table = *shown.table;
    int next = 0;
    for (auto _ : state) {
        auto m = InstantMessage::initWithUserAccount(gMe, QStringLiteral("ann@example.org"), QString(), false,
                                                     QDateTime::currentDateTime(), kText);
        m->setParseState(InstantMessage::ParsePlainText, {});
        m->setMessageID(100000000 + ++next);
        m->setChatID(gChat->chatID());
        // What the chat posts when a message comes in; storing it is the store's own measure.
        ChatMessagePostedNotification.post(gChat, m);
        window.layoutIfNeeded();
        // The turn ends before the next arrives, as between messages that come one at a time:
        // within a turn the transcript shows later rows together.
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(table.messageItems().size());
    state.counters["cells_in_use"] = table.cellsInUse();
    table.setChatController(nullptr);
}

// Laying out and painting one message's text bare.
void BM_BareAppend(benchmark::State& state)
{
    const QFont font = BubbleStyle::bubbleTextFont().qfont();
    QImage image(500, 100, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        drawBare(painter, kText, font, QPointF(18, 6), false);
    }
}

// ---- a balloon of emoticons

SegmentList emoticons(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(":-)");
    return Splice::splice(text, ServiceJabber);
}

void BM_EmoticonBalloon(benchmark::State& state)
{
    const SegmentList segments = emoticons(int(state.range(0)));
    QImage image(500, LinkAwareText::kMaxHeight + 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        BubbleGut gut(segments, BubbleStyle::bubbleTextFont());
        const QSizeF size = gut.size(410);
        image.fill(Qt::transparent);
        Graphics g(&image);
        gut.clearURLBoxes();
        gut.drawRect(g, QRectF(18, 6, size.width(), size.height()), nullptr);
        benchmark::DoNotOptimize(size);
    }
}

// The same no-break spaces laid out and painted bare, without the pictures.
void BM_BareEmoticonText(benchmark::State& state)
{
    QString text;
    for (const auto& s : emoticons(int(state.range(0))))
        text += s->text();
    const QFont font = BubbleStyle::bubbleTextFont().qfont();
    QImage image(500, LinkAwareText::kMaxHeight + 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawBare(painter, text, font, QPointF(18, 6), true);
    }
}

BENCHMARK(BM_OpenTranscript)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// A fixed number of appends, so the small transcript stays small.
BENCHMARK(BM_AppendIncoming)->Arg(100)->Arg(10000)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmoticonBalloon)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareEmoticonText)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void printGrowth(bench::MedianReporter& r, const char* what, const std::string& large,
                 const std::string& small, double limit)
{
    const double a = r.median(large);
    const double b = r.median(small);
    if (a <= 0 || b <= 0)
        bench::figures().notMeasured(what);
    else
        bench::figures().atMost(what, a / b, limit);
}

void printBare(bench::MedianReporter& r, const std::string& ours, const std::string& bare)
{
    const double a = r.median(ours);
    const double b = r.median(bare);
    if (a > 0 && b > 0)
        bench::figures().shown("ratio " + ours + " vs " + bare + " (bare / ours)", b / a);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    gHome = home.path();
    qputenv("PELLUNE_DOCUMENTS_DIR", home.path().toUtf8());
    Log::setLevel(Log::Silent);
    View::setAnimationsFinishAtOnce(true);
    StoreDomainPort::install();
    OutgoingMessagePort::install(std::make_shared<NoQueue>());
    TextSplicerPort::install(std::make_shared<ContentSplicer>());
    BubbleStyleProvider::install();
    gStores.push_back(buildStore(10000, QStringLiteral("ten-thousand.sql")));
    gStores.push_back(buildStore(1000000, QStringLiteral("million.sql")));

    bench::MedianReporter reporter;
    if (bench::runWithMedians(argc, argv, 5, reporter) != 0)
        return 1;
    std::printf("\n");
    printGrowth(reporter, "open, 1,000,000 stored / 10,000 stored", "BM_OpenTranscript/1",
                "BM_OpenTranscript/0", 1.5);
    printGrowth(reporter, "append, 10,000 rows / 100 rows", "BM_AppendIncoming/10000/iterations:300",
                "BM_AppendIncoming/100/iterations:300", 1.3);
    printGrowth(reporter, "balloon, 5,000 emoticons / 500", "BM_EmoticonBalloon/5000",
                "BM_EmoticonBalloon/500", 12);
    printBare(reporter, "BM_OpenTranscript/1", "BM_BareOpen/1");
    printBare(reporter, "BM_AppendIncoming/10000/iterations:300", "BM_BareAppend");
    printBare(reporter, "BM_EmoticonBalloon/5000", "BM_BareEmoticonText/5000");
    std::fflush(stdout);
    gChat.reset();
    gMe.reset();
    User::resetForTesting();
    SQL::setPersistence(nullptr);
    return bench::figures().exitCode();
}
