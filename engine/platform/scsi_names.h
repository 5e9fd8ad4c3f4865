// Where the system tells which drive letter belongs to a SCSI device: the registry's
// device enumeration and mounted devices, the CD-ROM device interfaces and the SCSI
// address of each CD-ROM drive letter (Windows). Elsewhere nothing is found and the
// engine names devices by host adapter and target.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rv::os {

class DriveNames {
  public:
    virtual ~DriveNames() = default;
    // UTF-16 little-endian text (up to `max_units`, zero-terminated) in the ANSI code page.
    virtual std::string FromUtf16(const uint8_t* text, size_t max_units) = 0;
    // The drive name ("E:") of the instance under Enum\<bus> whose "Driver" value is
    // `driver_key`, found through MountedDevices; names for which `taken` is true are
    // passed over. Empty when none.
    virtual std::string ByDriverKey(const std::string& bus, const std::string& driver_key,
                                    const std::function<bool(const std::string&)>& taken) = 0;
    // The same instance found through the CD-ROM device interfaces and volume names.
    virtual std::string ByDeviceInterface(const std::string& bus,
                                          const std::string& driver_key) = 0;
    // The first drive from D to Z of type CD-ROM whose SCSI address has this port and
    // target. Empty when none.
    virtual std::string ByScsiAddress(int port, int target) = 0;
};

std::unique_ptr<DriveNames> SystemDriveNames();

}  // namespace rv::os
