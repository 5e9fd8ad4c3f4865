/*
 * Sends one operator action to a running daemon and turns the answer into an exit status: 0 for
 * done, 1 when the daemon is out of reach, fails or refuses, 2 for unusable words. One Request
 * goes out on a fresh connection, followed by the disc path for a load, and one Reply comes back.
 */
#include "control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../protocol.h"

namespace vdrive_sg {

int run_control(const char* dir, int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "vdrive-sgd: --control eject|close|flush|load DRIVE [DISC]\n");
        return 2;
    }
    std::string what = argv[0];
    Request req;
    req.drive = uint16_t(std::atoi(argv[1]));
    std::string disc;
    if (what == "eject") {
        req.op = uint16_t(Op::Eject);
    } else if (what == "close") {
        req.op = uint16_t(Op::CloseTray);
    } else if (what == "flush") {
        req.op = uint16_t(Op::Flush);
    } else if (what == "load" && argc >= 3) {
        req.op = uint16_t(Op::Load);
        disc = argv[2];
        // Tells the server how many path bytes follow the Request; no terminator is sent.
        req.payload = uint32_t(disc.size());
    } else {
        std::fprintf(stderr, "vdrive-sgd: unknown control %s\n", what.c_str());
        return 2;
    }
    // Connecting to the link's target rather than through the state directory keeps a deep
    // directory from overrunning the address length limit.
    std::string path = socket_target(dir, ::readlink);
    sockaddr_un addr;
    if (!socket_address(path, addr)) {
        std::fprintf(stderr, "vdrive-sgd: socket path too long: %s\n", path.c_str());
        return 1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "vdrive-sgd: no daemon at %s\n", path.c_str());
        if (fd >= 0) ::close(fd);
        return 1;
    }
    Reply reply;
    bool sent = write_full(fd, &req, sizeof req) &&
                (disc.empty() || write_full(fd, disc.data(), disc.size())) &&
                read_full(fd, &reply, sizeof reply);
    ::close(fd);
    if (!sent) return 1;
    if (reply.error) {
        std::fprintf(stderr, "vdrive-sgd: %s: %s\n", what.c_str(), std::strerror(reply.error));
        return 1;
    }
    // A refusal is not an errno: an eject the drive turns down comes back with error 0 and ok 0.
    if (!reply.ok) {
        std::fprintf(stderr, "vdrive-sgd: %s refused\n", what.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vdrive_sg
