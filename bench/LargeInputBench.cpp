// Large incoming messages into the chat on screen, each read from its listen answer's XML by the
// session's parser (which cuts it to 65,536 characters) and taken through the steps the
// server-event hub takes (the chat's id, the text cut into segments, the chat's addMessage) in an
// event of its own, then shown in the transcript of a window of the chat pane's size: the longest
// event of the main loop from the arrival until the balloon is laid out and painted and the
// window is still, for a 1 MiB one-word message and for 270 KB of emoticons. Each has its 100 ms limit: a window that stalls for longer drops
// the user's typing and scrolling.
#include "Figures.h"
#include "TimingApplication.h"

#include "chat/BubbleStyleProvider.h"
#include "chat/BubbleTableView.h"
#include "chat/ScreenNavigator.h"
#include "chat/TranscriptHost.h"
#include "content/ContentSplicer.h"
#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ModelKeys.h"
#include "model/OutgoingMessagePort.h"
#include "model/Service.h"
#include "model/TextSplicerPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "model/ServerClockPort.h"
#include "session/Parser.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr double kLimitMs = 100;
// The window counts as still once nothing happened for this long after the arrival.
constexpr qint64 kSettleMs = 1500;

class Host : public TranscriptHost {
public:
    std::shared_ptr<ChatStream> chatStream() override { return chat; }
    bool isActive() override { return true; }
    bool isVisibleChat() override { return true; }
    std::shared_ptr<ChatStream> chat;
};

class NoQueue : public OutgoingMessagePort {
public:
    void validateSendMessage(const std::shared_ptr<InstantMessage>&) override {}
    void sendMessage(const std::shared_ptr<InstantMessage>&) override {}
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>&) override {}
};

// The session's clock: server times as instants.
class SessionClock : public ServerClockPort {
public:
    QDateTime toLocalTime(double serverMilliseconds) override
    {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(serverMilliseconds), Qt::UTC);
    }
};

// A listen answer that holds one message of the text from ann.
QString answerWith(const QString& text)
{
    return QStringLiteral("<body callResult=\"success\"><m a=\"jabber:me@example.org\" f=\"ann@example.org\" "
                          "ts=\"%1\">%2</m></body>")
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(text.toHtmlEscaped());
}

QString emoticons()
{
    QString text;
    while (text.size() < 270 * 1024)
        text += QStringLiteral(":)");
    return text;
}

// The longest event from the message's arrival until the transcript has shown it and settled.
double longestFor(bench::TimingApplication& app, Window& window, const std::shared_ptr<Chat>& chat,
                  const QString& answer)
{
    QCoreApplication::processEvents();
    app.countFromNow();
    Lifetime arrival;
    RunLoop::performLater(arrival, 0, [&] {
        Parser parser(answer);
        parser.read();
        parser.requireBeginElement("body");
        parser.read();
        const std::shared_ptr<InstantMessage> message = parser.readMessage();
        if (!message)
            return;
        message->setChatID(chat->chatID());
        message->parse();
        chat->addMessage(message);
    });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < kSettleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window.widget()->update();
    QCoreApplication::processEvents();
    const double longest = app.longestMs;
    app.countAfter({});
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::TimingApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("PELLUNE_DOCUMENTS_DIR", home.path().toUtf8());
    Log::setLevel(Log::Silent);
    StoreDomainPort::install();
    OutgoingMessagePort::install(std::make_shared<NoQueue>());
    TextSplicerPort::install(std::make_shared<ContentSplicer>());
    BubbleStyleProvider::install();
    ServerClockPort::install(std::make_shared<SessionClock>());
    SQL::setPersistence(std::make_unique<Persistence>(home.filePath(QStringLiteral("PelluneIM.sql"))));

    const auto me = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
    user().addUserAccount(me);
    auto contact = std::make_shared<BuddyAccount>(me, QStringLiteral("ann@example.org"));
    contact = user().updateBuddyAccountForKey(ModelKeys::contact(me->key(), contact->username()), contact);
    const std::shared_ptr<Chat> chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact);

    // The transcript holds its navigator weakly: this one outlives it.
    const auto navigator = std::make_shared<ScreenNavigator>();
    Host host;
    host.chat = chat;
    const auto window = std::make_shared<Window>(QRectF(0, 0, 768, 660));
    const auto table = BubbleTableView::initBubbleTableView(navigator);
    table->setFrame(window->bounds());
    window->addSubview(table);
    table->setChatController(&host);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    const struct {
        std::string what;
        QString text; // the listen answer
    } inputs[] = {
        {"longest event while a one-word message of 1 MiB comes into the open chat (ms)",
         answerWith(QString(1024 * 1024, QLatin1Char('x')))},
        {"longest event while 270 KB of emoticons come into the open chat (ms)", answerWith(emoticons())},
    };
    for (const auto& input : inputs) {
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            runs.push_back(longestFor(app, *window, chat, input.text));
            std::printf("%s, run %d: %.1f ms\n", input.what.c_str(), run + 1, runs.back());
            std::fflush(stdout);
        }
        bench::figures().atMost(input.what, bench::median(runs), kLimitMs);
    }
    table->setChatController(nullptr);
    window->setRootViewController(nullptr);
    User::resetForTesting();
    SQL::setPersistence(nullptr);
    return bench::figures().exitCode();
}
