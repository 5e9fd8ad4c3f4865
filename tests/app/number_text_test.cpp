/*
 * Checks how numbers and sizes are turned into text. FormatNumber groups digits with a separator
 * that ChooseThousandsSeparator has vetted, FormatSize turns kilobytes into KB, MB or GB, and
 * FormatSectorSize combines the two, so its cases repeat values from the earlier ones.
 */
#include "number_text.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

// Groups after the first keep their zeros, as in 1001 giving "1,001", and the separator may be
// longer than one character.
TEST(NumberText, GroupsOfThreeDigits) {
    struct Case {
        std::uint32_t value;
        const char* separator;
        const char* text;
    } cases[] = {
        {0, ",", "0"},
        {999, ",", "999"},
        {1000, ",", "1,000"},
        {1001, ",", "1,001"},
        {999999, ",", "999,999"},
        {1000000, ",", "1,000,000"},
        {1234567, ",", "1,234,567"},
        {1000000000, ",", "1,000,000,000"},
        {4294967295u, ",", "4,294,967,295"},
        {999, ".", "999"},
        {1000, ".", "1.000"},
        {1000000, ".", "1.000.000"},
        {4294967295u, ".", "4.294.967.295"},
        {1050, "'", "1'050"},
        {2000005, "  ", "2  000  005"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value, c.separator), c.text);
}

// Five characters is the longest separator taken; a longer or empty one is replaced by a comma.
TEST(NumberText, SeparatorComesFromTheRegistryWhenReasonable) {
    EXPECT_EQ(ChooseThousandsSeparator("."), ".");
    EXPECT_EQ(ChooseThousandsSeparator("12345"), "12345");
    EXPECT_EQ(ChooseThousandsSeparator("123456"), ",");
    EXPECT_EQ(ChooseThousandsSeparator(""), ",");
}

// Truncation keeps a size below its next unit: 1048575 KB is 1023.999 MB, and rounding would show
// 1024.00MB.
TEST(NumberText, SizesTruncateToTwoDecimals) {
    struct Case {
        std::uint32_t kb;
        const char* text;
    } cases[] = {
        {0, "0KB"},
        {688, "688KB"},
        {1023, "1023KB"},
        {1024, "1.00MB"},
        {1034, "1.00MB"},  // 1.0097... truncated, not rounded
        {1536, "1.50MB"},
        {2000, "1.95MB"},
        {1048575, "1023.99MB"},
        {1048576, "1.00GB"},
        {4194304, "4.00GB"},
        {4294967295u, "4095.99GB"},  // the product needs 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.kb), c.text) << c.kb;
}

// A sector counts as 2 KB, so 1000 sectors are 2000 KB, or 1.95MB, while the bracket shows the
// sector count itself.
TEST(NumberText, SectorSizesOptionallyShowTheCount) {
    EXPECT_EQ(FormatSectorSize(1000, false, ","), "1.95MB");
    EXPECT_EQ(FormatSectorSize(1000, true, ","), "1.95MB [1,000]");
    EXPECT_EQ(FormatSectorSize(300, false, ","), "600KB");
    EXPECT_EQ(FormatSectorSize(300, true, ","), "600KB [300]");
    EXPECT_EQ(FormatSectorSize(2295104, true, "."), "4.37GB [2.295.104]");
    // Beyond 2^31 sectors the kilobytes saturate rather than wrap to a small size.
    EXPECT_EQ(FormatSectorSize(0x80000001u, false, ","), "4095.99GB");
}

}  // namespace
}  // namespace brenk
