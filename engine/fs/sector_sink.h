// Where an image's sectors go, in ascending order, and the emitter that fills them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/aligned_buffer.h"
#include "core/block_sizes.h"
#include "core/status.h"

namespace rv {

// Receives `count` whole sectors of the image's sector size (2048, or 2336 with XA
// sub-headers), in ascending order. A failed result (the stream was aborted, a write
// failed) ends the writer with that status.
class SectorSink {
  public:
    virtual ~SectorSink() = default;
    virtual Status write(const uint8_t* sectors, uint32_t count) = 0;
    // A sink that keeps batches may take the emitter's batch buffer itself rather than a
    // copy: it returns true, sets *status, and leaves in `buffer` one of the same size
    // (`bytes`, as batchBytes gave) for the emitter to clear and fill next. False: the
    // emitter calls write instead.
    virtual bool take(AlignedBuffer& buffer, size_t bytes, uint32_t count, Status* status) {
        (void)buffer, (void)bytes, (void)count, (void)status;
        return false;
    }
    // Size of the emitter's batch buffer for batches of `sectors` sectors of `sector_size`
    // bytes: at least their size, as large as the buffers the sink hands back.
    virtual size_t batchBytes(uint32_t sectors, uint32_t sector_size) const {
        return static_cast<size_t>(sectors) * sector_size;
    }
};

// The CD-ROM XA sub-header in front of a Mode 2 sector's user data.
inline constexpr uint32_t kXaSubheaderBytes = 8;
// Its submodes.
inline constexpr uint8_t kSubmodeData = 0x08;
inline constexpr uint8_t kSubmodeEndOfRecord = 0x09;  // descriptors, tables, directories
inline constexpr uint8_t kSubmodeEndOfFile = 0x89;    // a file's last sector

// Fills one sector at a time in a batch and hands full batches to the sink. Every
// sector starts zeroed; with XA the 8-byte sub-header goes in front of the 2048 user
// bytes and 280 zero bytes follow them. A sector is cleared when it becomes the current
// one, not the whole batch ahead: most of an image is file data that overwrites it.
class SectorEmitter {
  public:
    // `first` is the absolute number of the first sector; `jump_to`, when non-zero,
    // makes the counter jump from 272 to it (an image that rewrites the descriptor area
    // of an earlier session in place).
    SectorEmitter(SectorSink& sink, uint32_t sector_size, uint32_t first, uint32_t jump_to = 0,
                  uint32_t batch_sectors = 64);
    ~SectorEmitter();
    SectorEmitter(const SectorEmitter&) = delete;
    SectorEmitter& operator=(const SectorEmitter&) = delete;

    // User data of the current sector (2048 bytes).
    uint8_t* data() { return batch_.get() + used_ * size_ + header(); }
    // Emits the current sector with its submode.
    Status emit(uint8_t submode);
    // Emits zero sectors until the next sector's absolute number is `absolute`.
    Status padTo(uint32_t absolute, uint8_t submode = kSubmodeData);
    // Up to `want` contiguous user-data sectors of the batch (2048-byte sectors only),
    // to be filled and then emitted by `emitFilled`. Only the first is cleared: the
    // caller writes every byte of the others it emits.
    uint8_t* reserve(uint32_t want, uint32_t* got);
    Status emitFilled(uint32_t count, uint8_t last_submode);
    bool contiguous() const { return size_ == kBlockBytes; }

    uint32_t counter() const { return counter_; }
    uint32_t next() const { return first_ + counter_; }
    Status status() const { return status_; }
    // Hands the partly filled batch to the sink.
    Status flush();

  private:
    uint32_t header() const { return size_ == kBlockBytes ? 0 : kXaSubheaderBytes; }
    void advance(uint8_t submode);
    // Clears the current sector unless it is below clean_end_.
    void clearCurrent();

    SectorSink& sink_;
    uint32_t size_;
    uint32_t first_;
    uint32_t jump_to_;
    uint32_t capacity_;
    AlignedBuffer batch_;
    uint32_t used_ = 0;
    size_t clean_end_ = 0;  // the batch's bytes below this are cleared or promised
    uint32_t counter_ = 0;
    Status status_ = Status::kOk;
};

// A byte stream over the emitter: bytes fill sectors one after another, a sector
// being emitted as soon as it is full; `finish` emits a partly filled last sector.
class SectorStream {
  public:
    SectorStream(SectorEmitter& emitter, uint8_t submode) : e_(emitter), submode_(submode) {}
    Status put(const uint8_t* bytes, size_t n);
    Status finish();
    // Fill of the current sector.
    uint32_t fill() const { return fill_; }

  private:
    SectorEmitter& e_;
    uint8_t submode_;
    uint32_t fill_ = 0;
};

// A sink that keeps every sector in memory.
class MemorySink : public SectorSink {
  public:
    explicit MemorySink(uint32_t sector_size = kBlockBytes) : size_(sector_size) {}
    Status write(const uint8_t* sectors, uint32_t count) override {
        bytes.insert(bytes.end(), sectors, sectors + static_cast<size_t>(count) * size_);
        return Status::kOk;
    }
    uint32_t sectors() const { return static_cast<uint32_t>(bytes.size() / size_); }
    const uint8_t* sector(uint32_t i) const {
        return bytes.data() + static_cast<size_t>(i) * size_;
    }
    std::vector<uint8_t> bytes;

  private:
    uint32_t size_;
};

}  // namespace rv
