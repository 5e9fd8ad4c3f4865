// Wire format between the preload library and vdrive-sgd: one request, one reply, over a
// Unix stream socket. Both ends run on the same machine, so fields are in host order.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vdrive_sg {

inline constexpr uint32_t kMagic = 0x56534731;  // "VSG1"
inline constexpr uint32_t kMaxPayload = 64u * 1024 * 1024;

enum class Op : uint16_t {
    Execute = 1,    // one command block to a drive
    Flush = 2,      // write the drive's pending disc metadata
    Eject = 3,      // operator: open the tray (refused while locked)
    Load = 4,       // operator: load the disc file named by the payload
    CloseTray = 5,  // operator: close the tray
    Ping = 6,
};

enum class Dir : uint8_t { None = 0, In = 1, Out = 2 };

struct Request {
    uint32_t magic = kMagic;
    uint16_t op = 0;
    uint16_t drive = 0;
    uint8_t cdb[16] = {};
    uint8_t cdb_len = 0;
    uint8_t dir = 0;
    uint16_t reserved = 0;
    uint32_t length = 0;      // data-in allocation or data-out length
    uint32_t timeout_ms = 0;  // 0: the drive's default
    uint32_t payload = 0;     // bytes following this header (data-out, or a path)
};

struct Reply {
    uint32_t magic = kMagic;
    int32_t error = 0;  // 0, or an errno for the request itself (bad drive, bad request)
    uint8_t status = 0;
    uint8_t timed_out = 0;
    uint8_t ok = 0;  // Eject/Load/Ping: the operation's outcome
    uint8_t reserved = 0;
    uint8_t sense[18] = {};
    uint16_t reserved2 = 0;
    uint32_t transferred = 0;
    uint32_t residual = 0;
    uint32_t duration_ms = 0;
    uint32_t payload = 0;  // data-in bytes following this header
};

// Receives or sends exactly `len` bytes on a socket, retrying on EINTR, never raising
// SIGPIPE. False on EOF or error. (recv/send: the preload library interposes read/write.)
inline bool read_full(int fd, void* buf, size_t len) {
    auto* p = static_cast<uint8_t*>(buf);
    while (len > 0) {
        ssize_t n = ::recv(fd, p, len, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

inline bool write_full(int fd, const void* buf, size_t len) {
    auto* p = static_cast<const uint8_t*>(buf);
    while (len > 0) {
        ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

// Names inside the daemon's state directory. `socket` is a symbolic link to the socket
// itself, which lives in a private runtime folder of short path: the state directory may be
// deeper than a socket address can name (108 bytes).
inline constexpr const char* kSocketName = "socket";
inline constexpr const char* kDevicesName = "devices";
inline constexpr const char* kPidName = "pid";
// The stand-in for the devices' part of /sys (/sys/X is sys/X there), and the folder of the
// SCSI devices in it.
inline constexpr const char* kSysName = "sys";
inline constexpr const char* kSysDevices = "devices/vdrive_sg";

// The address of the socket at `path`; false when the path does not fit.
inline bool socket_address(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Where the socket named by the state directory's link is: the link's target, or the
// name itself when it is no link. `readlink_fn` is libc's (the preload library passes its
// own lookup of it).
template <typename Readlink>
std::string socket_target(const std::string& state_dir, Readlink readlink_fn) {
    std::string link = state_dir + "/" + kSocketName;
    char buf[4096];
    int saved = errno;
    ssize_t n = readlink_fn(link.c_str(), buf, sizeof buf - 1);
    errno = saved;
    if (n <= 0) return link;
    return std::string(buf, size_t(n));
}

}  // namespace vdrive_sg
