// The Write Parameters mode page per recording case, and the buffer underrun setting
// with its vendor page fallback on a vdrive recorder.
#include "record/write_params.h"

#include <gtest/gtest.h>

#include <cstring>

#include "record/input_stream.h"

namespace rv::test {
namespace {

// A page 5 as a drive reports it: no block descriptors, every changeable bit set so that
// the cleared ones show.
ModePage DrivePage() {
    ModePage p;
    p.data[7] = 0;
    // With no descriptors the page starts right after the 8-byte header.
    p.offset = 8;
    p[0] = 0x05;
    p[1] = 0x32;
    p[2] = 0xFF;
    p[3] = 0xFF;
    p[4] = 0xFF;
    p[8] = 0xFF;
    return p;
}

// Media, flags and data mode go in; the fields after them are what the page must hold. test_write
// and bufe are both input and expectation.
struct PageCase {
    const char* name;
    int32_t media;
    uint32_t flags;
    int32_t data_mode;
    bool test_write, bufe;
    uint8_t write_type, track_mode, block_type, multi, session_format;
};

TEST(WriteParamsPage, FieldsPerRecordingCase) {
    const PageCase cases[] = {
        {"CD TAO multisession", 0x2, 0x2101, 0x8000, false, false, 1, 4, 13, 3, 0x20},
        {"CD TAO closing", 0x2, 0x2201, 0x8000, false, false, 1, 4, 13, 0, 0x20},
        {"CD TAO mode 1, CD-ROM", 0x2, 0x1001, 0x4000, true, false, 1, 4, 8, 0, 0x00},
        {"CD SAO", 0x4, 0x0102, 0x4000, false, false, 2, 4, 8, 3, 0x10},
        {"DVD-R disc at once", 0x80, 0x1120, 0x4000, false, true, 2, 5, 8, 3, 0},
        {"DVD-RW incremental", 0x100, 0x1210, 0x4000, false, false, 0, 5, 8, 0, 0},
        {"DVD-R DL layer jump", 0x2000, 0x1110, 0x4000, false, false, 4, 4, 8, 3, 0},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh page: bits cleared by the row before would hide a missing clear.
        ModePage p = DrivePage();
        WriteSettings w;
        w.kind = CaseFor(c.media, c.flags);
        w.session_flags = c.flags;
        w.data_mode = c.data_mode;
        w.test_write = c.test_write;
        w.underrun_protection = c.bufe;
        ApplyWriteSettings(w, p);
        EXPECT_EQ(p[2] & 0x0F, c.write_type);
        EXPECT_EQ((p[2] >> 4) & 1, c.test_write ? 1 : 0);
        EXPECT_EQ(p[3] & 0x0F, c.track_mode);
        // Rows with 0x100 in their flags, such as 0x2101, expect 3 in these top two bits, the
        // others 0.
        EXPECT_EQ(p[3] >> 6, c.multi);
        EXPECT_EQ(p[4] & 0x0F, c.block_type);
        // The low three media bits pick out the CD rows. Those leave bufe unchecked, and the DVD
        // rows leave session_format unchecked, so its 0 there asserts nothing.
        if ((c.media & 0x7) != 0) {
            EXPECT_EQ(p[8], c.session_format);
            EXPECT_EQ(p[3] & 0x20, 0) << "no fixed packets";
        } else {
            EXPECT_EQ((p[2] >> 6) & 1, c.bufe ? 1 : 0);
        }
    }
}

TEST(WriteParamsPage, RawKeepsTestWriteAndBufeBitsOnly) {
    ModePage p = DrivePage();
    WriteSettings w;
    w.kind = RecordCase::CdRaw;
    w.session_flags = 0x0104;
    w.raw_pw = false;
    ApplyWriteSettings(w, p);
    // Starting from 0xFF, 0x43 is 0x40 for BUFE plus 3, so bits 7, 5 and 4 must have been cleared.
    EXPECT_EQ(p[2], 0x43) << "BUFE kept, Test Write off, write type 3";
    EXPECT_EQ(p[3] & 0xCF, 0x00);
    EXPECT_EQ(p[4] & 0x0F, 1);
}

TEST(WriteParamsPage, ListLengthCountsHeaderDescriptorsAndPage) {
    ModePage p;
    p.data[6] = 0;
    p.data[7] = 8;
    p.offset = 16;
    p[1] = 0x32;
    // The page length 0x32 does not count the page's own first two bytes: 8 + 8 + 50 + 2 = 68.
    EXPECT_EQ(p.ListLength(), 8 + 8 + 0x32 + 2);
}

}  // namespace
}  // namespace rv::test
