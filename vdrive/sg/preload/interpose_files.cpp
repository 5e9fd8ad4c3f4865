// open, stat and friends for the configured device paths; everything else goes to libc.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices.h"
#include "fd_state.h"
#include "real.h"
#include "scsi.h"
#include "sysfs.h"
#include "trace.h"

// The 64-bit variants cast their struct to struct stat and share one implementation.
static_assert(sizeof(struct stat) == sizeof(struct stat64), "stat and stat64 share a layout");

namespace vdrive_sg {
namespace {

// The path libc is given: the stand-in of a /sys path of the devices, or the path itself.
// `keep` holds the stand-in's text for as long as the call needs it.
const char* redirect(const char* path, std::string& keep) {
    // When nothing is mapped the very same pointer comes back, and realpath relies on that to tell
    // whether a redirection took place.
    keep = sysfs_path(path);
    return keep.empty() ? path : keep.c_str();
}

// Opens the device's placeholder in the caller's access mode. Without O_NONBLOCK the sr
// driver refuses a drive without a medium (ENOMEDIUM).
int open_device(const Device& d, int flags) {
    // Other flags are dropped because they would act on the placeholder, which is an ordinary
    // file: O_TRUNC, for one, would empty it.
    int fd =
        VSG_REAL(open)(d.node.c_str(), (flags & O_ACCMODE) | (flags & (O_CLOEXEC | O_NONBLOCK)));
    if (fd < 0) return -1;
    // The number may have belonged to an earlier descriptor, whose settings must not carry over to
    // this one.
    forget_fd_state(fd);
    if (d.block && !(flags & O_NONBLOCK)) {
        ScsiResult r;
        // Sense key 2 with additional code 0x3A is SCSI's "not ready, medium not present". With
        // other sense data, or a nonzero return from test_unit_ready, the open still succeeds.
        if (test_unit_ready(d, r) == 0 && r.key() == 0x02 && r.asc() == 0x3A) {
            VSG_REAL(close)(fd);
            // Set after the close, which could change errno itself.
            errno = ENOMEDIUM;
            trace("open %s -> ENOMEDIUM", d.path.c_str());
            return -1;
        }
    }
    trace("open %s flags=0x%x -> %d", d.path.c_str(), unsigned(flags), fd);
    return fd;
}

// The mode argument is there only when the caller asks for a file to be created, and reading it
// otherwise is undefined. O_TMPFILE includes the O_DIRECTORY bit, so it is compared as a whole; a
// plain O_DIRECTORY open must not count.
mode_t mode_arg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

// A path that leads to a placeholder file (say /dev/fd/N of a device's descriptor) stats as
// the device too.
void identify(int ret, struct stat* st) {
    // `st` holds a result only when ret is 0. Placeholders are regular files, so other types need
    // no lookup in the table.
    if (ret != 0 || !S_ISREG(st->st_mode)) return;
    if (const Device* d = device_by_identity(st->st_dev, st->st_ino)) fill_stat(*d, st);
}

// An exact device path is answered without a look at the file system, so it works where no such
// node exists in /dev. `follow` makes no difference there, since a device node is not a link.
// Other paths go to libc, and identify then catches a placeholder that was reached by another
// route.
int stat_path(const char* path, struct stat* st, bool follow) {
    if (const Device* d = device_by_path(path)) {
        fill_stat(*d, st);
        return 0;
    }
    std::string keep;
    path = redirect(path, keep);
    int ret = follow ? VSG_REAL(stat)(path, st) : VSG_REAL(lstat)(path, st);
    identify(ret, st);
    return ret;
}

// A device's descriptor is open on its placeholder, so libc alone would describe a regular file.
int stat_fd(int fd, struct stat* st) {
    int ret = VSG_REAL(fstat)(fd, st);
    identify(ret, st);
    return ret;
}

int stat_at(int dirfd, const char* path, struct stat* st, int flags) {
    // An absolute path makes dirfd irrelevant, so the device table can be asked first. Other paths
    // go to libc, and the file it finds is checked by identity afterwards.
    if (path && path[0] == '/') {
        if (const Device* d = device_by_path(path)) {
            fill_stat(*d, st);
            return 0;
        }
    }
    std::string keep;
    path = redirect(path, keep);
    int ret = VSG_REAL(fstatat)(dirfd, path, st, flags);
    identify(ret, st);
    return ret;
}

}  // namespace
}  // namespace vdrive_sg

