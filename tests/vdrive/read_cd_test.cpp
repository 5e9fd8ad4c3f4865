// READ CD (MMC-5 6.19): every field of a recorded CD sector, checked against an independent
// ECMA-130 verifier (RS product code syndromes, EDC recomputed), and the field layout of
// each flag combination against the full 2352-byte sector.
#include <random>

#include "ecma130_check.h"
#include "mmc.h"

namespace vdrive::test {
namespace {

// Burns blocks of four sector layouts onto a CD-R image and reads them back in several ways. The
// fixture's SetUp files each block as a Written entry, whose Kind tells a test which bytes to
// expect where. The tests then fetch sectors, headers and sub-channel data through the same Host.
// Whole sectors are judged by the ecma130 helpers, while the layout cases cut their expected bytes
// from such a whole read, so those prove the order and size of fields rather than their content.
enum class Kind { Mode1, Formless, Form1, Form2 };

// The record of one block as sent. For forms 1 and 2, user leaves the sub-header out, so its size
// is 2048 or 2324; subheader stays empty for the other two kinds.
struct Written {
    uint32_t lba;
    Kind kind;
    std::vector<uint8_t> user;       // what the host sent as user data
    std::vector<uint8_t> subheader;  // mode 2 XA: the 4 sub-header bytes
};

// Reads exactly one block. type lands in bits 2 to 4 of byte 1, where 0 accepts whatever sector
// type is found; sub is 1 for raw P-W and 2 for formatted Q.
std::vector<uint8_t> read_cd(uint32_t lba, uint8_t flags, uint8_t sub = 0, uint8_t type = 0) {
    return {0xBE,
            uint8_t(type << 2),
            uint8_t(lba >> 24),
            uint8_t(lba >> 16),
            uint8_t(lba >> 8),
            uint8_t(lba),
            0,
            0,
            1,
            flags,
            sub,
            0};
}

// A CD-R with a mode 1 track, then a mode 2 track holding formless, form 1 and form 2 blocks.
class VdriveReadCd : public ::testing::Test {
  protected:
    // The order matters: closing the first track moves the next writable address past the run-out
    // and pre-gap, and each new block size needs its write parameters first. The blocks end up at
    // LBA 0, 1, 154, 155 and 156. A failed ASSERT here makes googletest skip the test body.
    void SetUp() override {
        path = dir.file("cd.vd");
        create_disc(path, MediaKind::CdR);
        drive = std::make_unique<Drive>(path, DriveSettings{});
        h = std::make_unique<Host>(Host{*drive});
        h->settle();
        std::mt19937 rng(7);
        auto random = [&rng](std::size_t n) {
            std::vector<uint8_t> v(n);
            for (auto& b : v) b = uint8_t(rng());
            return v;
        };
        ASSERT_TRUE(h->write_parameters(1, 8).good());
        for (uint32_t lba = 0; lba < 2; ++lba) {
            Written w{lba, Kind::Mode1, random(2048), {}};
            ASSERT_TRUE(send(lba, w.user));
            sectors.push_back(w);
        }
        ASSERT_TRUE(h->run(Host::close(1, 1)).good());
        uint32_t lba = h->nwa();
        ASSERT_EQ(lba, 2u + 2 + 150);  // run-out, then the next track's pre-gap
        ASSERT_TRUE(h->write_parameters(1, 9).good());
        Written formless{lba, Kind::Formless, random(2336), {}};
        ASSERT_TRUE(send(lba++, formless.user));
        sectors.push_back(formless);
        // Data block type 13: sub-header (twice) then data; the submode's form bit decides.
        ASSERT_TRUE(h->write_parameters(1, 13).good());
        for (Kind k : {Kind::Form1, Kind::Form2}) {
            std::vector<uint8_t> subheader = {1, 2, uint8_t(k == Kind::Form2 ? 0x20 : 0x08), 0};
            Written w{lba, k, random(k == Kind::Form2 ? 2324 : 2048), subheader};
            // Both forms are sent as 2332 bytes, 8 of sub-header and 2324 of data. Form 1 fills
            // only 2048 of these, so its last 276 bytes stay zero and are not part of the record.
            std::vector<uint8_t> block(2332, 0);
            std::copy(subheader.begin(), subheader.end(), block.begin());
            std::copy(subheader.begin(), subheader.end(), block.begin() + 4);
            std::copy(w.user.begin(), w.user.end(), block.begin() + 8);
            ASSERT_TRUE(send(lba++, block));
            sectors.push_back(w);
        }
    }

