/*
 * Checks the settings block, a fixed image of 9304 bytes whose fields sit at set byte offsets. A
 * helper builds stored blocks of a chosen size and magic; the tests pass these to FromStored or
 * start from Defaults, then look at the result through the accessors and as raw bytes. The raw
 * view pins the stored layout, which a getter and setter that moved together would not reveal.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace brenk {
namespace {

// Stores the low byte first and drops bytes that would fall past the end, so the same calls serve
// a block of any size: offset 9300 in 9303 bytes takes three of the four bytes, and an empty block
// takes none.
void PutInt(std::vector<std::uint8_t>* bytes, std::size_t offset, std::int32_t value) {
    for (std::size_t i = 0; i < 4 && offset + i < bytes->size(); ++i)
        (*bytes)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A stored block of `size` bytes with the task field set (so that using it is visible) and
// the magic both at offset 9300 and in the last four bytes, wherever those exist.
std::vector<std::uint8_t> StoredBlock(std::size_t size, std::int32_t magic) {
    std::vector<std::uint8_t> bytes(size, 0);
    PutInt(&bytes, 152, 1279);
    PutInt(&bytes, 9300, magic);
    // The guard matters because size is unsigned: size - 4 would wrap around for an empty block.
    // At 9304 bytes this repeats the write at 9300; at 9303 or 9305 the two overlap and this later
    // one wins.
    if (size >= 4) PutInt(&bytes, size - 4, magic);
    return bytes;
}

TEST(Settings, StoredBlockIsUsedOnlyWithExactSizeAndMagic) {
    struct Case {
        std::size_t size;
        std::int32_t magic;
        bool used;
    } cases[] = {
        {9304, 6969, true},  {9303, 6969, false}, {9305, 6969, false},
        {9304, 6968, false}, {9304, 0, false},    {0, 6969, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, magic " << c.magic);
        auto stored = StoredBlock(c.size, c.magic);
        bool used = false;
        Settings s = Settings::FromStored(stored.data(), stored.size(), "C:\\TEMP\\", &used);
        EXPECT_EQ(used, c.used);
        // Task 1279 exists only in the stored block, so 0 shows that a refused block left nothing
        // behind. The magic and size below hold in both cases, because a refused block is replaced
        // by complete defaults.
        EXPECT_EQ(s.LastTask(), c.used ? 1279 : 0);
        EXPECT_EQ(s.Int(Settings::kMagicOffset), 6969);
        EXPECT_EQ(s.size(), 9304u);
    }
}

TEST(Settings, NoStoredValueGivesDefaults) {
    // Starts as true so that the check below passes only if FromStored itself writes the flag.
    bool used = true;
    Settings s = Settings::FromStored(nullptr, 0, "C:\\TEMP", &used);
    EXPECT_FALSE(used);
    EXPECT_EQ(s.TempFolder(), "C:\\TEMP\\");
}

TEST(Settings, DefaultsMatchTheFieldTable) {
    Settings s = Settings::Defaults("C:\\WINDOWS\\TEMP\\");
    struct Field {
        std::size_t offset;
        std::int32_t value;
    } ints[] = {
        {0, 0},    {152, 0},  {272, 235}, {276, 160}, {280, 200}, {296, 0}, {300, 1},
        {376, 64}, {380, 64}, {392, 1},   {400, 1},   {488, 1},   {572, 1}, {9300, 6969},
    };
    for (const auto& f : ints) EXPECT_EQ(s.Int(f.offset), f.value) << "offset " << f.offset;
    EXPECT_EQ(s.LanguageName(), "");
    EXPECT_EQ(s.TempFolder(), "C:\\WINDOWS\\TEMP\\");
    for (std::size_t off : {3408u, 3664u, 3920u}) EXPECT_EQ(s.Text(off, 256), "");
    // Each history list is "\" followed by the empty text that ends the list.
    for (std::size_t off : {4176u, 4688u}) {
        EXPECT_EQ(s.data()[off], '\\');
        EXPECT_EQ(s.data()[off + 1], 0);
        EXPECT_EQ(s.data()[off + 2], 0);
    }
    // Reserved bytes are zero in a fresh block.
    std::size_t nonzero = 0;
    for (std::size_t i = 600 + 32; i < 3408; ++i) nonzero += s.data()[i] != 0;
    EXPECT_EQ(nonzero, 0u);
}

TEST(Settings, ReservedBytesOfAStoredBlockAreKept) {
    auto stored = StoredBlock(9304, 6969);
    // One byte in the middle and one directly before the magic at 9300: both survive only if
    // loading copies the block whole instead of field by field.
    stored[1000] = 0xAB;
    stored[9299] = 0xCD;
    Settings s = Settings::FromStored(stored.data(), stored.size(), "");
    EXPECT_EQ(s.data()[1000], 0xAB);
    EXPECT_EQ(s.data()[9299], 0xCD);
}

TEST(Settings, TextFieldsAreCutAndTerminated) {
    Settings s = Settings::Defaults("");
    s.SetLanguageName(std::string(40, 'x'));
    // The field has 32 bytes, so a set text keeps at most 31 characters and the last byte stays
    // zero.
    EXPECT_EQ(s.LanguageName(), std::string(31, 'x'));
    EXPECT_EQ(s.data()[Settings::kLanguageName + 31], 0);
    // A shorter text clears what a longer one left behind.
    s.SetLanguageName("Deutsch");
    EXPECT_EQ(s.LanguageName(), "Deutsch");
    // "Deutsch" fills bytes 0 to 6 and its terminator byte 7, so byte 8 is the first that would
    // still hold an 'x' if the rest were not cleared.
    EXPECT_EQ(s.data()[Settings::kLanguageName + 8], 0);

    // A stored field without a terminator stops at the field's end.
    auto stored = StoredBlock(9304, 6969);
    for (std::size_t i = 0; i < 32; ++i) stored[Settings::kLanguageName + i] = 'a';
    // A read that ran past the 32 bytes would pick up this 'b'.
    stored[Settings::kLanguageName + 32] = 'b';
    Settings t = Settings::FromStored(stored.data(), stored.size(), "");
    EXPECT_EQ(t.LanguageName(), std::string(32, 'a'));
}

TEST(Settings, IntegersAreLittleEndianAndSigned) {
    Settings s = Settings::Defaults("");
    s.SetInt(376, -2);
    EXPECT_EQ(s.data()[376], 0xFE);
    EXPECT_EQ(s.data()[379], 0xFF);
    EXPECT_EQ(s.Int(376), -2);
    s.SetColumnWidth(2, 0x01020304);
    // Column widths are consecutive 4-byte integers from 272, so column 2 is at 272 + 2 * 4 = 280.
    EXPECT_EQ(s.data()[280], 0x04);
    EXPECT_EQ(s.data()[283], 0x01);
}

TEST(Settings, TemporaryFolderGetsOneTrailingBackslash) {
    EXPECT_EQ(WithTrailingBackslash("C:\\TEMP"), "C:\\TEMP\\");
    EXPECT_EQ(WithTrailingBackslash("C:\\TEMP\\"), "C:\\TEMP\\");
    EXPECT_EQ(WithTrailingBackslash(""), "\\");
}

}  // namespace
}  // namespace brenk
