// Keeps exceptions from crossing the Rv interface: memory exhaustion becomes 25 (No more
// memory), anything else 21 (Internal error).
#pragma once

#include <exception>
#include <new>

namespace rv {

template <typename Body>
int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return 25;
    } catch (...) {
        return 21;
    }
}

}  // namespace rv
