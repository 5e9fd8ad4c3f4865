/*
 * Checks the engine's raw CD sector encoder, its scrambler and its address conversions. The
 * expected sectors come from a slow implementation built here, which computes the EDC bit by bit
 * and finds parity by trial, and from the virtual recorder's encoder. Encode returns data sectors
 * scrambled, so the tests pass them through Unscrambled before they look at fields, EDC or parity;
 * audio is compared as it comes. The parity helpers work on word numbers counted from byte 12,
 * with low and high bytes held in separate planes.
 */
#include "record/cd_sector.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "record/edc.h"

// The virtual recorder's own sector encoder, written apart from the engine's: an
// independent implementation to compare with.
#include "../../../vdrive/src/cd_sector.h"

namespace rv::test {
namespace {

using Sector = std::array<uint8_t, kRawSectorBytes>;

const EdcTable& Table() {
    static const EdcTable table = [] {
        EdcTable t{};
        BuildEdcTable(t);
        return t;
    }();
    return table;
}

// ---- A second, deliberately plain implementation of ECMA-130's codes ------------------

// ECMA-130 14.3: the EDC bit by bit, with the reflected polynomial.
uint32_t ReferenceEdc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        // Reflected form: each byte enters at the low end and bits leave from bit 0. The register
        // starts at zero and is not inverted at the end, so leading zero bytes leave it at zero.
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0u);
    }
    return crc;
}

// GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, shift and add.
uint8_t GfMul(uint8_t a, uint8_t b) {
    // x is wider than a byte so that the bit shifted out stays visible as 0x100; the XOR with
    // 0x11D then clears it. GfMul(0x80, 2) doubles 0x80 to 0x100, reduces it to 0x1D and returns
    // that.
    unsigned r = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1) r ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return static_cast<uint8_t>(r);
}

uint8_t AlphaPower(int k) {
    uint8_t v = 1;
    while (k-- > 0) v = GfMul(v, 2);
    return v;
}

// The two planes of ECMA-130 Annex A: 1170 words from byte 12, LSB and MSB bytes.
struct Planes {
    std::array<std::array<uint8_t, 1170>, 2> p{};
};
Planes PlanesOf(const uint8_t* s) {
    Planes pl;
    for (int n = 0; n < 1170; ++n) {
        pl.p[0][static_cast<size_t>(n)] = s[12 + 2 * n];
        pl.p[1][static_cast<size_t>(n)] = s[12 + 2 * n + 1];
    }
    return pl;
}

std::vector<int> PVector(int column) {
    std::vector<int> v;
    // 24 data words and 2 parity words, 43 words apart. Column 0 ends in words 1032 and 1075, and
    // over all columns the P parity fills words 1032 to 1117.
    for (int m = 0; m < 26; ++m) v.push_back(43 * m + column);
    return v;
}
std::vector<int> QVector(int diagonal) {
    std::vector<int> v;
    // The wrap at 1118 keeps the diagonal inside the P data and P parity: diagonal 0 runs 0, 44,
    // 88 up to 1100 at m = 25, then 1144 wraps to 26. The two Q parity words lie after that area,
    // in words 1118 to 1169.
    for (int m = 0; m < 43; ++m) v.push_back((44 * m + 43 * diagonal) % 1118);
    v.push_back(1118 + diagonal);
    v.push_back(1144 + diagonal);
    return v;
}

bool SyndromesZero(const std::array<uint8_t, 1170>& plane, const std::vector<int>& words) {
    const int n = static_cast<int>(words.size());
    uint8_t s0 = 0, s1 = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t v = plane[static_cast<size_t>(words[static_cast<size_t>(i)])];
        s0 ^= v;
        // The first word weighs alpha^(n-1) and the last alpha^0, so the order of the word list
        // matters, with parity at its end.
        s1 ^= GfMul(AlphaPower(n - 1 - i), v);
    }
    return s0 == 0 && s1 == 0;
}

