// Recognition of every medium and state vdrive offers: kind, blank, writable, counts,
// next writable address.
#include <cstring>

#include "disc_test_support.h"

namespace rv::test {
namespace {

using vdrive::MediaKind;

// Runs one recognition for each row of a table of discs. A row says how to build the disc file and
// what the engine must then report. MakeDisc builds the file, a recorder loads it, and the single
// parameterised test compares the row with both the outputs of the call and the cached disc
// record. The counts and the next writable address come from the cache, as the call does not
// return them.
struct Medium {
    const char* name;
    MediaKind kind;
    // Set-up of the disc file: sessions imported (sizes), the last one left open.
    std::vector<uint32_t> sessions;
    bool close_last = false;
    // A pressed disc takes its size from sessions[0] alone, so such a row needs at least one
    // entry: at(0) throws on an empty list.
    bool pressed = false;
    bool formatted = false;
    // Expected.
    int32_t media_kind;
    // The expected counts include the open session: AppendableCdR imports one session and expects
    // 2 and 2, while a blank disc expects 1 and 1.
    int blank, writable, session_count, track_count;
    int32_t next_writable;  // -2: any value >= 0
};

class DiscBasicInfo : public DiscTest {
  protected:
    std::string MakeDisc(const Medium& m) {
        const std::string disc = folder_.File("disc.vd");
        const std::string image = folder_.File("image.iso");
        if (m.pressed) {
            WriteFile(image, MakeImage(m.sessions.at(0), m.sessions.at(0)));
            vdrive::import_image(disc, image, m.kind);
            return disc;
        }
        vdrive::CreateOptions o;
        o.formatted = m.formatted;
        vdrive::create_disc(disc, m.kind, o);
        for (size_t i = 0; i < m.sessions.size(); ++i) {
            WriteFile(image, MakeImage(m.sessions[i], m.sessions[i]));
            vdrive::ImportOptions io;
            io.mode = vdrive::ImportMode::Session;
            // Only the last import can close the disc. With {300} and close_last set, i + 1 equals
            // 1 and multisession is false; with {300, 200} and close_last unset, both imports
            // leave it open.
            io.multisession = !(m.close_last && i + 1 == m.sessions.size());
            vdrive::import_image(disc, image, m.kind, io);
        }
        return disc;
    }
};

// Rows are filled by position, so the order of the fields in Medium matters: the three flags are
// close_last, pressed and formatted.
const Medium kMedia[] = {
    {"BlankCdR", MediaKind::CdR, {}, false, false, false, kMediaCdR, 1, 1, 1, 1, 0},
    {"BlankCdRw", MediaKind::CdRw, {}, false, false, false, kMediaCdRw, 1, 1, 1, 1, 0},
    {"AppendableCdR", MediaKind::CdR, {300}, false, false, false, kMediaCdR, 0, 1, 2, 2, -2},
    {"ClosedCdRReadsAsCdRom",
     MediaKind::CdR,
     {300},
     true,
     false,
     false,
     kMediaCdRom,
     0,
     0,
     1,
     1,
     -1},
    {"ClosedCdRw", MediaKind::CdRw, {300}, true, false, false, kMediaCdRw, 0, 0, 1, 1, -1},
    {"TwoSessionCdR", MediaKind::CdR, {300, 200}, false, false, false, kMediaCdR, 0, 1, 3, 3, -2},
    {"PressedCdRom", MediaKind::CdRom, {400}, false, true, false, kMediaCdRom, 0, 0, 1, 1, -1},
    {"BlankDvdR", MediaKind::DvdR, {}, false, false, false, kMediaDvdR, 1, 1, 1, 1, 0},
    {"BlankDvdPlusR", MediaKind::DvdPlusR, {}, false, false, false, kMediaDvdPlusR, 1, 1, 1, 1, 0},
    {"AppendableDvdPlusR",
     MediaKind::DvdPlusR,
     {320},
     false,
     false,
     false,
     kMediaDvdPlusR,
     0,
     1,
     2,
     2,
     -2},
    {"BlankDvdRw", MediaKind::DvdRw, {}, false, false, false, kMediaDvdRw, 1, 1, 1, 1, 0},
    {"FormattedDvdPlusRwIsBlankByContent",
     MediaKind::DvdPlusRw,
     {},
     false,
     false,
     true,
     kMediaDvdPlusRw,
     1,
     1,
     1,
     1,
     0},
    {"BlankDvdRam", MediaKind::DvdRam, {}, false, false, false, kMediaDvdRam, 1, 1, 1, 1, 0},
    {"PressedDvdRom", MediaKind::DvdRom, {400}, false, true, false, kMediaDvdRom, 0, 0, 1, 1, -1},
};

class DiscBasicInfoMedia : public DiscBasicInfo, public ::testing::WithParamInterface<Medium> {};

TEST_P(DiscBasicInfoMedia, Recognises) {
    const Medium& m = GetParam();
    VdriveUnit unit(MakeDisc(m));
    const int h = Open({&unit});
    // 9 is no valid value for blank or writable, so an output the call leaves unwritten fails the
    // comparison.
    int kind = 0, blank = 9, writable = 9, free_blocks = 9;
    char name[10] = "unset";
    ASSERT_EQ(RvGetDiscBasicInfo(h, &kind, &blank, &writable, &free_blocks, name), 0);
    EXPECT_EQ(kind, m.media_kind);
    EXPECT_STREQ(name, MediaName(m.media_kind));
    EXPECT_EQ(blank, m.blank);
    EXPECT_EQ(writable, m.writable);
    const DiscInfo& c = CacheOf(h);
    EXPECT_EQ(OrUnknown(c.session_count), m.session_count);
    EXPECT_EQ(OrUnknown(c.track_count), m.track_count);
    // The exact address after an import is not fixed here; it only has to lie above 0, since
    // recorded data comes before it.
    if (m.next_writable == -2) {
        EXPECT_GT(c.next_writable, 0);
    } else {
        EXPECT_EQ(OrUnknown(c.next_writable), m.next_writable);
    }
    if (m.writable) {
        EXPECT_GT(free_blocks, 0);
    } else {
        EXPECT_EQ(free_blocks, 0);
    }
}

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(DiscVdrive, DiscBasicInfoMedia, ::testing::ValuesIn(kMedia),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace rv::test
