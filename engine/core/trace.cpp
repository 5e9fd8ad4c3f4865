// Trace log. Lines are formatted into a 2048-byte buffer and handed to the target;
// file targets are reopened for every line so that a crash loses at most one line.
#include "core/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/build_text.h"
#include "platform/platform.h"

namespace rv {

namespace {

constexpr size_t kLineBytes = 2048;
constexpr size_t kTargetChars = 543;
constexpr size_t kLogNameChars = 514;

// The atomics are read without the lock, which keeps the test for disabled tracing cheap. The
// strings may be touched only with the lock held.
struct TraceState {
    std::atomic<int> mode{0};
    std::atomic<TraceCallback> callback{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<uint32_t> sequence{0};
    // The counter's ticks per second as read when the transport started; 0 before.
    std::atomic<uint64_t> counter_frequency{0};
    // The target, the remembered log file and the test's program path change together
    // with file writes, which may come from the input and record threads as well.
    os::Lock lock;
    std::string target;
    std::string log_file;
    std::string program_path_override;
};

TraceState& State() {
    // Built on first use, because g_trace_from_environment already calls SetTrace during static
    // initialisation.
    static TraceState state;
    return state;
}

// Reads RVKIT_TRACE once at process start.
struct TraceFromEnvironment {
    TraceFromEnvironment() {
        std::string text = os::GetEnv("RVKIT_TRACE");
        int mode = 0;
        std::string target;
        // An unset or malformed variable leaves tracing off, the initial mode 0.
        if (!text.empty() && ParseTraceSetting(text.c_str(), &mode, &target))
            SetTrace(mode, target.c_str());
    }
} const g_trace_from_environment;

// The caller must hold the state's lock, since the override string can be replaced by another
// thread.
std::string ProgramPathLocked(const TraceState& s) {
    return s.program_path_override.empty() ? os::ProgramPath() : s.program_path_override;
}

std::string Banner(const std::string& path) {
    char buf[kLineBytes];
    std::snprintf(buf, sizeof buf, "\r\n Rv Kit Build %s - PalDebug from %s on %s\r\n\r\n\r\n",
                  kBuildText, path.c_str(), os::LocalTimeText().c_str());
    return buf;
}

// Opens the file for this one call. The prefix, used for the banner of a new log, goes out before
// the line. Failures are not reported, so a log that cannot be written does not disturb the traced
// call.
void WriteFile(const std::string& path, bool create, const std::string& prefix, const char* line) {
    os::File f;
    if (f.open(path.c_str(), create ? os::OpenMode::Create : os::OpenMode::Append) !=
        os::FileError::None)
        return;  // an unopenable file drops the line
    if (!prefix.empty()) f.write(prefix.data(), prefix.size());
    f.write(line, std::strlen(line));
}

void Emit(const char* line) {
    TraceState& s = State();
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it.
    // The callback runs before the lock is taken; mode 2 without a callback goes on to the target.
    TraceCallback cb = s.callback.load();
    if (s.mode.load() == 2 && cb) {
        cb(s.context.load(), line);
        return;
    }
    // Held through the write, so lines from several threads stay whole and `log_file` agrees with
    // what has been written.
    std::lock_guard<os::Lock> guard(s.lock);
    const std::string& target = s.target;
    if (target.size() > 2) {
        // With target "/tmp/rv.log" the first line creates the file with a banner and remembers
        // its name; the following lines find the names equal and append.
        if (target != s.log_file) {
            WriteFile(target, true, Banner(target), line);
            s.log_file = target.substr(0, kLogNameChars);
        } else {
            WriteFile(target, false, {}, line);
        }
        return;
    }
    // Targets of one or two characters are chosen by the first one alone, in either case. An empty
    // target gives 0 and so reaches the debugger output.
    char first = target.empty() ? 0 : target[0];
    switch (first) {
        case 'B':
        case 'b':
        case 'M':
        case 'm': {
            std::string caption = "PalDebug from " + ProgramPathLocked(s);
            os::InfoMessageBox(line, caption.c_str());
            return;
        }
        case 'F':
        case 'f':
        case 'L':
        case 'l': {
            // A remembered log is continued, including one that an explicit path target started
            // earlier. Only without one is a name derived from the program path.
            if (!s.log_file.empty()) {
                WriteFile(s.log_file, false, {}, line);
                return;
            }
            std::string program = ProgramPathLocked(s);
            std::string name = TraceLogFileFor(program);
            WriteFile(name, true, Banner(program), line);
            s.log_file = name.substr(0, kLogNameChars);
            return;
        }
        default:
            os::DebugOutput(line);
    }
}

void EmitFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EmitFormatted(const char* format, ...) {
    char buf[kLineBytes];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to 2047 characters and still terminated.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    Emit(buf);
}

double ClockSeconds() {
    return MicrosecondClock() * 0.000001;
}

// Exit-style line: the common prefix, then the caller's text.
void EmitExit(uint32_t seq, int status, const char* format, va_list ap) {
    char buf[kLineBytes];
    int n = std::snprintf(buf, sizeof buf, "   %06u   %012.6f   %04X   x%08X = ", seq,
                          ClockSeconds(), os::CurrentThreadId(), static_cast<unsigned>(status));
    // `n` is negative on a formatting error and at least the buffer size when the prefix was cut;
    // the caller's text is added only when room is left. In the prefix, status 21 appears as
    // x00000015.
    if (n > 0 && static_cast<size_t>(n) < sizeof buf)
        std::vsnprintf(buf + n, sizeof buf - static_cast<size_t>(n), format, ap);
    Emit(buf);
}

}  // namespace

bool ParseTraceSetting(const char* text, int* mode, std::string* target) {
    if (!text || *text < '0' || *text > '9') return false;
    int m = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9') m = m * 10 + (*p++ - '0');
    // "1:F" gives mode 1 and target "F", and "2" gives mode 2 with an empty target. "1x" is
    // refused here, before either output is written.
    if (*p != 0 && *p != ':') return false;
    *mode = m;
    *target = *p == ':' ? std::string(p + 1) : std::string();
    return true;
}

void SetTrace(int mode, const char* target) {
    TraceState& s = State();
    std::lock_guard<os::Lock> guard(s.lock);
    s.target = std::string(target ? target : "").substr(0, kTargetChars);
    // Stored after the target and under the same lock, so a line that sees the new mode also finds
    // the new target.
    s.mode.store(mode);
}

void SetTraceCallback(TraceCallback callback, void* context) {
    // The context goes first, so a thread that sees the new callback does not pair it with the
    // earlier context.
    State().context.store(context);
    State().callback.store(callback);
}

void ResetTraceForTest() {
    TraceState& s = State();
    std::lock_guard<os::Lock> guard(s.lock);
    // Back at 0, the next traced call is number 1 again and writes the column header when no
    // callback is set.
    s.sequence.store(0);
    s.log_file.clear();
}

void SetTraceProgramPathForTest(const char* path) {
    TraceState& s = State();
    std::lock_guard<os::Lock> guard(s.lock);
    s.program_path_override = path ? path : "";
}

std::string TraceLogFileFor(const std::string& program_path) {
    size_t dot = program_path.find('.');
    // A path without a dot simply gets ".inf" added.
    return (dot == std::string::npos ? program_path : program_path.substr(0, dot)) + ".inf";
}

void ReadCounterFrequency() {
    State().counter_frequency.store(os::CounterFrequency(), std::memory_order_relaxed);
}

uint32_t MicrosecondClock() {
    uint64_t f = State().counter_frequency.load(std::memory_order_relaxed);
    if (f == 0) f = os::CounterFrequency();
    // At 10,000,000 ticks per second this is 10. A counter slower than 1 MHz would give 0, so 1 is
    // used to avoid dividing by zero.
    uint64_t per_us = f / 1000000u;
    if (per_us == 0) per_us = 1;
    // Only the low 32 bits are kept, so the clock starts again from 0 after about 4295 seconds.
    // Differences need unsigned arithmetic.
    return static_cast<uint32_t>(os::CounterValue() / per_us);
}

uint32_t SecondsClock() {
    return os::TickCount() / 1000u;
}

bool TraceEnabled() {
    return State().mode.load(std::memory_order_relaxed) != 0;
}

uint32_t TraceCall::Enter() {
    TraceState& s = State();
    // The column header belongs before the first numbered call and is left out when a callback
    // receives the lines.
    if (s.sequence.load() == 0 && !s.callback.load()) {
        Emit(" Sequence | sssss.mmmuuu | Thr. |     Reply = RvCall(...) \r\n");
        Emit(
            "==========|==============|======|==================================================="
            "\r\n");
        Emit("          |              |      |             \r\n");
    }
    // fetch_add returns the old value, so numbering starts at 1 and threads get different numbers.
    // 0 remains for calls entered with tracing off.
    uint32_t seq = s.sequence.fetch_add(1) + 1;
    EmitFormatted("\r\n%06u      %012.6f   %04X\r\n", seq, ClockSeconds(), os::CurrentThreadId());
    return seq;
}

int TraceCall::exit(int status, const char* format, ...) {
    // Tested again because tracing may have changed since the entry. A call entered while it was
    // off and left while it is on is logged as 000000.
    if (!TraceEnabled()) return status;
    va_list ap;
    va_start(ap, format);
    EmitExit(seq_, status, format, ap);
    va_end(ap);
    return status;
}

void TraceLine(uint32_t seq, int status, const char* format, ...) {
    if (!TraceEnabled()) return;
    va_list ap;
    va_start(ap, format);
    EmitExit(seq, status, format, ap);
    va_end(ap);
}

}  // namespace rv
