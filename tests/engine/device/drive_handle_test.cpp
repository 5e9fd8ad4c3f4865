// Drive handles and descriptions: RvGetDriveHandle's identification and RvDriveDescr.
#include <cstring>

#include "core/trace.h"
#include "device/drive_identity.h"
#include "device_test_support.h"

namespace rv::test {
namespace {

using DriveHandle = DeviceTest;

// The text sizes are the INQUIRY field widths plus a terminator: 8 + 1, 16 + 1 and 4 + 1. Zeroed
// members let a test read an output that was not written as 0 or as an empty string.
struct Descr {
    int host = 0, target = 0, lun = 0, bus = 0, mask = 0, flags = 0, buffer = 0;
    char vendor[9] = {}, product[17] = {}, revision[5] = {}, serial[25] = {};
    char display[64] = {}, kind[64] = {};
};

// Passes the address of each member, so no output is null, and returns the status unchecked,
// because some tests expect 22 or 23 from it.
int Describe(int handle, Descr* d) {
    return RvDriveDescr(handle, &d->host, &d->target, &d->lun, &d->bus, &d->mask, &d->flags,
                        &d->buffer, d->vendor, d->product, d->revision, d->serial, d->display,
                        d->kind);
}

// Opens a handle on the only drive "E:" of a helper driver and describes it.
class DriveDescription : public DeviceTest {
  protected:
    // Stops a running engine first, so that a test can call this in a loop with a fresh unit for
    // each case. The checks are EXPECT because ASSERT returns without a value and does not compile
    // in a function that returns a Descr.
    Descr Open(ScriptedUnit& unit) {
        Stop();
        StartHelper({{'E', &unit}});
        int handle = 0;
        EXPECT_EQ(RvGetDriveHandle("E:", &handle), 0);
        Descr d;
        EXPECT_EQ(Describe(handle, &d), 0);
        return d;
    }
};

// A second opening of the same drive does not share the first one's record: it takes the next
// slot, so the handle is one higher and LookupDrive gives another pointer.
TEST_F(DriveHandle, EachOpeningGivesANewHandle) {
    ScriptedUnit unit;
    StartHelper({{'E', &unit}});
    int a = 0, b = 0;
    ASSERT_EQ(RvGetDriveHandle("E:", &a), 0);
    ASSERT_EQ(RvGetDriveHandle("E:", &b), 0);
    EXPECT_EQ(a, RV_DRIVE_HANDLE_BASE);
    EXPECT_EQ(b, RV_DRIVE_HANDLE_BASE + 1);
    EXPECT_NE(LookupDrive(a), LookupDrive(b));
    EXPECT_STREQ(LookupDrive(b)->device_name, "E:");
}

TEST_F(DriveHandle, NamesNotInTheTableAndFailedInquiriesGiveNoHandle) {
    ScriptedUnit unit;
    StartHelper({{'E', &unit}});
    // The odd start value shows that failing calls leave the output alone; it is compared after
    // the third of them.
    int handle = -5;
    EXPECT_EQ(RvGetDriveHandle("F:", &handle), 24);
    // The name is compared with its case, so "e:" does not find "E:".
    EXPECT_EQ(RvGetDriveHandle("e:", &handle), 24);
    // 0x12 is INQUIRY, so this sense hits the identification itself. The status packs it as 0x80 |
    // key 2, then ASC 04, ASCQ 01 and the opcode 12, which makes 0x82040112.
    unit.Queue(0x12, Answer::Check(2, 0x04, 0x01));
    EXPECT_EQ(static_cast<unsigned>(RvGetDriveHandle("E:", &handle)), 0x82040112u);
    EXPECT_EQ(handle, -5);
    ASSERT_EQ(RvGetDriveHandle("E:", &handle), 0);
    EXPECT_EQ(handle, RV_DRIVE_HANDLE_BASE) << "failed openings used no slot";
}

TEST_F(DriveHandle, AllSlotsInUseIsNoMoreMemory) {
    ScriptedUnit unit;
    StartHelper({{'E', &unit}});
    int handle = 0;
    // Reopening one drive is enough to fill the table, since a slot belongs to an opening and not
    // to a drive. The last handle is the base plus 127, and the opening after it gives 25.
    for (int i = 0; i < RV_DRIVE_SLOTS; ++i) ASSERT_EQ(RvGetDriveHandle("E:", &handle), 0);
    EXPECT_EQ(handle, RV_DRIVE_HANDLE_BASE + 127);
    EXPECT_EQ(RvGetDriveHandle("E:", &handle), 25);
}

TEST_F(DriveHandle, HandlesAreChecked) {
    Descr d;
    // Nothing is started yet, and that gives 23 before the unopened handle or, in the next call,
    // the null output pointer matters.
    EXPECT_EQ(Describe(RV_DRIVE_HANDLE_BASE, &d), 23);
    EXPECT_EQ(RvGetDriveHandle("E:", nullptr), 23);
    ScriptedUnit unit;
    StartHelper({{'E', &unit}});
    int handle = 0;
    ASSERT_EQ(RvGetDriveHandle("E:", &handle), 0);
    // The values probe both ends of the range: base - 1 and base + 128 lie just outside the 128
    // slots, while base + 1 lies inside but was not opened.
    for (int bad :
         {RV_DRIVE_HANDLE_BASE - 1, RV_DRIVE_HANDLE_BASE + 1, RV_DRIVE_HANDLE_BASE + 128, 0, -1}) {
        EXPECT_EQ(Describe(bad, &d), 22) << bad;
        EXPECT_EQ(RvGetReadyStatus(bad), 22) << bad;
        EXPECT_EQ(RvEject(bad, 2), 22) << bad;
        EXPECT_EQ(RvReserve(bad, 5), 22) << bad;
    }
    EXPECT_EQ(RvDriveDescr(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0)
        << "every output is optional";
}

TEST_F(DriveDescription, IdentityComesFromInquiry) {
    ScriptedUnit unit;
    unit.vendor = "PIONEER";
    unit.product = "DVD-RW  DVR-110D";
    unit.revision = "1.41";
    const Descr d = Open(unit);
    // The vendor output keeps the padding of the 8-byte field; the tidying shows up in the display
    // name.
    EXPECT_STREQ(d.vendor, "PIONEER ");
    EXPECT_STREQ(d.product, "DVD-RW  DVR-110D");
    EXPECT_STREQ(d.revision, "1.41");
    EXPECT_STREQ(d.display, "Pioneer DVD-RW DVR-110D");
    EXPECT_EQ(d.target, 0);
    EXPECT_EQ(d.bus, 0);
}

// Runs of blanks in the product shrink to one and trailing blanks go: "DVDR   PX-716A  " becomes
// "DVDR PX-716A". "PLEXTOR " and "TSSTcorp" keep a capital first letter and get small ones after
// it, but NEC and the vendors with a hyphen or with an inner or leading blank keep their spelling.
// A blank vendor leaves no separator in front of the product.
TEST(DriveDisplayName, VendorAndProductAreTidied) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* display;
    } cases[] = {
        {"PLEXTOR ", "DVDR   PX-716A  ", "Plextor DVDR PX-716A"},
        {"PIONEER ", "DVD-RW  DVR-110D", "Pioneer DVD-RW DVR-110D"},
        {"LITE-ON ", "DVDRW SOHW-1633S", "LITE-ON DVDRW SOHW-1633S"},
        {"NEC     ", "DVD_RW ND-3540A ", "NEC DVD_RW ND-3540A"},
        {"HL-DT-ST", "DVDRAM GSA-4167B", "HL-DT-ST DVDRAM GSA-4167B"},
        {"TSSTcorp", "CDDVDW SH-S182M ", "Tsstcorp CDDVDW SH-S182M"},
        {"MAT SHIT", "A", "MAT SHIT A"},
        {"        ", "CD-R   ", "CD-R"},
        {" SONY   ", "X", " SONY X"},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayName(c.vendor, c.product), c.display) << c.vendor;
}

// The bits are 0x0001 CD-ROM, 0x0002 CD-R, 0x0004 CD-RW, 0x0040 DVD-ROM, 0x0080 DVD-R, 0x0100
// DVD-RW, 0x0200 DVD+R, 0x0400 DVD+RW, 0x0800 DVD-RAM, 0x1000 DVD+R DL and 0x2000 DVD-R DL. So
// 0x06C7 lacks 0x0100 and reads "DVD-ROM/R DVD+R/RW". Whole strings are compared, so the blanks at
// the ends, and the missing one in "CD-ROMDVD-R DL ", count.
TEST(DriveKindText, CapabilityMasksInWords) {
    struct Case {
        int32_t mask;
        const char* text;
    } cases[] = {
        {0x07C7, "CD-ROM/R/RW DVD-ROM/+-R/+-RW"},
        {0x37C7, "CD-ROM/R/RW DVD-ROM/+-R/+-R DL/+-RW"},
        {0x17C7, "CD-ROM/R/RW DVD-ROM/+-R/+R DL/+-RW"},
        {0x0FC7, "CD-ROM/R/RW DVD-ROM/+-R/+-RW/RAM"},
        {0x0041, "CD-ROM DVD-ROM"},
        {0x0001, "CD-ROM"},
        {0x0003, "CD-ROM/R"},
        {0x0007, "CD-ROM/R/RW"},
        {0x01C7, "CD-ROM/R/RW DVD-ROM/R/RW"},
        {0x05C7, "CD-ROM/R/RW DVD-ROM/R/RW DVD+RW"},
        {0x06C7, "CD-ROM/R/RW DVD-ROM/R DVD+R/RW"},
        {0x0247, "CD-ROM/R/RW DVD-ROM DVD+R"},
        {0x0847, "CD-ROM/R/RW DVD-ROM/RAM "},
        {0x0800, " DVD-RAM "},
        {0x1647, "CD-ROM/R/RW DVD-ROM DVD+R/RW/+R DL "},
        {0x3047, "CD-ROM/R/RW DVD-ROM/+R DL /-R DL "},
        {0x1000, " DVD+R DL "},
        {0x2001, "CD-ROMDVD-R DL "},
    };
    for (const Case& c : cases) EXPECT_EQ(KindText(c.mask), c.text) << std::hex << c.mask;
}

// Known profiles add their bits: 0x08 and 0x10 give 0x0001 | 0x0040 = 0x0041. Profile 0x1B counts
// as DVD+R (0x0200) if feature 0x002B has its write bit, which is the whole difference between
// 0x07C7 and 0x05C7. Profiles 0x02 and 0x40 add nothing. For 0x3FC7 the text takes the long form
// instead of "+-R/+-RW".
TEST_F(DriveDescription, CapabilityMaskFromProfiles) {
    struct Case {
        std::vector<uint16_t> profiles;
        bool plus_r_writes;
        int mask;
        const char* kind;
    } cases[] = {
        {{0x08, 0x09, 0x0A, 0x10, 0x11, 0x13, 0x1A, 0x1B},
         true,
         0x07C7,
         "CD-ROM/R/RW DVD-ROM/+-R/+-RW"},
        {{0x08, 0x09, 0x0A, 0x10, 0x11, 0x13, 0x1A, 0x1B},
         false,
         0x05C7,
         "CD-ROM/R/RW DVD-ROM/R/RW DVD+RW"},
        {{0x08, 0x10}, false, 0x0041, "CD-ROM DVD-ROM"},
        {{0x08, 0x09, 0x0A, 0x10, 0x11, 0x12, 0x14, 0x15, 0x1A, 0x1B, 0x2B},
         true,
         0x3FC7,
         "CD-ROM/R/RW DVD-ROM/R/RW DVD+R/RW/RAM /+R DL /-R DL "},
        {{0x02, 0x40}, false, 0x0000, ""},
    };
    for (const Case& c : cases) {
        ScriptedUnit unit;
        unit.profiles = c.profiles;
        // This key is a feature number. It is not the profile 0x2B of the fourth row, which
        // accounts for the 0x1000 bit there.
        unit.features[0x002B] = {uint8_t(c.plus_r_writes ? 0x01 : 0x00), 0, 0, 0};
        const Descr d = Open(unit);
        EXPECT_EQ(d.mask, c.mask) << std::hex << c.mask;
        EXPECT_STREQ(d.kind, c.kind);
    }
}

// In the first row the read bits 0x09 give 0x0001 | 0x0040 and the write bits 0x33 give 0x0002 |
// 0x0004 | 0x0080 | 0x0800, together 0x08C7.
TEST_F(DriveDescription, WithoutGetConfigurationTheCapabilitiesPageDecides) {
    struct Case {
        bool has_page;
        uint8_t read_bits, write_bits;  // page bytes 2 and 3
        int mask;
    } cases[] = {
        {true, 0x09, 0x33, 0x08C7},  // CD-ROM, DVD-ROM; CD-R, CD-RW, DVD-R, DVD-RAM
        {true, 0x01, 0x00, 0x0001},
        {true, 0x00, 0x00, 0x0001},  // nothing reported: a CD-ROM
        {false, 0, 0, 0x0001},
    };
    for (const Case& c : cases) {
        ScriptedUnit unit;
        unit.get_configuration = false;
        if (c.has_page) {
            // The vector starts at page byte 2, so index n holds page byte n + 2.
            std::vector<uint8_t> page(18, 0);
            page[0] = c.read_bits;
            page[1] = c.write_bits;
            page[10] = 0x04, page[11] = 0x00;  // buffer 1024 KB (page bytes 12, 13)
            unit.pages[0x2A] = page;
        }
        const Descr d = Open(unit);
        EXPECT_EQ(d.mask, c.mask) << std::hex << c.mask;
        EXPECT_EQ(d.flags & 0x6, 0x6) << "session at once and raw assumed";
        // -1 marks a buffer size that could not be read, which keeps it apart from a reported
        // size.
        EXPECT_EQ(d.buffer, c.has_page ? 1024 : -1);
        EXPECT_STREQ(d.serial, "");
    }
}

TEST_F(DriveDescription, FeatureFlagsFromTheCapabilitiesPage) {
    ScriptedUnit unit;
    unit.get_configuration = false;
    std::vector<uint8_t> page(18, 0);
    page[1] = 0x02;  // byte 3: CD-RW writing (track at once)
    page[2] = 0x80;  // byte 4: buffer-underrun-free
    page[4] = 0x40;  // byte 6: loading mechanism 2 (pop-up)
    page[5] = 0x20;  // byte 7: CD-Text
    unit.pages[0x2A] = page;
    const Descr d = Open(unit);
    // 0x2 and 0x4 are assumed and do not come from the page. Loading mechanism 2 appears as 0x40,
    // where a tray gives 0x20.
    EXPECT_EQ(d.flags, 0x1 | 0x2 | 0x4 | 0x40 | 0x200 | 0x1000) << std::hex << d.flags;
}

TEST_F(DriveDescription, FeatureFlagsFromFeatures) {
    ScriptedUnit unit;
    // 0x15 and 0x16 are both DVD-R DL profiles and share the bit 0x2000, so these seven profiles
    // give the six bits of 0x20C7.
    unit.profiles = {0x08, 0x09, 0x0A, 0x10, 0x11, 0x15, 0x16};
    unit.features[0x0003] = {0x20, 0, 0, 0};  // tray
    unit.features[0x001E] = {0x01, 0, 0, 0};  // CD-Text
    unit.features[0x002D] = {0x40, 0, 0, 0};  // BUF
    unit.features[0x002E] = {0x20, 0, 0, 0};  // SAO, no raw
    unit.features[0x002F] = {0x44, 0, 0, 0};  // BUF, test write
    unit.features[0xFF00] = {0x01, 0x03, 0x00, 0x01};
    unit.features[0x0108] = {'S', 'N', '0', '4', '2'};
    unit.pages[0x30] = {0x20, 0};
    const Descr d = Open(unit);
    EXPECT_EQ(d.mask, 0x20C7);
    // 0x4 is absent because feature 0x002E could be read and reports no raw writing, so nothing is
    // assumed.
    EXPECT_EQ(d.flags, 0x1 | 0x2 | 0x20 | 0x200 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 |
                           0x10000 | 0x20000 | 0x40000 | 0x80000)
        << std::hex << d.flags;
    EXPECT_STREQ(d.serial, "SN042");
}

TEST_F(DriveDescription, ProbesRunInTheirOrderWithTheirTimeOuts) {
    ScriptedUnit unit;
    unit.profiles = {0x08, 0x1B, 0x15};
    Open(unit);
    std::vector<std::pair<uint16_t, uint32_t>> features;  // GET CONFIGURATION starts
    std::vector<uint8_t> pages;                           // MODE SENSE pages
    for (const Seen& s : unit.log) {
        if (s.cdb[0] == 0x46) {
            // Request type 2 asks for the one feature named in bytes 2 and 3, so a probe is a
            // command of its own.
            EXPECT_EQ(s.cdb[1], 2);
            EXPECT_EQ(s.length, 2048u);
            features.push_back({uint16_t(s.cdb[2] << 8 | s.cdb[3]), s.timeout_s});
        }
        if (s.cdb[0] == 0x5A) pages.push_back(s.cdb[2]);
    }
    // The vectors are compared in order, so adding, dropping or moving a probe, or changing its
    // time-out, fails here. 0x0000 opens and closes the series and 0x002D is asked twice; these
    // repeats are expected.
    const std::vector<std::pair<uint16_t, uint32_t>> expected = {
        {0x0000, 8}, {0x002B, 8}, {0x0003, 8}, {0x001E, 8}, {0x002D, 8}, {0x002E, 3},
        {0x0108, 3}, {0x002D, 8}, {0x002F, 8}, {0xFF00, 8}, {0x0000, 8}};
    EXPECT_EQ(features, expected);
    // Every absent feature falls back to the capabilities page (none here: 5/24/00).
    const std::vector<uint8_t> expected_pages = {0x2A, 0x2A, 0x2A, 0x2A, 0x2A,
                                                 0x30, 0x2A, 0x2A, 0x2A};
    EXPECT_EQ(pages, expected_pages);
    ASSERT_FALSE(unit.log.empty());
    // INQUIRY comes before the feature probes. Its CDB asks for 0x24 = 36 bytes, although the
    // buffer passed is 40 bytes long.
    EXPECT_EQ(unit.log[0].cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 0x24, 0}));
    EXPECT_EQ(unit.log[0].length, 40u);
    EXPECT_EQ(unit.log[0].timeout_s, 3u);
}

