// The drive model: identification, readiness, tray, features, mode pages, information
// commands, the error answers, faults and the command log.
#include <atomic>
#include <fstream>

#include "mmc.h"
#include "threads.h"
#include "vdrive/cd_builder.h"

namespace vdrive::test {
namespace {

// Each test puts a disc file in a temporary directory, opens a Drive on it and talks to that Drive
// through a Host, which sends raw command blocks and hands back data, status or sense. Expected
// values are literal bytes and key/code/qualifier triples, with this default Sense standing for
// success. Drives start with a power-on attention pending, so a test that sends ordinary commands
// calls settle() first unless that attention is what it checks. Two parameterised fixtures run one
// test body over a table, one for features per medium and one for error answers. State builds up
// within a test, so the order of its commands matters.
constexpr Sense kOk{};

// GoogleTest builds a new fixture object for each test, so no disc file or drive state carries
// over from one test, or one table row, to the next.
class VdriveDrive : public ::testing::Test {
  protected:
    // The file name depends on the kind alone, so a second call with the same kind in one test
    // names the same file. CapabilitiesPageLayouts does this once per layout, which works because
    // the Drive of the previous turn is destroyed at the end of the loop body.
    std::string make(MediaKind kind, bool formatted = false) {
        std::string path = dir.file(std::string(media_name(kind)) + ".vd");
        CreateOptions o;
        o.formatted = formatted;
        create_disc(path, kind, o);
        return path;
    }
    // As a fixture member it outlives the Drive and Host objects, which are locals of the test
    // bodies, so the directory is still there when a drive closes its disc.
    TempDir dir;
};

TEST_F(VdriveDrive, InquiryIdentifiesACdDvdDevice) {
    DriveSettings s;
    s.vendor = "ACME";
    s.product = "WRITER 5000";
    Drive d(s);
    Host h{d};
    // Byte 4 is the allocation length. 96 is more than the drive has to send, so the 36 bytes
    // checked next are the full standard answer and not a cut one.
    auto inq = h.in({0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_EQ(inq.size(), 36u);
    // Peripheral device type 5 is the CD/DVD class; the 0x80 in the next byte is the
    // removable-medium bit.
    EXPECT_EQ(inq[0], 0x05);
    EXPECT_EQ(inq[1], 0x80);
    // Vendor and product are fixed fields of 8 and 16 characters padded with spaces: "ACME" gets 4
    // of them, "WRITER 5000" gets 5.
    EXPECT_EQ(std::string(inq.begin() + 8, inq.begin() + 16), "ACME    ");
    EXPECT_EQ(std::string(inq.begin() + 16, inq.begin() + 32), "WRITER 5000     ");
    // A short allocation length cuts the data; the residual reports the rest.
    CommandResult r;
    auto part = h.in({0x12, 0, 0, 0, 5, 0}, 64, &r);
    EXPECT_EQ(part.size(), 5u);
    // The residual counts against the host's 64-byte buffer, not against the 36 bytes of inquiry
    // data: 64 - 5 = 59.
    EXPECT_EQ(r.residual, 59u);
}

TEST_F(VdriveDrive, UnitAttentionsThenReadiness) {
    Drive d;
    Host h{d};
    // Power-on, then "no medium"; INQUIRY and GET CONFIGURATION never see the attention.
    EXPECT_TRUE(h.run({0x12, 0, 0, 0, 36, 0}, Direction::In, nullptr).good());
    // Reporting the attention clears it, so the same command sent again gets through to the real
    // state: no medium, tray closed (02/3A/01).
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), (Sense{0x06, 0x29, 0x00}));
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), (Sense{0x02, 0x3A, 0x01}));
    d.load(make(MediaKind::CdR));
    // Asked before TEST UNIT READY on purpose: the medium-change attention is still pending here,
    // and the next line proves that this command neither failed on it nor used it up.
    EXPECT_EQ(h.profile(), 0x0009);  // no attention for GET CONFIGURATION
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), (Sense{0x06, 0x28, 0x00}));
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), kOk);
    // REQUEST SENSE reports the last failure, once.
    EXPECT_EQ(h.sense_of({0xFF, 0, 0, 0, 0, 0}), (Sense{0x05, 0x20, 0x00}));
    // In fixed-format sense the key is in byte 2 and the additional code in byte 12, so the 05/20
    // of the unknown opcode 0xFF shows up as rs[2] and rs[12].
    auto rs = h.in({0x03, 0, 0, 0, 18, 0}, 18);
    ASSERT_EQ(rs.size(), 18u);
    EXPECT_EQ(rs[0], 0x70);
    EXPECT_EQ(rs[2], 0x05);
    EXPECT_EQ(rs[12], 0x20);
    // The first REQUEST SENSE has cleared the stored failure, so the second reports key 0.
    EXPECT_EQ(h.in({0x03, 0, 0, 0, 18, 0}, 18)[2], 0x00);
}

