#include "record/cd_raw_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "record/edc.h"

// The virtual recorder's own Q decoder and raw block checker, written apart from the
// engine's encoders.
#include "../../../vdrive/src/raw_sector.h"

namespace rv::test {
namespace {

EdcTable Edc() {
    EdcTable t{};
    BuildEdcTable(t);
    return t;
}

// A small session: a short lead-in, so that every block can be checked.
RawSessionPlan SmallPlan() {
    RawSessionPlan p;
    p.lead_in_start = -150 - 63;
    p.first_lead_in = p.lead_in_start;
    p.pregap_start = -150;
    p.track_start = 0;
    p.track_size = 400;
    p.lead_out_length = 100;
    p.multisession = true;
    p.last_lead_out = 359849;
    return p;
}

vdrive::QFrame Decoded(const RawSessionPlan& p, const std::vector<TocItem>& items, int32_t lba,
                       std::array<uint8_t, 12>* bytes = nullptr) {
    const SubCode sc = SubCodeAt(p, items, lba);
    if (bytes) *bytes = sc.q;
    return vdrive::decode_q(sc.q.data());
}

TEST(RawSession, LeadInAlternatesTheTwoCyclesOfItemsInThrees) {
    RawSessionPlan p = SmallPlan();
    p.disc_type = 0x20;
    p.track_start = 0;
    p.track_size = 1000;
    p.lead_out_length = 6750;
    const std::vector<TocItem> items = LeadInItems(p);
    struct Want {
        uint8_t adr, point;
        std::vector<uint8_t> q3to9;  // empty: bytes 3 to 5 are the running time
    };
    // B0 names the next program area after the 6750 lead-out blocks and a 4500-block
    // lead-in, 12250 (02:45:25), the three ADR 5 points and the last possible lead-out
    // (79:59:74); C0 the first lead-in.
    const std::vector<Want> want = {
        {1, 0xA0, {}},
        {1, 0xA1, {}},
        {1, 0xA2, {}},
        {1, 0x01, {}},
        {5, 0xB0, {0x02, 0x45, 0x25, 0x03, 0x79, 0x59, 0x74}},
        {5, 0xC0, {0x00, 0x00, 0x00, 0x00, 0x99, 0x59, 0x12}},
        {5, 0xC1, {0, 0, 0, 0, 0, 0, 0}},
    };
    ASSERT_EQ(items.size(), want.size());
    // Three frames each: the ADR 1 cycle and the ADR 5 cycle by turns.
    const size_t order[] = {0, 4, 1, 5, 2, 6, 3, 4, 0, 5, 1, 6, 2, 4};
    for (size_t i = 0; i < 3 * std::size(order); ++i) {
        const int32_t lba = p.lead_in_start + static_cast<int32_t>(i);
        std::array<uint8_t, 12> q{};
        const vdrive::QFrame f = Decoded(p, items, lba, &q);
        const Want& w = want[order[i / 3]];
        SCOPED_TRACE(i);
        EXPECT_TRUE(f.crc_ok);
        EXPECT_EQ(f.adr, w.adr);
        EXPECT_EQ(f.control, kControlData);
        EXPECT_EQ(f.track, 0);
        EXPECT_EQ(q[2], w.point);
        if (!w.q3to9.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(q.begin() + 3, q.begin() + 10), w.q3to9);
        } else {
            // The running time of ADR 1 items is the block's absolute time.
            const Msf m = MsfOfAddress(lba);
            EXPECT_EQ(q[3], ToBcd(m.minute));
            EXPECT_EQ(q[4], ToBcd(m.second));
            EXPECT_EQ(q[5], ToBcd(m.frame));
        }
        EXPECT_FALSE(SubCodeAt(p, items, lba).p);
    }
    // A0: first track 1, disc type 20h; A1: last track 1; A2 and the track: their times.
    std::array<uint8_t, 12> q{};
    Decoded(p, items, p.lead_in_start + 0, &q);
    EXPECT_EQ(std::vector<uint8_t>(q.begin() + 7, q.begin() + 10),
              (std::vector<uint8_t>{1, 0x20, 0}));
    Decoded(p, items, p.lead_in_start + 6, &q);
    EXPECT_EQ(q[7], 0x01);
    EXPECT_EQ(Decoded(p, items, p.lead_in_start + 12).absolute, 1000);
    EXPECT_EQ(Decoded(p, items, p.lead_in_start + 18).absolute, 0);
    // A closed later session has no ADR 5 items: the ADR 1 cycle alone.
    p.first_session = false;
    p.multisession = false;
    const std::vector<TocItem> closed = LeadInItems(p);
    for (size_t i = 0; i < 24; ++i) {
        std::array<uint8_t, 12> c{};
        Decoded(p, closed, p.lead_in_start + static_cast<int32_t>(i), &c);
        EXPECT_EQ(c[2], want[i / 3 % 4].point) << i;
    }
}

TEST(RawSession, LaterOrClosedSessionsCarryFewerPoints) {
    struct Case {
        bool first, multisession;
        std::vector<uint8_t> points;
    } cases[] = {
        {true, false, {0xA0, 0xA1, 0xA2, 0x01, 0xC0, 0xC1}},
        {false, true, {0xA0, 0xA1, 0xA2, 0x01, 0xB0}},
        {false, false, {0xA0, 0xA1, 0xA2, 0x01}},
    };
    for (const Case& c : cases) {
        RawSessionPlan p = SmallPlan();
        p.first_session = c.first;
        p.multisession = c.multisession;
        std::vector<uint8_t> points;
        for (const TocItem& t : LeadInItems(p)) points.push_back(t.point);
        EXPECT_EQ(points, c.points) << c.first << c.multisession;
    }
    // B0 of a later session: itself the only ADR 5 point, the next area after 2250 blocks.
    RawSessionPlan p = SmallPlan();
    p.first_session = false;
    p.lead_out_length = 2250;
    const TocItem b0 = LeadInItems(p).back();
    EXPECT_EQ(b0.bytes[3], 1);
    const Msf next = MsfOfAddress(p.end() + 4500);
    EXPECT_EQ(b0.bytes[0], ToBcd(next.minute));
    EXPECT_EQ(b0.bytes[2], ToBcd(next.frame));
}

// Every block of the session, in both sub-channel forms and both data modes, passes the
// drive's check; its Q places it where it is, with P per the Red Book.
TEST(RawSession, EveryBlockPassesTheDrivesCheck) {
    const EdcTable edc = Edc();
    for (const bool pw : {true, false}) {
        for (const RawSectorKind kind : {RawSectorKind::Mode1, RawSectorKind::Mode2}) {
            SCOPED_TRACE(std::string(pw ? "P-W " : "P-Q ") +
                         (kind == RawSectorKind::Mode1 ? "mode 1" : "mode 2"));
            RawSessionPlan p = SmallPlan();
            p.pw = pw;
            p.kind = kind;
            p.catalogue = "0123456789012";
            p.isrc = "USRC17607839";
            const std::vector<TocItem> items = LeadInItems(p);
            std::vector<uint8_t> block(p.block_bytes());
            std::vector<uint8_t> payload(2336);
            int catalogues = 0, isrcs = 0;
            for (int32_t lba = p.lead_in_start; lba < p.end(); ++lba) {
                for (size_t i = 0; i < payload.size(); ++i)
                    payload[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(lba));
                if (kind == RawSectorKind::Mode2) {
                    // An XA sub-header, form 1 or form 2 by turns.
                    const uint8_t submode = (lba & 1) ? 0x28 : 0x08;
                    const uint8_t sub[8] = {0, 0, submode, 0, 0, 0, submode, 0};
                    std::memcpy(payload.data(), sub, 8);
                }
                EncodeRawBlock(edc, p, items, lba, payload.data(), block.data());
                uint8_t q[12];
                vdrive::q_from_subchannel(block.data() + 2352, pw ? 3 : 1, q);
                const vdrive::QFrame f = vdrive::decode_q(q);
                const vdrive::RawCheck c = vdrive::check_raw_block(lba, block.data(), f, true);
                ASSERT_TRUE(c.ok) << "block " << lba << ": " << c.failure;
                const bool p_bit = pw ? (block[2352] & 0x80) != 0 : (block[2352 + 15] & 0x80) != 0;
                const bool in_track = lba >= p.track_start && lba < p.lead_out_start();
                if (lba >= p.pregap_start && f.adr == 1) {
                    EXPECT_EQ(f.absolute, lba) << lba;
                    EXPECT_EQ(f.track, lba < p.lead_out_start() ? 1 : 0xAA) << lba;
                    EXPECT_EQ(f.index, lba < p.track_start ? 0 : 1) << lba;
                }
                if (lba >= p.pregap_start && lba < p.track_start) {
                    EXPECT_TRUE(p_bit) << lba;
                    EXPECT_EQ(FromBcd(q[3]) * 4500 + FromBcd(q[4]) * 75 + FromBcd(q[5]),
                              p.track_start - lba);
                }
                if (in_track) {
                    const bool flagged = lba == p.track_start || lba >= p.lead_out_start() - 150;
                    EXPECT_EQ(p_bit, flagged) << lba;
                    const int32_t m = lba % 60;
                    EXPECT_EQ(f.adr, m == 29 ? 2 : m == 59 ? 3 : 1) << lba;
                    if (f.adr == 2) {
                        EXPECT_EQ(f.catalog, p.catalogue);
                        ++catalogues;
                    }
                    if (f.adr == 3) {
                        EXPECT_EQ(f.isrc, p.isrc);
                        ++isrcs;
                    }
                    if (kind == RawSectorKind::Mode1) {
                        EXPECT_EQ(std::memcmp(c.body, payload.data(), 2048), 0) << lba;
                    }
                }
            }
            EXPECT_EQ(catalogues, 7);
            EXPECT_EQ(isrcs, 6);
        }
    }
}

}  // namespace
}  // namespace rv::test
