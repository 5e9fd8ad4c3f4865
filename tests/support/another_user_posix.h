// Root passes every permission check: for as long as this lives, the calling thread's
// file access is that of an ordinary user (nobody), as a program run by another user
// meets it. Linux keeps the file-system identity per thread, so other threads are not
// affected. Without root nothing changes: access is restricted already.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

class AsAnotherUser {
  public:
    AsAnotherUser() {
        if (::geteuid() == 0) {
            setfsgid(kNobody);
            setfsuid(kNobody);
            changed_ = true;
        }
    }
    ~AsAnotherUser() {
        if (changed_) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    AsAnotherUser(const AsAnotherUser&) = delete;
    AsAnotherUser& operator=(const AsAnotherUser&) = delete;

  private:
    static constexpr unsigned kNobody = 65534;
    bool changed_ = false;
};
