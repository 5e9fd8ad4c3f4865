// The input stream: a ring of sector batches between the input thread that produces an
// image's sectors and the record threads of the drives that consume them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/aligned_buffer.h"
#include "core/block_sizes.h"
#include "core/status.h"
#include "disc/disc_drive.h"
#include "fs/fs_types.h"
#include "platform/platform.h"
#include "record/record_progress.h"

namespace rv {

// Open flags (the recording mode the caller gives, carried to the record thread).
inline constexpr uint32_t kOpenTao = 0x0001;
inline constexpr uint32_t kOpenSao = 0x0002;
inline constexpr uint32_t kOpenRaw = 0x0004;
inline constexpr uint32_t kOpenIncremental = 0x0010;
inline constexpr uint32_t kOpenReserve = 0x0020;
inline constexpr uint32_t kOpenOverwrite = 0x0040;  // kind-2 tree: 0..271, then its start
inline constexpr uint32_t kOpenMultiSession = 0x0100;
inline constexpr uint32_t kOpenCloseDisc = 0x0200;
inline constexpr uint32_t kOpenCloseFunction6 = 0x0400;
inline constexpr uint32_t kOpenCdRom = 0x1000;
inline constexpr uint32_t kOpenMode2 = 0x2000;  // 2336-byte CD mode 2 sectors
inline constexpr uint32_t kOpenKeepOpen = 0x8000;
// Raw writing with the 16-byte P-Q sub-channel instead of raw P-W; kept as a track flag.
inline constexpr uint32_t kOpenRawPq = 0x100000;
inline constexpr uint32_t kTrackRawPq = kOpenRawPq;

// Track data modes.
inline constexpr int32_t kDataAudio = 0x2000;
inline constexpr int32_t kDataMode1 = 0x4000;
inline constexpr int32_t kDataMode2 = 0x8000;

// Thread states.
inline constexpr int32_t kInputOpened = 0;
inline constexpr int32_t kInputRunning = 1;
inline constexpr int32_t kInputFinished = 2;
inline constexpr int32_t kInputFailed = 4;

inline constexpr int32_t kInputKindImage = 4;
// Room for the largest sector a stream holds: raw, with its P-W sub-channel.
inline constexpr uint32_t kSlotSectorBytes = kRawSectorBytes + kSubchannelBytes;
inline constexpr uint32_t kMinSlots = 16;
inline constexpr uint32_t kMaxSlots = 4096;
inline constexpr uint32_t kMinBatch = 16;
// Sectors of the descriptor area an overwriting image rewrites before its jump.
inline constexpr int32_t kOverwriteJump = 272;
inline constexpr size_t kMaxConsumers = 8;

struct StreamSession {
    int32_t first_track = 0;
    int32_t track_count = 1;
    uint32_t flags = 0;
};

struct StreamTrack {
    int32_t start = 0;
    int32_t size = 0;       // sectors of the image
    int32_t read_size = 0;  // sectors the consumers take (run-out left to the drive)
    int32_t data_mode = kDataMode1;
    int32_t pregap = 150;
    uint32_t sector_size = kBlockBytes;
    uint32_t flags = 0;  // kTrackRawPq
    std::string isrc;    // 12 characters, or empty
};

// One batch of the ring. A slot is complete once `first` names its first sector: the
// producer copies the data and sets the count before it publishes `first`.
struct RingSlot {
    AlignedBuffer buffer;
    std::atomic<int32_t> first{-1};
    std::atomic<int32_t> count{0};
};

// One recording that takes the stream: the drive it records on (null for a copy to a
// sink) and its progress.
struct StreamConsumer {
    const DiscDrive* drive = nullptr;
    std::shared_ptr<RecordProgress> progress;
};

struct InputStream {
    InputStream* self = nullptr;
    int32_t input_kind = kInputKindImage;
    // kOk until the input thread fails; then why it failed.
    std::atomic<Status> status{Status::kOk};
    std::atomic<uint32_t> total{0};
    FsTree* tree = nullptr;
    uint32_t fill_index = 0;
    StreamSession session;
    StreamTrack track;
    std::string catalogue;  // media catalogue number (13 digits), or empty
    uint32_t open_flags = 0;
    uint32_t slot_count = 0;
    uint32_t batch_size = 0;
    uint32_t write_index = 0;
    std::atomic<int32_t> oldest_first{0};
    std::atomic<int32_t> produced{0};
    std::vector<RingSlot> slots;  // sized by start
    std::atomic<int32_t> thread_state{kInputOpened};
    // Set once the ring is primed or production has ended.
    os::Event ready{true, false};
    // Set by a consumer each time it moves past a batch: the producer waits on it for room.
    os::Event space{true, false};
    // Written by the input thread before it publishes the failed state.
    std::string error_path;
    // The recordings taking this stream, attached by the record call. The stream shares
    // each one's progress block, so a job outlives the stream's last look at it.
    os::Lock consumers_lock;
    std::array<StreamConsumer, kMaxConsumers> consumers;
    // Sectors of layer 0 a double-layer DVD+R recording of this stream is to get; 0 lets
    // the record thread choose.
    int32_t layer_break = 0;
    // Set when the engine stops: the producer gives up instead of waiting for space.
    std::atomic<bool> abandon{false};
    os::Thread thread;

