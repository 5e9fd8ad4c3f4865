// The disc sector reader: reads sectors of the disc in a drive in one of the CD data
// modes (or 2048-byte sectors on DVD), with retries, optional zero-fill and a block
// length fallback for drives without READ CD. Engine code holds a DiscReader on the
// drive directly; closing it (or its end) puts the drive's block length and speeds back.
#pragma once

#include <cstdint>
#include <optional>

#include "core/status.h"
#include "disc/disc_drive.h"

namespace rv {

// Data modes.
inline constexpr int32_t kReadAudio = 0x2000;  // 2352-byte sectors
inline constexpr int32_t kReadMode1 = 0x4000;  // 2048-byte sectors (CD mode 1, DVD)
inline constexpr int32_t kReadMode2 = 0x8000;  // 2336-byte sectors
// Open flags.
inline constexpr uint32_t kReadWithQ = 0x100000;      // raw sectors with Q, 2368 bytes each
inline constexpr uint32_t kReadWithRawPw = 0x200000;  // raw sectors with P-W, 2448 bytes each
inline constexpr uint32_t kReadZeroFill = 0x1;        // a read that keeps failing gives zeros, 0
inline constexpr uint32_t kReadNoRetries = 0x80000000u;

namespace disc {

class DiscReader {
  public:
    // A reader of the disc in `drive`, whose media kind the cache gives as `media_kind`.
    // Sets the drive's speeds to (read_speed, maximum).
    DiscReader(DiscDrive& drive, int32_t media_kind, int32_t data_mode, int32_t read_speed,
               uint32_t flags);
    // Close, unless it was called.
    ~DiscReader();
    DiscReader(const DiscReader&) = delete;
    DiscReader& operator=(const DiscReader&) = delete;

    // Reads `count` sectors from `first` into `buffer` (count x SectorSize() bytes).
    Status Read(uint8_t* buffer, uint32_t first, uint32_t count);
    // Bytes per sector the reader returns.
    uint32_t SectorSize() const;
    // Restores a changed block length and sets both speeds to maximum.
    void Close();

    // Forgets the reader's changes without sending the drive anything (the drive is gone).
    void Abandon() { closed_ = true; }
    DiscDrive& drive() const { return drive_; }

  private:
    Status ReadOnce(uint8_t* buffer, uint32_t first, uint32_t count);

    DiscDrive& drive_;
    bool dvd_;
    int32_t data_mode_;
    uint32_t flags_;
    bool read_cd_ = true;  // READ CD may be used
    // The drive's block length before the reader changed it; -1 while unchanged.
    int64_t saved_block_length_ = -1;
    bool closed_ = false;
};

// Opens a reader of the disc in `drive` into `*reader` (in place of one it held): kOk,
// or kSequenceError while the disc is not yet recognised (its media kind unknown).
Status OpenReader(DiscDrive& drive, int32_t data_mode, int32_t read_speed, uint32_t flags,
                  std::optional<DiscReader>* reader);

}  // namespace disc

}  // namespace rv
