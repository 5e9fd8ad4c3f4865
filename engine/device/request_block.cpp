/*
 * Lays out a table entry and a ScsiCommand at the fixed offsets of the driver's block; bytes not
 * written here, completion and sense among them, stay zero.
 */
#include "device/request_block.h"

#include <algorithm>
#include <cstring>

#include "device/scsi_status.h"
#include "platform/bytes.h"

namespace rv {

RequestBlock BuildRequestBlock(const DeviceEntry& entry, const ScsiCommand& command) {
    RequestBlock b{};
    b[kRbHost] = static_cast<uint8_t>(entry.host);
    b[kRbTarget] = static_cast<uint8_t>(entry.target);
    b[kRbLun] = static_cast<uint8_t>(entry.lun);
    PutLe32(&b[kRbTimeoutMs], command.timeout_s * 1000u);
    // Clamped to 0 to 16, because the field runs from offset 8 up to the direction byte at 24: -1
    // gives 0, 20 gives 16.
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
    PutLe32(&b[kRbDataLength], command.length);
    PutLe32(&b[kRbDataAddress], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(command.buffer)));
    return b;
}

}  // namespace rv