    uint32_t ImageSectorSize() const { return track.sector_size; }
};

// The list of open streams. Every function takes the list's lock for itself.
// Appends a new stream; false when memory runs out.
bool AddStream(std::unique_ptr<InputStream> stream);
// The stream of a handle, or null when it is not in the list.
InputStream* FindStream(uintptr_t handle);
// Unlinks and frees one stream (its thread must have ended).
void RemoveStream(InputStream* stream);
// Stops every input thread and frees every stream (engine stop).
void FreeAllStreams();

// Consumers. Attach fails (false) when the stream has no free consumer entry; a drive
// attached already has its entry's progress replaced by the new recording's.
bool AttachConsumer(InputStream& s, const DiscDrive* drive,
                    std::shared_ptr<RecordProgress> progress);
void DetachConsumer(InputStream& s, const RecordProgress& progress);
// Detaches every consumer (the stream closes).
void DetachAllConsumers(InputStream& s);
// Calls `fn` for every attached recording's progress, under the stream's consumer lock.
template <typename Fn>
void ForEachConsumer(InputStream& s, Fn&& fn) {
    std::lock_guard<os::Lock> g(s.consumers_lock);
    for (StreamConsumer& c : s.consumers) {
        if (c.progress) fn(*c.progress);
    }
}
// The drives attached (for joining their recordings outside the consumer lock).
std::vector<const DiscDrive*> ConsumerDrives(InputStream& s);
// True when an attached drive holds a DVD medium (the stream's read sizes and batch).
bool ConsumerHoldsDvd(InputStream& s);
bool ConsumerHoldsDoubleLayer(InputStream& s);

// Ring sizing of the start call: kOk and the two counts, or kParameterError.
Status RingGeometry(uint32_t parameter, uint32_t* batch, uint32_t* slots);

// Sectors the consumers take from a track: its size, or 2 fewer for a track-at-once CD
// when those last two sectors are padding of the image (the drive writes its own
// run-out there); a track whose last sectors hold data is taken whole.
int32_t TrackReadSize(const StreamTrack& t, uint32_t open_flags, bool dvd,
                      uint32_t image_used_sectors);

// What the consumer's look for a batch found.
enum class BatchFind {
    kFound,   // the batch is there
    kNotYet,  // nothing can be taken now: wait
    kLost,    // the position is no longer held, or no batch starts there
};

// Consumer side: finds the batch that starts at `position`: kFound with *data pointing at
// its sectors in the ring and *count set. The sectors stay in place until the consumer
// moves its position past the batch: it may use them until then.
BatchFind FindBatch(InputStream& s, int32_t position, const uint8_t** data, int32_t* count,
                    uint32_t* cursor);
// As FindBatch, copying the batch into `out` (room for one batch of the stream's sector
// size).
BatchFind TakeBatch(InputStream& s, int32_t position, uint8_t* out, int32_t* count,
                    uint32_t* cursor);

}  // namespace rv
