// RvGetDiscAdvancedInfo and RvGetDiscTrackInfo: CD-TEXT, catalogue number and ISRC of a
// scripted audio CD, measured pre-gaps by both methods, and capacity, CSS and test write
// of vdrive media.
#include <cstring>

#include "core/trace.h"
#include "scripted_cd.h"

namespace rv::test {
namespace {

// Each test opens a scripted or vdrive disc, waits for Kind(h) to name the medium, and only then
// puts questions through the public calls. AudioCd lays out the tracks and PreGap asks for one
// figure, while cd.log, cleared just before a repeated question, shows whether the answer came
// from the cache or cost new commands. Expected values follow from the layout given to the disc.
// Track indexes passed to the calls count from 0.
class TrackInfo : public DiscTest {
  protected:
    // Audio tracks of 3000 sectors (plus each one's pre-gap).
    static void AudioCd(ScriptedCd& cd, const std::vector<int32_t>& pregaps) {
        // Running address: the pre-gap is added before the start is taken, so it lies ahead of its
        // track. {150, 0, 0} gives starts at 150, 3150 and 6150 and a session end at 9150.
        int32_t at = 0;
        for (int32_t g : pregaps) {
            at += g;
            CdTrack t;
            t.audio = true;
            t.start = at;
            t.pregap = g;
            cd.tracks.push_back(t);
            at += 3000;
        }
        cd.session_ends = {at};
    }
    static int PreGap(int h, int index) {
        // A start value that none of the tests expect, so a call that returned 0 without writing
        // the gap would still fail the comparison.
        int g = 12345;
        EXPECT_EQ(RvGetDiscTrackInfo(h, index, nullptr, nullptr, &g, nullptr, nullptr, nullptr), 0);
        return g;
    }
};

TEST_F(TrackInfo, CdTextCatalogueAndIsrc) {
    ScriptedCd cd;
    AudioCd(cd, {150, 0, 0});
    cd.tracks[1].isrc = "DEA123456789";
    cd.catalogue = "4006381333931";
    // Both pack builders get the same counter by address, so the size packs can be numbered on
    // from the text packs.
    uint8_t seq = 0;
    auto add = [&cd](const std::vector<uint8_t>& p) {
        cd.cd_text.insert(cd.cd_text.end(), p.begin(), p.end());
    };
    add(CdTextPacks(0x80, 0, {"Album", "One", "Two", "Three"}, &seq));
    add(CdTextSizePacks(0, 1, 3, {0x09}, &seq));
    const int h = Open({&cd});
    ASSERT_EQ(Kind(h), kMediaCdRom);
    // Track texts are given only once the disc's CD-TEXT was read.
    char text[RV_CD_TEXT_LIST_BYTES];
    // The fill makes an untouched buffer visible: the call succeeds, yet the first byte must still
    // be 'z'.
    std::memset(text, 'z', sizeof text);
    ASSERT_EQ(RvGetDiscTrackInfo(h, 1, nullptr, nullptr, nullptr, nullptr, text, nullptr), 0);
    EXPECT_EQ(text[0], 'z');
    char catalogue[14] = {}, disc_text[RV_CD_TEXT_LIST_BYTES];
    ASSERT_EQ(
        RvGetDiscAdvancedInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, catalogue, disc_text, nullptr, nullptr, nullptr),
        0);
    EXPECT_STREQ(catalogue, "4006381333931");
    // Compared by length, as a C string comparison would stop at the first NUL: 4 + 5 + 6
    // characters, the text's NUL and the NUL of the empty text that ends the list make 17. The
    // literal is split after \x1E because the A of Album would be read as another hex digit.
    EXPECT_EQ(std::string(disc_text, 17), std::string("009\x1E"
                                                      "Album\x1E\x1E\x1E\x1E\x1E\x1E") +
                                              '\0' + '\0');
    ASSERT_EQ(RvGetDiscTrackInfo(h, 1, nullptr, nullptr, nullptr, nullptr, text, nullptr), 0);
    // Index 1 is the second track. The title list begins with the album's, so its text is "Two": 4
    // + 3 + 6 characters and two NULs make 15.
    EXPECT_EQ(std::string(text, 15), std::string("009\x1E"
                                                 "Two\x1E\x1E\x1E\x1E\x1E\x1E") +
                                         '\0' + '\0');
    char isrc[13];
    ASSERT_EQ(RvGetDiscTrackInfo(h, 1, nullptr, nullptr, nullptr, isrc, nullptr, nullptr), 0);
    EXPECT_STREQ(isrc, "DEA123456789");
    // isrc still holds the other track's code here; a track without one must overwrite it with an
    // empty string.
    ASSERT_EQ(RvGetDiscTrackInfo(h, 0, nullptr, nullptr, nullptr, isrc, nullptr, nullptr), 0);
    EXPECT_STREQ(isrc, "");
    // Read once: the next question sends nothing.
    cd.log.clear();
    ASSERT_EQ(RvGetDiscTrackInfo(h, 1, nullptr, nullptr, nullptr, isrc, nullptr, nullptr), 0);
    ASSERT_EQ(
        RvGetDiscAdvancedInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, catalogue, disc_text, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(OpcodesOf(cd.log), std::vector<uint8_t>{});
    // Three tracks have indexes 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(RvGetDiscTrackInfo(h, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 22);
}

TEST_F(TrackInfo, OversizedCdTextIsCutAtWholePacks) {
    ScriptedCd cd;
    AudioCd(cd, {150, 0});
    uint8_t seq = 0;
    std::vector<std::string> titles(2, "T");
    // Eleven characters and a terminator equal the 12 text bytes of one 18-byte pack, so these
    // titles alone need about 39600 bytes.
    for (int i = 0; i < 2200; ++i) titles.push_back("0123456789A");
    // Size packs go first here, since the cut drops the tail and the language code 009 expected
    // below must survive it.
    auto packs = CdTextSizePacks(0, 1, 2, {0x09}, &seq);
    auto more = CdTextPacks(0x80, 0, titles, &seq);
    packs.insert(packs.end(), more.begin(), more.end());
    cd.cd_text = packs;  // more than the cache holds
    const int h = Open({&cd});
    ASSERT_EQ(Kind(h), kMediaCdRom);
    char text[RV_CD_TEXT_LIST_BYTES];
    ASSERT_EQ(RvGetDiscAdvancedInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, text, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(std::string(text, 7), "009\x1ET\x1E\x1E");
    const DiscInfo& c = CacheOf(h);
    // The block starts with a big-endian length that doesn't count its own two bytes. Two reserved
    // bytes follow, then the packs: ten packs would give 2 + 180 = 182, and (182 - 2) % 18 is 0.
    const uint32_t length = uint32_t(c.cd_text[0]) << 8 | c.cd_text[1];
    EXPECT_EQ((length - 2) % 18, 0u);
    // length + 2 is the whole block, which must end at least one pack short of the cache's size.
    EXPECT_LE(length + 2 + 18, kCdTextBytes);
}

TEST_F(TrackInfo, PreGapsAreMeasuredByBothMethodsAndStoredNegated) {
    const std::vector<int32_t> pregaps = {150, 0, 1, 2, 75, 150, 299, 300, 301, 1000, 2000};
    for (bool q : {true, false}) {
        SCOPED_TRACE(q ? "Q sub-channel search" : "play method");
        ScriptedCd cd;
        cd.read_cd_q = q;
        // Index 5 starts at 15378 and index 9 at 29278, so the two frames set below are at 15377
        // and 28978, both inside a pre-gap.
        AudioCd(cd, pregaps);
        // A catalogue frame just before a track start and at a probe point.
        cd.other_adr = {cd.tracks[5].start - 1, cd.tracks[9].start - 300};
        const int h = Open({&cd});
        ASSERT_EQ(Kind(h), kMediaCdRom);
        // The first track's: everything before it, from the table of contents.
        EXPECT_EQ(PreGap(h, 0), cd.tracks[0].start + 150);
        for (size_t i = 1; i < pregaps.size(); ++i) {
            EXPECT_EQ(PreGap(h, static_cast<int>(i)), -pregaps[i]) << "track " << i;
        }
        // Measured once.
        cd.log.clear();
        EXPECT_EQ(PreGap(h, 5), -150);
        EXPECT_TRUE(cd.log.empty());
        if (!q) {
            // One stop for each measured track: 11 tracks less the first, whose gap needs no
            // playing. The repeated question for index 5 must not add one.
            EXPECT_EQ(cd.stops, static_cast<int>(pregaps.size()) - 1);
        }
        // The next pass opens a new disc on the same fixture, so this one is stopped before cd
        // goes out of scope.
        Stop();
    }
}

TEST_F(TrackInfo, PlayMethodWindowIsBoundedByThePreviousTrack) {
    // A previous track shorter than the play window: the search stays inside it, and a
    // pre-gap longer than every window is reported as the widest one.
    ScriptedCd cd;
    cd.read_cd_q = false;
    // Index 1 starts at 200 with a pre-gap of 100, which leaves little room before it; index 2
    // starts at 5000 with 4000, more than the 2400 that can be reported.
    cd.tracks = {{1, 0, 150, true}, {1, 200, 100, true}, {1, 5000, 4000, true}};
    cd.tracks[0].pregap = 150;
    cd.session_ends = {8000};
    const int h = Open({&cd});
    ASSERT_EQ(Kind(h), kMediaCdRom);
    EXPECT_EQ(PreGap(h, 1), -100);
    EXPECT_EQ(PreGap(h, 2), -2400);
    // Limits the plays of both measurements together, so a search that steps through the gap
    // sector by sector would fail.
    EXPECT_LE(cd.plays, 80);
}

TEST_F(TrackInfo, TraceLines) {
    struct Capture {
        std::string all;
        static void Add(void* c, const char* line) { static_cast<Capture*>(c)->all += line; }
    } capture;
    ScriptedCd cd;
    AudioCd(cd, {150, 0});
    const int h = Open({&cd});
    ASSERT_EQ(Kind(h), kMediaCdRom);
    // Set after the medium is recognised, which keeps the commands of opening out of the captured
    // text.
    SetTraceCallback(&Capture::Add, &capture);
    SetTrace(2, "");
    int sessions = 0, tracks = 0, start = 0, size = 0, gap = 0, flags = 0;
    char isrc[13];
    RvGetDiscAdvancedInfo(h, &sessions, &tracks, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    RvGetDiscTrackInfo(h, 1, &start, &size, &gap, isrc, nullptr, &flags);
    SetTrace(0, "");
    // The callback holds a pointer to the local capture, so it is removed before the test returns.
    SetTraceCallback(nullptr, nullptr);
    char want[2][200];
    std::snprintf(want[0], sizeof want[0],
                  "= RvGetDiscAdvancedInfo ( x%04X E:, *1, *2, *0, *0, *0, *0, *0, *0, (NULL), "
                  "(NULL), *x00000000, *x00000000, *0 ) \r\n",
                  static_cast<unsigned>(h));
    // Index 1 starts at 150 + 3000 = 3150. The blank between two commas is the empty ISRC, while
    // the text pointer passed as null prints as (NULL).
    std::snprintf(want[1], sizeof want[1],
                  "= RvGetDiscTrackInfo ( x%04X E:, 1, *3150, *3000, *0, , (NULL), *x00002000 ) "
                  "\r\n",
                  static_cast<unsigned>(h));
    for (const char* w : want) EXPECT_NE(capture.all.find(w), std::string::npos) << capture.all;
}

using vdrive::MediaKind;

TEST_F(TrackInfo, CapacityCssAndTestWriteOfVdriveMedia) {
    struct Case {
        MediaKind kind;
        bool formatted;
        int32_t capacity;  // -2: positive
        int css, test_write;
    } cases[] = {
        {MediaKind::CdRw, false, -2, 0, 1},     {MediaKind::CdR, false, -1, 0, 1},
        {MediaKind::DvdPlusRw, true, -2, 0, 0}, {MediaKind::DvdRam, false, -2, 0, 0},
        {MediaKind::DvdPlusR, false, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const std::string path = folder_.File("disc.vd");
        vdrive::CreateOptions o;
        o.formatted = c.formatted;
        vdrive::create_disc(path, c.kind, o);
        VdriveUnit unit(path);
        const int h = Open({&unit});
        ASSERT_GT(Kind(h), 0);
        // css and test_write can only be expected as 0 or 1, so a 7 left in place shows an output
        // that wasn't written.
        int capacity = 0, css = 7, test_write = 7, lead_in = 0, reserved = 0;
        uint8_t reserved8[8] = {};
        ASSERT_EQ(RvGetDiscAdvancedInfo(h, nullptr, nullptr, nullptr, &capacity, nullptr, nullptr,
                                        reserved8, &css, nullptr, nullptr, &lead_in, &reserved,
                                        &test_write),
                  0);
        if (c.capacity == -2) {
            EXPECT_GT(capacity, 0);
        } else {
            EXPECT_EQ(capacity, c.capacity);
        }
        EXPECT_EQ(css, c.css);
        EXPECT_EQ(test_write, c.test_write);
        EXPECT_EQ(reserved, -1);
        EXPECT_EQ(reserved8[0], 0xFF);
        // Only the CD-R case compares with the cached lead-in start; the other media, CD-RW among
        // them, must give -1.
        EXPECT_EQ(lead_in, c.kind == MediaKind::CdR ? CacheOf(h).lead_in_start : -1);
        Stop();
    }
}

}  // namespace
}  // namespace rv::test
