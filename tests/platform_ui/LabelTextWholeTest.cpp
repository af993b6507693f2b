/*
 * Draws labels, plain strings and whole interface boxes into image contexts and then reads a
 * shared record of the texts drawn, to learn whether they appeared in full. The record is global:
 * a test empties it, draws, and takes the entries out, so the order of those three steps matters
 * everywhere here. One list holds the texts that count as cut; a second one, filled only while it
 * is switched on, holds the texts drawn whether cut or not. The label tests vary font, line
 * breaking and placement, while the last test varies the window width around sheets, bars and
 * table headers.
 */
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QTest>

#include "CutTextAllowance.h"
#include "TestSupport.h"

#include <functional>
#include <memory>

namespace {

// A label framed the way screens frame them: sized to fit its text, or at a width its text was
// measured for, placed on fractional points.
struct LabelCase {
    const char* what;
    const char* text;
    Font font;
    int lines;
    LineBreakMode mode;
    TextAlignment alignment;
    QPointF origin;
    qreal measureWidth; // 0: sizeToFit; else sizeThatFits at this width
    qreal scale;
};

// Answers the texts recorded as cut, and appends to whole the texts that were drawn, in drawing
// order. The caller passes an empty string, since nothing is cleared here. The window is only
// rendered into an image context and is not put on the screen.
std::vector<CutTextRecord::Entry> drawLabel(const LabelCase& c, QString* whole)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 600, 200));
    auto label = std::make_shared<Label>();
    label->setText(QString::fromUtf8(c.text));
    label->setFont(c.font);
    label->setNumberOfLines(c.lines);
    label->setLineBreakMode(c.mode);
    label->setTextAlignment(c.alignment);
    // Font, line count and break mode are set before this, because the size is measured with them.
    // The two-line heading asks for the size at width 230, while a row with measureWidth 0 asks
    // with (0, 0).
    const QSizeF size = c.measureWidth > 0 ? label->sizeThatFits(QSizeF(c.measureWidth, 0))
                                           : label->sizeThatFits(QSizeF(0, 0));
    label->setFrame(QRectF(c.origin, size));
    window->addSubview(label);
    // Drops entries left by earlier drawing, which would otherwise be taken for this label's.
    CutTextRecord::take();
    CutTextRecord::setKeepingWhole(true);
    Graphics::beginImageContext(window->bounds().size(), true, c.scale);
    window->renderInContext(*Graphics::current());
    Graphics::endImageContext();
    // Joined in order, so a text drawn in several pieces can still be compared with the label's
    // full text.
    for (const CutTextRecord::Entry& e : CutTextRecord::takeWhole())
        *whole += e.text;
    // The switch is shared by the whole program, so it is turned off again before other tests
    // draw.
    CutTextRecord::setKeepingWhole(false);
    return CutTextRecord::take();
}

// A table whose one section has a title and no rows, as a list with nothing in it shows.
class TitledSection : public TableViewDataSource {
public:
    explicit TitledSection(const QString& title) : title_(title) {}
    int numberOfRowsInSection(TableView*, int) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath&) override
    {
        return nullptr;
    }
    QString titleForHeaderInSection(TableView*, int) override { return title_; }

private:
    QString title_;
};

// A box of the kit that sizes itself for a text, put into a window of the given width.
struct BoxCase {
    const char* what;
    const char* text;
    qreal windowWidth;
    // The expected outcome: true wants the text drawn without an ellipsis, false wants it drawn
    // with one.
    bool roomForIt;
    // Shows the box; answers what takes it away again.
    std::function<std::function<void()>(Window&)> show;
};

} // namespace

