/*
 * Checks the table behind the error detection code at known entries, then the code's
 * self-cancelling property over 2064 patterned bytes.
 */
#include "record/edc.h"

#include <gtest/gtest.h>

#include <vector>

namespace rv {
namespace {

TEST(Edc, TableMatchesTheCdRomPolynomial) {
    std::array<uint32_t, 256> table{};
    BuildEdcTable(table);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x90910101u);
    EXPECT_EQ(table[128], 0xD8018001u) << "the reflected polynomial";
}

TEST(Edc, AppendingTheCodeLeastSignificantByteFirstLeavesZero) {
    std::array<uint32_t, 256> table{};
    BuildEdcTable(table);
    std::vector<uint8_t> data(2064);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    uint32_t edc = ComputeEdc(table, data.data(), data.size());
    EXPECT_NE(edc, 0u);
    // Shifts of 0, 8, 16 and 24 append the low byte first, the order in which a reflected CRC
    // cancels its own remainder.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(edc >> (8 * i)));
    EXPECT_EQ(ComputeEdc(table, data.data(), data.size()), 0u);
}

}  // namespace
}  // namespace rv
