/*
 * Streams image sectors to a file, skipping writes for batches that are entirely zero. `position_`
 * advances with every batch, while `written_` marks where the last real write ended; a gap between
 * them is a pending hole. Call finish() after the last write, or a trailing hole is missing from
 * the file's length.
 */
#include "fs/file_sink.h"

#include <cstring>

#include "core/block_sizes.h"
#include "core/source_files.h"

namespace rv {

namespace {

// Comparing the block with itself shifted by one byte proves that every byte equals the first,
// which is zero.
bool Zero(const uint8_t* p, size_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

}  // namespace

FileImageSink::FileImageSink(os::File& file, uint32_t sector_size, bool keep_xa)
    : file_(file), in_size_(sector_size), out_size_(keep_xa ? sector_size : kBlockBytes) {}

Status FileImageSink::write(const uint8_t* sectors, uint32_t count) {
    const uint8_t* out = sectors;
    size_t bytes = static_cast<size_t>(count) * out_size_;
    if (out_size_ != in_size_) {
        // Grows only when a larger batch arrives; otherwise the buffer is reused.
        if (buf_.size() < bytes) buf_ = AlignedBuffer(bytes);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(buf_.get() + static_cast<size_t>(i) * kBlockBytes,
                        sectors + static_cast<size_t>(i) * in_size_ + kXaSubheaderBytes,
                        kBlockBytes);
        out = buf_.get();
    }
    sectors_ += count;
    if (Zero(out, bytes)) {
        position_ += bytes;
        return Status::kOk;
    }
    // Seeks only when a hole was skipped.
    if (written_ != position_)
        if (os::FileError e = file_.seek(position_); e != os::FileError::None) return FileStatus(e);
    if (os::FileError e = file_.write(out, bytes); e != os::FileError::None) return FileStatus(e);
    position_ += bytes;
    written_ = position_;
    return Status::kOk;
}

Status FileImageSink::finish() {
    // Past this test `position_` is at least 1, so the subtraction below cannot wrap.
    if (written_ == position_) return Status::kOk;
    // The last byte makes the file as long as the image.
    const uint8_t zero = 0;
    if (os::FileError e = file_.seek(position_ - 1); e != os::FileError::None) return FileStatus(e);
    if (os::FileError e = file_.write(&zero, 1); e != os::FileError::None) return FileStatus(e);
    written_ = position_;
    return Status::kOk;
}

}  // namespace rv
