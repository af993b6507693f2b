#include "chat/BubbleGut.h"
#include "chat/BubbleStyle.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"

#include "TranscriptTestSupport.h"

#include <QStringList>

#include <algorithm>

using screenstest::TranscriptTest;

namespace {

// Balloons are drawn whole: every stored message text shows in its balloon with every
// character, sent and received, at any window width, at 2x and after a resize.
class BalloonTextWholeTest : public TranscriptTest {
protected:
    void SetUp() override
    {
        TranscriptTest::SetUp();
        CutTextRecord::setKeepingWhole(true);
    }
    void TearDown() override
    {
        CutTextRecord::setKeepingWhole(false);
        TranscriptTest::TearDown();
    }

    void reopen(const QSizeF& size)
    {
        if (table)
            table->setChatController(nullptr);
        open(size);
    }

    // Paints the window at the scale and answers the balloons' texts drawn whole; texts drawn cut
    // go to `cut`.
    QStringList paint(qreal scale, QStringList* cut)
    {
        window->layoutIfNeeded();
        Graphics::beginImageContext(window->bounds().size(), true, scale);
        window->renderInContext(*Graphics::current());
        Graphics::endImageContext();
        QStringList whole;
        for (const CutTextRecord::Entry& e : CutTextRecord::takeWhole())
            if (e.view.startsWith(QStringLiteral("Bubble")))
                whole.append(e.text);
        for (const CutTextRecord::Entry& e : CutTextRecord::take())
            cut->append(QStringLiteral("%1 -> %2").arg(e.text, e.shown));
        return whole;
    }

    // Scrolls the transcript from top to bottom, painting each screenful; the texts drawn whole.
    QStringList paintAll(qreal scale, QStringList* cut)
    {
        QStringList whole;
        const qreal page = std::max<qreal>(100, table->bounds().height() - 40);
        for (qreal y = 0;; y += page) {
            const qreal bottom = std::max<qreal>(0, table->contentSize().height() - table->bounds().height());
            table->setContentOffset(QPointF(0, std::min(y, bottom)));
            settle();
            whole += paint(scale, cut);
            if (y >= bottom)
                break;
        }
        return whole;
    }

    void expectEveryStoredTextDrawnWhole(const std::vector<std::shared_ptr<InstantMessage>>& messages,
                                         const QString& where, qreal scale)
    {
        QStringList cut;
        const QStringList whole = paintAll(scale, &cut);
        EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << ": "
                                   << cut.join(QStringLiteral(" | ")).toStdString();
        for (const auto& m : messages) {
            // The stored text as its balloon shows it: emoticon codes become the blanks their
            // pictures are drawn over.
            QString shown = m->textForDisplay();
            for (const auto& item : table->messageItems())
                if (item->message() == m)
                    if (const auto* gut = dynamic_cast<const BubbleGut*>(item->bubbleDelegate()))
                        shown = gut->displayText();
            EXPECT_TRUE(whole.contains(shown))
                << where.toStdString() << ": \"" << m->text().toStdString() << "\" was not drawn whole";
        }
    }
};

// Texts of many lengths with the endings that lost their last word: glyphs whose ink reaches past
// their advance (k, r, f), a bracket and a blank, an emoticon.
QStringList textsOfManyLengths()
{
    const QString words = QStringLiteral(
        "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
        "et "
        "dolore magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ut "
        "aliquip ex "
        "ea commodo consequat Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore");
    const QStringList endings = {QStringLiteral("k"), QStringLiteral("r"), QStringLiteral("f"),
                                 QStringLiteral(") "), QStringLiteral(" :-)")};
    QStringList texts;
    for (const int length : {0, 1, 4, 9, 17, 31, 58, 103, 190}) {
        for (const QString& ending : endings) {
            const QString start = words.left(length).trimmed();
            texts.append(ending == QStringLiteral(") ") ? QStringLiteral("(") + start + ending
                                                        : start + ending);
        }
    }
    return texts;
}

} // namespace

