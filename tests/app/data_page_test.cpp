#include "data_page.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

TEST(DataPage, ColumnsAreFittedToTheList) {
    // 235 + 160 + 200 = 595: the third column takes 33 % of the width; the first two share
    // the rest 59 : 40.
    EXPECT_EQ(FitColumns(kDefaultColumnWidths, 500, 16), (std::array<int, 3>{190, 129, 159}));
    // Wider than 600 available: the third column keeps 200 pixels.
    EXPECT_EQ(FitColumns(kDefaultColumnWidths, 1000, 16), (std::array<int, 3>{461, 312, 200}));
    // Stored widths that cannot be used fall back to the defaults.
    EXPECT_EQ(FitColumns({0, 0, 0}, 500, 16), FitColumns(kDefaultColumnWidths, 500, 16));
    EXPECT_EQ(FitColumns({100, 100, 100}, 302, 0), (std::array<int, 3>{100, 100, 99}));
}

}  // namespace
}  // namespace brenk
