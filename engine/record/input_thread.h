// The input thread of a stream: runs the structure writer over the stream's tree and
// pushes the sectors, batch by batch, into the ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/status.h"
#include "fs/sector_sink.h"
#include "record/input_stream.h"

namespace rv {

// Input thread end codes (the reply value of its trace line).
inline constexpr int kInputThreadFinished = 1002;
inline constexpr int kInputThreadFailed = 1004;

// Starts the input thread (128 KB stack). False when it cannot be started.
bool StartInputThread(InputStream& s);
// Sizes the opened stream's ring by `parameter` (batch sectors in the high half, megabytes
// in the low half) and starts its input thread: kSequenceError when it was started
// already, kParameterError for a ring that does not fit.
Status StartStream(InputStream& s, uint32_t parameter);

// The sink the writer feeds: numbers the sectors as the stream does (0 up, and for an
// overwriting image 0 to 271 followed by the tree's start address onward), converts
// them to the stream's sector size and pushes them into the ring.
class RingSink : public SectorSink {
  public:
    RingSink(InputStream& s, uint32_t writer_sector_size, int32_t jump_to);
    Status write(const uint8_t* sectors, uint32_t count) override;
    // A batch of the stream's own sector size goes into its slot as it is: the slot's
    // buffer and the writer's change places.
    bool take(AlignedBuffer& buffer, size_t bytes, uint32_t count, Status* status) override;
    size_t batchBytes(uint32_t sectors, uint32_t sector_size) const override;

  private:
    Status Push(const uint8_t* sectors, uint32_t count);
    InputStream& s_;
    uint32_t in_size_;
    int32_t jump_to_;
    int32_t next_ = 0;
};

// Pushes one batch of `n` sectors (the stream's sector size) starting at `first`: kOk,
// kAborted when no consumer records from the stream any more, kInternalError for a batch
// larger than a slot.
Status PushBatch(InputStream& s, const uint8_t* data, int32_t first, int32_t n);
// As PushBatch, handing `buffer` (a slot's size) to the slot in place of a copy; `buffer`
// then holds the slot's earlier one. On a failure it is left as it was.
Status PushOwnedBatch(InputStream& s, AlignedBuffer& buffer, int32_t first, int32_t n);
// Bytes of one slot's buffer.
size_t SlotBytes(const InputStream& s);

}  // namespace rv
