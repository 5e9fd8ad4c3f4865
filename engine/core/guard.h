// Keeps exceptions from crossing the Rv interface: memory exhaustion becomes 25 (No more
// memory), anything else 21 (Internal error).
#pragma once

#include <exception>
#include <new>

#include "core/status.h"

namespace rv {

template <typename Body>
int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Code(Status::kNoMemory);
    } catch (...) {
        return Code(Status::kInternalError);
    }
}

}  // namespace rv
