#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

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

std::vector<CutTextRecord::Entry> drawLabel(const LabelCase& c, QString* whole)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 600, 200));
    auto label = std::make_shared<Label>();
    label->setText(QString::fromUtf8(c.text));
    label->setFont(c.font);
    label->setNumberOfLines(c.lines);
    label->setLineBreakMode(c.mode);
    label->setTextAlignment(c.alignment);
    const QSizeF size = c.measureWidth > 0 ? label->sizeThatFits(QSizeF(c.measureWidth, 0))
                                           : label->sizeThatFits(QSizeF(0, 0));
    label->setFrame(QRectF(c.origin, size));
    window->addSubview(label);
    CutTextRecord::take();
    CutTextRecord::setKeepingWhole(true);
    Graphics::beginImageContext(window->bounds().size(), true, c.scale);
    window->renderInContext(*Graphics::current());
    Graphics::endImageContext();
    for (const CutTextRecord::Entry& e : CutTextRecord::takeWhole())
        *whole += e.text;
    CutTextRecord::setKeepingWhole(false);
    return CutTextRecord::take();
}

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
    StringDrawing::drawInRect(text, QRectF(0, 0, 80, font.lineHeight()), font, LineBreakMode::WordWrap);
    StringDrawing::drawInRect(text, QRectF(0, 50, 80, font.lineHeight()), font,
                              LineBreakMode::TailTruncation);
    StringDrawing::drawAtPoint(text, QPointF(0, 100), 80, font, LineBreakMode::Clip);
    Graphics::endImageContext();
    const std::vector<CutTextRecord::Entry> cut = CutTextRecord::take();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text, text);
    EXPECT_EQ(cut[0].shown, QStringLiteral("one two"));
    EXPECT_EQ(cut[0].view, QStringLiteral("(no view)"));
    EXPECT_EQ(cut[1].text, text);
}

// A driven program is told of each cut text as it is drawn, and the record keeps none of them.
TEST(LabelTextWhole, AListenerHearsOfEachCutTextAsItIsDrawn)
{
    ptest::allowCutText();
    const Font font = Font::systemFont(17);
    std::vector<CutTextRecord::Entry> heard;
    CutTextRecord::setListener([&heard](const CutTextRecord::Entry& e) { heard.push_back(e); });
    Graphics::beginImageContext(QSizeF(200, 100), true, 1);
    StringDrawing::drawInRect(QStringLiteral("one two three"), QRectF(0, 0, 60, font.lineHeight()), font);
    StringDrawing::drawInRect(QStringLiteral("four five six"), QRectF(0, 40, 60, font.lineHeight()), font);
    Graphics::endImageContext();
    CutTextRecord::setListener(nullptr);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].text, QStringLiteral("four five six"));
    EXPECT_TRUE(CutTextRecord::take().empty());
}
