// What one drive command ended with: its status and, for a command the drive refused,
// the sense data it returned. The status a caller sees (and the interface's packed int)
// is derived from the sense data.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/status.h"
#include "device/scsi_status.h"

namespace rv {

// Room for the sense data of every route (the drivers' request block carries 32 bytes).
inline constexpr size_t kSenseBytes = 32;

struct CommandResult {
    Status status = Status::kOk;
    std::array<uint8_t, kSenseBytes> sense{};
    uint8_t sense_length = 0;

    // The short form for callers that need the status only.
    operator Status() const { return status; }  // NOLINT(google-explicit-constructor)
    bool ok() const { return status == Status::kOk; }

    // A result without sense data.
    static CommandResult Of(Status s) {
        CommandResult r;
        r.status = s;
        return r;
    }
    // A refusal with fixed-format sense data of `length` bytes (at least 14) from
    // command `op`.
    static CommandResult Refused(const uint8_t* data, size_t length, unsigned op) {
        CommandResult r;
        r.sense_length = static_cast<uint8_t>(std::min(length, kSenseBytes));
        std::memcpy(r.sense.data(), data, r.sense_length);
        r.status = StatusFromSense(r.sense.data(), op);
        return r;
    }
};

}  // namespace rv
