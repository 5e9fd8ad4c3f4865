// The routes through a kernel driver that takes the 69-byte request block: the engine's
// own NT driver (11), its own 9x driver (13) and the helper driver (69). They differ in
// control codes, device-list formats, waits and retries.
#pragma once

#include <memory>

#include "device/route.h"
#include "platform/scsi_driver_device.h"
#include "platform/scsi_names.h"

namespace rv {

enum class DriverKind { Nt, Win9x, Helper };

// Control codes of each driver.
struct DriverCodes {
    uint32_t list;
    uint32_t describe;  // NT driver only
    uint32_t execute;
    uint32_t exclusive_on;
    uint32_t exclusive_off;
};
DriverCodes CodesOf(DriverKind kind);

// Sizes of the device lists and control inputs.
inline constexpr size_t kNtListSize = 99;
inline constexpr size_t kNtDescribeSize = 523;
inline constexpr size_t k9xListSize = 165;
inline constexpr size_t kHelperListSize = 2564;
inline constexpr size_t kHelperEntrySize = 40;
// A pending list, describe or exclusive request must complete within this.
inline constexpr uint32_t kDriverControlWaitMs = 2000;
// The NT driver's wait for "execute" beyond the command's own time-out.
inline constexpr uint32_t kNtExecuteMarginMs = 5000;

class DriverRoute : public Route {
  public:
    // `names` finds drive letters for the NT driver's devices; unused by the others.
    DriverRoute(DriverKind kind, std::unique_ptr<os::DriverDevice> device,
                std::unique_ptr<os::DriveNames> names);

    Status enumerate(CandidateSink& sink) override;
    CommandResult execute(const DeviceEntry& entry, const ScsiCommand& command) override;
    Status exclusive(DeviceEntry& entry, int mode) override;

  private:
    Status EnumerateNt(CandidateSink& sink);
    Status Enumerate9x(CandidateSink& sink);
    Status EnumerateHelper(CandidateSink& sink);
    // The NT driver's bus name and driver key of one device give its bus kind and name;
    // false when the device is to be skipped.
    bool DescribeNt(const uint8_t address[3], DeviceEntry* candidate, CandidateSink& sink);

    DriverKind kind_;
    DriverCodes codes_;
    std::unique_ptr<os::DriverDevice> device_;
    std::unique_ptr<os::DriveNames> names_;
};

}  // namespace rv
