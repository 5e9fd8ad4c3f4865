/*
 * Reads a mode page into a buffer, lets single bytes of it be changed, and sends it back.
 * ReadWriteParameters must come first, since it sets the page offset that Get, Set and ListLength
 * rely on.
 */
#include "disc/write_parameters.h"

#include <algorithm>
#include <cstring>

#include "device/mmc_commands.h"
#include "platform/bytes.h"

namespace rv {

namespace {
constexpr uint8_t kPageWriteParameters = 0x05;
}

uint16_t WriteParameters::ModeDataLength() const {
    return Be16(data);
}

uint16_t WriteParameters::ListLength() const {
    // Header, block descriptors, then the page with its two leading bytes: no descriptors and a
    // page length of 50 give 60.
    const uint32_t n = 8u + Be16(data + 6) + 2u + Get(1);
    return static_cast<uint16_t>(std::min<uint32_t>(n, kModePageAllocation));
}

uint8_t WriteParameters::Get(uint32_t n) const {
    return page + n < kModePageAllocation ? data[page + n] : 0;
}

void WriteParameters::Set(uint32_t n, uint8_t value) {
    if (page + n < kModePageAllocation) data[page + n] = value;
}

Status ReadWriteParameters(const Device& device, WriteParameters* out) {
    // If the command leaves the buffer untouched, the descriptor length reads 0xFFFF and the
    // offset is capped at the buffer end, so Get returns 0 and Set changes nothing.
    std::memset(out->data, 0xFF, sizeof out->data);
    const Status s = mmc::ModeSense10(device, kPageWriteParameters, kModePageAllocation, out->data);
    out->page = std::min<uint32_t>(8u + Be16(out->data + 6), kModePageAllocation);
    return s;
}

Status SelectWriteParameters(const Device& device, const WriteParameters& page) {
    return mmc::ModeSelect10(device, page.data, page.ListLength(), 25);
}

}  // namespace rv
