/*
 * Checks a label's redrawing in two ways, by comparing pictures and by counting draws. The first
 * test draws a label, changes it and draws it again, then compares the result with a label given
 * the same change before its first draw, so a text layout left over from the earlier paint would
 * show as a difference. The second puts a label that counts its draws into a real window and sets
 * values on it, expecting new draws only from values that differ. Each case builds its own labels,
 * so nothing carries over to the next.
 */
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

std::shared_ptr<Label> label()
{
    auto l = std::make_shared<Label>(QRectF(0.5, 0, 180, 60));
    // Has to stay too long for the 180-point width: the wider frame, the other break mode and the
    // shrinking font must all alter the picture, and a text that fits would look the same under
    // them.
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
        // Guards the case itself: if the change made no visible difference, a label that kept its
        // old layout would pass the comparison below unnoticed.
        EXPECT_NE(expected, before) << "the change shows";
        EXPECT_EQ(drawn(*changed), expected);
    }
}

namespace {

class CountingLabel : public Label {
public:
    using Label::Label;
    void drawRect(Graphics& g, const QRectF& rect) override
    {
        ++draws;
        Label::drawRect(g, rect);
    }
    int draws = 0;
};

} // namespace

// A list row is set up again at each reload with what it already shows: the same values again
// draw nothing again, while a real change still does.
TEST(LabelRedraw, TheSameValuesSetAgainDrawNothingAgain)
{
    const struct {
        const char* what;
        std::function<void(Label&)> set;
        // Whether setting the value must lead to a new draw. The false rows set what an untouched
        // label already has, such as a shadow offset of (0, -1), so they depend on the label's
        // starting values.
        bool draws;
    } cases[] = {
        {"text colour", [](Label& l) { l.setTextColor(Color::blackColor()); }, false},
        {"highlighted colour", [](Label& l) { l.setHighlightedTextColor(Color()); }, false},
        {"shadow colour", [](Label& l) { l.setShadowColor(Color()); }, false},
        {"shadow offset", [](Label& l) { l.setShadowOffset(QSizeF(0, -1)); }, false},
        {"shadow offset, other", [](Label& l) { l.setShadowOffset(QSizeF(0, 1)); }, true},
        {"shadow colour, other", [](Label& l) { l.setShadowColor(Color::whiteColor()); }, true},
        {"text colour, other", [](Label& l) { l.setTextColor(Color::redColor()); }, true},
        {"shadow path", [](Label& l) { l.layer().setShadowPath(std::nullopt); }, false},
        {"border colour", [](Label& l) { l.layer().setBorderColor(l.layer().borderColor()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_shared<Window>(QRectF(0, 0, 200, 80));
        window->makeKeyAndVisible();
        auto l = std::make_shared<CountingLabel>(QRectF(0, 0, 180, 60));
        l->setText(QStringLiteral("Peer 12"));
        window->addSubview(l);
        ASSERT_TRUE(ptest::waitUntil([&] { return l->draws > 0; }));
        // Lets draws still pending from showing the window arrive before the count is taken; one
        // coming later would be blamed on the setter.
        ptest::spin(std::chrono::milliseconds(40));
        const int before = l->draws;
        c.set(*l);
        ptest::spin(std::chrono::milliseconds(60));
        EXPECT_EQ(l->draws > before, c.draws);
    }
}
