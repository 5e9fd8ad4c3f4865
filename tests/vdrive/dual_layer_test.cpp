// Double-layer DVD+R DL and DVD-R DL: what a blank disc answers (profiles, features, layer
// boundary, physical format of both layers), the one-time layer 0 size of SEND DVD STRUCTURE
// 20h, and recording across the layer boundary in one LBA space, exported block for block.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "mmc.h"

namespace vdrive::test {
namespace {

constexpr Sense kOk{};
constexpr Sense kSequence{0x05, 0x2C, 0x00};
constexpr Sense kBadParameter{0x05, 0x26, 0x00};
constexpr Sense kBadField{0x05, 0x24, 0x00};

std::vector<uint8_t> read_structure(uint8_t format, uint16_t alloc, uint8_t layer = 0) {
    return {0xAD, 0, 0, 0, 0, 0, layer, format, uint8_t(alloc >> 8), uint8_t(alloc), 0, 0};
}

CommandResult send_layer0(Host& h, uint32_t blocks) {
    std::vector<uint8_t> p(12, 0);
    p[1] = 10;
    p[8] = uint8_t(blocks >> 24), p[9] = uint8_t(blocks >> 16);
    p[10] = uint8_t(blocks >> 8), p[11] = uint8_t(blocks);
    return h.run({0xBF, 0, 0, 0, 0, 0, 0, 0x20, 0, 12, 0, 0}, Direction::Out, &p);
}

// The current features of GET CONFIGURATION (RT 1), by code.
std::vector<uint16_t> current_features(Host& h) {
    auto r = h.in({0x46, 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
    std::vector<uint16_t> codes;
    for (std::size_t i = 8; i + 4 <= r.size(); i += 4 + r[i + 3]) codes.push_back(be16(r, i));
    return codes;
}

bool has(const std::vector<uint16_t>& v, uint16_t code) {
    return std::find(v.begin(), v.end(), code) != v.end();
}

// Writes `blocks` blocks at `lba`, block k filled with a pattern naming its index.
void write_pattern(Host& h, uint32_t lba, uint32_t blocks, uint32_t first_index) {
    for (uint32_t done = 0; done < blocks;) {
        const uint16_t n = uint16_t(std::min<uint32_t>(64, blocks - done));
        std::vector<uint8_t> data(std::size_t(n) * 2048);
        for (uint32_t k = 0; k < n; ++k)
            for (uint32_t b = 0; b < 2048; b += 4) {
                const uint32_t v = (first_index + done + k) * 2654435761u + b;
                std::memcpy(&data[std::size_t(k) * 2048 + b], &v, 4);
            }
        ASSERT_TRUE(h.run(Host::write10(lba + done, n), Direction::Out, &data).good())
            << "write at " << lba + done;
        done += n;
    }
}

bool block_has_pattern(const std::vector<uint8_t>& image, uint32_t lba, uint32_t index) {
    if ((uint64_t(lba) + 1) * 2048 > image.size()) return false;
    for (uint32_t b = 0; b < 2048; b += 4) {
        const uint32_t v = index * 2654435761u + b;
        if (std::memcmp(&image[std::size_t(lba) * 2048 + b], &v, 4) != 0) return false;
    }
    return true;
}

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct BlankCase {
    const char* name;
    MediaKind kind;
    uint16_t profile;
    uint16_t dl_feature;  // the feature naming the medium
    uint32_t capacity;    // realistic user capacity
    uint32_t layer0;      // layer 0 data area capacity
    uint32_t compat_lba;  // READ TRACK INFORMATION bytes 36-39 of the invisible track
};

const BlankCase kBlankCases[] = {
    {"DvdPlusRDl", MediaKind::DvdPlusRDl, 0x002B, 0x003B, 4173824, 2086912, 262144},
    {"DvdMinusRDl", MediaKind::DvdRDl, 0x0015, 0x0021, 4171712, 2085856, 0},
};

class BlankDualLayer : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankDualLayer, AnswersAsTheBlankMedium) {
    const BlankCase& bc = GetParam();
    TempDir dir;
    const std::string path = dir.file("disc.vd");
    create_disc(path, bc.kind);
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    EXPECT_EQ(h.profile(), bc.profile);
    const auto features = current_features(h);
    EXPECT_TRUE(has(features, bc.dl_feature));
    EXPECT_FALSE(has(features, 0x0033));  // layer jump: not before page 05 asks for it

    auto di = h.disc_info();
    ASSERT_GE(di.size(), 24u);
    EXPECT_EQ(di[2] & 0x03, 0);  // blank

    auto ti = h.in(Host::track_info(1), 48);
    ASSERT_EQ(ti.size(), 48u);
    EXPECT_EQ(be32(ti, 12), 0u);             // NWA
    EXPECT_EQ(be32(ti, 16), bc.capacity);    // free blocks
    EXPECT_EQ(be32(ti, 36), bc.compat_lba);  // Read Compatibility LBA (DVD+R DL only)

    // Physical format information of both layers: two layers, opposite track path, layer 0
    // ending where the layer boundary says; layer 1's sectors count on from the complement.
    for (uint8_t layer : {0, 1}) {
        auto pfi = h.in(read_structure(0x00, 2052, layer), 2052);
        ASSERT_EQ(pfi.size(), 2052u) << "layer " << int(layer);
        EXPECT_EQ(pfi[4 + 2] & 0x70, 0x30);  // two layers, OTP
        EXPECT_EQ(be32(pfi, 4 + 4), 0x030000u);
        EXPECT_EQ(be32(pfi, 4 + 12), 0x030000u + bc.layer0 - 1);
        EXPECT_EQ(be32(pfi, 4 + 8), 0xFCFFFFu);  // layer 1 mirrors layer 0 to the lead-in
    }
    EXPECT_EQ(h.sense_of(read_structure(0x00, 2052, 2)), kBadField);
    // DVD-R DL: the control data zone's format information (10h) gives the same layout.
    if (bc.kind == MediaKind::DvdRDl) {
        auto lead_in = h.in(read_structure(0x10, 36), 36);
        ASSERT_EQ(lead_in.size(), 36u);
        EXPECT_EQ(lead_in[4] >> 4, 0x2);  // DVD-R book
        EXPECT_EQ(be32(lead_in, 4 + 12), 0x030000u + bc.layer0 - 1);
    } else {
        EXPECT_EQ(h.sense_of(read_structure(0x10, 36)), kBadField);
    }

    auto lbi = h.in(read_structure(0x20, 12), 12);
    ASSERT_EQ(lbi.size(), 12u);
    EXPECT_EQ(be16(lbi, 0), 10u);
    EXPECT_EQ(lbi[4] & 0x80, 0);  // INIT STATUS: layer 0 size can still be set
    EXPECT_EQ(be32(lbi, 8), bc.layer0);
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, BlankDualLayer, ::testing::ValuesIn(kBlankCases),
                         [](const auto& p) { return std::string(p.param.name); });

// SEND DVD STRUCTURE 20h sets layer 0 once, on a blank disc, within the medium's layer 0.
TEST(VdriveDualLayer, LayerZeroSizeIsSetOnceWhileBlank) {
    TempDir dir;
    const std::string path = dir.file("disc.vd");
    CreateOptions o;
    o.capacity = 8192;  // layer 0 at most 4096 blocks
    create_disc(path, MediaKind::DvdPlusRDl, o);
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    struct Try {
        uint32_t blocks;
        Sense expect;
    };
    const Try tries[] = {
        {4100, kBadParameter},                     // not whole ECC blocks
        {4112, kBadParameter},                     // beyond the medium's layer 0
        {256, kBadParameter},                      // below an eighth of it
        {3072, kOk},           {2048, kSequence},  // set already
    };
    for (const Try& t : tries) {
        const CommandResult r = send_layer0(h, t.blocks);
        EXPECT_EQ(r.good() ? Sense{} : r.sense(), t.expect) << t.blocks;
    }
    auto lbi = h.in(read_structure(0x20, 12), 12);
    EXPECT_EQ(lbi[4] & 0x80, 0x80);
    EXPECT_EQ(be32(lbi, 8), 3072u);
    auto ti = h.in(Host::track_info(1), 48);
    EXPECT_EQ(be32(ti, 16), 6144u);  // twice layer 0

    // On another disc the first write fixes layer 0 as it stands.
    const std::string other = dir.file("other.vd");
    create_disc(other, MediaKind::DvdRDl, o);
    d.load(other);
    h.settle();
    ASSERT_TRUE(h.write(0, 16).good());
    EXPECT_EQ(send_layer0(h, 3072).sense(), kSequence);
    EXPECT_EQ(h.in(read_structure(0x20, 12), 12)[4] & 0x80, 0x80);
    // Single-layer media have no layer boundary to set.
    const std::string single = dir.file("single.vd");
    create_disc(single, MediaKind::DvdPlusR);
    d.load(single);
    h.settle();
    EXPECT_EQ(send_layer0(h, 3072).sense(), kBadField);
}

struct CrossCase {
    const char* name;
    MediaKind kind;
    uint32_t layer0;  // 0: as created (half the capacity)
};

const CrossCase kCrossCases[] = {
    {"DvdPlusRDlDefaultBreak", MediaKind::DvdPlusRDl, 0},
    {"DvdPlusRDlBreakSet", MediaKind::DvdPlusRDl, 1536},
    {"DvdMinusRDlSequential", MediaKind::DvdRDl, 0},
};

class CrossLayers : public ::testing::TestWithParam<CrossCase> {};

// A track written from layer 0 on into layer 1 in one continuous LBA space, closed, exported:
// every block where it was written, the layer 0 size fixed as set.
TEST_P(CrossLayers, RecordsAcrossTheLayerBoundary) {
    const CrossCase& cc = GetParam();
    TempDir dir;
    const std::string path = dir.file("disc.vd");
    CreateOptions o;
    o.capacity = 4096;
    create_disc(path, cc.kind, o);
    const uint32_t layer0 = cc.layer0 ? cc.layer0 : 2048;
    const uint32_t blocks = layer0 + 700;
    {
        Drive d(path, DriveSettings{});
        Host h{d};
        h.settle();
        if (cc.layer0) {
            ASSERT_TRUE(send_layer0(h, cc.layer0).good());
        }
        write_pattern(h, 0, blocks, 0);
        ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
        ASSERT_TRUE(h.run(Host::close(1, 1)).good());
        ASSERT_TRUE(h.run(Host::close(2)).good());
        auto lbi = h.in(read_structure(0x20, 12), 12);
        EXPECT_EQ(be32(lbi, 8), layer0);
        EXPECT_EQ(lbi[4] & 0x80, 0x80);
        // The blocks on both sides of the boundary read back.
        auto r = h.in(Host::read10(layer0 - 1, 2), 4096);
        ASSERT_EQ(r.size(), 4096u);
        EXPECT_TRUE(block_has_pattern(r, 0, layer0 - 1));
        EXPECT_TRUE(block_has_pattern(r, 1, layer0));
    }
    DiscSummary s = describe_disc(path);
    ASSERT_TRUE(s.layers.has_value());
    EXPECT_EQ(s.layers->layer0, layer0);
    EXPECT_EQ(s.capacity, 2 * layer0);
    const std::string out = dir.file("disc.iso");
    export_image(path, out);
    const auto image = slurp(out);
    ASSERT_GE(image.size(), std::size_t(blocks) * 2048);
    for (uint32_t lba = 0; lba < blocks; ++lba) {
        ASSERT_TRUE(block_has_pattern(image, lba, lba)) << "block " << lba;
    }
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, CrossLayers, ::testing::ValuesIn(kCrossCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vdrive::test

namespace vdrive::test {
namespace {

constexpr Sense kBadAddress{0x05, 0x21, 0x02};
constexpr Sense kUnrecorded{0x03, 0x11, 0x00};

struct JumpTrack {
    uint32_t start, size, next_jump, last_jump, nwa;
    uint8_t ljrs;
};

JumpTrack jump_track(Host& h, uint32_t number) {
    auto ti = h.in(Host::track_info(number), 48);
    EXPECT_EQ(ti.size(), 48u);
    if (ti.size() < 48) return {};
    return {be32(ti, 8),  be32(ti, 24), be32(ti, 40),
            be32(ti, 44), be32(ti, 12), uint8_t(ti[5] >> 6)};
}

CommandResult send_structure(Host& h, uint8_t format, uint16_t number, uint32_t value) {
    std::vector<uint8_t> p(12, 0);
    p[1] = 10;
    p[4] = uint8_t(number >> 8), p[5] = uint8_t(number);
    p[8] = uint8_t(value >> 24), p[9] = uint8_t(value >> 16);
    p[10] = uint8_t(value >> 8), p[11] = uint8_t(value);
    return h.run({0xBF, 0, 0, 0, 0, 0, 0, format, 0, 12, 0, 0}, Direction::Out, &p);
}

// The fault schedule covers double-layer recording: a loss of streaming on layer 1 fails the
// write covering it, the retried write then goes on.
TEST(VdriveDualLayer, FaultOnLayerOne) {
    TempDir dir;
    const std::string path = dir.file("disc.vd");
    CreateOptions o;
    o.capacity = 4096;
    create_disc(path, MediaKind::DvdPlusRDl, o);
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    write_pattern(h, 0, 2048, 0);
    d.add_fault(Fault::sense_at_lba(2048 + 40, {0x03, 0x0C, 0x09}));
    EXPECT_EQ(h.write(2048, 64).sense(), (Sense{0x03, 0x0C, 0x09}));
    EXPECT_EQ(h.nwa(), 2048u);  // nothing of the failed write was recorded
    write_pattern(h, 2048, 64, 2048);
    EXPECT_EQ(h.nwa(), 2112u);
}

// Layer jump recording on DVD-R DL: page 05 write type 4 selects it on the blank disc; each
// reservation splits at its jump address J between layer 0 (from its start) and layer 1 (from
// 2 x L0 - 1 - J); writes jump there, writes into the gap are refused; the disc closes
// session by session, and exports with the gap as zeros.
TEST(VdriveDualLayer, LayerJumpRecordingWithReservations) {
    TempDir dir;
    const std::string path = dir.file("disc.vd");
    CreateOptions o;
    o.capacity = 65536;  // layer 0: 32768 blocks
    create_disc(path, MediaKind::DvdRDl, o);
    {
        Drive d(path, DriveSettings{});
        Host h{d};
        h.settle();
        EXPECT_EQ(h.profile(), 0x0015);
        ASSERT_TRUE(h.write_parameters(4, 8).good());
        EXPECT_EQ(h.profile(), 0x0016);
        auto f = h.in({0x46, 0x02, 0x00, 0x33, 0, 0, 0, 0, 32, 0}, 32);
        ASSERT_EQ(f.size(), 20u);
        EXPECT_EQ(f[8 + 2] & 0x01, 0x01);                // current
        EXPECT_EQ(f[8 + 7], 1);                          // one link size
        EXPECT_EQ(f[8 + 8], 16);                         // of an ECC block
        EXPECT_FALSE(has(current_features(h), 0x0021));  // no incremental writing now
        ASSERT_TRUE(h.write_parameters(0, 8).good());    // still blank: back to sequential
        EXPECT_EQ(h.profile(), 0x0015);
        ASSERT_TRUE(h.write_parameters(4, 8).good());

        EXPECT_EQ(h.write(0, 16).sense(), kSequence);  // layer jump writes reserved tracks
        ASSERT_TRUE(h.run(Host::reserve(1000)).good());
        // 1008 blocks: 512 on layer 0 up to J = 511, 496 on layer 1 from 65535 - 511.
        JumpTrack t1 = jump_track(h, 1);
        EXPECT_EQ(t1.start, 0u);
        EXPECT_EQ(t1.size, 1008u);
        EXPECT_EQ(t1.next_jump, 511u);
        EXPECT_EQ(t1.last_jump, 0u);
        EXPECT_EQ(t1.ljrs, 3);
        auto blank = h.in(Host::track_info(2), 48);
        EXPECT_EQ(be32(blank, 8), 512u);
        EXPECT_EQ(be32(blank, 16), 2u * (32768 - 512));  // both layers' band left
        EXPECT_EQ(be32(h.in({0xAD, 0, 0, 0, 0, 0, 0, 0x23, 0, 12, 0, 0}, 12), 8), 511u);

        write_pattern(h, 0, 300, 0);
        EXPECT_EQ(h.write(300, 300).sense(), kBadAddress);  // would run into the gap
        write_pattern(h, 300, 212, 300);
        EXPECT_EQ(jump_track(h, 1).nwa, 65024u);
        EXPECT_EQ(h.write(1024, 16).sense(), kBadAddress);   // the gap (layer 0)
        EXPECT_EQ(h.write(64000, 16).sense(), kBadAddress);  // the gap (layer 1)
        EXPECT_EQ(h.write(512, 16).sense(), kSequence);      // the next track, not reserved
        EXPECT_EQ(h.write(65040, 16).sense(), kBadAddress);  // past the NWA on layer 1
        write_pattern(h, 65024, 200, 512);
        t1 = jump_track(h, 1);
        EXPECT_EQ(t1.next_jump, 0u);
        EXPECT_EQ(t1.last_jump, 511u);
        EXPECT_EQ(h.sense_of(Host::read10(1000, 1), Direction::In), kUnrecorded);

        ASSERT_TRUE(send_structure(h, 0x24, 1, 16).good());
        ASSERT_TRUE(send_structure(h, 0x24, 2, 65100).good());
        auto remap = h.in({0xAD, 0, 0, 0, 0, 2, 0, 0x24, 0, 12, 0, 0}, 12);
        ASSERT_EQ(remap.size(), 12u);
        EXPECT_EQ(be16(remap, 4), 2u);
        EXPECT_EQ(be32(remap, 8), 65100u);

        ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
        ASSERT_TRUE(h.run(Host::close(1, 1)).good());
        ASSERT_TRUE(h.run(Host::close(2)).good());
        auto di = h.disc_info();
        EXPECT_EQ(di[2] & 0x03, 1);  // appendable: layer jump keeps sessions open
        // Session 2 from 512 + 16384 on; its jump address moved by SEND DVD STRUCTURE 23h.
        ASSERT_TRUE(h.run(Host::reserve(2000)).good());
        JumpTrack t2 = jump_track(h, 2);
        EXPECT_EQ(t2.start, 16896u);
        EXPECT_EQ(t2.next_jump, 16896u + 1008 - 1);
        EXPECT_EQ(send_structure(h, 0x23, 0, 16896 + 800 - 5).sense(), kBadParameter);
        ASSERT_TRUE(send_structure(h, 0x23, 0, 16896 + 800 - 1).good());
        t2 = jump_track(h, 2);
        EXPECT_EQ(t2.next_jump, 17695u);
        EXPECT_EQ(be32(h.in(Host::track_info(3), 48), 8), 17696u);  // the blank track follows
        write_pattern(h, 16896, 800, 10000);
        write_pattern(h, 65535 - 17695, 1200, 10800);
        ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
        ASSERT_TRUE(h.run(Host::close(1, 2)).good());
        ASSERT_TRUE(h.run(Host::close(2)).good());
        // The table of contents ends past session 1's layer 1 part, the highest block.
        auto toc = h.in({0x43, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
        ASSERT_EQ(toc.size(), 4u + 3 * 8);
        EXPECT_EQ(toc[4 + 16 + 2], 0xAA);
        EXPECT_EQ(be32(toc, 4 + 16 + 4), 65520u);
        EXPECT_EQ(be32(h.in({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8), 0), 65519u);
    }
    DiscSummary s = describe_disc(path);
    ASSERT_TRUE(s.layers.has_value());
    EXPECT_TRUE(s.layers->layer_jump);
    ASSERT_GE(s.sessions.size(), 2u);
    ASSERT_EQ(s.sessions[0].tracks.size(), 1u);
    EXPECT_EQ(s.sessions[0].tracks[0].jump, 511u);
    EXPECT_EQ(s.sessions[0].tracks[0].layer1_start, 65024u);
    EXPECT_EQ(s.sessions[0].end, 65024u + 496);

    const std::string out = dir.file("disc.iso");
    export_image(path, out);
    const auto image = slurp(out);
    ASSERT_EQ(image.size(), std::size_t(65520) * 2048);
    for (uint32_t k = 0; k < 512; ++k) ASSERT_TRUE(block_has_pattern(image, k, k)) << k;
    for (uint32_t k = 0; k < 200; ++k) ASSERT_TRUE(block_has_pattern(image, 65024 + k, 512 + k));
    for (uint32_t k = 0; k < 800; ++k) ASSERT_TRUE(block_has_pattern(image, 16896 + k, 10000 + k));
    for (uint32_t k = 0; k < 1200; ++k)
        ASSERT_TRUE(block_has_pattern(image, 47840 + k, 10800 + k)) << k;
    const std::vector<uint8_t> zeros(2048, 0);
    for (uint32_t lba : {512u, 1000u, 16895u, 17696u, 47839u, 49040u, 65023u, 65224u})
        EXPECT_TRUE(
            std::equal(zeros.begin(), zeros.end(), image.begin() + std::ptrdiff_t(lba) * 2048))
            << "gap block " << lba;
    // The disc as it stood after session 1 holds none of session 2.
    export_image(path, out, {ExportRange::Scope::Session, 1});
    const auto first = slurp(out);
    ASSERT_EQ(first.size(), std::size_t(65520) * 2048);
    EXPECT_TRUE(
        std::equal(zeros.begin(), zeros.end(), first.begin() + std::ptrdiff_t(47840) * 2048));
    EXPECT_TRUE(block_has_pattern(first, 65024, 512));

    // Recorded in layer jump mode, the disc takes write type 4 only.
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    EXPECT_EQ(h.profile(), 0x0016);
    EXPECT_EQ(h.write_parameters(0, 8).sense(), kBadParameter);
}

}  // namespace
}  // namespace vdrive::test
