// Session at once on CD-R (page 05 write type 2, MMC-5 6.35 SEND CUE SHEET): the cue sheet is
// checked before anything is written, the host sends the blocks the cue sheet gives it data
// forms for, and SYNCHRONIZE CACHE closes the session with the tracks, indices, catalogue
// number and ISRCs the cue sheet described.
#include <cstring>
#include <functional>

#include "cd_text_packs.h"
#include "mmc.h"

namespace vdrive::test {
namespace {

using Entry = std::array<uint8_t, 8>;

// An audio track 1 (generated 2-second pre-gap, index 2 at LBA 150), then a mode 1 data
// track 2 with a host-written pre-gap; catalogue number and ISRC entries.
std::vector<Entry> valid_cue() {
    return {
        {0x02, '0', '1', '2', '3', '4', '5', '6'},   // catalogue, digits 1-7
        {0x02, '7', '8', '9', '0', '1', '2', 0},     // digits 8-13
        {0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0},        // lead-in, audio, generated
        {0x03, 0x01, 'U', 'S', 'A', 'B', 'C', '9'},  // ISRC of track 1
        {0x03, 0x01, '9', '0', '0', '0', '0', '1'},
        {0x01, 0x01, 0x00, 0x01, 0, 0, 0, 0},   // track 1 index 0 at 00:00:00 (LBA -150)
        {0x01, 0x01, 0x01, 0x00, 0, 0, 2, 0},   // index 1 at LBA 0, host audio
        {0x01, 0x01, 0x02, 0x00, 0, 0, 4, 0},   // index 2 at LBA 150
        {0x41, 0x02, 0x00, 0x10, 0, 0, 6, 0},   // track 2 pre-gap at LBA 300, host data
        {0x41, 0x02, 0x01, 0x10, 0, 0, 8, 0},   // index 1 at LBA 450
        {0x41, 0xAA, 0x01, 0x14, 0, 0, 12, 0},  // lead-out at LBA 750
    };
}

std::vector<uint8_t> bytes_of(const std::vector<Entry>& cue) {
    std::vector<uint8_t> v;
    for (const Entry& e : cue) v.insert(v.end(), e.begin(), e.end());
    return v;
}

CommandResult send_cue(Host& h, std::vector<uint8_t> cue) {
    const uint32_t n = uint32_t(cue.size());
    return h.run({0x5D, 0, 0, 0, 0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0},
                 Direction::Out, &cue);
}

class VdriveSessionAtOnce : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("sao.vd");
        create_disc(path, MediaKind::CdR);
        drive = std::make_unique<Drive>(path, DriveSettings{});
        h = std::make_unique<Host>(Host{*drive});
        h->settle();
    }
    TempDir dir;
    std::string path;
    std::unique_ptr<Drive> drive;
    std::unique_ptr<Host> h;
};