TEST_F(VdriveDrive, EjectIsRefusedWhileLocked) {
    Drive d(make(MediaKind::DvdR), DriveSettings{});
    Host h{d};
    h.settle();
    // Byte 4 = 1 locks the medium in and 0, further down, releases it. Both ways out are then
    // tried: START STOP UNIT with the eject bit (0x02) and the button, eject().
    EXPECT_EQ(h.sense_of({0x1E, 0, 0, 0, 1, 0}), kOk);
    EXPECT_EQ(h.sense_of({0x1B, 0, 0, 0, 0x02, 0}), (Sense{0x05, 0x53, 0x02}));
    EXPECT_FALSE(d.eject());
    // The refused button press is an eject request event.
    auto ev = h.in({0x4A, 1, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8);
    ASSERT_EQ(ev.size(), 8u);
    // A 4-byte header comes first, so the event code is byte 4 and the media status byte 5. Code 1
    // is an eject request.
    EXPECT_EQ(ev[4], 0x01);
    EXPECT_EQ(ev[5], 0x02);  // medium present, tray closed
    EXPECT_EQ(h.sense_of({0x1E, 0, 0, 0, 0, 0}), kOk);
    EXPECT_EQ(h.sense_of({0x1B, 0, 0, 0, 0x02, 0}), kOk);
    EXPECT_TRUE(d.tray_open());
    // Qualifier 02 means tray open, where a closed empty drive answers 01. This failure must not
    // swallow the media event, which the next poll still has to find.
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), (Sense{0x02, 0x3A, 0x02}));
    ev = h.in({0x4A, 1, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8);
    EXPECT_EQ(ev[4], 0x03);  // media removal
    EXPECT_EQ(ev[5], 0x01);  // tray open, no medium
}

// One medium and what GET CONFIGURATION must say about it. The two lists hold only the features
// that tell this medium from others, not everything that is or is not current.
struct ProfileCase {
    MediaKind kind;
    bool formatted;
    uint16_t profile;
    std::vector<uint16_t> current;      // features that must be current
    std::vector<uint16_t> not_current;  // listed, but not current
};

class Features : public VdriveDrive, public ::testing::WithParamInterface<ProfileCase> {};

// Maps feature code to flag byte (bit 0 = current). Descriptors start after the 8-byte header,
// each with a 2-byte code, a flag byte and the length of what follows. With 4 in cfg[11], the one
// at 8 is followed by one at 8 + 4 + 4 = 16. The loop condition stops at an incomplete descriptor
// header, so an answer of 8 bytes or fewer gives an empty map.
std::map<uint16_t, uint8_t> feature_flags(const std::vector<uint8_t>& cfg) {
    std::map<uint16_t, uint8_t> m;
    for (std::size_t i = 8; i + 4 <= cfg.size(); i += 4 + cfg[i + 3])
        m[uint16_t(be16(cfg, i))] = cfg[i + 2];
    return m;
}

