// The engine's trace log: one entry line and one exit line per traced call, written to
// a file, message boxes, the debugger output or a callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace rv {

using TraceCallback = void (*)(void* context, const char* line);

// Switches tracing. Mode 0 = off, 2 = lines go to the callback when one is set, any
// other value = lines go to `target` (a file path longer than two characters, "F"/"L" a
// log file beside the program, "B"/"M" message boxes, anything else the debugger).
// The engine itself never calls these; the environment variable RVKIT_TRACE
// ("MODE:TARGET", e.g. "1:F" or "1:/tmp/rv.log") sets them at process start.
void SetTrace(int mode, const char* target);
void SetTraceCallback(TraceCallback callback, void* context);
// Parses "MODE:TARGET" (or "MODE" alone); false when the text is not of that form.
bool ParseTraceSetting(const char* text, int* mode, std::string* target);

// Test hooks: forget the sequence counter and the remembered log file, and name the
// program file the "F" target derives its log file from (empty: the real one).
void ResetTraceForTest();
void SetTraceProgramPathForTest(const char* path);

// Log file name for the "F" target: the program path with everything from its first
// "." replaced by ".inf".
std::string TraceLogFileFor(const std::string& program_path);

// Trace clock: the high-resolution counter in microseconds.
uint32_t MicrosecondClock();
// Reads the counter's frequency that the microsecond clock divides by; the transport does
// at its start (before that the clock asks the system each time).
void ReadCounterFrequency();
uint32_t SecondsClock();

bool TraceEnabled();

// One traced call. Construct it first thing in a traced function (it writes the entry
// line); finish with `exit`, which writes the exit line and returns the status. With
// tracing off both cost one test.
class TraceCall {
  public:
    TraceCall() : seq_(TraceEnabled() ? Enter() : 0) {}
    // Writes the exit line: the common prefix, then `format` filled with the arguments.
    int exit(int status, const char* format, ...) __attribute__((format(printf, 3, 4)));
    uint32_t sequence() const { return seq_; }

  private:
    static uint32_t Enter();
    uint32_t seq_;
};

// Writes the exit-style line of an event that is not a call (thread ends).
void TraceLine(uint32_t seq, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace rv