    // Sends a single block, so its length must match the data block type set last. The by-value
    // parameter gives run a buffer of its own to point at.
    bool send(uint32_t lba, std::vector<uint8_t> block) {
        return h->run(Host::write10(lba, 1), Direction::Out, &block).good();
    }

    std::vector<uint8_t> full(uint32_t lba) { return h->in(read_cd(lba, 0xF8), 2352); }

    // Members are destroyed in reverse order: h goes before the drive it was built on, and the
    // drive before the directory holding its disc file.
    TempDir dir;
    std::string path;
    std::unique_ptr<Drive> drive;
    std::unique_ptr<Host> h;
    std::vector<Written> sectors;
};

std::vector<uint8_t> read_header(uint32_t lba, bool msf) {
    return {0x44,
            uint8_t(msf ? 0x02 : 0),
            uint8_t(lba >> 24),
            uint8_t(lba >> 16),
            uint8_t(lba >> 8),
            uint8_t(lba),
            0,
            0,
            8,
            0};
}

// READ HEADER (obsolete in MMC-5, answered by CD drives): each block's mode and its address
// as LBA or MSF; a block never recorded cannot be read.
TEST_F(VdriveReadCd, ReadHeaderGivesEachBlocksModeAndAddress) {
    for (const Written& w : sectors) {
        SCOPED_TRACE(w.lba);
        auto lba_form = h->in(read_header(w.lba, false), 8);
        ASSERT_EQ(lba_form.size(), 8u);
        EXPECT_EQ(lba_form[0], w.kind == Kind::Mode1 ? 1 : 2);
        EXPECT_EQ(be32(lba_form, 4), w.lba);
        auto msf_form = h->in(read_header(w.lba, true), 8);
        ASSERT_EQ(msf_form.size(), 8u);
        // MSF starts 150 blocks before LBA 0. The reply is plain binary, unlike the BCD in a
        // sector's own header: LBA 154 gives 304, so 0 min 4 s 4 frames, or 0x00000404.
        const uint32_t a = w.lba + 150;
        EXPECT_EQ(be32(msf_form, 4), (a / 4500) << 16 | (a / 75 % 60) << 8 | a % 75);
    }
    // LBA 100 lies between the last block of track 1 and the start of track 2 at 154, and gives a
    // medium error. 100000 is refused as an address out of range.
    EXPECT_EQ(h->sense_of(read_header(100, false)), (Sense{0x03, 0x11, 0x00}));  // pre-gap
    EXPECT_EQ(h->sense_of(read_header(100000, false)), (Sense{0x05, 0x21, 0x00}));
}

// Two different refusals: with read_header off a CD drive does not know the opcode, whereas with
// default settings and a DVD+R loaded it is the medium that does not fit.
TEST(VdriveReadHeader, DrivesThatDroppedItRefuseTheOpcode) {
    TempDir dir;
    const std::string path = dir.file("cd.vd");
    create_disc(path, MediaKind::CdR);
    DriveSettings s;
    s.read_header = false;
    Drive d(path, s);
    Host h{d};
    h.settle();
    EXPECT_EQ(h.sense_of(read_header(0, false)), (Sense{0x05, 0x20, 0x00}));
    create_disc(dir.file("dvd.vd"), MediaKind::DvdPlusR);
    Drive dvd(dir.file("dvd.vd"), DriveSettings{});
    Host hd{dvd};
    hd.settle();
    EXPECT_EQ(hd.sense_of(read_header(0, false)), (Sense{0x05, 0x30, 0x02}));
}

TEST_F(VdriveReadCd, WholeSectorsPassAnIndependentEcma130Check) {
    for (const Written& w : sectors) {
        SCOPED_TRACE(w.lba);
        auto s = full(w.lba);
        ASSERT_EQ(s.size(), 2352u);
        const std::vector<uint8_t> sync = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        EXPECT_TRUE(std::equal(sync.begin(), sync.end(), s.begin()));
        const uint32_t a = w.lba + 150;
        EXPECT_EQ(s[12], ecma130::bcd(int(a / 4500)));
        EXPECT_EQ(s[13], ecma130::bcd(int(a / 75 % 60)));
        EXPECT_EQ(s[14], ecma130::bcd(int(a % 75)));
        EXPECT_EQ(s[15], w.kind == Kind::Mode1 ? 1 : 2);
        switch (w.kind) {
            case Kind::Mode1:
                EXPECT_TRUE(std::equal(w.user.begin(), w.user.end(), s.begin() + 16));
                // The mode 1 EDC covers everything from the sync on, 12 + 4 + 2048 = 2064 bytes,
                // and is stored low byte first right behind them. Eight zero bytes follow, then
                // parity from 2076.
                EXPECT_EQ(ecma130::stored_le32(&s[2064]), ecma130::edc(s.data(), 2064));
                EXPECT_TRUE(std::all_of(s.begin() + 2068, s.begin() + 2076,
                                        [](uint8_t b) { return b == 0; }));
                EXPECT_TRUE(ecma130::parity_ok(s.data(), false));
                break;
            case Kind::Formless:
                EXPECT_TRUE(std::equal(w.user.begin(), w.user.end(), s.begin() + 16));
                break;
            case Kind::Form1:
                EXPECT_TRUE(std::equal(w.subheader.begin(), w.subheader.end(), s.begin() + 16));
                EXPECT_TRUE(std::equal(w.subheader.begin(), w.subheader.end(), s.begin() + 20));
                EXPECT_TRUE(std::equal(w.user.begin(), w.user.end(), s.begin() + 24));
                // Here the EDC starts at the sub-header, not the sync: 8 + 2048 = 2056 bytes from
                // offset 16, which puts it at 2072.
                EXPECT_EQ(ecma130::stored_le32(&s[2072]), ecma130::edc(&s[16], 2056));
                EXPECT_TRUE(ecma130::parity_ok(s.data(), true));
                EXPECT_FALSE(ecma130::parity_ok(s.data(), false));  // the header is excluded
                break;
            case Kind::Form2:
                EXPECT_TRUE(std::equal(w.subheader.begin(), w.subheader.end(), s.begin() + 20));
                EXPECT_TRUE(std::equal(w.user.begin(), w.user.end(), s.begin() + 24));
                // Form 2 has an EDC but no parity: 8 + 2324 = 2332 bytes from offset 16, so it
                // fills the sector's last four bytes.
                EXPECT_EQ(ecma130::stored_le32(&s[2348]), ecma130::edc(&s[16], 2332));
                break;
        }
    }
}

TEST_F(VdriveReadCd, TheVerifierCatchesADamagedSector) {
    auto s = full(0);
    ASSERT_TRUE(ecma130::parity_ok(s.data(), false));
    // The offsets hit the header, the user data, the P parity and the last byte of the Q parity.
    // Each trial flips one bit in a fresh copy, so errors do not add up.
    for (std::size_t at :
         {std::size_t(12), std::size_t(700), std::size_t(2100), std::size_t(2351)}) {
        auto bad = s;
        bad[at] ^= 0x10;
        EXPECT_FALSE(ecma130::parity_ok(bad.data(), false)) << at;
    }
    s[100] ^= 1;
    EXPECT_NE(ecma130::stored_le32(&s[2064]), ecma130::edc(s.data(), 2064));
}

// Byte 9 flags: sync 80h, header codes 20h (header) 40h (sub-header) 60h (all), user data
// 10h, EDC/ECC 08h, C2 02h (294 bytes) 04h (296: with the block error byte and a pad).
struct Segment {
    uint32_t offset, size;  // in the full sector; offset 0xFFFF: that many zero bytes
};
struct LayoutCase {
    const char* name;
    Kind kind;
    uint8_t flags;
    std::vector<Segment> segments;
};

constexpr uint32_t kZeros = 0xFFFF;

// Expected fields per flag byte, in transfer order. On form 1, 0x70 is all headers (0x60) plus
// user data (0x10): 4 + 8 bytes from offset 12, then 2048 from 24. Mode 1 has no sub-header, so
// 0x60 yields 4 bytes there. Its 288 bytes for 0x08 are the EDC, 8 zeros and 276 of parity.
const LayoutCase kLayouts[] = {
    {"Mode1User", Kind::Mode1, 0x10, {{16, 2048}}},
    {"Mode1HeaderUser", Kind::Mode1, 0x30, {{12, 4}, {16, 2048}}},
    {"Mode1AllHeadersUserEcc", Kind::Mode1, 0x78, {{12, 4}, {16, 2048}, {2064, 288}}},
    {"Mode1SyncHeaderUserEcc", Kind::Mode1, 0xB8, {{0, 16}, {16, 2048}, {2064, 288}}},
    {"Mode1UserC2", Kind::Mode1, 0x12, {{16, 2048}, {kZeros, 294}}},
    {"Mode1UserC2BlockError", Kind::Mode1, 0x14, {{16, 2048}, {kZeros, 296}}},
    {"FormlessUser", Kind::Formless, 0x10, {{16, 2336}}},
    {"FormlessHeaderUser", Kind::Formless, 0x30, {{12, 4}, {16, 2336}}},
    {"Form1SubheaderUser", Kind::Form1, 0x50, {{16, 8}, {24, 2048}}},
    {"Form1UserEcc", Kind::Form1, 0x18, {{24, 2048}, {2072, 280}}},
    {"Form1AllHeaders", Kind::Form1, 0x70, {{12, 12}, {24, 2048}}},
    {"Form2User", Kind::Form2, 0x10, {{24, 2324}}},
    {"Form2SubheaderUserEdc", Kind::Form2, 0x58, {{16, 8}, {24, 2324}, {2348, 4}}},
    {"Form2Everything", Kind::Form2, 0xF8, {{0, 2352}}},
};

class VdriveReadCdLayout : public VdriveReadCd, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(VdriveReadCdLayout, FieldsComeInMmcOrder) {
    const LayoutCase& lc = GetParam();
    const Written* w = nullptr;
    // There is no break, so the last match wins; for Mode1 that is LBA 1.
    for (const Written& x : sectors)
        if (x.kind == lc.kind) w = &x;
    ASSERT_NE(w, nullptr);
    auto s = full(w->lba);
    std::vector<uint8_t> expected;
    for (const Segment& seg : lc.segments) {
        if (seg.offset == kZeros)
            expected.insert(expected.end(), seg.size, 0);
        else
            expected.insert(expected.end(), s.begin() + seg.offset,
                            s.begin() + seg.offset + seg.size);
    }
    CommandResult r;
    // 4096 is more than the longest layout needs, so surplus bytes from the drive show up in the
    // size check instead of being cut off.
    auto got = h->in(read_cd(w->lba, lc.flags), 4096, &r);
    ASSERT_TRUE(r.good());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(VdriveReadCd, VdriveReadCdLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(VdriveReadCd, SubChannelQFormattedAndRawAgree) {
    for (const Written& w : sectors) {
        SCOPED_TRACE(w.lba);
        const bool second = w.lba > 2;
        const uint32_t track_start = second ? 154 : 0;
        auto q = h->in(read_cd(w.lba, 0x10, 2), 4096);
        ASSERT_EQ(q.size(), w.user.size() + 16);
        std::vector<uint8_t> fq(q.end() - 16, q.end());
        EXPECT_EQ(fq[0], 0x41);  // data track, ADR 1
        EXPECT_EQ(fq[1], second ? 0x02 : 0x01);
        EXPECT_EQ(fq[2], 0x01);
        // Relative time restarts with the track, absolute time does not: LBA 156 gives rel 2
        // (00:00:02) and abs 306 (00:04:06).
        const uint32_t rel = w.lba - track_start, abs = w.lba + 150;
        EXPECT_EQ(fq[3], ecma130::bcd(int(rel / 4500)));
        EXPECT_EQ(fq[4], ecma130::bcd(int(rel / 75 % 60)));
        EXPECT_EQ(fq[5], ecma130::bcd(int(rel % 75)));
        EXPECT_EQ(fq[6], 0);
        EXPECT_EQ(fq[7], ecma130::bcd(int(abs / 4500)));
        EXPECT_EQ(fq[8], ecma130::bcd(int(abs / 75 % 60)));
        EXPECT_EQ(fq[9], ecma130::bcd(int(abs % 75)));
        EXPECT_EQ(fq[10] << 8 | fq[11], ecma130::q_crc(fq.data()));

        // Raw P-W: 96 bytes, one bit of each channel per byte, Q in bit 6.
        auto raw = h->in(read_cd(w.lba, 0x00, 1), 96);
        ASSERT_EQ(raw.size(), 96u);
        uint8_t deinterleaved[12] = {};
        // Rebuilds Q high bit first: raw byte i supplies bit 7 - i % 8 of Q byte i / 8, so raw
        // byte 9 lands in bit 6 of byte 1.
        for (int i = 0; i < 96; ++i)
            deinterleaved[i / 8] |= uint8_t(((raw[std::size_t(i)] >> 6) & 1) << (7 - i % 8));
        EXPECT_TRUE(std::equal(fq.begin(), fq.begin() + 12, deinterleaved));
    }
}

}  // namespace
}  // namespace vdrive::test