TEST_P(Features, CurrentBitsFollowTheMedium) {
    const ProfileCase& pc = GetParam();
    Drive d(make(pc.kind, pc.formatted), DriveSettings{});
    Host h{d};
    // Request type 0 from feature 0 asks for the whole list, and 0x10 in byte 7 makes the
    // allocation length 4096. No settle() is needed, because a pending attention does not stop
    // this command.
    auto cfg = h.in({0x46, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
    ASSERT_GE(cfg.size(), 8u);
    // The length field does not count its own 4 bytes.
    EXPECT_EQ(be32(cfg, 0), cfg.size() - 4);
    EXPECT_EQ(be16(cfg, 6), pc.profile);
    auto f = feature_flags(cfg);
    for (uint16_t code : {0x0000, 0x0001, 0x0002, 0x0003, 0x0010, 0x001D, 0x001E, 0x001F, 0x0021,
                          0x0023, 0x0024, 0x0026, 0x0027, 0x0028, 0x002A, 0x002B, 0x002D, 0x002E,
                          0x002F, 0x0100, 0x0103, 0x0105, 0x0106, 0x0107, 0x0108})
        EXPECT_TRUE(f.count(code)) << std::hex << code;
    for (uint16_t code : pc.current) EXPECT_EQ(f[code] & 1, 1) << std::hex << code;
    // f[code] yields 0 for a feature that is absent, so this line alone cannot tell "not current"
    // from "not listed". The presence loop above covers that: a code added to a not_current list
    // has to be in that loop too.
    for (uint16_t code : pc.not_current) EXPECT_EQ(f[code] & 1, 0) << std::hex << code;
    // The profile list marks exactly the current profile.
    ASSERT_EQ(be16(cfg, 8), 0x0000);
    int marked = 0;
    // The profile list is the first descriptor: its length is in cfg[11] and its entries start at
    // 12, 4 bytes each, with the profile number first and the current bit in the third byte.
    for (std::size_t i = 12; i < 12u + cfg[11]; i += 4)
        if (cfg[i + 2] & 1) {
            ++marked;
            EXPECT_EQ(be16(cfg, i), pc.profile);
        }
    EXPECT_EQ(marked, 1);
    // RT=1 returns only current features; RT=2 exactly the one asked for.
    auto cur = feature_flags(h.in({0x46, 1, 0, 0, 0, 0, 0, 0x10, 0, 0}, 4096));
    for (auto [code, flags] : cur) EXPECT_EQ(flags & 1, 1) << std::hex << code;
    // Feature 0x0021 is not current on several of these media, DVD+R for one, so this also shows
    // that request type 2 returns a feature whether it is current or not.
    auto one = h.in({0x46, 2, 0x00, 0x21, 0, 0, 0, 0, 16, 0}, 16);
    ASSERT_GE(one.size(), 12u);
    EXPECT_EQ(be16(one, 8), 0x0021);
}

// DVD-RW appears twice because its formatting decides the profile: unformatted it is 0x0014 with
// 0x0021 current and 0x0026 not, formatted it is 0x0013 with the two swapped.
INSTANTIATE_TEST_SUITE_P(
    VdriveMedia, Features,
    ::testing::Values(
        ProfileCase{
            MediaKind::CdR, false, 0x0009, {0x001D, 0x001E, 0x0021, 0x002D}, {0x001F, 0x002F}},
        ProfileCase{MediaKind::CdRw, false, 0x000A, {0x0027, 0x002D}, {0x0023, 0x002A}},
        ProfileCase{MediaKind::DvdR, false, 0x0011, {0x001F, 0x0021, 0x002F}, {0x001E, 0x002D}},
        ProfileCase{MediaKind::DvdRw, false, 0x0014, {0x0021, 0x0023, 0x002F}, {0x0026}},
        ProfileCase{MediaKind::DvdRw, true, 0x0013, {0x0023, 0x0026}, {0x0021, 0x002F}},
        ProfileCase{MediaKind::DvdPlusR, false, 0x001B, {0x002B}, {0x0021, 0x002A}},
        ProfileCase{MediaKind::DvdPlusRw, false, 0x001A, {0x0023, 0x002A}, {0x002B, 0x0021}},
        ProfileCase{MediaKind::DvdRam, false, 0x0012, {0x0020, 0x0023, 0x0024}, {0x0021}}));

TEST_F(VdriveDrive, ModeSelectValidatesPagesAndBlockLength) {
    Drive d(make(MediaKind::CdR), DriveSettings{});
    Host h{d};
    h.settle();
    // Byte 1 is 0, so a block descriptor is included: 8 bytes of header and 8 of descriptor put
    // the page at offset 16. The reads of page 2A further down set 0x08 to leave the descriptor
    // out, which moves the page to offset 8.
    auto page = h.in({0x5A, 0x00, 0x05, 0, 0, 0, 0, 0, 255, 0}, 255);
    ASSERT_EQ(be16(page, 6), 8u);  // one block descriptor
    ASSERT_EQ(page[16], 0x05);
    ASSERT_EQ(page[17], 0x32);
    EXPECT_EQ(page[18] & 0x0F, 1);  // TAO by default
    std::vector<uint8_t> p(page.begin(), page.end());
    // The mode data length is filled in by MODE SENSE but reserved in MODE SELECT, so it is zeroed
    // before the data is sent back.
    p[0] = p[1] = 0;
    // Block length 2352 is accepted on CD; 1000 is not.
    p[13] = 0x00, p[14] = 0x09, p[15] = 0x30;
    // Sends v as the parameter list with the PF bit (0x10) set and its size in bytes 7 and 8. It
    // takes a copy because the host wants a pointer to a modifiable buffer, so p and c2 can be
    // altered and sent again.
    auto select = [&](std::vector<uint8_t> v) {
        uint16_t n = uint16_t(v.size());
        return h.sense_of({0x55, 0x10, 0, 0, 0, 0, 0, uint8_t(n >> 8), uint8_t(n), 0},
                          Direction::Out, &v);
    };
    EXPECT_EQ(select(p), kOk);
    auto bd = h.in({0x5A, 0x00, 0x05, 0, 0, 0, 0, 0, 255, 0}, 255);
    // Read back from the drive, which shows that the accepted length was stored: 0x09 << 8 | 0x30
    // = 2304 + 48 = 2352.
    EXPECT_EQ(bd[14] << 8 | bd[15], 2352);
    auto bad = p;
    // 0x03E8 is 1000. Nothing else differs from the list just accepted, so the refusal must come
    // from the block length.
    bad[14] = 0x03, bad[15] = 0xE8;
    EXPECT_EQ(select(bad), (Sense{0x05, 0x26, 0x00}));
    // A non-changeable byte of page 2A.
    auto caps = h.in({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 255, 0}, 255);
    std::vector<uint8_t> c2(caps.begin(), caps.end());
    c2[0] = c2[1] = 0;
    // Sending the page back unchanged has to work. It is the baseline for the next step, where one
    // flipped bit in the first byte after the page code and length turns the same list into an
    // error.
    EXPECT_EQ(select(c2), kOk);
    c2[8 + 2] ^= 0x01;
    EXPECT_EQ(select(c2), (Sense{0x05, 0x26, 0x00}));
    // PF must be set; saved pages do not exist.
    EXPECT_EQ(h.sense_of({0x55, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}), (Sense{0x05, 0x24, 0x00}));
    // 0xC5 is page 05 with both page-control bits set, which asks for saved values. p serves only
    // as a receive buffer here.
    EXPECT_EQ(h.sense_of({0x5A, 0, 0xC5, 0, 0, 0, 0, 0, 255, 0}, Direction::In, &p),
              (Sense{0x05, 0x39, 0x00}));
}

TEST_F(VdriveDrive, CapabilitiesPageLayouts) {
    for (auto layout : {CapabilitiesLayout::Legacy, CapabilitiesLayout::Mmc3}) {
        DriveSettings s;
        s.capabilities_layout = layout;
        Drive d(make(MediaKind::CdR), s);
        Host h{d};
        h.settle();
        auto p = h.in({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 255, 0}, 255);
        ASSERT_GE(p.size(), 10u);
        const uint8_t len = p[9];
        // Header 8, page code and length byte 2, then len bytes: with the legacy length 0x14 the
        // answer is 8 + 2 + 20 = 30 bytes. The page has to end exactly where the answer ends.
        EXPECT_EQ(p.size(), 8u + 2 + len);
        if (layout == CapabilitiesLayout::Legacy) {
            EXPECT_EQ(len, 0x14);
        } else {
            // In the longer layout, offset 30 of the page holds the number of write speed entries,
            // which follow from offset 32 at 4 bytes each with the speed in the last two.
            const uint32_t n = be16(p, 8 + 30);
            EXPECT_EQ(n, s.cd_write_speeds.size());
            // The length excludes the first 2 bytes of the page: 32 + 4n - 2. Two speeds would
            // give 38.
            EXPECT_EQ(len, 30 + 4 * n);
            // CD 1x is 176.4 kB/s, so 48x is 84672 / 10 = 8467 after integer division.
            EXPECT_EQ(be16(p, 8 + 32 + 2), 48u * 1764 / 10);  // fastest first, kB/s
        }
    }
}

// Page 2A and the features tell what the drive does with CDs, whatever is loaded and in both
// page layouts: PLAY AUDIO, XA forms, multi-session, READ CD of CD-DA (accurate), P-W and R-W
// sub-channel, C2 pointers, ISRC and catalogue number; CD Read with CD-TEXT and C2, CD
// External Audio Play current with a CD. An audio CD then answers every command they claim.
TEST_F(VdriveDrive, CapabilitiesSayWhatTheDriveDoes) {
    const std::string image = dir.file("image.iso");
    // Read-only media need content from the start, so they are imported from this image of 16
    // zeroed sectors instead of being created by make().
    std::ofstream(image, std::ios::binary) << std::string(16 * 2048, '\0');
    // The empty entry stands for a drive with no disc, since the capabilities must be the same
    // without a medium.
    std::vector<std::optional<MediaKind>> loaded = {std::nullopt};
    for (MediaKind k : all_media_kinds()) loaded.push_back(k);
    for (auto layout : {CapabilitiesLayout::Legacy, CapabilitiesLayout::Mmc3}) {
        for (const auto& kind : loaded) {
            SCOPED_TRACE(kind ? std::string(media_name(*kind)) : "no medium");
            DriveSettings s;
            s.capabilities_layout = layout;
            // Held by pointer because each branch constructs the drive differently, while the
            // checks below are shared.
            std::unique_ptr<Drive> d;
            if (!kind) {
                d = std::make_unique<Drive>(s);
            } else if (*kind == MediaKind::CdRom || *kind == MediaKind::DvdRom) {
                const std::string path = dir.file(std::string(media_name(*kind)) + ".vd");
                import_image(path, image, *kind);
                d = std::make_unique<Drive>(path, s);
            } else {
                d = std::make_unique<Drive>(make(*kind), s);
            }
            Host h{*d};
            h.settle();
            auto p = h.in({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 255, 0}, 255);
            ASSERT_GE(p.size(), 8u + 8);
            EXPECT_EQ(p[8 + 4], 0x71);  // audio play, mode 2 form 1 and 2, multi-session
            EXPECT_EQ(p[8 + 5], 0x7F);  // CD-DA accurate, R-W (both forms), C2, ISRC, UPC
            // Request type 2 returns the 8-byte header and one descriptor. 16 bytes in all leave 4
            // bytes of feature data, starting at offset 12.
            auto cd_read = h.in({0x46, 2, 0x00, 0x1E, 0, 0, 0, 0, 16, 0}, 16);
            ASSERT_EQ(cd_read.size(), 16u);
            EXPECT_EQ(cd_read[12], 0x03);  // CD-Text, C2 flags
            auto play = h.in({0x46, 2, 0x01, 0x03, 0, 0, 0, 0, 16, 0}, 16);
            ASSERT_EQ(play.size(), 16u);
            EXPECT_EQ(be16(play, 8), 0x0103u);
            const bool cd = kind && (*kind == MediaKind::CdRom || *kind == MediaKind::CdR ||
                                     *kind == MediaKind::CdRw);
            // Of all the bytes checked in this loop, only this one may change with the medium: the
            // feature is always listed, but current for the three CD kinds alone.
            EXPECT_EQ(play[10] & 1, cd ? 1 : 0);
        }
    }
    // The second half builds a disc that has everything claimed above: a catalogue number, an
    // ISRC, CD-TEXT and an audio track long enough for the reads at block 10 and the 75-block
    // play.
    CdSpec spec;
    spec.catalog = "4006381333931";
    CdTrackSpec t;
    t.blocks = 300;
    t.tone_hz = 440;
    t.isrc = "USABC9900001";
    spec.tracks = {t};
    CdTextBlock text;
    text.disc.title = "Claims";
    text.tracks = {{"One", "", "", "", "", ""}};
    spec.text = {text};
    const std::string audio = dir.file("audio.vd");
    build_cd(audio, spec);
    Drive d(audio, DriveSettings{});
    Host h{d};
    h.settle();
    CommandResult r;
    // 0x04 in byte 1 demands CD-DA sectors, bytes 2 to 5 give start block 10, bytes 6 to 8 a count
    // of 2, and 0x10 selects user data, which for audio is the whole 2352 bytes.
    auto cdda = h.in({0xBE, 0x04, 0, 0, 0, 10, 0, 0, 2, 0x10, 0, 0}, 2 * 2352, &r);  // CD-DA
    EXPECT_TRUE(r.good());
    EXPECT_EQ(cdda.size(), 2u * 2352);
    for (uint8_t sub : {1, 2, 4}) {  // P-W, Q, R-W; with C2 pointers and block error byte
        // The buffer is sized for the largest selection, 2352 of audio + 296 of error data + 96 of
        // sub-channel. Q alone returns less, so the loop checks the status and not the size.
        h.in({0xBE, 0x04, 0, 0, 0, 10, 0, 0, 1, 0x14, sub, 0}, 2352 + 296 + 96, &r);
        EXPECT_TRUE(r.good()) << int(sub);
    }
    auto upc = h.in({0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0}, 24);
    ASSERT_EQ(upc.size(), 24u);
    EXPECT_EQ(upc[8], 0x80);  // MCVal
    // Same command with format 3 in place of 2; the ISRC belongs to a track, so byte 6 names track
    // 1.
    auto isrc = h.in({0x42, 0, 0x40, 3, 0, 0, 1, 0, 24, 0}, 24);
    ASSERT_EQ(isrc.size(), 24u);
    EXPECT_EQ(isrc[8], 0x80);  // TCVal
    h.in({0x43, 0, 5, 0, 0, 0, 0, 0x01, 0x00, 0}, 256, &r);
    EXPECT_TRUE(r.good());
    // 75 blocks are one second of audio. The play is stopped straight after, so the test does not
    // depend on how playback advances.
    EXPECT_EQ(h.sense_of({0x45, 0, 0, 0, 0, 0, 0, 0, 75, 0}), kOk);  // PLAY AUDIO(10)
    EXPECT_EQ(h.sense_of({0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kOk);   // STOP PLAY/SCAN
}

// Each switch takes one ability away, and the answer depends on what is gone: a missing command is
// an unknown opcode (05/20/00), while a missing option or page of a known command is an invalid
// field (05/24/00).
TEST_F(VdriveDrive, DriveModelQuirks) {
    DriveSettings s;
    s.get_configuration = false;
    s.get_performance = false;
    s.sync_cache_immed = false;
    s.vendor_page_30 = false;
    Drive d(make(MediaKind::DvdR), s);
    Host h{d};
    h.settle();
    EXPECT_EQ(h.sense_of({0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}), (Sense{0x05, 0x20, 0x00}));
    EXPECT_EQ(h.sense_of({0xAC, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0, 0}), (Sense{0x05, 0x20, 0x00}));
    // Only the immediate bit (0x02) is refused; the same command without it succeeds on the next
    // line.
    EXPECT_EQ(h.sense_of({0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}), (Sense{0x05, 0x24, 0x00}));
    EXPECT_EQ(h.sense_of({0x35, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}), kOk);
    std::vector<uint8_t> buf(64);
    EXPECT_EQ(h.sense_of({0x5A, 0, 0x30, 0, 0, 0, 0, 0, 64, 0}, Direction::In, &buf),
              (Sense{0x05, 0x24, 0x00}));
}

// Malformed and unsupported commands, answered as MMC drives answer them.
struct ErrorCase {
    // Becomes part of the test name, so each row needs a text that is still unique after the name
    // generator at the end of the table has replaced its punctuation.
    const char* what;
    MediaKind kind;
    std::vector<uint8_t> cdb;
    Direction dir;
    // Size of the host's buffer. 0 means that no buffer is passed at all, not an empty one.
    uint32_t len;
    Sense expect;
};

class ErrorAnswers : public VdriveDrive, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorAnswers, CheckConditionWithMmcSense) {
    const ErrorCase& e = GetParam();
    Drive d(make(e.kind), DriveSettings{});
    Host h{d};
    h.settle();
    std::vector<uint8_t> buf(e.len);
    CommandResult r = h.run(e.cdb, e.dir, e.len ? &buf : nullptr);
    EXPECT_EQ(r.status, kStatusCheckCondition);
    EXPECT_EQ(r.sense(), e.expect) << std::hex << int(r.sense().key) << "/" << int(r.sense().asc)
                                   << "/" << int(r.sense().ascq);
    EXPECT_EQ(r.sense_data[0], 0x70);
    // Additional sense length: 8 bytes up to and including this one plus 10 more make 18 bytes of
    // sense data.
    EXPECT_EQ(r.sense_data[7], 10);
}

// Each row runs on a blank disc after settle(), and the expected sense relies on that: block 100
// of the CD-R is unrecorded, and the DVD+R can only be written from block 0, so block 32 is
// refused. Rows should break one rule at a time, like the short buffer, which offers 2048 bytes
// for 2 blocks that need 4096.
INSTANTIATE_TEST_SUITE_P(VdriveTable, ErrorAnswers,
                         ::testing::Values(ErrorCase{"unknown opcode",
                                                     MediaKind::CdR,
                                                     {0xE7, 0, 0, 0, 0, 0},
                                                     Direction::None,
                                                     0,
                                                     {0x05, 0x20, 0x00}},
                                           ErrorCase{"short command block",
                                                     MediaKind::CdR,
                                                     {0x28, 0, 0},
                                                     Direction::None,
                                                     0,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"read beyond the recorded area",
                                                     MediaKind::CdR,
                                                     Host::read10(100, 1),
                                                     Direction::In,
                                                     2048,
                                                     {0x05, 0x21, 0x00}},
                                           ErrorCase{"write off the NWA",
                                                     MediaKind::DvdPlusR,
                                                     Host::write10(32, 16),
                                                     Direction::Out,
                                                     32768,
                                                     {0x05, 0x21, 0x02}},
                                           ErrorCase{"write with data-in direction",
                                                     MediaKind::DvdPlusR,
                                                     Host::write10(0, 1),
                                                     Direction::In,
                                                     2048,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"write buffer too short",
                                                     MediaKind::DvdPlusR,
                                                     Host::write10(0, 2),
                                                     Direction::Out,
                                                     2048,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"track number past the last",
                                                     MediaKind::CdR,
                                                     Host::track_info(7),
                                                     Direction::In,
                                                     48,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"TOC of a blank disc",
                                                     MediaKind::CdR,
                                                     {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0},
                                                     Direction::In,
                                                     12,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"TOC format 5 (CD-TEXT)",
                                                     MediaKind::CdR,
                                                     {0x43, 0, 5, 0, 0, 0, 0, 0, 12, 0},
                                                     Direction::In,
                                                     12,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"ATIP of a DVD",
                                                     MediaKind::DvdR,
                                                     {0x43, 0, 4, 0, 0, 0, 0, 0, 28, 0},
                                                     Direction::In,
                                                     28,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"READ CD of a DVD",
                                                     MediaKind::DvdR,
                                                     {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0},
                                                     Direction::In,
                                                     2048,
                                                     {0x05, 0x30, 0x02}},
                                           ErrorCase{"DVD structure of a CD",
                                                     MediaKind::CdR,
                                                     {0xAD, 0, 0, 0, 0, 0, 0, 0, 8, 4, 0, 0},
                                                     Direction::In,
                                                     2052,
                                                     {0x05, 0x30, 0x02}},
                                           ErrorCase{"RMA of a DVD+R",
                                                     MediaKind::DvdPlusR,
                                                     {0xAD, 0, 0, 0, 0, 0, 0, 0x0D, 8, 8, 0, 0},
                                                     Direction::In,
                                                     2058,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"unknown disc information type",
                                                     MediaKind::CdR,
                                                     {0x51, 0x02, 0, 0, 0, 0, 0, 0, 34, 0},
                                                     Direction::In,
                                                     34,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"asynchronous event status",
                                                     MediaKind::CdR,
                                                     {0x4A, 0x00, 0, 0, 0x10, 0, 0, 0, 8, 0},
                                                     Direction::In,
                                                     8,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"reserved close function",
                                                     MediaKind::CdR,
                                                     Host::close(3),
                                                     Direction::None,
                                                     0,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"reserve on DVD+RW",
                                                     MediaKind::DvdPlusRw,
                                                     Host::reserve(16),
                                                     Direction::None,
                                                     0,
                                                     {0x05, 0x2C, 0x00}},
                                           ErrorCase{"FORMAT UNIT without FmtData",
                                                     MediaKind::DvdPlusRw,
                                                     {0x04, 0x01, 0, 0, 0, 0},
                                                     Direction::None,
                                                     0,
                                                     {0x05, 0x24, 0x00}},
                                           ErrorCase{"FORMAT UNIT on CD-R",
                                                     MediaKind::CdR,
                                                     {0x04, 0x11, 0, 0, 0, 0},
                                                     Direction::Out,
                                                     12,
                                                     {0x05, 0x26, 0x00}},
                                           ErrorCase{"GET PERFORMANCE unknown type",
                                                     MediaKind::DvdR,
                                                     {0xAC, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0},
                                                     Direction::In,
                                                     64,
                                                     {0x05, 0x24, 0x00}}),
                         [](const auto& p) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // requires distinct names. "RMA of a DVD+R" becomes "RMA_of_a_DVD_R",
                             // so rows that differ only in "DVD+R" against "DVD-R" would collide.
                             std::string n = p.param.what;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST_F(VdriveDrive, InformationAfterAMultisessionCd) {
    std::string path = make(MediaKind::CdR);
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    ASSERT_TRUE(h.write_parameters(1, 8, 3).good());
    ASSERT_TRUE(h.write(0, 500).good());
    ASSERT_TRUE(h.run(Host::close(2)).good());
    // The second session cannot start right behind the first. 500 blocks and 2 of run-out end at
    // 502, then come a lead-out of 6750, a lead-in of 4500 and a pre-gap of 150: 502 + 11400 =
    // 11902.
    ASSERT_TRUE(h.write(11902, 300).good());
    ASSERT_TRUE(h.run(Host::close(2)).good());

    auto di = h.disc_info();
    // The low two bits are the disc status and the next two the state of the last session. Closing
    // session 2 leaves an empty third one open, which is why the counts below say 3 although two
    // sessions were written.
    EXPECT_EQ(di[2] & 0x03, 1);         // appendable
    EXPECT_EQ((di[2] >> 2) & 0x03, 0);  // last session empty
    EXPECT_EQ(di[4], 3);                // sessions, including the empty one
    EXPECT_EQ(di[5], 3);                // its first (invisible) track
    EXPECT_EQ(di[21], 79);              // last possible lead-out 79:59:74
    EXPECT_EQ(di[22], 59);
    EXPECT_EQ(di[23], 74);

    auto t1 = h.in(Host::track_info(1), 48);
    EXPECT_EQ(be32(t1, 24), 502u);  // size counts the two run-out blocks
    EXPECT_EQ(be32(t1, 28), 499u);  // last recorded address
    EXPECT_EQ(t1[7] & 0x01, 0);     // no NWA in a closed track
    // Looks a track up by block address instead of by number: track 2 covers 11902 to 12203, so
    // 12000 falls inside it.
    auto by_lba = h.in(Host::track_info(12000, 0), 48);
    EXPECT_EQ(by_lba[2], 2);

    // Format 0, LBA and MSF; the lead-out follows the last closed session.
    auto toc = h.in({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    // A 4-byte header and three 8-byte descriptors: track 1, track 2 and the lead-out (0xAA). The
    // empty third session adds nothing. The allocation length 0x0324 = 804 has room for 100
    // descriptors.
    ASSERT_EQ(toc.size(), 4u + 3 * 8);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 2);
    EXPECT_EQ(be32(toc, 4 + 8 + 4), 11902u);
    EXPECT_EQ(toc[4 + 16 + 2], 0xAA);
    // 300 written blocks and 2 of run-out put the lead-out at 12204.
    EXPECT_EQ(be32(toc, 4 + 16 + 4), 11902u + 302);
    auto msf = h.in({0x43, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    EXPECT_EQ(msf[4 + 8 + 5], 2);  // 11902 + 150 = 02:40:52
    EXPECT_EQ(msf[4 + 8 + 6], 40);
    EXPECT_EQ(msf[4 + 8 + 7], 52);

    // Format 1 and its old control-byte form give the last session's first track.
    for (std::vector<uint8_t> cdb : {std::vector<uint8_t>{0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0},
                                     std::vector<uint8_t>{0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0x40}}) {
        // Both forms must give the same answer: the second asks for format 0 but has 0x40 in the
        // control byte, whose top two bits then carry the format.
        auto ms = h.in(cdb, 12);
        ASSERT_EQ(ms.size(), 12u);
        EXPECT_EQ(ms[3], 2);
        EXPECT_EQ(be32(ms, 8), 11902u);
    }

    // Full TOC (also requested by control byte 0x80): A0/A1/A2/tracks/B0 per session, C0.
    for (std::vector<uint8_t> cdb : {std::vector<uint8_t>{0x43, 0, 2, 0, 0, 0, 0, 0x03, 0, 0},
                                     std::vector<uint8_t>{0x43, 0, 0, 0, 0, 0, 0, 0x03, 0, 0x80}}) {
        auto full = h.in(cdb, 768);
        ASSERT_GE(full.size(), 4u);
        // Here the length field excludes only its own 2 bytes, unlike the 4 of GET CONFIGURATION.
        EXPECT_EQ(be16(full, 0), full.size() - 2);
        std::vector<std::pair<int, int>> points;
        // Entries are 11 bytes long, with the session number in byte 0 and the point in byte 3.
        // Comparing these pairs as a list fixes the order of the entries as well as their
        // presence.
        for (std::size_t i = 4; i + 11 <= full.size(); i += 11)
            points.push_back({full[i], full[i + 3]});
        // C0 appears in the first session only, and the open third session has no entries.
        std::vector<std::pair<int, int>> want = {{1, 0xA0}, {1, 0xA1}, {1, 0xA2}, {1, 1},
                                                 {1, 0xB0}, {1, 0xC0}, {2, 0xA0}, {2, 0xA1},
                                                 {2, 0xA2}, {2, 2},    {2, 0xB0}};
        EXPECT_EQ(points, want);
        // B0 of session 1 points at session 2's program area.
        const uint8_t* b0 = &full[4 + 4 * 11];
        EXPECT_EQ(msf_lba(b0[4], b0[5], b0[6]), 11902);
    }
    auto atip = h.in({0x43, 0, 4, 0, 0, 0, 0, 0, 28, 0}, 28);
    ASSERT_EQ(atip.size(), 28u);
    // The same limit of 79 minutes that the disc information gave in di[21]; the two answers have
    // to agree.
    EXPECT_EQ(atip[12], 79);
    // Bytes 8 to 10 are the start of the lead-in, 97:26:66. Times this high count as negative
    // addresses, before block 0.
    EXPECT_EQ(atip[8], 97);
    EXPECT_EQ(atip[9], 26);
    EXPECT_EQ(atip[10], 66);
}

TEST_F(VdriveDrive, FaultSchedule) {
    Drive d(make(MediaKind::DvdPlusR), DriveSettings{});
    Host h{d};
    h.settle();
    // The 2 means the second WRITE(10) from now on. The count starts when the fault is added,
    // which is why later faults can use 1 for opcodes that have already been sent many times.
    d.add_fault(Fault::sense_at(0x2A, 2, {0x03, 0x0C, 0x00}));
    EXPECT_TRUE(h.write(0, 16).good());
    EXPECT_EQ(h.write(16, 16).sense(), (Sense{0x03, 0x0C, 0x00}));
    // A DVD+R takes writes only at its next writable address, so success at block 16 again shows
    // that the failed write did not move it.
    EXPECT_TRUE(h.write(16, 16).good());  // spent, and nothing was written by the failure

    // This fault goes by address, not by count: the write of blocks 32 to 39 stops just short of
    // 40 and passes, and the next one starts on it.
    d.add_fault(Fault::sense_at_lba(40, {0x03, 0x11, 0x00}));
    EXPECT_TRUE(h.write(32, 8).good());
    EXPECT_EQ(h.write(40, 16).sense(), (Sense{0x03, 0x11, 0x00}));

    d.add_fault(Fault::timeout_at(0x35, 1));
    CommandResult r = h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(r.timed_out);

    // The 3 counts failing answers including the one that triggers them: the SYNCHRONIZE CACHE and
    // two TEST UNIT READY fail, and the third TEST UNIT READY succeeds.
    d.add_fault(Fault::not_ready(0x35, 1, 3));
    const Sense long_write{0x02, 0x04, 0x08};
    EXPECT_EQ(h.sense_of({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}), long_write);
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), long_write);
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), long_write);
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), Sense{});

    // The medium goes before the command is answered, so the very TEST UNIT READY that triggers
    // the fault already reports it missing with the tray open.
    d.add_fault(Fault::remove_medium_at(0x00, 1));
    EXPECT_EQ(h.sense_of({0x00, 0, 0, 0, 0, 0}), (Sense{0x02, 0x3A, 0x02}));
    EXPECT_FALSE(d.has_medium());
}

TEST_F(VdriveDrive, CommandLogRecordsEveryCommand) {
    Drive d(make(MediaKind::DvdPlusR), DriveSettings{});
    Host h{d};
    // settle() is left out on purpose: the power-on attention is still pending, so the first
    // logged command fails and the log is seen to record failures with their sense.
    d.clear_log();
    h.run({0x00, 0, 0, 0, 0, 0});
    // Succeeds because the command before it used up the attention. Without that command the write
    // itself would be the one to fail.
    h.write(0, 1);
    auto log = d.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[0].status, kStatusCheckCondition);
    EXPECT_EQ(log[0].sense, (Sense{0x06, 0x29, 0x00}));
    EXPECT_EQ(log[1].cdb[0], 0x2A);
    EXPECT_EQ(log[1].direction, Direction::Out);
    EXPECT_EQ(log[1].length, 2048u);
    EXPECT_EQ(log[1].transferred, 2048u);
    EXPECT_EQ(log[1].status, kStatusGood);
}