// Every P and Q code word of the sector checks.
bool ParityChecks(const uint8_t* sector) {
    const Planes pl = PlanesOf(sector);
    for (const auto& plane : pl.p) {
        for (int c = 0; c < 43; ++c) {
            if (!SyndromesZero(plane, PVector(c))) return false;
        }
        for (int d = 0; d < 26; ++d) {
            if (!SyndromesZero(plane, QVector(d))) return false;
        }
    }
    return true;
}

// Finds the two parity words of each code word by trying every value: slow and plain.
void SearchParity(std::array<uint8_t, 1170>& plane, const std::vector<int>& words) {
    const auto p0 = static_cast<size_t>(words[words.size() - 2]);
    const auto p1 = static_cast<size_t>(words[words.size() - 1]);
    plane[p0] = plane[p1] = 0;
    uint8_t a = 0;
    for (size_t i = 0; i + 2 < words.size(); ++i) a ^= plane[static_cast<size_t>(words[i])];
    // SyndromesZero needs the plain XOR of all words to be zero, which fixes the second parity
    // word as a ^ v once the first is v. That leaves 256 pairs to try rather than 65536, and the
    // weighted sum accepts exactly one of them.
    for (int v = 0; v < 256; ++v) {
        plane[p0] = static_cast<uint8_t>(v);
        plane[p1] = static_cast<uint8_t>(a ^ v);
        if (SyndromesZero(plane, words)) return;
    }
    ADD_FAILURE() << "no parity found";
}

// The reference mode-1 sector, unscrambled.
Sector ReferenceMode1(int32_t address, const uint8_t* user) {
    Sector s{};
    std::memset(s.data() + 1, 0xFF, 10);
    // Address 16 gives f = 166, which is 00:02:16 and header bytes 0x00, 0x02, 0x16. An address
    // below -150 would make f negative, which the lines below do not handle.
    const int32_t f = address + 150;
    const int mm = f / 4500, ss = f / 75 % 60, ff = f % 75;
    s[12] = static_cast<uint8_t>(mm / 10 * 16 + mm % 10);
    s[13] = static_cast<uint8_t>(ss / 10 * 16 + ss % 10);
    s[14] = static_cast<uint8_t>(ff / 10 * 16 + ff % 10);
    s[15] = 1;
    std::memcpy(s.data() + 16, user, 2048);
    const uint32_t edc = ReferenceEdc(s.data(), 2064);
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(2064 + i)] = static_cast<uint8_t>(edc >> (8 * i));
    // The EDC has to be in place before this copy, because bytes 2064 to 2067 are data words of
    // the P and Q codes.
    Planes pl = PlanesOf(s.data());
    for (auto& plane : pl.p) {
        // P comes before Q, since the Q diagonals also run through words 1032 to 1117, which hold
        // the P parity.
        for (int c = 0; c < 43; ++c) SearchParity(plane, PVector(c));
        for (int d = 0; d < 26; ++d) SearchParity(plane, QVector(d));
    }
    for (int n = 1032; n < 1170; ++n) {
        s[static_cast<size_t>(12 + 2 * n)] = pl.p[0][static_cast<size_t>(n)];
        s[static_cast<size_t>(13 + 2 * n)] = pl.p[1][static_cast<size_t>(n)];
    }
    return s;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        // The same seed gives the same bytes on every run. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

Sector Encode(RawSectorKind kind, int32_t address, const uint8_t* payload) {
    Sector s{};
    EncodeRawSector(Table(), kind, address, payload, s.data());
    return s;
}

