#include "record/record_verify.h"

#include <cstring>

#include "core/block_sizes.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"

namespace rv {

namespace {

// Read errors this close to the track's end are the drive's run-out, not a mismatch.
constexpr int32_t kRunOutTolerance = 150;

}  // namespace

Status OpenVerify(Recording& r) {
    const FsTree& tree = *r.s.tree;
    r.verify_base = RewritesInPlace(tree.kind) ? 0 : static_cast<int32_t>(tree.layout.startAddress);
    if (const Status s = disc::OpenReader(r.d, r.s.track.data_mode, kSpeedMaximum, 0, &r.reader);
        Failed(s))
        return s;
    r.readback.assign(static_cast<size_t>(r.s.batch_size) * kSlotSectorBytes, 0);
    return Status::kOk;
}

Status VerifyBatch(Recording& r, int32_t position, int32_t count) {
    disc::DiscReader& reader = *r.reader;
    const uint32_t size = reader.SectorSize();
    const uint32_t in = r.s.track.sector_size;
    const int32_t address = r.verify_base + position;
    const int32_t data_start = static_cast<int32_t>(r.s.tree->layout.dataStart);
    const int32_t tail = r.s.track.read_size - kRunOutTolerance;
    bool whole = reader.Read(r.readback.data(), static_cast<uint32_t>(address),
                             static_cast<uint32_t>(count)) == Status::kOk;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* got = r.readback.data() + static_cast<size_t>(i) * size;
        if (!whole) {
            const Status s = reader.Read(got, static_cast<uint32_t>(address + i), 1);
            if (Failed(s)) {
                if (position + i >= tail) continue;
                return s;
            }
        }
        if (address + i < data_start) continue;
        // The stream's sector as it was converted for the drive: user data at 0 (mode 1)
        // or behind the 8-byte sub-header (mode 2).
        const uint8_t* want = r.transfer.data() + static_cast<size_t>(i) * in;
        const uint32_t off = in == kBlockBytes ? 0 : 8;
        const uint32_t got_off = size == kBlockBytes ? 0 : 8;
        if (std::memcmp(got + got_off, want + off, kBlockBytes) != 0 && position + i < tail) {
            r.p.sectors_done.fetch_add(i);
            return Status::kVerifyMismatch;
        }
    }
    return Status::kOk;
}

void CloseVerify(Recording& r) {
    // Closing puts the drive's block length and speeds back.
    r.reader.reset();
}

}  // namespace rv
