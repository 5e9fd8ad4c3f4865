// The one way an exported function runs its body: the trace entry line, the body under the
// exception guard, the trace exit line, and the body's Status turned into the interface's
// int at the end.
#pragma once

#include <type_traits>

#include "core/guard.h"
#include "core/status.h"
#include "core/trace.h"

namespace rv::api {

// Runs `body` (returning Status; it may take the call's TraceCall, for its sequence
// number) and writes the exit line through `exit_line(trace, code)`, which returns
// trace.exit(code, format, ...) with the call's own text. Returns the code.
template <typename Body, typename ExitLine>
int Traced(Body&& body, ExitLine&& exit_line) noexcept {
    TraceCall trace;
    const int code = Guarded([&] {
        if constexpr (std::is_invocable_v<Body&, const TraceCall&>)
            return Code(body(static_cast<const TraceCall&>(trace)));
        else
            return Code(body());
    });
    return exit_line(trace, code);
}

// An exported function that writes no trace lines.
template <typename Body>
int Untraced(Body&& body) noexcept {
    return Guarded([&] { return Code(body()); });
}

}  // namespace rv::api
