// An image written to a local file: 2048-byte sectors (XA sub-headers dropped) or the
// image's own sector size, zero sectors left as holes so that large empty stretches
// cost no disk space where the file system allows it.
#pragma once

#include <cstdint>

#include "core/aligned_buffer.h"
#include "fs/sector_sink.h"
#include "platform/platform.h"

namespace rv {

class FileImageSink : public SectorSink {
  public:
    // `sector_size` is the image's; `keep_xa` writes 2336-byte sectors as they are.
    FileImageSink(os::File& file, uint32_t sector_size, bool keep_xa);
    Status write(const uint8_t* sectors, uint32_t count) override;
    // Ends the file at its full length when it ends in a hole; kOk or a file status.
    Status finish();
    uint64_t sectorsWritten() const { return sectors_; }

  private:
    os::File& file_;
    uint32_t in_size_;
    uint32_t out_size_;
    uint64_t position_ = 0;  // bytes of the image so far
    uint64_t written_ = 0;   // bytes actually written (the file's end)
    uint64_t sectors_ = 0;
    AlignedBuffer buf_;  // user data of XA sectors, written without their sub-headers
};

}  // namespace rv
