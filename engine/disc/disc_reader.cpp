/*
 * Reads sectors with READ CD on a CD and READ(12) on a DVD, and falls back to a changed block
 * length when the drive rejects READ CD. OpenReader takes the media kind from the cache and builds
 * the reader, Read repeats ReadOnce, and Close undoes what the reader changed.
 * `saved_block_length_` links them: it holds the length to restore, and any value but -1 also
 * switches the read command and the sector size. A caller must therefore ask SectorSize() again
 * after a read, as the fallback drops the sub-channel bytes.
 */
#include "disc/disc_reader.h"

#include <algorithm>
#include <cstring>

#include "core/block_sizes.h"
#include "device/mmc_commands.h"
#include "device/scsi_status.h"
#include "disc/disc_cache.h"
#include "disc/drive_speeds.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint8_t kPageBlockDescriptor = 0x01;
constexpr uint8_t kModeSense6Allocation = 128;
constexpr size_t kBlockLengthOffset = 8;  // header 4 bytes, then the block descriptor
constexpr uint32_t kSectorWithQBytes = kRawSectorBytes + 16;
constexpr uint32_t kSectorWithRawPwBytes = kRawSectorBytes + kSubchannelBytes;

// Any value other than audio and mode 2 counts as mode 1.
uint32_t ModeSectorSize(int32_t data_mode) {
    switch (data_mode) {
        case kReadAudio:
            return kRawSectorBytes;
        case kReadMode2:
            return kMode2SectorBytes;
        default:
            return kBlockBytes;
    }
}

// Sense key 5 with code 0x20 means the drive does not know the command. Other errors, such as an
// unreadable sector, must not start the block length fallback.
bool IsInvalidCommand(Status status) {
    return IsSense(status) && SenseKeyOf(status) == 5 && AscOf(status) == 0x20;
}

// Writes `block_length` into the block descriptor of mode page 1 (MODE SENSE(6), then
// MODE SELECT(6)); `saved` receives the length it replaced.
Status ChangeBlockLength(const Device& device, uint32_t block_length, int64_t* saved) {
    uint8_t page[kModeSense6Allocation] = {};
    if (const Status s = mmc::ModeSense6(device, kPageBlockDescriptor, kModeSense6Allocation, page);
        Failed(s)) {
        return s;
    }
    // Without a block descriptor there is no block length to change.
    if (page[3] < 8) return Status::kInternalError;
    // Held in 64 bits, so no 32-bit length can be mistaken for the -1 that means unchanged.
    if (saved) *saved = Be32(page + kBlockLengthOffset);
    PutBe32(page + kBlockLengthOffset, block_length);
    // page[0] does not count itself, so 23 there means 24 bytes to send. The cap keeps the length
    // inside the buffer and within one byte.
    const uint32_t length = std::min<uint32_t>(page[0] + 1u, kModeSense6Allocation);
    return Status(mmc::ModeSelect6(device, page, static_cast<uint8_t>(length)));
}

}  // namespace

