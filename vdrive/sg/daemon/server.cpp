/*
 * Accepts connections on a Unix socket and runs the clients' requests against the drives, one
 * thread per connection. run accepts clients and reaps finished ones; serve reads a connection's
 * requests in turn, and handle carries out one, filling the reply and the data sent after it.
 * clients_mutex_ guards the client list and log_mutex_ the log, while drives_ keeps its size after
 * construction, so threads index it without a lock. listen must succeed before run; stop may be
 * called again, as the destructor does.
 */
#include "server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "../protocol.h"

namespace vdrive_sg {

Server::Server(std::vector<std::unique_ptr<vdrive::Drive>> drives, std::string log_path)
    : drives_(std::move(drives)) {
    // An empty path or a failed open leaves log_ null, which log_command takes as no logging.
    if (!log_path.empty()) log_ = std::fopen(log_path.c_str(), "a");
}

Server::~Server() {
    // Client threads write to log_, so they must be joined before it is closed.
    stop();
    if (log_) std::fclose(log_);
}

bool Server::listen(const std::string& socket_path, std::string& error) {
    sockaddr_un addr;
    if (!socket_address(socket_path, addr)) {
        error = "socket path too long: " + socket_path;
        return false;
    }
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ::unlink(socket_path.c_str());
    // bind fails on a path that already exists, hence the unlink before it. After a failure here
    // listen_fd_ stays open until stop closes it.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        error = "bind " + socket_path + ": " + std::strerror(errno);
        return false;
    }
    socket_path_ = socket_path;
    return true;
}

void Server::run(int stop_fd) {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        // The one-second timeout lets finished clients be reaped even when nobody connects. After
        // EINTR both revents are still 0, so the pass only reaps.
        int n = ::poll(fds, 2, 1000);
        if (n < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        reap(false);
        if (n > 0 && (fds[0].revents & POLLIN)) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(clients_mutex_);
            // The thread keeps a reference to its entry, which holds because a std::list does not
            // move its elements. The fd is set before the thread starts, since serve reads it at
            // once.
            Client& c = clients_.emplace_back();
            c.fd = fd;
            c.thread = std::thread([this, &c] { serve(c); });
        }
    }
}

void Server::stop() {
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(socket_path_.c_str());
    }
    {
        std::lock_guard lock(clients_mutex_);
        // shutdown wakes threads blocked on a read or write, so their loops end. The descriptors
        // are still open here because reap closes them only after the join.
        for (auto& c : clients_) ::shutdown(c.fd, SHUT_RDWR);
    }
    // The lock above has to be released first, as reap takes the same non-recursive mutex. The
    // final flush comes after the joins, when no client thread can issue more commands.
    reap(true);
    for (auto& d : drives_) d->flush();
}

