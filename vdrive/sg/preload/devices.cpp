/*
 * Loads the table of virtual devices once and finds which of them a path, descriptor or file
 * identity belongs to. Each device is backed by a placeholder file whose device and inode numbers
 * are recorded at load time, and a descriptor is recognised by comparing them with its fstat. The
 * table does not change after loading, so the pointers that the lookups return stay valid.
 */
#include "devices.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "real.h"

namespace vdrive_sg {
namespace {

// Must use the real calls: the interposed open asks for the device table, and this runs while
// table() is still building it inside call_once. Gives an empty string when the file cannot be
// opened.
std::string read_small_file(const std::string& path) {
    std::string out;
    int fd = VSG_REAL(open)(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    for (;;) {
        ssize_t n = VSG_REAL(read)(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    VSG_REAL(close)(fd);
    return out;
}

struct Table {
    std::string dir;
    std::vector<Device> devices;
};

const Table& table() {
    static Table* t = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        t = new Table;  // never freed: interposed calls may come during exit
        const char* dir = std::getenv("VDRIVE_SG_DIR");
        if (!dir || !*dir) return;
        t->dir = dir;
        std::istringstream in(read_small_file(t->dir + "/devices"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            Device d;
            std::string kind;
            // One device per line, split at white space, so no field can contain a space. A line
            // with a missing or malformed field is skipped.
            f >> d.path >> kind >> d.drive >> d.minor >> d.host >> d.channel >> d.id >> d.lun >>
                d.node;
            if (!f) continue;
            d.block = kind == "sr";
            struct stat st {};
            int saved = errno;
            // A device whose placeholder is not there is left out, and the caller's errno is put
            // back.
            if (VSG_REAL(stat)(d.node.c_str(), &st) != 0) {
                errno = saved;
                continue;
            }
            d.node_dev = st.st_dev;
            d.node_ino = st.st_ino;
            t->devices.push_back(d);
        }
    });
    return *t;
}

}  // namespace

const std::vector<Device>& devices() {
    return table().devices;
}
std::string state_dir() {
    return table().dir;
}

const Device* device_by_path(const char* path) {
    if (!path) return nullptr;
    const auto& devs = devices();
    if (devs.empty()) return nullptr;
    for (const auto& d : devs)
        if (d.path == path) return &d;
    return nullptr;
}

const Device* device_by_fd(int fd) {
    const auto& devs = devices();
    if (devs.empty() || fd < 0) return nullptr;
    struct stat st {};
    int saved = errno;
    // The interposed fstat would report a placeholder as a device node, which the regular-file
    // test below rejects.
    if (VSG_REAL(fstat)(fd, &st) != 0) {
        errno = saved;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) return nullptr;
    return device_by_identity(st.st_dev, st.st_ino);
}

const Device* device_by_identity(dev_t dev, ino_t ino) {
    for (const auto& d : devices())
        if (d.node_ino == ino && d.node_dev == dev) return &d;
    return nullptr;
}

void fill_stat(const Device& d, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_dev = makedev(0, 5);  // devtmpfs
    // Each drive has 16 numbers, the lower 8 for sr and the upper 8 for sg: drive 1, sg, minor 3
    // gives 1000 + 16 + 8 + 3 = 1027.
    st->st_ino = 1000 + d.drive * 16 + (d.block ? 0 : 8) + d.minor % 8;
    st->st_mode = (d.block ? S_IFBLK : S_IFCHR) | 0660;
    st->st_nlink = 1;
    st->st_uid = 0;
    st->st_gid = 24;  // cdrom
    st->st_rdev = d.block ? makedev(11, d.minor) : makedev(21, d.minor);
    st->st_blksize = 4096;
    struct stat node {};
    // The times are the placeholder's, or zero if it cannot be read; that does not count as a
    // failure, so errno is restored.
    int saved = errno;
    if (VSG_REAL(stat)(d.node.c_str(), &node) == 0) {
        st->st_atim = node.st_atim;
        st->st_mtim = node.st_mtim;
        st->st_ctim = node.st_ctim;
    }
    errno = saved;
}

}  // namespace vdrive_sg