TEST_F(VdriveSessionAtOnce, RecordsTheSessionTheCueSheetDescribes) {
    ASSERT_TRUE(h->write_parameters(2, 0, 0).good());
    EXPECT_EQ(int32_t(h->nwa()), 0);  // the track's start, though writing begins at its pre-gap
    ASSERT_TRUE(send_cue(*h, bytes_of(valid_cue())).good());
    // The generated pre-gap is not sent: the host starts at LBA 0.
    EXPECT_EQ(h->write(uint32_t(-150), 1, 2352).sense(), (Sense{0x05, 0x21, 0x02}));
    std::vector<uint8_t> audio(300 * 2352);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = uint8_t(i * 7);
    ASSERT_TRUE(h->run(Host::write10(0, 300), Direction::Out, &audio).good());
    EXPECT_EQ(h->write(310, 1).sense(), (Sense{0x05, 0x21, 0x02}));  // not the next block
    ASSERT_TRUE(h->write(300, 150, 2048, 0x33).good());
    ASSERT_TRUE(h->write(450, 300, 2048, 0x44).good());
    ASSERT_TRUE(h->run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());

    auto toc = h->in({0x43, 0, 0, 0, 0, 0, 0, 0, 28, 0}, 28);
    ASSERT_EQ(toc.size(), 28u);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 2);
    EXPECT_EQ(toc[5], 0x10);  // audio
    EXPECT_EQ(be32(toc, 8), 0u);
    EXPECT_EQ(toc[13], 0x14);  // data
    EXPECT_EQ(be32(toc, 16), 450u);
    EXPECT_EQ(be32(toc, 24), 750u);       // lead-out
    EXPECT_EQ(h->disc_info()[2] & 3, 2);  // multi-session 00b: closed
    std::vector<uint8_t> block(2048);
    ASSERT_TRUE(h->run(Host::read10(500, 1), Direction::In, &block).good());
    EXPECT_EQ(block[0], 0x44);
    ASSERT_TRUE(h->run(Host::read10(300, 1), Direction::In, &block).good());
    EXPECT_EQ(block[0], 0x33) << "a pre-gap the host wrote is readable";
    auto cdda = h->in({0xBE, 0x04, 0, 0, 0, 10, 0, 0, 1, 0x10, 0, 0}, 2352);
    ASSERT_EQ(cdda.size(), 2352u);
    EXPECT_TRUE(std::equal(cdda.begin(), cdda.end(), audio.begin() + 10 * 2352));
    auto mcn = h->in({0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0}, 24);
    ASSERT_EQ(mcn.size(), 24u);
    EXPECT_EQ(mcn[8], 0x80);
    EXPECT_EQ(std::string(mcn.begin() + 9, mcn.begin() + 22), "0123456789012");
    auto isrc = h->in({0x42, 0, 0x40, 3, 0, 0, 1, 0, 24, 0}, 24);
    ASSERT_EQ(isrc.size(), 24u);
    EXPECT_EQ(isrc[8], 0x80);
    EXPECT_EQ(std::string(isrc.begin() + 9, isrc.begin() + 21), "USABC9900001");
    const DiscSummary d = describe_disc(path);
    ASSERT_EQ(d.sessions.size(), 1u);
    ASSERT_EQ(d.sessions[0].tracks.size(), 2u);
    EXPECT_FALSE(d.sessions[0].tracks[0].data);
    EXPECT_EQ(d.sessions[0].tracks[1].cd_mode, 1);
}