using namespace vdrive_sg;

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (const Device* d = device_by_path(path)) return open_device(*d, flags);
    std::string keep;
    return VSG_REAL(open)(redirect(path, keep), flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (const Device* d = device_by_path(path)) return open_device(*d, flags);
    std::string keep;
    return VSG_REAL(open64)(redirect(path, keep), flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    // A configured path such as /dev/sr0 is absolute, so dirfd plays no part here.
    if (const Device* d = device_by_path(path)) return open_device(*d, flags);
    std::string keep;
    return VSG_REAL(openat)(dirfd, redirect(path, keep), flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (const Device* d = device_by_path(path)) return open_device(*d, flags);
    std::string keep;
    return VSG_REAL(openat64)(dirfd, redirect(path, keep), flags, mode);
}

// The fortified entry points (_FORTIFY_SOURCE builds call these for open without a mode).
int __open_2(const char* path, int flags) {
    // Goes through the interposed open, so device paths and /sys paths are recognised on this
    // route too.
    return open(path, flags);
}
int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}
int __openat_2(int dirfd, const char* path, int flags) {
    return openat(dirfd, path, flags);
}
int __openat64_2(int dirfd, const char* path, int flags) {
    return openat64(dirfd, path, flags);
}

int stat(const char* path, struct stat* st) {
    return stat_path(path, st, true);
}
int stat64(const char* path, struct stat64* st) {
    return stat_path(path, reinterpret_cast<struct stat*>(st), true);
}
int lstat(const char* path, struct stat* st) {
    return stat_path(path, st, false);
}
int lstat64(const char* path, struct stat64* st) {
    return stat_path(path, reinterpret_cast<struct stat*>(st), false);
}
int fstat(int fd, struct stat* st) {
    return stat_fd(fd, st);
}
int fstat64(int fd, struct stat64* st) {
    return stat_fd(fd, reinterpret_cast<struct stat*>(st));
}
int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
    return stat_at(dirfd, path, st, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
    return stat_at(dirfd, path, reinterpret_cast<struct stat*>(st), flags);
}

// Programs built against older glibc reach stat through the entry points with this prefix. Their
// leading version argument is ignored, and the work is done by the same helpers as above.
int __xstat(int, const char* path, struct stat* st) {
    return stat_path(path, st, true);
}
int __xstat64(int, const char* path, struct stat64* st) {
    return stat_path(path, reinterpret_cast<struct stat*>(st), true);
}
int __lxstat(int, const char* path, struct stat* st) {
    return stat_path(path, st, false);
}
int __lxstat64(int, const char* path, struct stat64* st) {
    return stat_path(path, reinterpret_cast<struct stat*>(st), false);
}
int __fxstat(int, int fd, struct stat* st) {
    return stat_fd(fd, st);
}
int __fxstat64(int, int fd, struct stat64* st) {
    return stat_fd(fd, reinterpret_cast<struct stat*>(st));
}
int __fxstatat(int, int dirfd, const char* path, struct stat* st, int flags) {
    return stat_at(dirfd, path, st, flags);
}
int __fxstatat64(int, int dirfd, const char* path, struct stat64* st, int flags) {
    return stat_at(dirfd, path, reinterpret_cast<struct stat*>(st), flags);
}

// Recognises a device in three ways: by absolute path, by descriptor when the path is empty and
// AT_EMPTY_PATH is set, and, after the real call, by the identity of the file that was found.
int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* stx) {
    const Device* d = nullptr;
    if (path[0] == '/') d = device_by_path(path);
    if (!d && !*path && (flags & AT_EMPTY_PATH)) d = device_by_fd(dirfd);
    if (!d) {
        std::string keep;
        int ret = VSG_REAL(statx)(dirfd, redirect(path, keep), flags, mask, stx);
        if (ret != 0 || !S_ISREG(stx->stx_mode)) return ret;
        // statx gives the device number in two halves, which are joined here to compare with the
        // st_dev recorded at load time.
        d = device_by_identity(makedev(stx->stx_dev_major, stx->stx_dev_minor), stx->stx_ino);
        if (!d) return ret;
    }
    struct stat st;
    // Filling a struct stat first and copying from it keeps the inode, mode and device numbers the
    // same as those stat reports.
    fill_stat(*d, &st);
    std::memset(stx, 0, sizeof *stx);
    // The basic set is filled in whatever `mask` asks for; statx allows a result to hold more than
    // was requested.
    stx->stx_mask = STATX_BASIC_STATS;
    stx->stx_blksize = uint32_t(st.st_blksize);
    stx->stx_nlink = uint32_t(st.st_nlink);
    stx->stx_uid = st.st_uid;
    stx->stx_gid = st.st_gid;
    stx->stx_mode = uint16_t(st.st_mode);
    stx->stx_ino = st.st_ino;
    stx->stx_rdev_major = major(st.st_rdev);
    stx->stx_rdev_minor = minor(st.st_rdev);
    stx->stx_dev_major = major(st.st_dev);
    stx->stx_dev_minor = minor(st.st_dev);
    stx->stx_mtime.tv_sec = st.st_mtim.tv_sec;
    stx->stx_atime.tv_sec = st.st_atim.tv_sec;
    stx->stx_ctime.tv_sec = st.st_ctim.tv_sec;
    return 0;
}

