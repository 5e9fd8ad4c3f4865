// RvDIDelete: deletion of a disc image's files behind the engine interface.
#include "api/engine_tables.h"
#include "api/export.h"
#include "record/disc_image.h"
#include "rvkit.h"

using namespace rv;

// The engine check comes before the path check, so a null path on a stopped engine gives
// kSequenceError and not kParameterError.
extern "C" int RvDIDelete(const char* base_path) {
    return api::Traced(
        [&] {
            if (!EngineStarted()) return Status::kSequenceError;
            if (base_path == nullptr) return Status::kParameterError;
            return DeleteDiscImage(base_path);
        },
        [&](TraceCall& t, int status) {
            // Refused calls are traced too, so a null path must be replaced before it reaches %s.
            return t.exit(status, "RvDIDelete ( %s ) \r\n", base_path ? base_path : "(NULL)");
        });
}
