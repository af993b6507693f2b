#include "platform/ui/TableRowHeights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Every top against a plain running sum, and the row found at each row's top and middle.
void expectMatches(const TableRowHeights& tree, const std::vector<double>& heights, const char* step)
{
    ASSERT_EQ(tree.count(), int(heights.size())) << step;
    double sum = 0;
    for (int row = 0; row < int(heights.size()); ++row) {
        ASSERT_NEAR(tree.top(row), sum, 1e-6) << step << " row " << row;
        ASSERT_EQ(tree.height(row), heights[size_t(row)]) << step << " row " << row;
        if (heights[size_t(row)] > 0) {
            ASSERT_EQ(tree.rowAt(tree.top(row)), row) << step << " row " << row;
            ASSERT_EQ(tree.rowAt(tree.top(row) + heights[size_t(row)] / 2), row) << step << " row " << row;
        }
        sum += heights[size_t(row)];
    }
    ASSERT_NEAR(tree.total(), sum, 1e-6) << step;
}

} // namespace

TEST(TableRowHeights, TopsAndRowsStayRightThroughEveryKindOfChange)
{
    // Fractional heights and rows of no height, as measured text and hidden rows give.
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 1000) / 7.0;
    };
    std::vector<double> heights;
    for (int i = 0; i < 300; ++i)
        heights.push_back(i % 13 == 0 ? 0.0 : next());
    TableRowHeights tree(heights);
    expectMatches(tree, heights, "built");

    for (int i = 0; i < 40; ++i) {
        const double h = next();
        tree.replaceFrom(tree.count(), {h});
        heights.push_back(h);
    }
    expectMatches(tree, heights, "appended one at a time");

    for (int row : {0, 1, 63, 64, 127, 128, 200, 339}) {
        const double h = row % 2 == 0 ? next() : 0.0;
        tree.set(row, h);
        heights[size_t(row)] = h;
    }
    expectMatches(tree, heights, "heights changed");

    // A page of older rows in front, then rows taken from the middle.
    std::vector<double> page;
    for (int i = 0; i < 50; ++i)
        page.push_back(next());
    std::vector<double> tail = page;
    tail.insert(tail.end(), heights.begin(), heights.end());
    tree.replaceFrom(0, tail);
    heights = tail;
    expectMatches(tree, heights, "page in front");
    // The rows kept get a list of their own: assigned into the page list, the copy keeps a branch
    // for a source longer than that list, whose length the optimiser sees going negative.
    ASSERT_GT(heights.size(), 120u);
    const std::vector<double> kept(heights.begin() + 120, heights.end());
    tree.replaceFrom(100, kept);
    heights.erase(heights.begin() + 100, heights.begin() + 120);
    expectMatches(tree, heights, "rows removed");

    // Bad heights count as none; past the end is the last row, the empty list has row 0.
    tree.set(5, -3);
    heights[5] = 0;
    tree.set(int(heights.size()), 10); // no such row
    expectMatches(tree, heights, "bad heights");
    EXPECT_EQ(tree.rowAt(1e12), tree.count() - 1);
    tree.replaceFrom(0, {});
    EXPECT_EQ(tree.count(), 0);
    EXPECT_EQ(tree.total(), 0);
    EXPECT_EQ(tree.rowAt(10), 0);
}
