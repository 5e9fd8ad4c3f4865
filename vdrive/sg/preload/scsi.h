// Commands the library itself sends on a program's behalf: what the Linux sr and cdrom
// drivers send for the block-device calls (read, write, CDROM_* ioctls).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "client.h"
#include "devices.h"

namespace vdrive_sg {

inline constexpr uint32_t kDefaultTimeoutMs = 60000;

// Returns 0 when the drive answered (status in `r`), else an errno.
int scsi(const Device& d, std::initializer_list<uint8_t> cdb, Dir dir, void* buf, uint32_t len,
         ScsiResult& r, uint32_t timeout_ms = kDefaultTimeoutMs);

// One command as the sr driver sends its own (sr_do_ioctl): repeated over unit attentions,
// and its outcome as an errno: 0 when good; ENOMEDIUM when the drive is not ready;
// EOPNOTSUPP for an opcode it does not know; EIO otherwise.
int sr_command(const Device& d, std::initializer_list<uint8_t> cdb, Dir dir, void* buf,
               uint32_t len, ScsiResult& r);

// TEST UNIT READY, repeated over unit attentions as the sr driver does.
int test_unit_ready(const Device& d, ScsiResult& r);

// READ CAPACITY: number of readable blocks and their length. False when not readable.
bool read_capacity(const Device& d, uint64_t& blocks, uint32_t& block_len);

// READ(10) / WRITE(10) of whole 2048-byte blocks. Return 0 or an errno.
int read_blocks(const Device& d, uint32_t lba, uint32_t count, void* buf);
int write_blocks(const Device& d, uint32_t lba, uint32_t count, const void* buf);

}  // namespace vdrive_sg