// The texts users saw cut, each drawn whole in a sent and in a received balloon.
TEST_F(BalloonTextWholeTest, TheBalloonsThatLostTheirLastWord)
{
    struct Case {
        const char* text;
        QSizeF window;
        qreal scale;
        QSizeF resizedTo; // empty: no resize
    };
    const Case cases[] = {
        {"that is ok", {1024, 700}, 1, {}},
        {"let me check", {1280, 700}, 1, {}},
        {"ok", {768, 660}, 1, {}},
        {"alpha bravo zq1xmark", {768, 660}, 1, {}},
        {"The quick brown fox jumped ok", {1280, 700}, 1, {}},
        {"that is ok", {768, 660}, 2, {}},
        {"let me check", {1024, 700}, 1, {1440, 900}},
        {"You said: Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor",
         {1440, 900},
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        chat = user().chatFromBuddyAccountAndCreateIfNotExists(
            contact(QStringLiteral("case%1@example.org").arg(&c - cases)));
        host.chat = chat;
        const std::vector<std::shared_ptr<InstantMessage>> messages = {add(QString::fromUtf8(c.text), true),
                                                                       add(QString::fromUtf8(c.text), false)};
        reopen(c.window);
        if (!c.resizedTo.isEmpty()) {
            QStringList before;
            paint(c.scale, &before);
            window->setFrame(QRectF(QPointF(0, 0), c.resizedTo));
            table->setFrame(window->bounds());
            window->layoutIfNeeded();
            settle();
        }
        expectEveryStoredTextDrawnWhole(messages, QString::fromUtf8(c.text), c.scale);
    }
}

// A message that arrives in the open chat slides into a cell made for it, which first lays out at
// a cell's default width: the balloon lands at the row's width, its text on the row's lines.
TEST_F(BalloonTextWholeTest, AnArrivingMessageSlidesInAtTheRowsWidth)
{
    const QString greeting = QStringLiteral("Hello! Send me anything and I will say it back.");
    const std::vector<std::shared_ptr<InstantMessage>> stored = {add(greeting, false,
                                                                     QDateTime::currentDateTime().addSecs(-60))};
    for (const qreal width : {512.0, 768.0, 1180.0}) {
        SCOPED_TRACE(width);
        reopen(QSizeF(width, kPaneHeight));
        host.active = true;
        const auto arrived = add(greeting, false);
        settle();
        window->layoutIfNeeded();
        BubbleTableViewCell* cell = cellOf(arrived);
        ASSERT_NE(cell, nullptr);
        const auto& items = table->messageItems();
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const auto& i) { return i->message() == arrived; });
        ASSERT_NE(item, items.end());
        const QSizeF bubble = (*item)->style()->bubbleSizeForTextSize((*item)->textSizeForTableWidth(width));
        const std::shared_ptr<View> drawn = cell->contentView()->subviews().front();
        EXPECT_EQ(drawn->frame().size(), bubble);
        EXPECT_GE(drawn->frame().x(), 0);
        EXPECT_EQ(drawn->alpha(), 1);
        EXPECT_LE(drawn->frame().bottom(), cell->bounds().height());
        expectEveryStoredTextDrawnWhole({stored.front(), arrived}, QStringLiteral("width %1").arg(width), 1);
    }
}

// Messages of many lengths, sent and received, at three window widths and at 2x.
TEST_F(BalloonTextWholeTest, MessagesOfManyLengthsAtThreeWidthsAndTwiceTheScale)
{
    std::vector<std::shared_ptr<InstantMessage>> messages;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    int n = 0;
    for (const QString& text : textsOfManyLengths()) {
        messages.push_back(add(text, true, start.addSecs(++n)));
        messages.push_back(add(text, false, start.addSecs(++n)));
    }
    for (const qreal width : {420.0, 768.0, 1180.0}) {
        reopen(QSizeF(width, kPaneHeight));
        expectEveryStoredTextDrawnWhole(messages, QStringLiteral("width %1").arg(width), 1);
    }
    reopen(QSizeF(768, kPaneHeight));
    expectEveryStoredTextDrawnWhole(messages, QStringLiteral("width 768 at 2x"), 2);
}