int access(const char* path, int mode) {
    // Existence, read and write checks succeed whoever asks. Execute is refused, in line with the
    // mode 0660 that fill_stat reports. The comma expression sets errno and yields -1.
    if (device_by_path(path)) return (mode & X_OK) ? (errno = EACCES, -1) : 0;
    std::string keep;
    return VSG_REAL(access)(redirect(path, keep), mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags) {
    if (path[0] == '/' && device_by_path(path)) return (mode & X_OK) ? (errno = EACCES, -1) : 0;
    std::string keep;
    return VSG_REAL(faccessat)(dirfd, redirect(path, keep), mode, flags);
}

int euidaccess(const char* path, int mode) {
    // The answer for a device does not depend on user ids, so it is the same as in access.
    if (device_by_path(path)) return (mode & X_OK) ? (errno = EACCES, -1) : 0;
    std::string keep;
    return VSG_REAL(euidaccess)(redirect(path, keep), mode);
}

int eaccess(const char* path, int mode) {
    // Calls the interposed euidaccess, so both names give the same answer for a device.
    return euidaccess(path, mode);
}

// A device node is not a symbolic link.
ssize_t readlink(const char* path, char* buf, size_t len) {
    if (device_by_path(path)) {
        // EINVAL is what readlink reports for a path that exists but is not a link.
        errno = EINVAL;
        return -1;
    }
    std::string keep;
    // write_sysfs_tree stores relative targets, so the link text can be returned as it stands,
    // without mapping it back to /sys.
    return VSG_REAL(readlink)(redirect(path, keep), buf, len);
}

ssize_t readlinkat(int dirfd, const char* path, char* buf, size_t len) {
    if (path[0] == '/' && device_by_path(path)) {
        errno = EINVAL;
        return -1;
    }
    std::string keep;
    return VSG_REAL(readlinkat)(dirfd, redirect(path, keep), buf, len);
}

char* realpath(const char* path, char* resolved) {
    if (const Device* d = device_by_path(path)) {
        // As with libc, a null buffer means that the caller receives an allocated string and must
        // free it.
        if (!resolved) return strdup(d->path.c_str());
        std::strncpy(resolved, d->path.c_str(), PATH_MAX - 1);
        // strncpy adds no terminator when the source fills the whole space.
        resolved[PATH_MAX - 1] = 0;
        return resolved;
    }
    std::string keep;
    const char* real = redirect(path, keep);
    if (real == path) return VSG_REAL(realpath)(path, resolved);
    // A path into the stand-in resolves inside it, and is answered as the /sys path.
    char* got = VSG_REAL(realpath)(real, nullptr);
    if (!got) return nullptr;
    std::string out = got;
    std::free(got);
    sysfs_unmap(out);
    if (!resolved) return strdup(out.c_str());
    // size() leaves out the terminator, so a path of exactly PATH_MAX characters would need one
    // byte more than the caller's buffer has.
    if (out.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(resolved, out.c_str(), out.size() + 1);
    return resolved;
}

char* canonicalize_file_name(const char* path) {
    return realpath(path, nullptr);
}

// libc's fopen opens the file internally, without coming through the interposed open, so the
// redirection has to be made here as well.
FILE* fopen(const char* path, const char* mode) {
    std::string keep;
    return VSG_REAL(fopen)(redirect(path, keep), mode);
}

FILE* fopen64(const char* path, const char* mode) {
    std::string keep;
    return VSG_REAL(fopen64)(redirect(path, keep), mode);
}

}  // extern "C"
