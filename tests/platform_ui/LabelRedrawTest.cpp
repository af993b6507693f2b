#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

std::shared_ptr<Label> label()
{
    auto l = std::make_shared<Label>(QRectF(0.5, 0, 180, 60));
    l->setText(QStringLiteral("Peer 12 says hello to everyone here"));
    l->setFont(Font::systemFont(15));
    return l;
}

QImage drawn(Label& l)
{
    return l.renderImage(1).qimage();
}

} // namespace

// A label keeps its text laid out between paints: whatever changes what the text looks like
// lays it out again, so a label drawn, changed and drawn again looks like one made that way.
TEST(LabelRedraw, AChangedLabelDrawsAsANewOneWould)
{
    const struct {
        const char* what;
        std::function<void(Label&)> change;
    } cases[] = {
        {"text", [](Label& l) { l.setText(QStringLiteral("Peer 3")); }},
        {"font", [](Label& l) { l.setFont(Font::boldSystemFont(17)); }},
        {"narrower", [](Label& l) { l.setFrame(QRectF(0.5, 0, 90, 60)); }},
        {"wider", [](Label& l) { l.setFrame(QRectF(0.5, 0, 400, 60)); }},
        {"alignment", [](Label& l) { l.setTextAlignment(TextAlignment::Right); }},
        {"head cut", [](Label& l) { l.setLineBreakMode(LineBreakMode::HeadTruncation); }},
        {"lines", [](Label& l) { l.setNumberOfLines(0); }},
        {"lines, shorter",
         [](Label& l) {
             l.setNumberOfLines(0);
             l.setFrame(QRectF(0.5, 0, 120, 20));
         }},
        {"shrinks",
         [](Label& l) {
             l.setMinimumFontSize(9);
             l.setAdjustsFontSizeToFitWidth(true);
         }},
        {"shrinks, centred",
         [](Label& l) {
             l.setMinimumFontSize(9);
             l.setAdjustsFontSizeToFitWidth(true);
             l.setBaselineAdjustment(BaselineAdjustment::AlignCenters);
         }},
        {"colour", [](Label& l) { l.setTextColor(Color::redColor()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto changed = label();
        const QImage before = drawn(*changed);
        c.change(*changed);
        auto fresh = label();
        c.change(*fresh);
        const QImage expected = drawn(*fresh);
        EXPECT_NE(expected, before) << "the change shows";
        EXPECT_EQ(drawn(*changed), expected);
    }
}
