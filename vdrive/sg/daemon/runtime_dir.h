// The daemon's private runtime folder: a fresh directory of mode 0700 under $XDG_RUNTIME_DIR,
// $TMPDIR or /tmp (the first where it can be made and its socket's path fits in a socket
// address), holding the socket. The state directory names it by a symbolic link, so the
// state directory may lie anywhere, at any depth. Folder, socket and link go with the daemon.
#pragma once

#include <string>

namespace vdrive_sg {

class RuntimeDir {
  public:
    RuntimeDir() = default;
    ~RuntimeDir();
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;

    // Makes the folder. False with `error` set when no candidate serves.
    bool create(std::string& error);
    std::string socket_path() const { return dir_.empty() ? std::string() : dir_ + "/socket"; }

    // Points `state_dir`/socket at the socket. Refuses when a live daemon already serves the
    // state directory; clears what a daemon that died without stopping left behind.
    bool link_from(const std::string& state_dir, std::string& error);

  private:
    std::string dir_;
    std::string link_;
};

}  // namespace vdrive_sg