// What users saw cut: each label, framed to the size its text measures, draws all of it.
TEST(LabelTextWhole, ALabelFramedToItsMeasuredSizeDrawsAllOfItsText)
{
    const Font bold17 = Font::boldSystemFont(17);
    const Font plain13 = Font::systemFont(13);
    const Font plain18 = Font::systemFont(18);
    const LabelCase cases[] = {
        {"account name",
         "demo",
         bold17,
         1,
         LineBreakMode::TailTruncation,
         TextAlignment::Left,
         {12, 8},
         0,
         1},
        {"account name, word wrap",
         "demo",
         bold17,
         1,
         LineBreakMode::WordWrap,
         TextAlignment::Left,
         {12, 8},
         0,
         1},
        {"status line",
         "I repeat what you say",
         plain13,
         1,
         LineBreakMode::TailTruncation,
         TextAlignment::Left,
         {40.5, 20.25},
         0,
         1},
        {"ends in k",
         "let me check",
         plain18,
         0,
         LineBreakMode::WordWrap,
         TextAlignment::Left,
         {18, 6},
         410,
         1},
        {"alone", "ok", plain18, 0, LineBreakMode::WordWrap, TextAlignment::Left, {18, 6}, 410, 1},
        {"ends in r, 2x",
         "see you at the bar",
         plain18,
         0,
         LineBreakMode::WordWrap,
         TextAlignment::Left,
         {18.5, 6},
         410,
         2},
        {"ends in f, centred",
         "half and half",
         plain18,
         0,
         LineBreakMode::WordWrap,
         TextAlignment::Center,
         {7.25, 6},
         300,
         1},
        {"heading of two lines",
         "Register a new account with the thread service",
         bold17,
         0,
         LineBreakMode::WordWrap,
         TextAlignment::Center,
         {20, 10},
         230,
         1},
        {"button title",
         "Yes, permanently delete",
         Font::boldSystemFont(20),
         1,
         LineBreakMode::MiddleTruncation,
         TextAlignment::Center,
         {30, 30},
         0,
         1},
        {"back button",
         "Buddies & Chats",
         Font::boldSystemFont(12),
         1,
         LineBreakMode::MiddleTruncation,
         TextAlignment::Center,
         {5, 7},
         0,
         2},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        QString whole;
        const std::vector<CutTextRecord::Entry> cut = drawLabel(c, &whole);
        for (const CutTextRecord::Entry& e : cut)
            ADD_FAILURE() << "\"" << e.text.toStdString() << "\" drawn as \"" << e.shown.toStdString()
                          << "\"";
        // An empty list of cuts would also come from a label that drew nothing; comparing the
        // drawn text with the full one rules that out.
        EXPECT_EQ(whole, QString::fromUtf8(c.text));
    }
}

// The record itself: a text cut short without an ellipsis is recorded with what was shown; one
// shortened with the ellipsis its view asked for is not.
TEST(LabelTextWhole, TheRecordHoldsTextsCutWithoutAnEllipsis)
{
    ptest::allowCutText();
    const Font font = Font::systemFont(17);
    const QString text = QStringLiteral("one two three four five six");
    CutTextRecord::take();
    Graphics::beginImageContext(QSizeF(400, 200), true, 1);
    // Three draws of one text, each 80 points wide: wrapped in the height of a single line,
    // shortened with an ellipsis, and clipped. Only the first and the last are expected in the
    // record, so cut[1] below belongs to the clipped one.
    StringDrawing::drawInRect(text, QRectF(0, 0, 80, font.lineHeight()), font, LineBreakMode::WordWrap);
    StringDrawing::drawInRect(text, QRectF(0, 50, 80, font.lineHeight()), font,
                              LineBreakMode::TailTruncation);
    StringDrawing::drawAtPoint(text, QPointF(0, 100), 80, font, LineBreakMode::Clip);
    Graphics::endImageContext();
    const std::vector<CutTextRecord::Entry> cut = CutTextRecord::take();
    // Asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text, text);
    EXPECT_EQ(cut[0].shown, QStringLiteral("one two"));
    EXPECT_EQ(cut[0].view, QStringLiteral("(no view)"));
    EXPECT_EQ(cut[1].text, text);
}