// Scrambling XORs a fixed sequence, so a second pass removes it. The sector comes by value, and
// the caller's copy stays scrambled.
Sector Unscrambled(Sector s) {
    ScrambleSector(s.data());
    return s;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// ---- Tests --------------------------------------------------------------------------

TEST(RawSector, ScramblerSequenceStartsAsEcma130AnnexBGivesIt) {
    Sector s{};
    ScrambleSector(s.data());
    const uint8_t start[] = {0x01, 0x80, 0x00, 0x60, 0x00, 0x28, 0x00, 0x1E,
                             0x80, 0x08, 0x60, 0x06, 0xA8, 0x02, 0xFE, 0x81};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(s[i], 0) << "sync and nothing before byte 12";
    for (size_t i = 0; i < sizeof start; ++i) EXPECT_EQ(s[12 + i], start[i]) << i;
    ScrambleSector(s.data());
    EXPECT_EQ(s, Sector{}) << "scrambling twice restores the sector";
}

TEST(RawSector, AddressesAndAbsoluteTimes) {
    // Addresses below -150 count back from 100 minutes: -151 becomes 450000 - 1 = 449999 frames,
    // 99:59:74. Each case is also converted back, so 97:27:00 has to return -11625 and not a large
    // positive address.
    const struct {
        int32_t address;
        Msf msf;
    } cases[] = {
        {0, {0, 2, 0}},        {74, {0, 2, 74}},      {75, {0, 3, 0}},
        {4350, {1, 0, 0}},     {-150, {0, 0, 0}},     {-151, {99, 59, 74}},
        {-11625, {97, 27, 0}}, {-11400, {97, 30, 0}}, {359849, {79, 59, 74}},
    };
    for (const auto& c : cases) {
        const Msf m = MsfOfAddress(c.address);
        EXPECT_EQ(m.minute, c.msf.minute) << c.address;
        EXPECT_EQ(m.second, c.msf.second) << c.address;
        EXPECT_EQ(m.frame, c.msf.frame) << c.address;
        EXPECT_EQ(AddressOfMsf(c.msf), c.address);
    }
    EXPECT_EQ(ToBcd(59), 0x59);
    EXPECT_EQ(FromBcd(0x74), 74);
}

TEST(RawSector, Mode1MatchesThePlainReferenceImplementation) {
    for (int32_t address : {0, 16, 4350, 333000}) {
        const auto user = Pattern(2048, static_cast<uint32_t>(address));
        const Sector raw = Encode(RawSectorKind::Mode1, address, user.data());
        const Sector s = Unscrambled(raw);
        EXPECT_EQ(s, ReferenceMode1(address, user.data())) << address;
        // ECMA-130 14.3: EDC over 0-2063 at 2064, least significant byte first, then 8
        // zero bytes.
        EXPECT_EQ(Le32(&s[2064]), ReferenceEdc(s.data(), 2064));
        for (int i = 2068; i < 2076; ++i) EXPECT_EQ(s[static_cast<size_t>(i)], 0);
        EXPECT_EQ(s[15], 1);
        EXPECT_TRUE(ParityChecks(s.data()));
    }
}

TEST(RawSector, Mode1GoldenSector) {
    // Zero user data at address 0; the values were computed once with the reference
    // implementation above and agree with the virtual recorder's encoder.
    const std::vector<uint8_t> zeros(2048, 0);
    const Sector s = Unscrambled(Encode(RawSectorKind::Mode1, 0, zeros.data()));
    const uint8_t head[16] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0,    0x00, 0x02, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(s.data(), head, 16), 0);
    EXPECT_EQ(Le32(&s[2064]), ReferenceEdc(s.data(), 2064));
    EXPECT_EQ(Le32(&s[2064]), 0x2B6813C5u);
    EXPECT_EQ(crc32(0, s.data(), kRawSectorBytes), 0xD12AD343u) << "the whole sector";
}

