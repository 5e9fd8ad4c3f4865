#include "disc/disc_reader.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/engine_state.h"
#include "device/mmc_commands.h"
#include "device/scsi_status.h"
#include "disc/disc_cache.h"
#include "disc/drive_speeds.h"

namespace rv {

namespace {

// One reader slot as kept in its 24-byte engine block; every field -1 while free.
struct ReaderSlot {
    int32_t drive_handle;
    int32_t read_cd;  // 1 = READ CD may be used
    int32_t data_mode;
    int32_t flags;
    int32_t saved_block_length;  // -1 = the drive's block length was not changed
};
static_assert(sizeof(ReaderSlot) <= kDiscReaderBlockBytes);

constexpr uint8_t kPageBlockDescriptor = 0x01;
constexpr uint8_t kModeSense6Allocation = 128;
constexpr size_t kBlockLengthOffset = 8;  // header 4 bytes, then the block descriptor

bool LoadSlot(int reader, ReaderSlot* slot) {
    if (!EngineStarted()) return false;
    if (reader < kDiscReaderHandleBase || reader >= kDiscReaderHandleBase + kDiscReaderSlots) {
        return false;
    }
    const auto& block = Engine().disc_readers[static_cast<size_t>(reader - kDiscReaderHandleBase)];
    if (!block) return false;
    std::memcpy(slot, block.get(), sizeof *slot);
    return slot->drive_handle != -1;
}

void StoreSlot(int reader, const ReaderSlot& slot) {
    auto& block = Engine().disc_readers[static_cast<size_t>(reader - kDiscReaderHandleBase)];
    std::memcpy(block.get(), &slot, sizeof slot);
}

uint32_t ModeSectorSize(int32_t data_mode) {
    switch (data_mode) {
        case kReadAudio:
            return 2352;
        case kReadMode2:
            return 2336;
        default:
            return 2048;
    }
}

uint32_t SlotSectorSize(const ReaderSlot& s, const DriveRecord& d) {
    const auto flags = static_cast<uint32_t>(s.flags);
    if (IsDvdKind(d.disc.media_kind)) return 2048;
    if (s.saved_block_length == -1) {
        if (flags & kReadWithQ) return 2368;
        if (flags & kReadWithRawPw) return 2448;
    }
    return ModeSectorSize(s.data_mode);
}

bool IsInvalidCommand(int status) {
    return status < 0 && SenseKeyOf(status) == 5 && AscOf(status) == 0x20;
}

// Writes `block_length` into the block descriptor of mode page 1 (MODE SENSE(6), then
// MODE SELECT(6)); `saved` receives the length it replaced.
int ChangeBlockLength(const Device& device, uint32_t block_length, int32_t* saved) {
    uint8_t page[kModeSense6Allocation] = {};
    if (int s = Code(mmc::ModeSense6(device, kPageBlockDescriptor, kModeSense6Allocation, page))) {
        return s;
    }
    // Without a block descriptor there is no block length to change.
    if (page[3] < 8) return 21;
    if (saved) *saved = static_cast<int32_t>(Be32(page + kBlockLengthOffset));
    PutBe32(page + kBlockLengthOffset, block_length);
    const uint32_t length = std::min<uint32_t>(page[0] + 1u, kModeSense6Allocation);
    return Code(mmc::ModeSelect6(device, page, static_cast<uint8_t>(length)));
}

// One read attempt.
int ReadOnce(ReaderSlot& slot, DriveRecord& d, uint8_t* buffer, uint32_t first, uint32_t count) {
    const Device& dev = d.device;
    const auto flags = static_cast<uint32_t>(slot.flags);
    if (IsDvdKind(d.disc.media_kind) || slot.saved_block_length != -1) {
        // With a changed block length the drive sends sectors of that length.
        const uint32_t size = SlotSectorSize(slot, d);
        return Code(mmc::Read12(dev, first, count, buffer, count * size));
    }
    int s = 0;
    if (flags & kReadWithQ) {
        s = Code(mmc::ReadCd(dev, 0, first, count, 0xF8, 2, buffer, count * 2368));
        if (s == 0) {
            for (uint32_t i = 0; i < count; ++i) std::memset(buffer + i * 2368 + 2364, 0, 4);
        }
    } else if (flags & kReadWithRawPw) {
        s = Code(mmc::ReadCd(dev, 0, first, count, 0xF8, 1, buffer, count * 2448));
    } else {
        const uint8_t byte9 = slot.data_mode == kReadMode2 ? 0x58 : 0x10;
        s = Code(mmc::ReadCd(dev, 0, first, count, byte9, 0, buffer,
                             count * ModeSectorSize(slot.data_mode)));
    }
    if (!IsInvalidCommand(s) || slot.read_cd != 1) return s;
    // The drive has no READ CD: set the block length of the data mode, read with READ(10).
    slot.read_cd = 0;
    const uint32_t size = ModeSectorSize(slot.data_mode);
    int32_t saved = -1;
    if (int m = ChangeBlockLength(dev, size, &saved)) return m;
    slot.saved_block_length = saved;
    return Code(mmc::Read10(dev, first, count, buffer, count * size));
}

}  // namespace

int DiscReaderOpen(int* reader, int drive_handle, int32_t data_mode, int32_t read_speed,
                   uint32_t flags) {
    if (!EngineStarted()) return 23;
    DriveRecord* d = LookupDrive(drive_handle);
    if (!d) return 22;
    if (!DiscKnown(*d)) return 23;
    auto& blocks = Engine().disc_readers;
    for (int i = 0; i < kDiscReaderSlots; ++i) {
        ReaderSlot slot;
        if (!blocks[static_cast<size_t>(i)]) continue;
        std::memcpy(&slot, blocks[static_cast<size_t>(i)].get(), sizeof slot);
        if (slot.drive_handle != -1) continue;
        slot = {drive_handle, 1, data_mode, static_cast<int32_t>(flags), -1};
        StoreSlot(kDiscReaderHandleBase + i, slot);
        SetDriveSpeeds(*d, read_speed, kSpeedMaximum);
        if (reader) *reader = kDiscReaderHandleBase + i;
        return 0;
    }
    return 27;
}

uint32_t DiscReaderSectorSize(int reader) {
    ReaderSlot slot;
    if (!LoadSlot(reader, &slot)) return 0;
    DriveRecord* d = LookupDrive(slot.drive_handle);
    return d ? SlotSectorSize(slot, *d) : 0;
}

int DiscReaderRead(int reader, uint8_t* buffer, uint32_t first, uint32_t count) {
    ReaderSlot slot;
    if (!LoadSlot(reader, &slot) || !buffer) return 22;
    DriveRecord* d = LookupDrive(slot.drive_handle);
    if (!d) return 22;
    // Every transfer length must fit the 32-bit data length of a command.
    if (count > 0x7FFFFFFFu / 2448) return 22;
    const int attempts = (static_cast<uint32_t>(slot.flags) & kReadNoRetries) ? 1 : 3;
    int s = 0;
    for (int i = 0; i < attempts; ++i) {
        s = ReadOnce(slot, *d, buffer, first, count);
        StoreSlot(reader, slot);
        if (s == 0) return 0;
    }
    const auto flags = static_cast<uint32_t>(slot.flags);
    if (flags & kReadZeroFill) {
        const bool raw = slot.saved_block_length == -1 && !IsDvdKind(d->disc.media_kind) &&
                         (flags & (kReadWithQ | kReadWithRawPw));
        if (!raw) std::memset(buffer, 0, static_cast<size_t>(count) * SlotSectorSize(slot, *d));
        return 0;
    }
    return s;
}

int DiscReaderClose(int reader) {
    ReaderSlot slot;
    if (!LoadSlot(reader, &slot)) return 22;
    DriveRecord* d = LookupDrive(slot.drive_handle);
    if (d) {
        if (slot.saved_block_length != -1) {
            ChangeBlockLength(d->device, static_cast<uint32_t>(slot.saved_block_length), nullptr);
        }
        SetDriveSpeeds(*d, kSpeedMaximum, kSpeedMaximum);
    }
    std::memset(Engine().disc_readers[static_cast<size_t>(reader - kDiscReaderHandleBase)].get(),
                0xFF, kDiscReaderBlockBytes);
    return 0;
}

}  // namespace rv
