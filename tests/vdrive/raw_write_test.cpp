// Raw writing (page 05 write type 3, data block types 1-3): the host sends every block of
// the session with its sub-channel, lead-in and lead-out included, scrambled. The drive
// checks each block on its own, stores failures flagged, and learns the session from Q.
// Blocks are made here from the standard (raw_blocks.h); mode 1 sectors come from a
// reference disc written in track at once, whose sectors the ECMA-130 verifier confirms.
#include <functional>
#include <random>

#include "cd_text_packs.h"
#include "mmc.h"
#include "raw_blocks.h"

namespace vdrive::test {
namespace {

constexpr int32_t kLeadIn = -11634;  // ATIP lead-in start of the blank CD-R
constexpr uint32_t kTrackBlocks = 300;
constexpr uint32_t kLeadOut = 300;  // lead-out start of the session
constexpr uint32_t kForm2At = 150;  // blocks 150-159 of the track are XA form 2

std::vector<uint8_t> read_cd_full(uint32_t lba) {
    return {0xBE,
            0,
            uint8_t(lba >> 24),
            uint8_t(lba >> 16),
            uint8_t(lba >> 8),
            uint8_t(lba),
            0,
            0,
            1,
            0xF8,
            0,
            0};
}

// A deliberate fault in one block, and whether the drive's check must catch it.
struct Corruption {
    const char* what;
    uint32_t lba;
    std::function<void(std::vector<uint8_t>& sector, std::array<uint8_t, 12>& q)> apply;
};

const std::vector<Corruption>& corruptions() {
    static const std::vector<Corruption> k = {
        {"sync", 10, [](auto& s, auto&) { s[5] = 0x7F; }},
        {"header address", 20, [](auto& s, auto&) { s[14] ^= 0x01; }},
        {"header mode", 30, [](auto& s, auto&) { s[15] = 3; }},
        {"EDC", 40, [](auto& s, auto&) { s[2065] ^= 0x10; }},
        {"user data under EDC", 50, [](auto& s, auto&) { s[1000] ^= 0x01; }},
        {"P parity", 60, [](auto& s, auto&) { s[0x81C + 3] ^= 0x80; }},
        {"Q parity", 70, [](auto& s, auto&) { s[0x8C8 + 100] ^= 0x02; }},
        {"zero bytes", 80, [](auto& s, auto&) { s[2070] = 1; }},
        {"Q CRC", 90, [](auto&, auto& q) { q[11] ^= 0x01; }},
        {"Q address", 100,
         [](auto&, auto& q) {
             q[9] = raw::msf_bcd(101)[2];  // absolute time of the next block, CRC made anew
             const uint16_t crc = ecma130::q_crc(q.data());
             q[10] = uint8_t(crc >> 8);
             q[11] = uint8_t(crc);
         }},
        {"sent without scrambling", 110, [](auto& s, auto&) { raw::scramble(s.data()); }},
        {"form 2 EDC", kForm2At + 5, [](auto& s, auto&) { s[2000] ^= 0x04; }},
    };
    return k;
}

class VdriveRawWrite : public ::testing::TestWithParam<uint8_t> {
  protected:
    void SetUp() override {
        // The reference: the same user data written in track at once at the same addresses.
        const std::string ref_path = dir.file("reference.vd");
        create_disc(ref_path, MediaKind::CdR);
        Drive ref(ref_path, DriveSettings{});
        Host rh{ref};
        rh.settle();
        std::mt19937 rng(11);
        std::vector<uint8_t> user(std::size_t(kTrackBlocks) * 2048);
        for (auto& b : user) b = uint8_t(rng());
        ASSERT_TRUE(rh.write_parameters(1, 8, 0).good());
        ASSERT_TRUE(rh.run(Host::write10(0, kTrackBlocks), Direction::Out, &user).good());
        ASSERT_TRUE(rh.run(Host::close(1, 1)).good());
        for (uint32_t lba = 0; lba < kTrackBlocks; ++lba) {
            sectors.push_back(rh.in(read_cd_full(lba), 2352));
            ASSERT_EQ(sectors.back().size(), 2352u);
            ASSERT_TRUE(ecma130::parity_ok(sectors.back().data(), false));
        }
        users = user;
        path = dir.file("raw.vd");
        create_disc(path, MediaKind::CdR);
    }