namespace disc {

DiscReader::DiscReader(DiscDrive& drive, int32_t media_kind, int32_t data_mode, int32_t read_speed,
                       uint32_t flags)
    : drive_(drive), dvd_(IsDvdKind(media_kind)), data_mode_(data_mode), flags_(flags) {
    SetDriveSpeeds(drive_, read_speed, kSpeedMaximum);
}

DiscReader::~DiscReader() {
    Close();
}

uint32_t DiscReader::SectorSize() const {
    if (dvd_) return kBlockBytes;
    if (saved_block_length_ == -1) {
        if (flags_ & kReadWithQ) return kSectorWithQBytes;
        if (flags_ & kReadWithRawPw) return kSectorWithRawPwBytes;
    }
    return ModeSectorSize(data_mode_);
}

Status DiscReader::ReadOnce(uint8_t* buffer, uint32_t first, uint32_t count) {
    const Device& dev = drive_.device;
    if (dvd_ || saved_block_length_ != -1) {
        // With a changed block length the drive sends sectors of that length.
        return Status(mmc::Read12(dev, first, count, buffer, count * SectorSize()));
    }
    Status s = Status::kOk;
    if (flags_ & kReadWithQ) {
        s = mmc::ReadCd(dev, 0, first, count, 0xF8, 2, buffer, count * kSectorWithQBytes);
        if (Ok(s)) {
            for (uint32_t i = 0; i < count; ++i) {
                // Clears bytes 2364 to 2367 of each 2368-byte sector, the end of its 16 Q bytes.
                std::memset(buffer + i * kSectorWithQBytes + kSectorWithQBytes - 4, 0, 4);
            }
        }
    } else if (flags_ & kReadWithRawPw) {
        s = mmc::ReadCd(dev, 0, first, count, 0xF8, 1, buffer, count * kSectorWithRawPwBytes);
    } else {
        // 0x58 asks for subheader, user data and error correction bytes, 8 + 2048 + 280 = 2336;
        // 0x10 asks for user data alone.
        const uint8_t byte9 = data_mode_ == kReadMode2 ? 0x58 : 0x10;
        s = mmc::ReadCd(dev, 0, first, count, byte9, 0, buffer, count * ModeSectorSize(data_mode_));
    }
    if (!IsInvalidCommand(s) || !read_cd_) return s;
    // The drive has no READ CD: set the block length of the data mode, read with READ(10).
    read_cd_ = false;
    const uint32_t size = ModeSectorSize(data_mode_);
    int64_t saved = -1;
    if (Status m = ChangeBlockLength(dev, size, &saved); Failed(m)) return m;
    // Recorded only once the change succeeded, so Close restores nothing that was not replaced.
    // Later reads take the READ(12) branch.
    saved_block_length_ = saved;
    return Status(mmc::Read10(dev, first, count, buffer, count * size));
}

Status DiscReader::Read(uint8_t* buffer, uint32_t first, uint32_t count) {
    if (!buffer) return Status::kParameterError;
    // Every transfer length must fit the 32-bit data length of a command.
    if (count > 0x7FFFFFFFu / kSectorWithRawPwBytes) return Status::kParameterError;
    const int attempts = (flags_ & kReadNoRetries) ? 1 : 3;
    Status s = Status::kOk;
    for (int i = 0; i < attempts; ++i) {
        s = ReadOnce(buffer, first, count);
        if (Ok(s)) return s;
    }
    // The caller gets kOk and cannot tell these zeros from data. Sub-channel reads are not zeroed,
    // so their buffer stays as the attempts left it.
    if (flags_ & kReadZeroFill) {
        const bool raw =
            saved_block_length_ == -1 && !dvd_ && (flags_ & (kReadWithQ | kReadWithRawPw));
        if (!raw) std::memset(buffer, 0, static_cast<size_t>(count) * SectorSize());
        return Status::kOk;
    }
    return s;
}

void DiscReader::Close() {
    // Lets an explicit Close be followed by the destructor, and keeps an abandoned reader from
    // sending commands.
    if (closed_) return;
    closed_ = true;
    if (saved_block_length_ != -1) {
        ChangeBlockLength(drive_.device, static_cast<uint32_t>(saved_block_length_), nullptr);
    }
    SetDriveSpeeds(drive_, kSpeedMaximum, kSpeedMaximum);
}

Status OpenReader(DiscDrive& drive, int32_t data_mode, int32_t read_speed, uint32_t flags,
                  std::optional<DiscReader>* reader) {
    // The disc must be recognised (or being recognised, its kind already known).
    const std::optional<int32_t> kind = drive.disc_cache.KindForReading();
    if (!kind) return Status::kSequenceError;
    // emplace destroys a reader already held before building the new one, so the old one's Close
    // cannot undo the new speeds.
    reader->emplace(drive, *kind, data_mode, read_speed, flags);
    return Status::kOk;
}

}  // namespace disc

}  // namespace rv