struct TraceLines {
    std::vector<std::string> lines;
    // Static, so that it fits a plain callback pointer; the object itself travels as the context.
    static void Collect(void* context, const char* line) {
        static_cast<TraceLines*>(context)->lines.emplace_back(line);
    }
    // An exit line from its status on ("x%08X = ...").
    std::string Exit(size_t i) const {
        const std::string& l = lines.at(i);
        const size_t at = l.find(" = ");
        // 9 is the length of "x" and eight hex digits, so whatever stands before the status is cut
        // off and the tests need not know it.
        return at < 9 ? l : l.substr(at - 9);
    }
};

TEST_F(DriveHandle, CallsAreTraced) {
    ScriptedUnit unit;
    unit.vendor = "PIONEER";
    unit.product = "DVD-RW  DVR-110D";
    unit.profiles = {0x08, 0x10};
    StartHelper({{'E', &unit}});
    TraceLines trace;
    SetTraceCallback(&TraceLines::Collect, &trace);
    SetTrace(2, "");
    int count = 0, handle = 0;
    char names[23 * 8 + 1];
    RvScanDrives(&count, names);
    RvGetDriveHandle("E:", &handle);
    Descr d;
    Describe(handle, &d);
    RvDriveDescr(handle + 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr);
    // The callback holds the address of a local object, so tracing ends before the first ASSERT,
    // which can leave the function early.
    SetTrace(0, "");
    SetTraceCallback(nullptr, nullptr);
    // Four calls give an entry line and an exit line each, so the exits have the odd indices 1, 3,
    // 5 and 7.
    ASSERT_EQ(trace.lines.size(), 8u);
    EXPECT_EQ(trace.Exit(1), "x00000000 = RvScanDrives ( *1, E: ) \r\n");
    EXPECT_EQ(trace.Exit(3), "x00000000 = RvGetDriveHandle ( E:, *6969 ) \r\n");
    EXPECT_EQ(trace.Exit(5),
              "x00000000 = RvDriveDescr ( x6969 E:, *x0, *x0, *x0, *x0, *x41, *x6, -1KB, "
              "PIONEER , DVD-RW  DVR-110D, 1.00, , Pioneer DVD-RW DVR-110D, CD-ROM DVD-ROM ) \r\n");
    // x16 is 22: 0x6969 was opened, 0x696A was not. A refused call is traced as well, with its
    // null outputs shown as 0 or (NULL).
    EXPECT_EQ(trace.Exit(7),
              "x00000016 = RvDriveDescr ( x696A (NULL), *x0, *x0, *x0, *x0, *x0, *x0, 0KB, "
              "(NULL), (NULL), (NULL), (NULL), (NULL), (NULL) ) \r\n");
}

}  // namespace
}  // namespace rv::test
