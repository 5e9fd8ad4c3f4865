// The helper driver served in-process by virtual recorders: each disc file listed in
// RVKIT_VDRIVES (':' separated; ';' on Windows) is one recorder holding that disc, so
// the engine reaches virtual recorders through the helper driver's protocol with no
// kernel driver and no daemon.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scsi_driver_device.h"

namespace rv::os {

// Splits the RVKIT_VDRIVES text into disc paths (empty items are dropped).
std::vector<std::string> SplitDiscList(const std::string& text, char separator);

// A helper driver device over one drive per disc path; a path that cannot be opened gives
// a drive with an empty tray. "MODEL=PATH" chooses a vdrive model ("dvd-rom": a reader).
// Null when `discs` is empty.
std::unique_ptr<DriverDevice> OpenVirtualHelper(const std::vector<std::string>& discs);

}  // namespace rv::os

namespace rv::os {

// The helper over the discs of RVKIT_VDRIVES; null when the variable names none.
std::unique_ptr<DriverDevice> OpenHelperFromEnvironment();

}  // namespace rv::os
