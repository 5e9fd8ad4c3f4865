/*
 * Gives the daemon's socket a short private path and makes the state directory lead to it through
 * a symbolic link. The caller runs create, binds and listens at socket_path(), then runs
 * link_from, so the link appears once the socket accepts connections. dir_ and link_ are set only
 * on success, and the destructor relies on them to remove just what this object made.
 */
#include "runtime_dir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../protocol.h"

namespace vdrive_sg {
namespace {

constexpr const char* kFolderPrefix = "vdrive-sg.";

// A socket file outlives a killed process, so its presence proves nothing; only a successful
// connect counts as alive.
bool socket_alive(const std::string& path) {
    sockaddr_un addr;
    if (!socket_address(path, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool alive = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return alive;
}

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

RuntimeDir::~RuntimeDir() {
    if (!link_.empty()) {
        // Only our own link: a later daemon may have taken the state directory over.
        char buf[4096];
        // readlink adds no terminator, so the string is built from the returned length.
        ssize_t n = ::readlink(link_.c_str(), buf, sizeof buf - 1);
        if (n > 0 && std::string(buf, size_t(n)) == socket_path()) ::unlink(link_.c_str());
    }
    if (!dir_.empty()) {
        ::unlink(socket_path().c_str());
        ::rmdir(dir_.c_str());
    }
}

bool RuntimeDir::create(std::string& error) {
    std::vector<std::string> bases;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        // Relative values are passed over: a link's relative target would be resolved from the
        // state directory.
        if (v && v[0] == '/') bases.emplace_back(v);
    }
    bases.emplace_back("/tmp");
    sockaddr_un addr;
    for (auto base : bases) {
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        std::string templ = base + "/" + kFolderPrefix + "XXXXXX";
        // mkdtemp swaps the six X's for six other characters, so the template is as long as the
        // final path and can be checked before anything is created.
        if (!socket_address(templ + "/socket", addr)) continue;
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) continue;  // mode 0700
        dir_ = name.data();
        return true;
    }
    error = "cannot make a runtime folder under $XDG_RUNTIME_DIR, $TMPDIR or /tmp";
    return false;
}

bool RuntimeDir::link_from(const std::string& state_dir, std::string& error) {
    std::string link = state_dir + "/" + kSocketName;
    std::string old = socket_target(state_dir, ::readlink);
    if (socket_alive(old)) {
        error = "a daemon already serves " + state_dir;
        return false;
    }
    // Only a folder with our prefix is cleared: /tmp/vdrive-sg.AbCdEf/socket has the parent's base
    // name vdrive-sg.AbCdEf and matches.
    if (old != link && base_of(parent_of(old)).rfind(kFolderPrefix, 0) == 0) {
        ::unlink(old.c_str());  // a daemon that was killed: its folder is of no more use
        ::rmdir(parent_of(old).c_str());
    }
    // symlink cannot replace an existing name, so the link is made aside and renamed over the old
    // one.
    std::string tmp = link + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(socket_path().c_str(), tmp.c_str()) != 0 ||
        ::rename(tmp.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    link_ = link;
    return true;
}

}  // namespace vdrive_sg
