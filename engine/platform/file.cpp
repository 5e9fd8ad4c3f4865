// The members of File that are the same on every platform.
#include "platform/platform.h"

namespace rv::os {

FileError File::done(uint32_t code) const {
    error_ = code;
    return MapSystemError(code);
}

File::~File() {
    close();
}

File::File(File&& other) noexcept
    : handle_(other.handle_), append_(other.append_), error_(other.error_) {
    other.handle_ = kNone;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        append_ = other.append_;
        error_ = other.error_;
        other.handle_ = kNone;
    }
    return *this;
}

}  // namespace rv::os
