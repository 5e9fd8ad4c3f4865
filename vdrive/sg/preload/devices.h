// The virtual devices this process sees: read once from the daemon's state directory (named
// by VDRIVE_SG_DIR), and how a path or a file descriptor is recognised as one of them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vdrive_sg {

struct Device {
    std::string path;   // /dev/sr0 ...
    bool block = true;  // sr: block device major 11; sg: character device major 21
    unsigned drive = 0;
    unsigned minor = 0;
    unsigned host = 0, channel = 0, id = 0, lun = 0;
    std::string node;  // placeholder file whose fds stand for this device
    dev_t node_dev = 0;
    ino_t node_ino = 0;
};

// Empty when VDRIVE_SG_DIR is unset or unreadable.
const std::vector<Device>& devices();
std::string state_dir();

const Device* device_by_path(const char* path);
// By what the descriptor is (its placeholder's identity), so dups and inherited fds count.
const Device* device_by_fd(int fd);
// A file whose stat identity is a placeholder's (reached through /dev/fd/N, say).
const Device* device_by_identity(dev_t dev, ino_t ino);

// What stat says about the device node.
void fill_stat(const Device& d, struct stat* st);

}  // namespace vdrive_sg