// With all set, this waits for each thread to end. Otherwise it takes only clients whose done flag
// is set, the last act of serve, so the join hardly blocks the accept loop.
void Server::reap(bool all) {
    std::lock_guard lock(clients_mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (all || it->done) {
            it->thread.join();
            ::close(it->fd);
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::serve(Client& client) {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> data;
    for (;;) {
        Request req;
        // A wrong magic or an oversized count ends the connection without a reply, since the start
        // of the next request could no longer be found. The limit on length also bounds the buffer
        // handle allocates for it.
        if (!read_full(client.fd, &req, sizeof req) || req.magic != kMagic ||
            req.payload > kMaxPayload || req.length > kMaxPayload) {
            break;
        }
        payload.resize(req.payload);
        if (req.payload && !read_full(client.fd, payload.data(), payload.size())) break;
        Reply reply;
        data.clear();
        handle(req, payload, reply, data);
        // Announces how many data bytes follow the fixed-size reply; 0 for everything but a
        // command that read data.
        reply.payload = uint32_t(data.size());
        if (!write_full(client.fd, &reply, sizeof reply)) break;
        if (!data.empty() && !write_full(client.fd, data.data(), data.size())) break;
    }
    // A tool has finished with the drive: its disc file is brought up to date, so a reader
    // of the file (vdrive export) sees what the tool wrote.
    for (auto& d : drives_) d->flush();
    client.done = true;
}

// Failures to carry out a request come back as an errno in reply.error, while control actions
// answer in reply.ok. Execute reports the SCSI outcome in status and sense instead and leaves ok
// alone, so a command the drive rejects is not an error at this level. Ping is answered before the
// drive number is checked.
void Server::handle(const Request& req, const std::vector<uint8_t>& payload, Reply& reply,
                    std::vector<uint8_t>& data) {
    auto op = static_cast<Op>(req.op);
    if (op == Op::Ping) {
        reply.ok = 1;
        return;
    }
    if (req.drive >= drives_.size()) {
        reply.error = ENODEV;
        return;
    }
    vdrive::Drive& drive = *drives_[req.drive];
    switch (op) {
        case Op::Execute: {
            if (req.cdb_len == 0 || req.cdb_len > sizeof req.cdb) {
                reply.error = EINVAL;
                return;
            }
            auto dir = static_cast<Dir>(req.dir);
            vdrive::Direction d = dir == Dir::In    ? vdrive::Direction::In
                                  : dir == Dir::Out ? vdrive::Direction::Out
                                                    : vdrive::Direction::None;
            // A direction other than In or Out counts as None, and its length is ignored.
            uint32_t len = d == vdrive::Direction::None ? 0 : req.length;
            if (d == vdrive::Direction::Out) {
                if (payload.size() < len) {
                    reply.error = EINVAL;
                    return;
                }
                // Payload beyond len is dropped; a shorter one was refused above, which keeps this
                // range inside the payload.
                data.assign(payload.begin(), payload.begin() + len);
            } else {
                data.assign(len, 0);
            }
            // Rounds up to whole seconds, so a short limit never becomes 0: 1 ms gives 1 and 1500
            // ms gives 2499 / 1000 = 2. An unset limit means 30 seconds.
            uint32_t timeout_s = req.timeout_ms ? (req.timeout_ms + 999) / 1000 : 30;
            auto t0 = std::chrono::steady_clock::now();
            vdrive::CommandResult r = drive.execute(
                req.cdb, req.cdb_len, d, data.empty() ? nullptr : data.data(), len, timeout_s);
            auto t1 = std::chrono::steady_clock::now();
            reply.status = r.status;
            reply.timed_out = r.timed_out ? 1 : 0;
            std::memcpy(reply.sense, r.sense_data.data(), sizeof reply.sense);
            reply.transferred = r.transferred;
            reply.residual = r.residual;
            reply.duration_ms =
                uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count());
            if (d == vdrive::Direction::In) {
                // Only bytes the drive delivered go back: 8 transferred of 36 requested sends 8.
                // The min keeps resize from growing the buffer.
                data.resize(std::min<size_t>(r.transferred, data.size()));
            } else {
                data.clear();
            }
            log_command(req, reply);
            return;
        }
        case Op::Flush:
            drive.flush();
            reply.ok = 1;
            return;
        case Op::Eject:
            reply.ok = drive.eject() ? 1 : 0;
            return;
        case Op::CloseTray:
            drive.close_tray();
            reply.ok = 1;
            return;
        case Op::Load:
            try {
                drive.load(std::string(payload.begin(), payload.end()));
                reply.ok = 1;
            } catch (const std::exception&) {
                // The client gets ENOENT whatever load threw; the exception's text is not passed
                // on.
                reply.error = ENOENT;
            }
            return;
        default:
            reply.error = EINVAL;
            return;
    }
}

// An INQUIRY for 36 bytes on drive 0 is logged as "0 cdb=120000002400 in len=36 -> status=00
// xfer=36", with the sense key and codes added after a nonzero status.
void Server::log_command(const Request& req, const Reply& reply) {
    if (!log_) return;
    char line[160];
    int n = std::snprintf(line, sizeof line, "%u cdb=", unsigned(req.drive));
    // Two characters are added per byte and the loop stops once n reaches 100, so the text stays
    // well inside the 160-byte buffer.
    for (unsigned i = 0; i < req.cdb_len && n < 100; ++i)
        n += std::snprintf(line + n, sizeof line - size_t(n), "%02x", req.cdb[i]);
    static const char* kDirs[] = {"none", "in", "out"};
    // Held across all the prints below, so lines from different client threads do not mix.
    std::lock_guard lock(log_mutex_);
    std::fprintf(log_, "%s %s len=%u -> status=%02x", line, kDirs[req.dir % 3], req.length,
                 reply.status);
    if (reply.status)
        std::fprintf(log_, " sense=%x/%02x/%02x", reply.sense[2] & 0x0F, reply.sense[12],
                     reply.sense[13]);
    std::fprintf(log_, " xfer=%u%s\n", reply.transferred, reply.timed_out ? " timeout" : "");
    std::fflush(log_);
}

}  // namespace vdrive_sg
