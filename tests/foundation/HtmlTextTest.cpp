/*
 * Checks that markup from a status becomes plain text, that anything not recognised as markup
 * stays literally, and that the length is bounded.
 */
#include "foundation/HtmlText.h"

#include <gtest/gtest.h>

// A "<" followed by a space or never closed is text. Paragraphs are parted by one newline, with
// none at the ends. Numeric entities may be decimal or hexadecimal; &#0; and unknown names stay as
// written.
TEST(HtmlText, MarkupBecomesTheTextItStandsFor)
{
    const struct {
        const char* markup;
        const char* plain;
    } cases[] = {
        {"At lunch", "At lunch"},
        {"<b>At lunch</b> &amp; back at 2", "At lunch & back at 2"},
        {"<i>Tea</i> lover<br>Boston", "Tea lover\nBoston"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"<font color=\"red\">hot</font>", "hot"},
        {"a < b", "a < b"},
        {"3 <= 4 > 2", "3 <= 4 > 2"},
        {"&lt;script&gt;", "<script>"},
        {"&#65;&#x42;&#0;&bogus;", "AB&#0;&bogus;"},
        {"fish &chips; &", "fish &chips; &"},
        {"<!-- note -->seen", "seen"},
        {"open <b", "open <b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlText::toPlainText(QString::fromUtf8(c.markup)), QString::fromUtf8(c.plain)) << c.markup;
}

// A status of nothing but "<" or "&" from a peer is read once through, not once per character.
TEST(HtmlText, AnOversizedOrUnclosedStatusIsBounded)
{
    // Four times the limit is cut to exactly the limit.
    const QString opens(HtmlText::kMaxLength * 4, QLatin1Char('<'));
    EXPECT_EQ(HtmlText::toPlainText(opens).size(), HtmlText::kMaxLength);
    const QString amps(HtmlText::kMaxLength, QLatin1Char('&'));
    EXPECT_EQ(HtmlText::toPlainText(amps), amps);
    // Even with a closing bracket, this run is no tag and comes back whole.
    const QString runThenClose = QString(HtmlText::kMaxLength - 1, QLatin1Char('<')) + QLatin1Char('>');
    EXPECT_EQ(HtmlText::toPlainText(runThenClose), runThenClose);
}
