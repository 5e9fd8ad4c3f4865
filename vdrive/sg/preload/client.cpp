/*
 * Carries SCSI commands and operator requests to the daemon over a Unix stream socket. execute and
 * control fill a Request and pass it to round_trip, which holds the lock for the whole exchange,
 * so threads cannot receive each other's replies. The connection is opened on first use and kept
 * in g_fd. An exchange that breaks off closes it, because leftover bytes in the stream would be
 * taken for the next reply.
 */
#include "client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "devices.h"
#include "real.h"

namespace vdrive_sg {
namespace {

// Allocated and not destroyed, so it stays usable while static destructors run at exit.
std::mutex& lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Atomic because connection_fd_reused reads and clears it without taking the lock.
std::atomic<int> g_fd{-1};
pid_t g_pid = 0;

// Drops the connection without closing: its number already belongs to something else.
void forget() {
    g_fd = -1;
}

void drop() {
    // Takes the number out before closing it, so two callers cannot close it twice.
    int fd = g_fd.exchange(-1);
    if (fd >= 0) VSG_REAL(close)(fd);
}

int connect_daemon() {
    sockaddr_un addr;
    if (!socket_address(socket_target(state_dir(), VSG_REAL(readlink)), addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        VSG_REAL(close)(fd);
        return -1;
    }
    // Out of the way of the small numbers programs manage themselves.
    int high = VSG_REAL(fcntl)(fd, F_DUPFD_CLOEXEC, 700);
    // When no number from 700 up can be had, for instance under a low descriptor limit, the first
    // one stays in use.
    if (high >= 0) {
        VSG_REAL(close)(fd);
        fd = high;
    }
    return fd;
}

// One round trip; retried once on a fresh connection when the socket turns out dead.
int round_trip(const Request& req, const void* out, void* in, uint32_t in_cap, Reply& reply) {
    std::lock_guard guard(lock());
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (g_pid != ::getpid()) {
            drop();  // inherited over fork: the parent's conversation, not ours
            g_pid = ::getpid();
        }
        if (g_fd < 0) g_fd = connect_daemon();
        int fd = g_fd;
        if (fd < 0) return ECONNREFUSED;
        if (!write_full(fd, &req, sizeof req) ||
            (req.payload && !write_full(fd, out, req.payload)) ||
            !read_full(fd, &reply, sizeof reply) || reply.magic != kMagic) {
            drop();
            continue;
        }
        uint32_t n = reply.payload;
        // A reply of 10000 bytes for a 4096-byte buffer keeps 4096 and reads off the other 5904 in
        // pieces of 4096 and 1808, which leaves the stream at the start of the next reply.
        uint32_t keep = n < in_cap ? n : in_cap;
        if (keep && !read_full(fd, in, keep)) {
            drop();
            return EIO;
        }
        for (uint32_t left = n - keep; left > 0;) {  // more than asked for: discard
            char sink[4096];
            uint32_t c = left < sizeof sink ? left : uint32_t(sizeof sink);
            if (!read_full(fd, sink, c)) {
                drop();
                return EIO;
            }
            left -= c;
        }
        return reply.error;
    }
    return EIO;
}

}  // namespace

int execute(unsigned drive, const uint8_t* cdb, unsigned cdb_len, Dir dir, void* buf, uint32_t len,
            uint32_t timeout_ms, ScsiResult& result) {
    Request req;
    req.op = uint16_t(Op::Execute);
    req.drive = uint16_t(drive);
    if (cdb_len == 0 || cdb_len > sizeof req.cdb) return EINVAL;
    std::memcpy(req.cdb, cdb, cdb_len);
    req.cdb_len = uint8_t(cdb_len);
    // A command without data is sent as Dir::None whatever direction the caller named.
    req.dir = uint8_t(len ? dir : Dir::None);
    req.length = len;
    req.timeout_ms = timeout_ms;
    req.payload = dir == Dir::Out ? len : 0;
    Reply reply;
    // Only a data-in command has a destination. For the others the capacity is 0, so a payload in
    // the reply is discarded and the null pointer is not used.
    int err = round_trip(req, buf, dir == Dir::In ? buf : nullptr, dir == Dir::In ? len : 0, reply);
    // A command that the drive itself fails still returns 0; its outcome is in the status and
    // sense copied below.
    if (err) return err;
    result.status = reply.status;
    result.timed_out = reply.timed_out != 0;
    std::memcpy(result.sense, reply.sense, sizeof result.sense);
    result.transferred = reply.transferred;
    result.duration_ms = reply.duration_ms;
    return 0;
}

int control(unsigned drive, Op op, bool& ok) {
    Request req;
    req.op = uint16_t(op);
    req.drive = uint16_t(drive);
    Reply reply;
    int err = round_trip(req, nullptr, nullptr, 0, reply);
    ok = reply.ok != 0;
    return err;
}

void connection_fd_reused(int fd) {
    if (fd >= 0 && fd == g_fd.load()) forget();
}

}  // namespace vdrive_sg