    // The whole session in raw blocks of data block type `dbt`, with the corruptions.
    std::vector<uint8_t> session(uint8_t dbt, bool multisession) {
        std::vector<uint8_t> out;
        auto block = [&](int32_t lba, std::vector<uint8_t> s, std::array<uint8_t, 12> q, bool p,
                         bool data) {
            for (const Corruption& c : corruptions())
                if (int32_t(c.lba) == lba) c.apply(s, q);
            if (data) raw::scramble(s.data());
            out.insert(out.end(), s.begin(), s.end());
            raw::append_subchannel(out, q, p, dbt);
        };
        // Lead-in: the TOC points A0, A1, A2, track 1 and, for a multi-session disc, B0.
        std::vector<std::array<uint8_t, 12>> toc = {
            raw::q_position(4, 0, 0xA0, 0, {0x01, 0x00, 0x00}),
            raw::q_position(4, 0, 0xA1, 0, {0x01, 0x00, 0x00}),
            raw::q_position(4, 0, 0xA2, 0, raw::msf_bcd(kLeadOut)),
            raw::q_position(4, 0, 0x01, 0, raw::msf_bcd(0)),
        };
        if (multisession)
            toc.push_back(raw::q_position(4, 0, 0xB0, 11700 + 150, raw::msf_bcd(359849), 5));
        for (int32_t lba = kLeadIn; lba < -150; ++lba) {
            auto q = toc[std::size_t(lba - kLeadIn) / 3 % toc.size()];
            block(lba, raw::mode0(lba), q, false, true);
            // CD-TEXT in the R-W bits, four packs a block, cycling through the packs.
            if (!text.empty() && dbt != 1) {
                const std::size_t group = std::size_t(lba - kLeadIn) % (text.size() / 4);
                const auto rw = rw_symbols(&text[group * 4]);
                for (std::size_t i = 0; i < 96; ++i) out[out.size() - 96 + i] |= rw[i];
            }
        }
        for (int32_t lba = -150; lba < 0; ++lba)
            block(lba, raw::mode0(lba), raw::q_position(4, 1, 0, lba, raw::msf_bcd(lba)), true,
                  true);
        for (int32_t lba = 0; lba < int32_t(kTrackBlocks); ++lba) {
            const bool form2 = lba >= int32_t(kForm2At) && lba < int32_t(kForm2At) + 10;
            block(lba, form2 ? raw::form2(lba, uint8_t(lba)) : sectors[std::size_t(lba)],
                  raw::q_position(4, 1, 1, lba, raw::msf_bcd(lba)), false, true);
        }
        for (int32_t lba = kLeadOut; lba < int32_t(kLeadOut) + 150; ++lba)
            block(lba, raw::mode0(lba), raw::q_position(4, 0xAA, 1, lba - 300, raw::msf_bcd(lba)),
                  false, true);
        return out;
    }

    CommandResult send(Host& h, int32_t lba, const uint8_t* data, uint32_t blocks, uint32_t bs) {
        std::vector<uint8_t> buf(data, data + std::size_t(blocks) * bs);
        return h.run(Host::write10(uint32_t(lba), uint16_t(blocks)), Direction::Out, &buf);
    }

    // Writes the session in commands of 26 blocks, as a burning tool does.
    void record(Host& h, uint8_t dbt, bool multisession) {
        const uint32_t bs = dbt == 1 ? 2368 : 2448;
        const std::vector<uint8_t> all = session(dbt, multisession);
        const uint32_t total = uint32_t(all.size() / bs);
        for (uint32_t done = 0; done < total;) {
            const uint32_t n = std::min(26u, total - done);
            ASSERT_TRUE(
                send(h, kLeadIn + int32_t(done), all.data() + std::size_t(done) * bs, n, bs).good())
                << done;
            done += n;
        }
        ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    }

