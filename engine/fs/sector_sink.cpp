/*
 * Packs an image's sectors into batches and passes them to a sink in order. Callers fill data()
 * and then emit it; a full batch goes out by itself, the last partial one through flush(). The
 * first failed status sticks: later emits do nothing but return it. SectorStream cuts a run of
 * bytes into such sectors.
 */
#include "fs/sector_sink.h"

#include <algorithm>
#include <cstring>

#include "core/block_sizes.h"
#include "fs/fs_types.h"

namespace rv {

SectorEmitter::SectorEmitter(SectorSink& sink, uint32_t sector_size, uint32_t first,
                             uint32_t jump_to, uint32_t batch_sectors)
    : sink_(sink),
      size_(sector_size),
      first_(first),
      jump_to_(jump_to),
      capacity_(std::max(1u, batch_sectors)),
      batch_(std::max(sink.batchBytes(capacity_, sector_size),
                      static_cast<size_t>(capacity_) * sector_size)) {
    clearCurrent();
}

// Nothing is flushed here: sectors still in the batch are dropped unless flush() ran before.
SectorEmitter::~SectorEmitter() = default;

void SectorEmitter::advance(uint8_t submode) {
    if (header()) {
        uint8_t* h = batch_.get() + static_cast<size_t>(used_) * size_;
        // Sub-header: file 0, channel 0, submode, coding 0, twice.
        h[0] = h[1] = h[3] = h[4] = h[5] = h[7] = 0;
        h[2] = h[6] = submode;
    }
    ++used_;
    ++counter_;
    // Tested after the increment, so sector 271 is followed directly by jump_to_.
    if (jump_to_ != 0 && counter_ == kInPlaceFront) counter_ = jump_to_;
}

void SectorEmitter::clearCurrent() {
    const size_t end = (static_cast<size_t>(used_) + 1) * size_;
    if (end <= clean_end_) return;
    std::memset(batch_.get() + clean_end_, 0, end - clean_end_);
    clean_end_ = end;
}

Status SectorEmitter::emit(uint8_t submode) {
    if (Failed(status_)) return status_;
    advance(submode);
    if (used_ == capacity_) return flush();
    clearCurrent();
    return Status::kOk;
}

Status SectorEmitter::padTo(uint32_t absolute, uint8_t submode) {
    while (Ok(status_) && next() < absolute) emit(submode);
    return status_;
}

uint8_t* SectorEmitter::reserve(uint32_t want, uint32_t* got) {
    *got = std::min(want, capacity_ - used_);
    // Raising clean_end_ keeps emit() from zeroing what the caller has filled: with 2048-byte
    // sectors, an empty batch and four reserved, it becomes 8192, so the sectors at 2048, 4096 and
    // 6144 pass clearCurrent() untouched.
    clean_end_ = std::max(clean_end_, static_cast<size_t>(used_ + *got) * size_);
    return data();
}

Status SectorEmitter::emitFilled(uint32_t count, uint8_t last_submode) {
    for (uint32_t i = 0; i < count && Ok(status_); ++i)
        emit(i + 1 == count ? last_submode : kSubmodeData);
    // Reserved sectors left unfilled are cleared as they become current.
    const size_t current_end = (static_cast<size_t>(used_) + 1) * size_;
    if (clean_end_ > current_end) {
        clean_end_ = static_cast<size_t>(used_) * size_;
        clearCurrent();
    }
    return status_;
}

Status SectorEmitter::flush() {
    if (Failed(status_) || used_ == 0) return status_;
    // The next batch finds this batch's sectors in the buffer or, from a sink that took
    // the buffer, whatever the one it gave back held: nothing in it is clear.
    if (!sink_.take(batch_, batch_.size(), used_, &status_))
        status_ = sink_.write(batch_.get(), used_);
    used_ = 0;
    clean_end_ = 0;
    clearCurrent();
    return status_;
}

Status SectorStream::put(const uint8_t* bytes, size_t n) {
    while (n > 0) {
        size_t room = kBlockBytes - fill_;
        size_t take = std::min(room, n);
        // data() is asked again on each pass because emit() may have flushed and changed the
        // buffer. Of 3000 bytes put into an empty sector, 2048 are emitted and 952 wait.
        std::memcpy(e_.data() + fill_, bytes, take);
        fill_ += static_cast<uint32_t>(take);
        bytes += take;
        n -= take;
        if (fill_ == kBlockBytes) {
            fill_ = 0;
            if (Status s = e_.emit(submode_); Failed(s)) return s;
        }
    }
    return e_.status();
}

Status SectorStream::finish() {
    // put() has already emitted an exactly full sector, so a zero fill_ means nothing is waiting
    // and no empty sector is added.
    if (fill_ == 0) return e_.status();
    fill_ = 0;
    return e_.emit(submode_);
}

}  // namespace rv
