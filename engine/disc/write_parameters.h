// The write parameters mode page (MMC-5 7.5), read, changed and put back around the
// commands that depend on it.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "device/device.h"

namespace rv {

inline constexpr uint16_t kModePageAllocation = 254;

struct WriteParameters {
    uint8_t data[kModePageAllocation];  // MODE SENSE(10) data: header, descriptors, page
    uint32_t page = 0;                  // offset of the page in `data`

    // Mode data length of the header.
    uint16_t ModeDataLength() const;
    // MODE SELECT parameter list length: 8 + block descriptor length + 2 + page length.
    uint16_t ListLength() const;
    // Page byte `n`; writes outside the allocation are dropped.
    uint8_t Get(uint32_t n) const;
    void Set(uint32_t n, uint8_t value);
};

// MODE SENSE(10) of page 5 (allocation 254, 8 s) into a buffer prefilled with 0xFF.
Status ReadWriteParameters(const Device& device, WriteParameters* out);
// MODE SELECT(10) of `page` (25 s).
Status SelectWriteParameters(const Device& device, const WriteParameters& page);

}  // namespace rv
