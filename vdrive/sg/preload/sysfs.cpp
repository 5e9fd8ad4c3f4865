/*
 * Redirects the virtual devices' /sys paths into a tree under the state directory, and maps tree
 * paths back. sysfs_path looks the path up in a prefix table built once from the devices table,
 * refreshes the size file when the path leads to a block device, then swaps the leading /sys for
 * the tree's root; sysfs_unmap does the reverse swap. File calls that the library interposes go
 * through VSG_REAL, so they reach libc directly.
 */
#include "sysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "../protocol.h"
#include "devices.h"
#include "real.h"
#include "scsi.h"

namespace vdrive_sg {
namespace {

struct Prefix {
    std::string path;               // /sys/...
    const Device* block = nullptr;  // the block device whose folder it leads to
};

// Built once from the devices table (which never changes in a process).
const std::vector<Prefix>& prefixes() {
    static std::vector<Prefix>* p = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        p = new std::vector<Prefix>;  // never freed: interposed calls may come during exit
        if (devices().empty()) return;
        // This folder is shared by all the devices, so no single block device fits here;
        // sysfs_path finds it from the path instead.
        p->push_back({std::string("/sys/") + kSysDevices, nullptr});
        for (const auto& d : devices()) {
            std::string m = std::to_string(d.minor);
            if (d.block) {
                p->push_back({"/sys/block/sr" + m, &d});
                p->push_back({"/sys/class/block/sr" + m, &d});
                p->push_back({"/sys/dev/block/11:" + m, &d});
            } else {
                p->push_back({"/sys/class/scsi_generic/sg" + m, nullptr});
                p->push_back({"/sys/dev/char/21:" + m, nullptr});
            }
            p->push_back({"/sys/bus/scsi/devices/" + std::to_string(d.host) + ":0:0:0", nullptr});
        }
    });
    return *p;
}

bool under(const std::string& path, const std::string& prefix) {
    // The match must end at a component boundary: /sys/block/sr1 covers /sys/block/sr1/size but
    // not /sys/block/sr10.
    return path.compare(0, prefix.size(), prefix) == 0 &&
           (path.size() == prefix.size() || path[prefix.size()] == '/');
}

std::string tree_root() {
    return state_dir() + "/" + kSysName;
}

// The size file of the block device's folder, rewritten from READ CAPACITY (atomically: other
// processes may read it at the same time).
void refresh_size(const Device& d) {
    std::string dir = tree_root() + "/" + kSysDevices + "/host" + std::to_string(d.host) +
                      "/target" + std::to_string(d.host) + ":0:0/" + std::to_string(d.host) +
                      ":0:0:0/block/sr" + std::to_string(d.minor);
    uint64_t blocks = 0;
    uint32_t block_len = 2048;
    // The refresh is a side effect of the program's own path call, so its errno must not show
    // through.
    int saved = errno;
    if (!read_capacity(d, blocks, block_len)) blocks = 0;
    // sysfs counts in 512-byte units whatever the block length: 1000 blocks of 2048 bytes give
    // 4000. An unreadable medium gives 0.
    std::string text = std::to_string(blocks * block_len / 512) + "\n";
    // The thread id keeps concurrent refreshes off each other's temporary file, and using the same
    // folder lets rename replace size in one step.
    std::string tmp = dir + "/.size." + std::to_string(::gettid());
    int fd = VSG_REAL(open)(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        bool ok = VSG_REAL(write)(fd, text.data(), text.size()) == ssize_t(text.size());
        VSG_REAL(close)(fd);
        if (!ok || ::rename(tmp.c_str(), (dir + "/size").c_str()) != 0) ::unlink(tmp.c_str());
    }
    errno = saved;
}

}  // namespace

std::string sysfs_path(const char* path) {
    if (!path || std::strncmp(path, "/sys/", 5) != 0) return {};
    const auto& list = prefixes();
    if (list.empty()) return {};
    std::string p = path;
    for (const auto& x : list) {
        if (!under(p, x.path)) continue;
        const Device* block = x.block;
        // In the SCSI devices' folder: a path into a block device's folder there.
        size_t at = block ? std::string::npos : p.find("/block/sr");
        if (at != std::string::npos) {
            // "/block/sr" is 9 characters long, so the digits start at at + 9; strtoul stops at
            // the next slash, so .../block/sr2/size gives 2.
            unsigned minor = unsigned(std::strtoul(p.c_str() + at + 9, nullptr, 10));
            for (const auto& d : devices())
                if (d.block && d.minor == minor) block = &d;
        }
        // Must come before the return, so that the caller opens the new size file.
        if (block) refresh_size(*block);
        // Dropping the 4 characters of "/sys" keeps the slash: /sys/block/sr0 becomes the root
        // plus /block/sr0.
        return tree_root() + p.substr(4);
    }
    return {};
}

bool sysfs_unmap(std::string& path) {
    if (devices().empty()) return false;
    std::string root = tree_root();
    if (!under(path, root)) return false;
    path = "/sys" + path.substr(root.size());
    return true;
}

}  // namespace vdrive_sg
