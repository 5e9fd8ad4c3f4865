// The Q sub-channel of a CD frame (ECMA-130 22, Red Book; MMC for the ISRC packing) and
// the P-Q (16 bytes) and raw P-W (96 bytes) forms in which raw writing sends it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rv {

using QFrame = std::array<uint8_t, 12>;

inline constexpr uint8_t kControlAudio = 0x0;
inline constexpr uint8_t kControlPreEmphasis = 0x1;
inline constexpr uint8_t kControlData = 0x4;
inline constexpr int kLeadOutTrack = 0xAA;

// CRC-16 with the polynomial x^16 + x^12 + x^5 + 1 (0x1021), initial value 0.
uint16_t QCrc(const uint8_t* data, size_t length);

// Stores the inverted CRC of bytes 0-9 in bytes 10-11, most significant byte first.
void SetQCrc(QFrame& q);
// True when bytes 10-11 hold the inverted CRC of bytes 0-9.
bool QCrcValid(const QFrame& q);

// ADR 1 in the program area and lead-out: track (BCD; 0xAA for the lead-out as it is),
// index, relative time (frames within the track, or counting down in the pre-gap) and
// the absolute time of `address`.
QFrame QPosition(uint8_t control, int track, int index, int32_t relative_frames, int32_t address);
// A lead-in (table of contents) frame: the point, the running time since the start of
// the lead-in, and the point's own minutes, seconds and frames, given as numbers and
// stored in BCD; points of 100 and up (0xA0, 0xB0, 0xC0, ...) are stored as they are.
QFrame QTocPoint(uint8_t control, uint8_t adr, int point, int32_t running_frames, int pmin,
                 int psec, int pframe);
// ADR 2: the 13 digits of the media catalogue number and the absolute frame of
// `address`. False for a text that is not 13 digits.
bool QCatalogue(uint8_t control, const char* digits, int32_t address, QFrame* out);
// ADR 3: the ISRC (2 country and 3 owner characters 0-9 A-Z as 6-bit codes, then 7
// digits) and the absolute frame. False for a text that is not a well-formed ISRC.
bool QIsrc(uint8_t control, const char* isrc, int32_t address, QFrame* out);

// The 16-byte P-Q form: the 12 Q bytes, 3 zero bytes, and a byte whose bit 7 is P.
std::array<uint8_t, 16> PackPq(const QFrame& q, bool p);
// The 96-byte raw P-W form: byte n carries P in bit 7 and Q bit n (most significant bit
// of Q byte 0 first) in bit 6; R to W are zero.
std::array<uint8_t, 96> PackPw(const QFrame& q, bool p);
// The Q frame of a raw P-W block (the inverse of PackPw).
QFrame UnpackPwQ(const std::array<uint8_t, 96>& pw);

}  // namespace rv