TEST(RawSector, Mode2Form1AndForm2FollowTheSubmode) {
    for (bool form2 : {false, true}) {
        auto body = Pattern(2336, form2 ? 7u : 3u);
        body[2] = form2 ? 0x20 : 0x08;  // submode (sector byte 18): form 2, or data
        body[6] = body[2];              // the sub-header carries it twice
        const Sector s = Unscrambled(Encode(RawSectorKind::Mode2, 1000, body.data()));
        EXPECT_EQ(s[15], 2);
        // Sub-header and user data must pass through unchanged: 8 + 2324 bytes in form 2, 8 + 2048
        // in form 1. The rest of the 2336-byte body gives way to the EDC, and in form 1 to parity
        // too.
        EXPECT_EQ(std::memcmp(&s[16], body.data(), form2 ? 2332 : 2056), 0);
        if (form2) {
            EXPECT_EQ(Le32(&s[2348]), ReferenceEdc(&s[16], 2332));
        } else {
            EXPECT_EQ(Le32(&s[2072]), ReferenceEdc(&s[16], 2056));
            Sector zero_header = s;
            // Address 1000 puts 00:15:25 and mode 2 in the header, so the parity holds on this
            // cleared copy and fails on s itself.
            std::memset(&zero_header[12], 0, 4);
            EXPECT_TRUE(ParityChecks(zero_header.data())) << "parity with the header as zero";
            EXPECT_FALSE(ParityChecks(s.data()));
        }
    }
}

TEST(RawSector, LeadOutAndAudioSectors) {
    const Sector lead_out = Encode(RawSectorKind::Mode0, 5000, nullptr);
    const Sector plain = Unscrambled(lead_out);
    EXPECT_EQ(plain[15], 0);
    for (size_t i = 16; i < plain.size(); ++i) ASSERT_EQ(plain[i], 0) << i;
    EXPECT_NE(lead_out, plain) << "scrambled";

    const auto audio = Pattern(kRawSectorBytes, 11);
    const Sector a = Encode(RawSectorKind::Audio, 0, audio.data());
    EXPECT_EQ(std::memcmp(a.data(), audio.data(), kRawSectorBytes), 0) << "audio as it is";
    EXPECT_EQ(RawPayloadBytes(RawSectorKind::Mode1), 2048);
    EXPECT_EQ(RawPayloadBytes(RawSectorKind::Mode2), 2336);
}

TEST(RawSector, AnyChangedByteBreaksAParityCheck) {
    const auto user = Pattern(2048, 99);
    const Sector s = Unscrambled(Encode(RawSectorKind::Mode1, 20, user.data()));
    // The first header byte, two user bytes, the first parity byte and the last one. The sync
    // bytes lie outside every code word, so ParityChecks would not notice a change there.
    for (size_t at : {size_t{12}, size_t{500}, size_t{2063}, size_t{2076}, size_t{2351}}) {
        Sector bad = s;
        bad[at] ^= 0x01;
        EXPECT_FALSE(ParityChecks(bad.data())) << at;
    }
}

TEST(RawSector, AgreesWithTheVirtualRecordersEncoder) {
    const struct {
        RawSectorKind kind;
        vdrive::SectorKind theirs;
        uint8_t submode;
    } kinds[] = {
        {RawSectorKind::Mode1, vdrive::SectorKind::Data, 0},
        {RawSectorKind::Mode2, vdrive::SectorKind::Mode2Form1, 0x08},
        {RawSectorKind::Mode2, vdrive::SectorKind::Mode2Form2, 0x20},
    };
    for (const auto& k : kinds) {
        for (int32_t address : {0, 17, 150000}) {
            // One body length serves all kinds; mode 1 takes only the first 2048 bytes, and there
            // the submode value is plain user data.
            auto body = Pattern(2336, static_cast<uint32_t>(address) + k.submode);
            body[2] = body[6] = k.submode;
            const Sector mine = Unscrambled(Encode(k.kind, address, body.data()));
            Sector theirs{};
            vdrive::encode_sector(address, k.theirs, body.data(), theirs.data());
            EXPECT_EQ(mine, theirs) << static_cast<int>(k.theirs) << " at " << address;
        }
    }
}

}  // namespace
}  // namespace rv::test
