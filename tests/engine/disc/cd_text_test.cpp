// CD-TEXT lists from hand-built packs: blocks and their languages, missing fields, the
// TAB rule, double-byte strings, tracks beyond a block, hostile and oversized data.
#include "disc/cd_text.h"

#include <cstring>
#include <random>

#include "scripted_cd.h"

namespace rv::test {
namespace {

// A format 5 reply from packs, with the end mark the cache carries.
std::vector<uint8_t> Reply(const std::vector<uint8_t>& packs) {
    // Four header bytes come before the packs; the first two are filled in below, once the size is
    // known.
    std::vector<uint8_t> r = {0, 0, 0, 0};
    for (uint8_t x : packs) r.push_back(x);
    // The length leaves out its own two bytes: one pack makes 4 + 18 = 22 bytes, and 20 is stored.
    // It is written before the resize, so that the end mark is not counted.
    PutBe(r, 0, static_cast<uint32_t>(r.size() - 2), 2);
    r.resize(r.size() + 18, 0);
    return r;
}

std::string List(const std::vector<uint8_t>& packs, int track) {
    const std::vector<uint8_t> r = Reply(packs);
    return CdTextList(r.data(), static_cast<uint32_t>(r.size()), track);
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Block 0 in English (0x09), block 1 in German (0x08), three tracks.
std::vector<uint8_t> TwoBlocks() {
    // One sequence counter runs through all the calls, so the packs of both blocks are numbered as
    // one series.
    std::vector<uint8_t> packs;
    uint8_t seq = 0;
    // The place in the list is the track number, with 0 for the disc as a whole. Track 3 gets a
    // lone TAB, which the TAB test relies on.
    Append(packs, CdTextPacks(0x80, 0, {"Album", "First", "Second song title", "\t"}, &seq));
    Append(packs, CdTextPacks(0x81, 0, {"Band", "Singer A", "Singer B", "Singer C"}, &seq));
    Append(packs, CdTextPacks(0x87, 0, {"Jazz", "", "", ""}, &seq));
    Append(packs, CdTextSizePacks(0, 1, 3, {0x09, 0x08}, &seq));
    Append(packs, CdTextPacks(0x80, 1, {"Platte", "Erstes", "Zweites", "Drittes"}, &seq));
    Append(packs, CdTextSizePacks(1, 1, 3, {0x09, 0x08}, &seq));
    return packs;
}

TEST(CdText, TwoBlocksGiveTwoTextsWithLanguageAndSixFields) {
    const std::string fs = "\x1E";
    // The language code is printed as three decimal digits, so 0x09 gives "009". Six fields
    // follow, each closed by 0x1E even when empty: here Album, Band, three empty ones and Jazz. A
    // zero byte ends each text and one more ends the list.
    EXPECT_EQ(List(TwoBlocks(), 0), std::string("009") + fs + "Album" + fs + "Band" + fs + fs + fs +
                                        fs + "Jazz" + fs + '\0' + "008" + fs + "Platte" + fs + fs +
                                        fs + fs + fs + fs + '\0' + '\0');
    // Track 2 has an empty string for type 0x87 and block 1 has titles only, yet the separators
    // stay, so a field can be found by its position.
    EXPECT_EQ(List(TwoBlocks(), 2), std::string("009") + fs + "Second song title" + fs +
                                        "Singer B" + fs + fs + fs + fs + fs + '\0' + "008" + fs +
                                        "Zweites" + fs + fs + fs + fs + fs + fs + '\0' + '\0');
}

TEST(CdText, TabStandsForTheTextOfTheTrackBefore) {
    const std::vector<uint8_t> packs = TwoBlocks();
    std::string title;
    const std::vector<uint8_t> r = Reply(packs);
    // The stored title of track 3 is the TAB, so the title of track 2 has to come back.
    ASSERT_TRUE(ExtractCdText(r.data(), static_cast<uint32_t>(r.size()), 0, 0x80, 3, &title));
    EXPECT_EQ(title, "Second song title\x1E");
    // A TAB with no text before it stands for nothing.
    std::vector<uint8_t> lone;
    uint8_t seq = 0;
    // Both the disc entry and track 1 are TABs, so the search backwards finds no text and only the
    // separator is left.
    Append(lone, CdTextPacks(0x80, 0, {"\t", "\t"}, &seq));
    Append(lone, CdTextSizePacks(0, 1, 1, {0x09}, &seq));
    const std::vector<uint8_t> l = Reply(lone);
    title.clear();
    ExtractCdText(l.data(), static_cast<uint32_t>(l.size()), 0, 0x80, 1, &title);
    EXPECT_EQ(title, "\x1E");
}

TEST(CdText, DoubleByteStringsEndWithTwoZeros) {
    std::vector<uint8_t> packs;
    uint8_t seq = 0;
    // The explicit length 4 is needed because the second string holds a zero byte, which would end
    // a C string. That zero is half of the pair 00 41, so a reader that stops at a single zero
    // would lose the last character.
    const std::string disc("\x82\xA0\x82\xA2", 4), one("\x82\xA4\x00\x41", 4);
    Append(packs, CdTextPacks(0x80, 0, {disc, one}, &seq, true));
    Append(packs, CdTextSizePacks(0, 1, 1, {0x69}, &seq));
    const std::vector<uint8_t> r = Reply(packs);
    std::string text;
    ExtractCdText(r.data(), static_cast<uint32_t>(r.size()), 0, 0x80, 1, &text);
    EXPECT_EQ(text, one + "\x1E");
    text.clear();
    ExtractCdText(r.data(), static_cast<uint32_t>(r.size()), 0, kCdTextLanguage, 0, &text);
    // 0x69 is 105 in decimal.
    EXPECT_EQ(text, "105\x1E");
}

TEST(CdText, BlocksWithoutSizeInformationOrTheTrackAreLeftOut) {
    std::vector<uint8_t> packs;
    uint8_t seq = 0;
    Append(packs, CdTextPacks(0x80, 0, {"Disc", "One"}, &seq));
    Append(packs, CdTextSizePacks(0, 1, 1, {0x09}, &seq));
    Append(packs, CdTextPacks(0x80, 2, {"Ohne", "Eins"}, &seq));  // no size information
    EXPECT_EQ(List(packs, 1), std::string("009\x1E"
                                          "One\x1E\x1E\x1E\x1E\x1E\x1E") +
                                  '\0' + '\0');
    // A list with no texts is still two zero bytes, so a caller finds its end in the same way. The
    // same holds below for a reply without packs.
    EXPECT_EQ(List(packs, 2), std::string(2, '\0'));  // beyond the last track
    EXPECT_EQ(List({}, 0), std::string(2, '\0'));
}

TEST(CdText, EveryPackTheCacheHoldsIsReachableAndHostileDataStaysInBounds) {
    // Titles of 11 characters, one pack each, filling the cache: the last one sits in
    // the last pack before the end mark.
    std::vector<std::string> titles;
    for (int t = 0; t < 2043; ++t) {
        // Eleven characters and the closing zero fill the 12 text bytes of a pack exactly, so
        // title n takes one pack of its own. Title 7 becomes ten dots and a 7.
        std::string title = std::to_string(t);
        titles.push_back(std::string(11 - title.size(), '.') + title);
    }
    std::vector<uint8_t> packs;
    uint8_t seq = 0;
    // The size packs go first here, so that the last title ends up in the very last pack.
    Append(packs, CdTextSizePacks(0, 1, 99, {0x09}, &seq));
    Append(packs, CdTextPacks(0x80, 0, titles, &seq));
    const size_t count = packs.size() / 18;
    // 2043 title packs and 3 size packs; a different total would mean that the last title is not
    // where the test wants it.
    ASSERT_EQ(count, 2046u);
    std::vector<uint8_t> cache(kCdTextBytes, 0);
    const std::vector<uint8_t> r = Reply(packs);
    std::memcpy(cache.data(), r.data(), std::min(r.size(), cache.size()));
    std::string text;
    ExtractCdText(cache.data(), kCdTextBytes, 0, 0x80, 2042, &text);
    EXPECT_EQ(text, ".......2042\x1E");

    // The fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        for (auto& b : cache) b = static_cast<uint8_t>(random());
        for (size_t at = 4; at + 18 <= cache.size(); at += 18) {
            // Each pack gets a type from 0x80 to 0x8F, so the random data is not passed over for
            // its first byte alone and reaches the code behind that check.
            cache[at] = static_cast<uint8_t>(0x80 + random() % 16);
        }
        const std::string list =
            CdTextList(cache.data(), kCdTextBytes, static_cast<int>(random() % 100));
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list.back(), '\0');
    }
}

TEST(CdText, ListsAreCutToTheCallersBuffer) {
    const std::string list = std::string(100, 'a') + '\0' + '\0';
    char out[16];
    // The fill with 'z' shows whether the two closing zeros were really written: the list of 102
    // bytes has to be cut to 16 and still end properly.
    std::memset(out, 'z', sizeof out);
    CopyCdTextList(list, out, sizeof out);
    EXPECT_EQ(out[14], 0);
    EXPECT_EQ(out[15], 0);
}

}  // namespace
}  // namespace rv::test
