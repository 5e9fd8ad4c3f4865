/*
 * Checks the Q sub-channel frames that the engine builds and the two packed forms they are put
 * into. A frame is 12 bytes: ten bytes of content, then the inverted CRC with its high byte first.
 * The frame builders are compared with literal bytes; PackPq and PackPw then take a finished frame
 * together with the P flag. The last test compares position frames and 96-byte packs with the
 * virtual recorder's encoder.
 */
#include "record/cd_subchannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The virtual recorder's own sub-channel encoder, written apart from the engine's.
#include "../../../vdrive/src/cd_sector.h"

namespace rv::test {
namespace {

// The default of 10 leaves out the CRC, which the tests check through QCrcValid.
std::vector<uint8_t> Bytes(const QFrame& q, size_t n = 10) {
    return std::vector<uint8_t>(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
}

// Packs a text of '0' and '1' into bytes, most significant bit first.
std::vector<uint8_t> FromBits(const std::string& bits) {
    std::vector<uint8_t> out((bits.size() + 7) / 8);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
    return out;
}

std::string Bits(unsigned v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += ((v >> i) & 1u) ? '1' : '0';
    return s;
}

TEST(SubChannel, CrcIsTheCcittPolynomialFromZero) {
    const std::string check = "123456789";
    // QCrc returns the value before inversion; the frames store its complement.
    EXPECT_EQ(QCrc(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
}

TEST(SubChannel, PositionFramesOfTheProgramAreaAndPreGap) {
    // Byte 0 holds the control bits above a 1 for position. Relative time is stored as a
    // magnitude, so -1 reads 00:00:01, while absolute time has 150 frames added: 9999 becomes
    // 10149 frames, 02:15:24. Track numbers are BCD, but the lead-out stays 0xAA.
    const struct {
        uint8_t control;
        int track, index;
        int32_t relative, address;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Data track 1, index 1, at absolute address 0.
        {kControlData, 1, 1, 0, 0, {0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}},
        // Pre-gap: index 0, relative time counting down to the track start.
        {kControlData, 1, 0, -150, -150, {0x41, 0x01, 0x00, 0x00, 0x02, 0x00, 0, 0, 0, 0}},
        {kControlData, 2, 0, -1, 9999, {0x41, 0x02, 0x00, 0x00, 0x00, 0x01, 0, 0x02, 0x15, 0x24}},
        {kControlAudio,
         12,
         3,
         4574,
         333000,
         {0x01, 0x12, 0x03, 0x01, 0x00, 0x74, 0x00, 0x74, 0x02, 0x00}},
        {kControlPreEmphasis,
         kLeadOutTrack,
         1,
         0,
         20000,
         {0x11, 0xAA, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x28, 0x50}},
    };
    for (const auto& c : cases) {
        const QFrame q = QPosition(c.control, c.track, c.index, c.relative, c.address);
        EXPECT_EQ(Bytes(q), c.expected) << c.track << " " << c.address;
        EXPECT_TRUE(QCrcValid(q));
        const uint16_t inverted = static_cast<uint16_t>(~QCrc(q.data(), 10));
        EXPECT_EQ(q[10], inverted >> 8);
        EXPECT_EQ(q[11], inverted & 0xFF);
    }
}

TEST(SubChannel, ACorruptedFrameFailsItsCrc) {
    QFrame q = QPosition(kControlData, 1, 1, 0, 0);
    // The loop covers bytes 10 and 11 too, so damage to the CRC itself must be noticed as well.
    for (size_t i = 0; i < 12; ++i) {
        QFrame bad = q;
        bad[i] ^= 0x10;
        EXPECT_FALSE(QCrcValid(bad)) << i;
    }
}

TEST(SubChannel, CatalogueNumberDigitsTwoPerByte) {
    QFrame q{};
    // Thirteen digits fill six and a half bytes, so the last digit sits in the high half of 0x20.
    // Address 82 is absolute 00:03:07, of which only the frame number 07 is stored, in the last
    // content byte.
    ASSERT_TRUE(QCatalogue(kControlAudio, "0123456789012", 75 * 3 + 7 - 150, &q));
    EXPECT_EQ(Bytes(q),
              (std::vector<uint8_t>{0x02, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x20, 0x00, 0x07}));
    EXPECT_TRUE(QCrcValid(q));
    for (const char* bad : {"012345678901", "01234567890123", "0123456789O12"}) {
        EXPECT_FALSE(QCatalogue(kControlAudio, bad, 0, &q)) << bad;
    }
}

TEST(SubChannel, IsrcAsSixBitCharactersAndDigits) {
    QFrame q{};
    ASSERT_TRUE(QIsrc(kControlAudio, "USRC17607839", 150 - 150 + 42, &q));
    // U S R C 1 as 6-bit codes (letters from 17, digits from 0), 2 zero bits, seven BCD
    // digits, 4 zero bits, then the absolute frame 42.
    std::string bits = Bits(37, 6) + Bits(35, 6) + Bits(34, 6) + Bits(19, 6) + Bits(1, 6) + "00";
    // 30 + 2 + 28 + 4 + 8 bits make 72, exactly the nine bytes after byte 0. A letter's code is
    // its place counted from A plus 17, so U is 20 + 17 = 37.
    for (char d : std::string("7607839")) bits += Bits(static_cast<unsigned>(d - '0'), 4);
    bits += "0000" + Bits(0x42, 8);
    std::vector<uint8_t> expected = {0x03};
    const auto packed = FromBits(bits);
    expected.insert(expected.end(), packed.begin(), packed.end());
    EXPECT_EQ(Bytes(q), expected);
    EXPECT_TRUE(QCrcValid(q));
    // A hyphen, a digit in the country letters, a letter among the last seven digits, a short code
    // and lower case are each refused.
    for (const char* bad :
         {"US-RC1760783", "1SRC17607839", "USRC1760783A", "USRC1760783", "usrc17607839"}) {
        EXPECT_FALSE(QIsrc(kControlAudio, bad, 0, &q)) << bad;
    }
}

TEST(SubChannel, TableOfContentsPoints) {
    // Running time has no 150-frame offset: 76 is 00:01:01. Points 0xA0 and 0xA2 stay as they are,
    // while track 10 becomes BCD 0x10.
    const struct {
        int point;
        int32_t running;
        int pmin, psec, pframe;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0xA0, 0, 1, 0, 0, {0x41, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
        {0xA2, 1, 12, 34, 56, {0x41, 0x00, 0xA2, 0x00, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56}},
        {10, 76, 0, 2, 0, {0x41, 0x00, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00}},
    };
    for (const auto& c : cases) {
        const QFrame q = QTocPoint(kControlData, 1, c.point, c.running, c.pmin, c.psec, c.pframe);
        EXPECT_EQ(Bytes(q), c.expected) << c.point;
        EXPECT_TRUE(QCrcValid(q));
    }
}

TEST(SubChannel, PqAndRawPwForms) {
    const QFrame q = QPosition(kControlData, 3, 1, 100, 12345);
    for (bool p : {false, true}) {
        const auto pq = PackPq(q, p);
        EXPECT_TRUE(std::equal(q.begin(), q.end(), pq.begin()));
        EXPECT_EQ(pq[12], 0);
        EXPECT_EQ(pq[13], 0);
        EXPECT_EQ(pq[14], 0);
        EXPECT_EQ(pq[15], p ? 0x80 : 0x00);

        const auto pw = PackPw(q, p);
        for (size_t n = 0; n < pw.size(); ++n) {
            // Entry n carries bit n of the frame, most significant first, in 0x40 and P in 0x80;
            // the lower six bits stay zero.
            const bool qbit = (q[n / 8] >> (7 - n % 8)) & 1;
            ASSERT_EQ(pw[n], (p ? 0x80 : 0) | (qbit ? 0x40 : 0)) << n;
        }
        EXPECT_EQ(UnpackPwQ(pw), q);
    }
    // Q byte 0 is 0x41: its bits 1 and 7 (counting from the most significant) are set.
    const auto pw = PackPw(q, false);
    EXPECT_EQ(pw[0], 0x00);
    EXPECT_EQ(pw[1], 0x40);
    EXPECT_EQ(pw[7], 0x40);
}

TEST(SubChannel, AgreesWithTheVirtualRecordersEncoder) {
    const struct {
        int track, index;
        int32_t relative, address;
    } cases[] = {{1, 1, 0, 0}, {1, 0, -150, -150}, {7, 1, 4499, 200000}, {0xAA, 1, 10, 300000}};
    for (const auto& c : cases) {
        // No control value is passed to their encoder, so the frames can agree only for
        // kControlData.
        vdrive::QPosition pos;
        pos.track = static_cast<uint8_t>(c.track);
        pos.index = static_cast<uint8_t>(c.index);
        pos.relative = c.relative;
        pos.absolute_lba = c.address;
        QFrame theirs{};
        vdrive::encode_q(pos, theirs.data());
        const QFrame mine = QPosition(kControlData, c.track, c.index, c.relative, c.address);
        EXPECT_EQ(mine, theirs) << c.track << " " << c.address;
        for (bool p : {false, true}) {
            std::array<uint8_t, 96> pw{};
            vdrive::encode_raw_pw(theirs.data(), p, pw.data());
            EXPECT_EQ(PackPw(mine, p), pw);
        }
    }
}

}  // namespace
}  // namespace rv::test