TEST_F(VdriveSessionAtOnce, MultiSessionLeavesTheNextSessionOpen) {
    ASSERT_TRUE(h->write_parameters(2, 8, 3).good());
    std::vector<Entry> cue = {{0x41, 0x00, 0x00, 0x14, 0, 0, 0, 0},
                              {0x41, 0x01, 0x00, 0x10, 0, 0, 0, 0},
                              {0x41, 0x01, 0x01, 0x10, 0, 0, 2, 0},
                              {0x41, 0xAA, 0x01, 0x14, 0, 0, 6, 0}};
    ASSERT_TRUE(send_cue(*h, bytes_of(cue)).good());
    ASSERT_TRUE(h->write(uint32_t(-150), 150 + 300).good());
    ASSERT_TRUE(h->run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    EXPECT_EQ(h->disc_info()[2] & 3, 1);
    EXPECT_EQ(int32_t(h->nwa()), 300 + 6750 + 4500 + 150);  // the next session's first track
}

// READ TRACK INFORMATION while page 05 says session at once: most drives give the track's
// start as its Next Writable Address (a host taking it for its multisession start must
// find the track there); the drive model that gives the first pre-gap's start instead.
TEST(VdriveSessionAtOnceAddress, NextWritableAddressFollowsTheDriveModel) {
    struct Case {
        bool at_pregap;
        int32_t first, second;  // blank disc; after a first session ending at 300
    };
    const int32_t second_track = 300 + 6750 + 4500 + 150;
    for (Case c : {Case{false, 0, second_track}, Case{true, -150, second_track - 150}}) {
        SCOPED_TRACE(c.at_pregap);
        TempDir dir;
        const std::string path = dir.file("sao.vd");
        create_disc(path, MediaKind::CdR);
        DriveSettings settings;
        settings.sao_nwa_at_pregap = c.at_pregap;
        Drive d(path, settings);
        Host h{d};
        h.settle();
        ASSERT_TRUE(h.write_parameters(1, 8, 3).good());
        EXPECT_EQ(int32_t(h.nwa()), 0);  // track at once: the track's start
        ASSERT_TRUE(h.write_parameters(2, 8, 3).good());
        EXPECT_EQ(int32_t(h.nwa()), c.first);
        auto ti = h.in(Host::track_info(0xFF), 48);
        ASSERT_GE(ti.size(), 12u);
        EXPECT_EQ(be32(ti, 8), 0u);  // the track start field is the same on both
        std::vector<Entry> cue = {{0x41, 0x00, 0x00, 0x14, 0, 0, 0, 0},
                                  {0x41, 0x01, 0x00, 0x10, 0, 0, 0, 0},
                                  {0x41, 0x01, 0x01, 0x10, 0, 0, 2, 0},
                                  {0x41, 0xAA, 0x01, 0x14, 0, 0, 6, 0}};
        ASSERT_TRUE(send_cue(h, bytes_of(cue)).good());
        ASSERT_TRUE(h.write(uint32_t(-150), 150 + 300).good());
        ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
        EXPECT_EQ(int32_t(h.nwa()), c.second);
        ASSERT_TRUE(h.write_parameters(1, 8, 3).good());
        EXPECT_EQ(int32_t(h.nwa()), second_track);
    }
}

// Test write in session at once and raw: the whole recording runs, nothing is recorded.
TEST_F(VdriveSessionAtOnce, TestWriteRecordsNothing) {
    ASSERT_TRUE(h->write_parameters(2, 8, 0, true).good());
    std::vector<Entry> cue = {{0x41, 0x00, 0x00, 0x14, 0, 0, 0, 0},
                              {0x41, 0x01, 0x00, 0x10, 0, 0, 0, 0},
                              {0x41, 0x01, 0x01, 0x10, 0, 0, 2, 0},
                              {0x41, 0xAA, 0x01, 0x14, 0, 0, 6, 0}};
    ASSERT_TRUE(send_cue(*h, bytes_of(cue)).good());
    ASSERT_TRUE(h->write(uint32_t(-150), 150 + 300, 2048, 0x55).good());
    EXPECT_EQ(h->write(300, 1).sense(), (Sense{0x05, 0x21, 0x00}));  // the lead-out is next
    ASSERT_TRUE(h->run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    EXPECT_EQ(h->disc_info()[2] & 3, 0);
    EXPECT_EQ(int32_t(h->nwa()), 0);
    drive.reset();
    EXPECT_EQ(describe_disc(path).status, DiscStatus::Blank);
}

// The lead-in with host sub-channel (data form 41h) carries CD-TEXT: the host writes from the
// lead-in start, four packs per block in the R-W bits, and READ TOC format 5 returns them.
TEST_F(VdriveSessionAtOnce, CdTextFromTheLeadInSubChannel) {
    ASSERT_TRUE(h->write_parameters(2, 3, 0).good());
    const int32_t lead_in = -11634;  // 97:26:66
    std::vector<Entry> cue = {{0x01, 0x00, 0x00, 0x41, 0, 97, 26, 66},
                              {0x01, 0x01, 0x00, 0x01, 0, 0, 0, 0},
                              {0x01, 0x01, 0x01, 0x00, 0, 0, 2, 0},
                              {0x01, 0xAA, 0x01, 0x01, 0, 0, 6, 0}};
    ASSERT_TRUE(send_cue(*h, bytes_of(cue)).good());
    const std::vector<TextPack> packs = {
        text_pack(0x80, 0, 0, "Album"), text_pack(0x80, 1, 1, "Song"),
        text_pack(0x81, 0, 2, "Band"), text_pack(0x81, 1, 3, "Band")};
    const std::array<uint8_t, 96> rw = rw_symbols(packs.data());
    const uint32_t blocks = uint32_t(-150 - lead_in);
    EXPECT_EQ(h->write(0, 1, 2352).sense(), (Sense{0x05, 0x21, 0x02}));  // the lead-in first
    for (uint32_t done = 0; done < blocks;) {
        const uint32_t n = std::min(600u, blocks - done);
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < n; ++i) data.insert(data.end(), rw.begin(), rw.end());
        ASSERT_TRUE(h->run(Host::write10(uint32_t(lead_in + int32_t(done)), uint16_t(n)),
                           Direction::Out, &data)
                        .good());
        done += n;
    }
    ASSERT_TRUE(h->write(0, 300, 2352).good());
    ASSERT_TRUE(h->run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    auto text = h->in({0x43, 0, 5, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    ASSERT_EQ(text.size(), 4u + 4 * 18);
    for (std::size_t k = 0; k < packs.size(); ++k)
        EXPECT_TRUE(std::equal(packs[k].begin(), packs[k].end(), text.begin() + 4 + 18 * k)) << k;
}

struct CueCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    Sense expect;
};

void set_entry(std::vector<uint8_t>& cue, std::size_t entry, Entry e) {
    std::copy(e.begin(), e.end(), cue.begin() + std::ptrdiff_t(entry * 8));
}

const Sense kBadList{0x05, 0x26, 0x00};
const CueCase kCueCases[] = {
    {"not whole entries", [](auto& c) { c.pop_back(); }, {0x05, 0x1A, 0x00}},
    {"no lead-in first", [](auto& c) { c.erase(c.begin() + 16, c.begin() + 24); }, kBadList},
    {"track number skipped", [](auto& c) { c[8 * 8 + 1] = c[9 * 8 + 1] = 3; }, kBadList},
    {"index skipped", [](auto& c) { c[7 * 8 + 2] = 3; }, kBadList},
    {"time going back", [](auto& c) { c[8 * 8 + 6] = 3; }, kBadList},
    {"undefined data form", [](auto& c) { c[6 * 8 + 3] = 0x05; }, kBadList},
    {"data control on audio", [](auto& c) { c[6 * 8] = 0x41; }, kBadList},
    {"two kinds of data in a track", [](auto& c) { c[8 * 8 + 3] = 0x30; }, kBadList},
    {"first pre-gap under 2 s", [](auto& c) { c[6 * 8 + 6] = 1; }, kBadList},
    {"track under 4 s", [](auto& c) { c[10 * 8 + 6] = 9; }, kBadList},
    {"lead-out past the medium",
     [](auto& c) {
         set_entry(c, 10, {0x41, 0xAA, 0x01, 0x14, 80, 0, 0, 0});
     },
     kBadList},
    {"catalogue not digits", [](auto& c) { c[3] = 'X'; }, kBadList},
    {"ISRC owner in lower case", [](auto& c) { c[3 * 8 + 4] = 'a'; }, kBadList},
    {"ISRC of another track", [](auto& c) { c[3 * 8 + 1] = c[4 * 8 + 1] = 2; }, kBadList},
    {"first pre-gap not where the session begins", [](auto& c) { c[5 * 8 + 7] = 10; }, kBadList},
    {"entries after the lead-out",
     [](auto& c) {
         c.insert(c.end(), {0x01, 0x03, 0x01, 0x00, 0, 0, 20, 0});
     },
     kBadList},
    {"track without index 1", [](auto& c) { c.erase(c.begin() + 9 * 8, c.begin() + 10 * 8); },
     kBadList},
};

class CueSheetChecks : public VdriveSessionAtOnce, public ::testing::WithParamInterface<CueCase> {};

TEST_P(CueSheetChecks, AreRefusedBeforeAnythingIsWritten) {
    ASSERT_TRUE(h->write_parameters(2, 0, 0).good());
    std::vector<uint8_t> cue = bytes_of(valid_cue());
    GetParam().spoil(cue);
    EXPECT_EQ(
        h->sense_of({0x5D, 0, 0, 0, 0, 0, 0, uint8_t(cue.size() >> 8), uint8_t(cue.size()), 0},
                    Direction::Out, &cue),
        GetParam().expect);
    EXPECT_EQ(h->write(0, 1, 2352).sense(), (Sense{0x05, 0x2C, 0x00})) << "no cue sheet held";
}

INSTANTIATE_TEST_SUITE_P(VdriveTable, CueSheetChecks, ::testing::ValuesIn(kCueCases),
                         [](const auto& p) {
                             std::string n = p.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(VdriveSessionAtOnce, CueSheetNeedsSessionAtOnceAndABlankSession) {
    EXPECT_EQ(send_cue(*h, bytes_of(valid_cue())).sense(), (Sense{0x05, 0x2C, 0x00}));  // TAO
    ASSERT_TRUE(h->write_parameters(1, 8, 3).good());
    ASSERT_TRUE(h->write(0, 300).good());
    ASSERT_TRUE(h->write_parameters(2, 0, 0).good());
    EXPECT_EQ(send_cue(*h, bytes_of(valid_cue())).sense(), (Sense{0x05, 0x2C, 0x00}));
}

TEST_F(VdriveSessionAtOnce, FeatureOffersSessionAtOnceAndRaw) {
    auto f = h->in({0x46, 0x02, 0x00, 0x2E, 0, 0, 0, 0, 16, 0}, 16);
    ASSERT_EQ(f.size(), 16u);
    EXPECT_EQ(be16(f, 8), 0x002Eu);
    EXPECT_EQ(f[10] & 0x01, 0x01);          // current on a blank CD-R
    EXPECT_EQ(f[12] & 0x38, 0x38);          // SAO, raw multi-session, raw
    EXPECT_GT(be32(f, 12) & 0xFFFFFF, 0u);  // maximum cue sheet length
}

}  // namespace
}  // namespace vdrive::test
