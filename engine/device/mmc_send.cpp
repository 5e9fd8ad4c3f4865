/*
 * Packs a command block and its transfer parameters into a ScsiCommand that borrows the caller's
 * cdb and buffer; both must stay valid until Execute returns.
 */
#include "device/mmc_send.h"

#include "device/execute.h"

namespace rv::mmc {

CommandResult Send(const Device& device, const Cdb& cdb, int cdb_length, int direction,
                   void* buffer, uint32_t length, uint32_t timeout_s) {
    ScsiCommand command;
    command.cdb = cdb.data();
    command.cdb_length = cdb_length;
    command.direction = direction;
    command.buffer = buffer;
    command.length = length;
    command.timeout_s = timeout_s;
    return Execute(device, command);
}

}  // namespace rv::mmc
