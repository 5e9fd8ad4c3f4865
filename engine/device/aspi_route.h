// The route through ASPI for Win32 (14): one SRB per command with event notification,
// an abort request when the command does not complete in time.
#pragma once

#include <memory>

#include "device/route.h"
#include "platform/scsi_aspi.h"
#include "platform/scsi_names.h"

namespace rv {

// Targets 0 to 6 of every adapter are candidates.
inline constexpr int kAspiTargets = 7;
// Pause after an abort request, so the adapter can let go of the SRB.
inline constexpr uint32_t kAspiAbortPauseMs = 250;

class AspiRoute : public Route {
  public:
    // `names` replaces "h%dt%d" by the drive letter when `os_code` is 2000 or higher.
    AspiRoute(std::unique_ptr<os::AspiLibrary> library, std::unique_ptr<os::DriveNames> names,
              int os_code);

    Status enumerate(CandidateSink& sink) override;
    CommandResult execute(const DeviceEntry& entry, const ScsiCommand& command) override;
    // ASPI has no exclusive access: nothing changes.
    Status exclusive(DeviceEntry& entry, int mode) override;

  private:
    std::unique_ptr<os::AspiLibrary> library_;
    std::unique_ptr<os::DriveNames> names_;
    int os_code_;
};

}  // namespace rv
