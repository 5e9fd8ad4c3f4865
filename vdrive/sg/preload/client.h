// This process's connection to vdrive-sgd: one socket per process (re-made after fork),
// shared by its threads under a lock, one request and reply at a time.
#pragma once

#include <cstdint>

#include "../protocol.h"

namespace vdrive_sg {

struct ScsiResult {
    uint8_t status = 0;
    bool timed_out = false;
    uint8_t sense[18] = {};
    uint32_t transferred = 0;
    uint32_t duration_ms = 0;

    bool good() const { return status == 0 && !timed_out; }
    uint8_t key() const { return sense[2] & 0x0F; }
    uint8_t asc() const { return sense[12]; }
    uint8_t ascq() const { return sense[13]; }
};

// Sends one command block to `drive`. `buf` is the data-out source or data-in destination.
// Returns 0, or an errno when the daemon cannot be reached or refused the request.
int execute(unsigned drive, const uint8_t* cdb, unsigned cdb_len, Dir dir, void* buf, uint32_t len,
            uint32_t timeout_ms, ScsiResult& result);

// Operator requests (Eject, Load, CloseTray, Flush). Returns 0 or an errno; `ok` the outcome.
int control(unsigned drive, Op op, bool& ok);

// The interposed close/dup2/dup3 tell us when the program disposes of our socket's number.
void connection_fd_reused(int fd);

}  // namespace vdrive_sg
