// The disc sector reader: reads sectors of the disc in a drive in one of the CD data
// modes (or 2048-byte sectors on DVD), with retries, optional zero-fill and a block
// length fallback for drives without READ CD. Handles 5001 to 5024.
#pragma once

#include <cstdint>

namespace rv {

inline constexpr int kDiscReaderHandleBase = 5001;

// Data modes.
inline constexpr int32_t kReadAudio = 0x2000;  // 2352-byte sectors
inline constexpr int32_t kReadMode1 = 0x4000;  // 2048-byte sectors (CD mode 1, DVD)
inline constexpr int32_t kReadMode2 = 0x8000;  // 2336-byte sectors
// Open flags.
inline constexpr uint32_t kReadWithQ = 0x100000;      // raw sectors with Q, 2368 bytes each
inline constexpr uint32_t kReadWithRawPw = 0x200000;  // raw sectors with P-W, 2448 bytes each
inline constexpr uint32_t kReadZeroFill = 0x1;        // a read that keeps failing gives zeros, 0
inline constexpr uint32_t kReadNoRetries = 0x80000000u;

// Opens a reader: 0; 22 bad drive handle; 23 engine not started or the disc not yet
// recognised; 27 all slots taken. Sets the drive's speeds to (read_speed, maximum).
int DiscReaderOpen(int* reader, int drive_handle, int32_t data_mode, int32_t read_speed,
                   uint32_t flags);
// Reads `count` sectors from `first` into `buffer` (count x the reader's sector size).
int DiscReaderRead(int reader, uint8_t* buffer, uint32_t first, uint32_t count);
// Restores a changed block length, sets both speeds to maximum, frees the slot.
int DiscReaderClose(int reader);
// Bytes per sector the reader returns; 0 for a bad handle.
uint32_t DiscReaderSectorSize(int reader);

}  // namespace rv
