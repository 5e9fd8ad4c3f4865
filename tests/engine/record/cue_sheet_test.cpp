#include "record/cue_sheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace rv::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Entries(const std::vector<CueEntryBytes>& sheet) {
    std::vector<Bytes> out;
    for (const auto& e : sheet) out.emplace_back(e.begin(), e.end());
    return out;
}

TEST(CueSheet, EntriesSerialiseWithBinaryAbsoluteTimes) {
    const struct {
        int32_t address;
        uint8_t m, s, f;
    } cases[] = {{-150, 0, 0, 0},
                 {0, 0, 2, 0},
                 {-11625, 97, 27, 0},
                 {1000, 0, 15, 25},
                 {359849, 79, 59, 74}};
    for (const auto& c : cases) {
        const CueEntry e{0x41, 1, 1, kCueFormMode1, 0, c.address};
        const CueEntryBytes b = e.Serialise();
        EXPECT_EQ(Bytes(b.begin(), b.end()), (Bytes{0x41, 0x01, 0x01, 0x10, 0x00, c.m, c.s, c.f}))
            << c.address;
        EXPECT_EQ(CueEntry::Parse(b), e) << c.address;
    }
}

TEST(CueSheet, OneDataTrackSession) {
    CueSession s;
    s.lead_in_address = -11625;  // lead-in from 97:27:00
    s.tracks.push_back(CueTrack{});
    s.lead_out_address = 1000;
    const std::vector<Bytes> expected = {
        {0x41, 0x00, 0x00, 0x01, 0x00, 97, 27, 0},  // lead-in
        {0x41, 0x01, 0x00, 0x10, 0x00, 0, 0, 0},    // pre-gap
        {0x41, 0x01, 0x01, 0x10, 0x00, 0, 2, 0},    // track start
        {0x41, 0xAA, 0x01, 0x10, 0x00, 0, 15, 25},  // lead-out
    };
    const auto sheet = BuildCueSheet(s, CueVariant::Full);
    EXPECT_EQ(Entries(sheet), expected);
    const Bytes flat = SerialiseCueSheet(sheet);
    ASSERT_EQ(flat.size(), 32u);
    EXPECT_EQ(Bytes(flat.begin() + 8, flat.begin() + 16), expected[1]);
}

TEST(CueSheet, AudioSessionWithCatalogueIsrcAndIndexPoints) {
    CueSession s;
    s.catalogue = "0123456789012";
    CueTrack t1;
    t1.data = false;
    t1.pre_emphasis = true;
    t1.isrc = "USRC17607839";
    t1.further_indexes = {300, 600};
    CueTrack t2;
    t2.number = 2;
    t2.data = true;
    t2.data_mode = 0x8000;
    t2.pregap_address = 1000;
    t2.start_address = 1150;
    s.tracks = {t1, t2};
    s.lead_out_address = 5000;

    const std::vector<Bytes> full = {
        {0x11, 0x00, 0x00, 0x01, 0x00, 0, 0, 0},    {0x02, '0', '1', '2', '3', '4', '5', '6'},
        {0x02, '7', '8', '9', '0', '1', '2', 0x00}, {0x13, 0x01, 'U', 'S', 'R', 'C', '1', '7'},
        {0x13, 0x01, '6', '0', '7', '8', '3', '9'}, {0x11, 0x01, 0x00, 0x00, 0x00, 0, 0, 0},
        {0x11, 0x01, 0x01, 0x00, 0x00, 0, 2, 0},    {0x11, 0x01, 0x02, 0x00, 0x00, 0, 6, 0},
        {0x11, 0x01, 0x03, 0x00, 0x00, 0, 10, 0},   {0x41, 0x02, 0x00, 0x20, 0x00, 0, 15, 25},
        {0x41, 0x02, 0x01, 0x20, 0x00, 0, 17, 25},  {0x41, 0xAA, 0x01, 0x20, 0x00, 1, 8, 50},
    };
    EXPECT_EQ(Entries(BuildCueSheet(s, CueVariant::Full)), full);

    std::vector<Bytes> without = full;
    without.erase(without.begin() + 7, without.begin() + 9);
    EXPECT_EQ(Entries(BuildCueSheet(s, CueVariant::WithoutFurtherIndexes)), without);

    // The drive generates the pre-gaps and the lead-out; index points 1 and up stay the
    // host's, whose data would be lost otherwise (a generated form carries no host data).
    std::vector<Bytes> drive = full;
    drive[5][3] = kCueFormAudioDrive;
    for (size_t i : {9u, 11u}) drive[i][3] = kCueFormMode2Drive;
    EXPECT_EQ(Entries(BuildCueSheet(s, CueVariant::DriveGeneratedForms)), drive);

    // A later session carries no catalogue number; CD-Text changes the lead-in form.
    s.first_session = false;
    s.cd_text = true;
    const auto later = Entries(BuildCueSheet(s, CueVariant::Full));
    ASSERT_EQ(later.size(), full.size() - 2);
    EXPECT_EQ(later[0][3], kCueFormLeadInCdText);
    EXPECT_EQ(later[1][0], 0x13);
}

TEST(CueSheet, MalformedCatalogueAndIsrcAreLeftOut) {
    EXPECT_TRUE(CatalogueCueEntries("123").empty());
    EXPECT_TRUE(CatalogueCueEntries("012345678901A").empty());
    EXPECT_TRUE(IsrcCueEntries(0, 1, "USRC1760783").empty());
    EXPECT_TRUE(IsrcCueEntries(0, 1, "USRC1760783X").empty());
    EXPECT_TRUE(IsrcCueEntries(0, 1, "us-c17607839").empty());
    CueSession s;
    s.tracks.push_back(CueTrack{});
    const auto e = BuildCueSheet(s, CueVariant::DriveGeneratedForms);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(Bytes(e[1].begin(), e[1].begin() + 4), (Bytes{0x41, 0x01, 0x00, 0x14}));
    EXPECT_EQ(Bytes(e[2].begin(), e[2].begin() + 4), (Bytes{0x41, 0x01, 0x01, 0x10}));
    EXPECT_TRUE(BuildCueSheet(CueSession{}, CueVariant::Full).empty());
}

}  // namespace
}  // namespace rv::test
