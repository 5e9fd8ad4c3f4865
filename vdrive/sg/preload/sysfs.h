// The virtual devices' part of /sys: the daemon writes it as a tree in the state directory
// (sys/...), and the interposed path calls (open, fopen, opendir, stat, access, readlink,
// realpath) use that tree for the /sys paths of the devices: /sys/block/srN,
// /sys/class/block/srN, /sys/dev/block/11:N, /sys/class/scsi_generic/sgN, /sys/dev/char/21:N,
// /sys/bus/scsi/devices/H:0:0:0 and the SCSI devices' folder. Relative lookups from a
// descriptor of such a folder need nothing more: the descriptor is of the tree's folder.
#pragma once

#include <string>

namespace vdrive_sg {

// The stand-in of `path` when it lies in the devices' part of /sys, else empty. A path into
// a block device's folder first brings its `size` up to date with the medium.
std::string sysfs_path(const char* path);

// A path inside the tree as the /sys path it stands for (realpath's answers); false when
// `path` is not inside the tree.
bool sysfs_unmap(std::string& path);

}  // namespace vdrive_sg
