// Turns any engine status or failed drive command into a one-line text.
#include <cstdio>
#include <cstring>

#include "api/engine_tables.h"
#include "api/export.h"
#include "core/status_text.h"
#include "core/trace.h"
#include "rvkit.h"

using namespace rv;

namespace {

// The sign of the status picks the form: zero and above is an engine status, below zero is a
// failed drive command packed into one number. The text buffer must hold 128 bytes.
Status Describe(int drive, int status, int with_text, char* text) {
    if (status >= 0) {
        const char* description = StatusDescription(status);
        std::snprintf(text, 128, "Err:%d", status);
        // Appends behind the number within what is left of the 128 bytes: "Err:5" takes 5, so 123
        // remain. A status with no description keeps the bare number.
        if (with_text && description)
            std::snprintf(text + std::strlen(text), 128 - std::strlen(text), " - %s", description);
        return Status::kOk;
    }
    // Only drive command errors need a started engine and a valid drive; an engine status is
    // described without either.
    if (!EngineStarted()) return Status::kSequenceError;
    if (!LookupDrive(drive)) return Status::kParameterError;
    unsigned key = RV_SENSE_KEY(status), asc = RV_ASC(status), ascq = RV_ASCQ(status);
    // Key 5, ASC 0x24, ASCQ 0 and opcode 0x2A give "Err:05-24-00 Cmd:2A".
    std::snprintf(text, 128, "Err:%02X-%02X-%02X Cmd:%02X", key, asc, ascq, RV_OPCODE(status));
    if (with_text) {
        const char* description = SenseDescription(key, asc, ascq);
        std::snprintf(text + std::strlen(text), 128 - std::strlen(text), " - %s",
                      description ? description : "Vendor specific error triple");
    }
    return Status::kOk;
}

}  // namespace

extern "C" int RvDescribeError(int drive, int status, int with_text, char* text) {
    return api::Traced(
        [&] { return text ? Describe(drive, status, with_text, text) : Status::kParameterError; },
        [&](TraceCall& t, int result) {
            // The text is printed only for result 0, since a refused call has not written to it.
            return t.exit(result, "RvDescribeError ( x%04X %s, x%08X, %d, *%s ) \r\n", drive,
                          DriveNameForTrace(drive), static_cast<unsigned>(status), with_text,
                          result == 0 ? text : "(NULL)");
        });
}
