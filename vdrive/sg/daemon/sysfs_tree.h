// The part of /sys the shim's devices would have under the Linux sr and sg drivers, written
// as files, directories and links in the state directory's `sys` folder: the preload library
// turns opens, stats and readlinks of those /sys paths into the same paths there. What
// eject, blockdev, lsblk and udev-less tools read: the block device's dev, size, removable,
// ro, range, queue/*, uevent; the SCSI device's vendor, model, rev, type, state; and the
// links (/sys/block, /sys/class/block, /sys/dev/block, /sys/class/scsi_generic,
// /sys/dev/char, /sys/bus/scsi/devices, subsystem, device, generic).
#pragma once

#include <string>
#include <vector>

#include "config.h"

namespace vdrive_sg {

// What INQUIRY says of a drive, as the SCSI layer shows it (vendor 8, model 16, rev 4).
struct Identity {
    std::string vendor, model, rev;
};

// `size_blocks`: the medium's size in 512-byte sectors per drive (0 without a medium); the
// library brings it up to date when it is read.
bool write_sysfs_tree(const Config& config, const std::vector<Identity>& ids,
                      const std::vector<unsigned long long>& size_blocks, std::string& error);

}  // namespace vdrive_sg
