#include "device/request_block.h"

#include <algorithm>
#include <cstring>

#include "device/scsi_status.h"

namespace rv {

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

RequestBlock BuildRequestBlock(const DeviceEntry& entry, const ScsiCommand& command) {
    RequestBlock b{};
    b[kRbHost] = static_cast<uint8_t>(entry.host);
    b[kRbTarget] = static_cast<uint8_t>(entry.target);
    b[kRbLun] = static_cast<uint8_t>(entry.lun);
    WriteLe32(&b[kRbTimeoutMs], command.timeout_s * 1000u);
    const size_t cdb_length =
        std::min<size_t>(static_cast<size_t>(std::max(command.cdb_length, 0)), 16);
    b[kRbCdbLength] = static_cast<uint8_t>(cdb_length);
    if (command.cdb) std::memcpy(&b[kRbCdb], command.cdb, cdb_length);
    uint8_t direction = kRbDataOut;
    if (command.length != 0) {
        direction = command.direction == kDataIn    ? kRbDataIn
                    : command.direction == kDataOut ? kRbDataOut
                                                    : kRbNoData;
    }
    b[kRbDirection] = direction;
    WriteLe32(&b[kRbDataLength], command.length);
    WriteLe32(&b[kRbDataAddress],
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(command.buffer)));
    return b;
}

}  // namespace rv