// DVD-RAM because the threads write to scattered addresses in no fixed order, which a medium that
// only takes sequential writes would refuse.
TEST_F(VdriveDrive, ConcurrentCommandsAreSerialised) {
    Drive d(make(MediaKind::DvdRam), DriveSettings{});
    Host h{d};
    h.settle();
    // GoogleTest assertions are not thread-safe without pthreads: count, then check here.
    std::atomic<int> failures{0};
    run_concurrently(4, [&d, &failures](int t) {
        // Each thread has its own Host, so the Drive is the only object under test that they
        // share.
        Host own{d};
        for (int i = 0; i < 50; ++i) {
            // Threads stay in separate ranges: the last write of one ends at 49 * 16 + 16 = 800
            // blocks past its start, and the next range begins at 1000. A wrong byte read back
            // therefore means that commands got mixed up.
            uint32_t lba = uint32_t(t * 1000 + i * 16);
            if (!own.write(lba, 16, 2048, uint8_t(t + 1)).good()) ++failures;
            std::vector<uint8_t> back(16 * 2048);
            if (!own.run(Host::read10(lba, 16), Direction::In, &back).good()) ++failures;
            // Checks the first byte of the last of the 16 sectors. The fill value t + 1 is never
            // 0, so a buffer left at its initial zeros counts as a failure.
            if (back[2048 * 15] != t + 1) ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vdrive::test