    TempDir dir;
    std::string path;
    std::vector<TextPack> text;  // CD-TEXT for the lead-in, a multiple of four packs
    std::vector<std::vector<uint8_t>> sectors;
    std::vector<uint8_t> users;
};

TEST_P(VdriveRawWrite, EveryBlockCheckedFailuresFlaggedSessionFromQ) {
    const uint8_t dbt = GetParam();
    {
        Drive d(path, DriveSettings{});
        Host h{d};
        h.settle();
        ASSERT_TRUE(h.write_parameters(3, dbt, 0).good());
        // Raw recording starts at the lead-in, which READ TRACK INFORMATION names.
        EXPECT_EQ(int32_t(h.nwa()), kLeadIn);
        EXPECT_EQ(h.sense_of(Host::write10(0, 1), Direction::Out, nullptr),
                  (Sense{0x05, 0x21, 0x02}));
        record(h, dbt, false);
        auto toc = h.in({0x43, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 20);
        ASSERT_EQ(toc.size(), 20u);
        EXPECT_EQ(toc[3], 1);         // one track
        EXPECT_EQ(toc[5], 0x14);      // data
        EXPECT_EQ(be32(toc, 8), 0u);  // at LBA 0
        EXPECT_EQ(be32(toc, 16), kLeadOut);
        EXPECT_EQ(h.disc_info()[2] & 3, 2);  // no B0 point: the disc is closed
        // Good blocks read back as written; a damaged one reports C2 errors.
        std::vector<uint8_t> block(2048);
        ASSERT_TRUE(h.run(Host::read10(5, 1), Direction::In, &block).good());
        EXPECT_TRUE(std::equal(block.begin(), block.end(), users.begin() + 5 * 2048));
        ASSERT_TRUE(h.run(Host::read10(20, 1), Direction::In, &block).good());
        EXPECT_TRUE(std::equal(block.begin(), block.end(), users.begin() + 20 * 2048))
            << "the user data of a flagged block is stored as sent";
        auto c2 = h.in({0xBE, 0, 0, 0, 0, 40, 0, 0, 1, 0x04, 0, 0}, 296);
        ASSERT_EQ(c2.size(), 296u);
        EXPECT_EQ(c2[294], 0xFF);
        auto c2_good = h.in({0xBE, 0, 0, 0, 0, 41, 0, 0, 1, 0x04, 0, 0}, 296);
        EXPECT_EQ(c2_good[294], 0x00);
        // The form 2 blocks are kept as form 2.
        auto f2 = h.in({0xBE, 0x14, 0, 0, 0, uint8_t(kForm2At), 0, 0, 1, 0x10, 0, 0}, 2324);
        ASSERT_EQ(f2.size(), 2324u);
        EXPECT_EQ(f2[0], uint8_t(kForm2At));
    }
    std::vector<uint32_t> expected;
    for (const Corruption& c : corruptions()) expected.push_back(c.lba);
    EXPECT_EQ(describe_disc(path).damaged, expected);
    const DiscSummary s = describe_disc(path);
    ASSERT_EQ(s.sessions.size(), 1u);
    ASSERT_EQ(s.sessions[0].tracks.size(), 1u);
    EXPECT_EQ(s.sessions[0].tracks[0].cd_mode, 1);
    EXPECT_EQ(s.sessions[0].tracks[0].size, kTrackBlocks);
}

// CD-TEXT a host records in the lead-in's R-W sub-channel (as cdrdao's raw driver does)
// becomes the disc's CD-TEXT; a pack whose CRC fails is left out. The P-Q form carries none.
TEST_P(VdriveRawWrite, CdTextFromTheLeadIn) {
    const uint8_t dbt = GetParam();
    text = {text_pack(0x80, 0, 0, "Raw album"), text_pack(0x80, 1, 1, "Raw song"),
            text_pack(0x81, 0, 2, "Band"),      text_pack(0x81, 1, 3, "Band"),
            text_pack(0x8E, 0, 4, "012345678"), text_pack(0x8E, 1, 5, "USABC99"),
            text_pack(0x8F, 0, 6, ""),          text_pack(0x8F, 1, 7, "")};
    TextPack spoilt = text_pack(0x80, 1, 8, "Spoilt");
    spoilt[5] ^= 0x40;
    text.push_back(spoilt);
    text.push_back(text_pack(0x8F, 2, 8, ""));
    text.push_back(text_pack(0x8F, 2, 8, ""));
    text.push_back(text_pack(0x8F, 2, 8, ""));
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    ASSERT_TRUE(h.write_parameters(3, dbt, 0).good());
    record(h, dbt, false);
    CommandResult r;
    auto got = h.in({0x43, 0, 5, 0, 0, 0, 0, 0x02, 0x00, 0}, 512, &r);
    if (dbt == 1) {
        EXPECT_EQ(r.sense(), (Sense{0x05, 0x24, 0x00}));
        return;
    }
    ASSERT_TRUE(r.good());
    // Packs 0-7 and the one good pack of sequence 8, in block and sequence order.
    ASSERT_EQ(got.size(), 4u + 9 * 18);
    EXPECT_EQ(be16(got, 0), 2u + 9 * 18);
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_TRUE(std::equal(text[k].begin(), text[k].end(), got.begin() + 4 + 18 * k)) << k;
    EXPECT_EQ(got[4 + 8 * 18], 0x8F);
}

INSTANTIATE_TEST_SUITE_P(DataBlockTypes, VdriveRawWrite, ::testing::Values(1, 2, 3),
                         [](const auto& p) { return "Type" + std::to_string(p.param); });

// A mode 5 B0 pointer in the lead-in, or multi-session 11b in page 05 (tools write raw
// lead-ins without B0), leaves the disc appendable after the Orange Book overhead.
TEST_F(VdriveRawWrite, NextSessionFromB0OrPage05) {
    struct Case {
        bool b0;
        uint8_t multisession;
    };
    for (Case c : {Case{true, 0}, Case{false, 3}}) {
        SCOPED_TRACE(c.b0);
        create_disc(path, MediaKind::CdR);
        Drive d(path, DriveSettings{});
        Host h{d};
        h.settle();
        ASSERT_TRUE(h.write_parameters(3, 3, c.multisession).good());
        record(h, 3, c.b0);
        EXPECT_EQ(h.disc_info()[2] & 3, 1);
        ASSERT_TRUE(h.write_parameters(1, 8, 3).good());
        EXPECT_EQ(h.nwa(), kLeadOut + 6750 + 4500 + 150);
    }
}

TEST_F(VdriveRawWrite, TestWriteRecordsNothing) {
    {
        Drive d(path, DriveSettings{});
        Host h{d};
        h.settle();
        ASSERT_TRUE(h.write_parameters(3, 2, 0, true).good());
        record(h, 2, false);
        EXPECT_EQ(h.disc_info()[2] & 3, 0);
        EXPECT_EQ(int32_t(h.nwa()), kLeadIn);
    }
    const DiscSummary s = describe_disc(path);
    EXPECT_EQ(s.status, DiscStatus::Blank);
    EXPECT_TRUE(s.damaged.empty());
}

TEST_F(VdriveRawWrite, WriteParametersAndAddresses) {
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    EXPECT_EQ(h.write_parameters(3, 8, 0).sense(), (Sense{0x05, 0x26, 0x00}));  // not raw
    EXPECT_EQ(h.write_parameters(3, 0, 0).sense(), (Sense{0x05, 0x26, 0x00}));  // no Q
    ASSERT_TRUE(h.write_parameters(3, 1, 0).good());
    std::vector<uint8_t> one(2368);
    EXPECT_EQ(h.sense_of(Host::write10(uint32_t(-150), 1), Direction::Out, &one),
              (Sense{0x05, 0x21, 0x02}));
    // SYNCHRONIZE CACHE before a lead-out closes nothing.
    EXPECT_EQ(h.sense_of({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Sense{});
    EXPECT_EQ(h.disc_info()[2] & 3, 0);
}

}  // namespace
}  // namespace vdrive::test