// A name or a heading is to show whole: there an ellipsis, and a font shrunk to fit, are cut;
// elsewhere both are the label's own choice.
TEST(LabelTextWhole, ANameThatShowsWholeIsCutByAnEllipsisOrAShrunkFont)
{
    ptest::allowCutText();
    const Font font = Font::boldSystemFont(20);
    const struct {
        const char* what;
        const char* text;
        bool whole;
        bool recorded;
        // Read only where recorded is true, so the false in the last row says nothing about the
        // font that label was drawn in.
        bool shrunk;
    } cases[] = {
        {"name, shrunk and shortened", "Jabber demo account", true, true, true},
        {"name, shrunk to fit", "Jabber demo", true, true, true},
        {"name that fits", "Jabber", true, false, false},
        {"other text, shrunk and shortened", "Jabber demo account", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_shared<Window>(QRectF(0, 0, 300, 60));
        // The box is 120 points wide and the font may shrink from 20 to 14. "Jabber" fits at 20,
        // "Jabber demo" fits only when shrunk, and "Jabber demo account" needs an ellipsis even
        // then.
        auto label = std::make_shared<Label>(QRectF(10, 10, 120, 30));
        label->setText(QString::fromLatin1(c.text));
        label->setFont(font);
        label->setLineBreakMode(LineBreakMode::TailTruncation);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(14);
        // The only setting that differs between the first and the last row: with the same text,
        // font and box, true leaves one entry in the record and false leaves none.
        label->setShowsTextWhole(c.whole);
        window->addSubview(label);
        CutTextRecord::take();
        Graphics::beginImageContext(window->bounds().size(), true, 1);
        window->renderInContext(*Graphics::current());
        Graphics::endImageContext();
        const std::vector<CutTextRecord::Entry> cut = CutTextRecord::take();
        ASSERT_EQ(cut.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(cut[0].shrunk, c.shrunk);
            EXPECT_EQ(cut[0].text, QString::fromLatin1(c.text));
        }
    }
}

// A driven program is told of each cut text as it is drawn, and the record keeps none of them.
TEST(LabelTextWhole, AListenerHearsOfEachCutTextAsItIsDrawn)
{
    ptest::allowCutText();
    const Font font = Font::systemFont(17);
    std::vector<CutTextRecord::Entry> heard;
    // The lambda holds heard by reference, so the listener has to be taken off before heard goes
    // out of scope.
    CutTextRecord::setListener([&heard](const CutTextRecord::Entry& e) { heard.push_back(e); });
    Graphics::beginImageContext(QSizeF(200, 100), true, 1);
    StringDrawing::drawInRect(QStringLiteral("one two three"), QRectF(0, 0, 60, font.lineHeight()), font);
    StringDrawing::drawInRect(QStringLiteral("four five six"), QRectF(0, 40, 60, font.lineHeight()), font);
    Graphics::endImageContext();
    CutTextRecord::setListener(nullptr);
    // Both texts are too wide for 60 points and the listener is called in drawing order, which
    // makes heard[1] the second text.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].text, QStringLiteral("four five six"));
    EXPECT_TRUE(CutTextRecord::take().empty());
}

// A box that sizes itself for a text (a sheet's button, a bar's back button, a table's section
// title) shows it whole wherever the window has room for it, and an ellipsis only where it has none.
TEST(LabelTextWhole, AKitBoxShowsItsTextWholeWhereTheWindowHasRoom)
{
    // Like the other makers below, this puts its box into the window and returns the function that
    // removes it. That function holds the shared pointer, which keeps the box alive from being
    // shown to being taken away.
    const auto sheet = [](Window& w) -> std::function<void()> {
        auto s = std::make_shared<ActionSheet>(QStringLiteral("Delete From Buddy List?"), nullptr,
                                               QStringLiteral("No, do not delete"),
                                               QStringLiteral("Yes, permanently delete"));
        // The rectangle ends at 60 + 180 = 240, so it lies inside even the 250-point window of the
        // narrow case.
        s->showFromRect(QRectF(60, 500, 180, 40), &w, false);
        return [s] { s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false); };
    };
    // Answers a maker for a bar with two items: the lower item gives the back button its text, the
    // upper one the title. Both names are captured as bare pointers, which suits the string
    // literals passed here; the text of a temporary would be gone by the time the maker runs.
    const auto bar = [](const char* title, const char* back = "Buddy List and Chats") {
        return [title, back](Window& w) -> std::function<void()> {
            auto b =
                std::make_shared<NavigationBar>(QRectF(0, 0, w.bounds().width(), NavigationBar::kHeight));
            b->pushNavigationItem(std::make_shared<NavigationItem>(QString::fromUtf8(back)));
            b->pushNavigationItem(std::make_shared<NavigationItem>(QString::fromUtf8(title)));
            w.addSubview(b);
            return [b] { b->removeFromSuperview(); };
        };
    };
    // The buddy column's bar: the way back to the groups, the list's title and its add button.
    const auto column = [](Window& w) -> std::function<void()> {
        auto b = std::make_shared<NavigationBar>(QRectF(0, 0, w.bounds().width(), NavigationBar::kHeight));
        b->pushNavigationItem(std::make_shared<NavigationItem>(QStringLiteral("Groups")));
        auto list = std::make_shared<NavigationItem>(QStringLiteral("All Buddies"));
        list->setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonSystemItem::Add));
        b->pushNavigationItem(list);
        w.addSubview(b);
        return [b] { b->removeFromSuperview(); };
    };
    const auto header = [](const char* title) {
        return [title](Window& w) -> std::function<void()> {
            auto source = std::make_shared<TitledSection>(QString::fromUtf8(title));
            auto table = std::make_shared<TableView>(QRectF(0, 0, 320, 200), TableViewStyle::Grouped);
            // The table gets a bare pointer, so the returned function captures source too, and
            // unsets it on the table before source can end.
            table->setDataSource(source.get());
            w.addSubview(table);
            return [source, table] {
                table->removeFromSuperview();
                table->setDataSource(nullptr);
            };
        };
    };
    // The bar rows close in on the width where the layout changes. With the title "Buddy List
    // Layout", 292 points still hold "Buddy List and Chats" on the back button; at 291 the button
    // is expected to say "Back" while the title stays whole. At 120 even "Back" gets an ellipsis.
    // Rows that share a window width and a box, such as the two at 224, check one text each.
    const BoxCase cases[] = {
        {"sheet button", "Yes, permanently delete", 1024, true, sheet},
        {"sheet button, narrow window", "Yes, permanently delete", 250, false, sheet},
        {"back button beside a short title", "Buddy List and Chats", 320, true, bar("Sort By")},
        {"back button on a wide bar", "Buddy List and Chats", 500, true, bar("Buddy List Layout")},
        {"back button and title on two lines that just fit", "Buddy List and Chats", 292, true,
         bar("Buddy List Layout")},
        {"title on two lines beside a back button that just fits", "Buddy List Layout", 292, true,
         bar("Buddy List Layout")},
        {"back button beside a title that leaves it no room", "Back", 291, true, bar("Buddy List Layout")},
        {"title beside a back button it leaves no room", "Buddy List Layout", 291, true,
         bar("Buddy List Layout")},
        {"title in a popover bar beside its back button", "Buddy List and Chats", 320, true,
         bar("Buddy List and Chats", "Settings")},
        {"back button to the groups, narrowest buddy column", "Groups", 224, true, column},
        {"buddy list title, narrowest buddy column", "All Buddies", 224, true, column},
        {"back button to the groups, buddy column", "Groups", 256, true, column},
        {"buddy list title, buddy column", "All Buddies", 256, true, column},
        {"back button, narrow bar", "Back", 240, true, bar("Buddy List Layout")},
        {"back button, bar too narrow even for Back", "Back", 120, false, bar("Sort By")},
        {"section title of an empty list", "No Accounts Configured", 320, true,
         header("No Accounts Configured")},
        {"section title longer than its line", "PelluneIM for the Linux desktop", 320, true,
         header("PelluneIM for the Linux desktop")},
    };
    // A setting of the View class and not of one window, so it is put back after the loop for the
    // tests that follow.
    View::setAnimationsFinishAtOnce(true);
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_shared<Window>(QRectF(0, 0, c.windowWidth, 600));
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        const std::function<void()> takeAway = c.show(*window);
        // Sizes and positions must be settled for this window width before the drawing below is
        // judged.
        window->layoutIfNeeded();
        // Showing the window may already have drawn the same texts; only the drawing below is to
        // count.
        CutTextRecord::take();
        CutTextRecord::setKeepingWhole(true);
        Graphics::beginImageContext(window->bounds().size(), true, 1);
        window->renderInContext(*Graphics::current());
        Graphics::endImageContext();
        const std::vector<CutTextRecord::Entry> drawn = CutTextRecord::takeWhole();
        CutTextRecord::setKeepingWhole(false);
        // Makes a file name out of the case: "back button, narrow bar" becomes
        // "kit-box-back-button-narrow-bar".
        Screenshot::save(*window, QStringLiteral("kit-box-") +
                                      QString::fromUtf8(c.what).replace(' ', '-').remove(','));
        // The box draws other texts as well, so the one under test is looked up by its full text.
        // A back button that fell back to "Back" leaves no entry for "Buddy List and Chats", and
        // the assertion below then stops the test.
        const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const CutTextRecord::Entry& e) {
            return e.text == QString::fromUtf8(c.text);
        });
        ASSERT_NE(it, drawn.end()) << "not drawn";
        EXPECT_EQ(it->ellipsized, !c.roomForIt) << it->view.toStdString();
        // No text may be recorded as cut in any row, not even in the narrow ones where an ellipsis
        // is expected.
        for (const CutTextRecord::Entry& e : CutTextRecord::take())
            ADD_FAILURE() << "\"" << e.text.toStdString() << "\" drawn as \"" << e.shown.toStdString()
                          << "\"";
        // Runs while the window still exists, since it takes the box out of that window.
        takeAway();
    }
    View::setAnimationsFinishAtOnce(false);
}
