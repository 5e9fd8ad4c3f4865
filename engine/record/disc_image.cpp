// Deletion of a disc image stored as numbered part files beside its base file.
#include <cstdio>
#include <new>
#include <string>

#include "core/engine_state.h"
#include "core/source_files.h"
#include "core/trace.h"
#include "rvkit.h"

namespace {

void DeleteImageParts(const char* base) {
    const std::string prefix = base;
    for (int track = 1; track <= 99; ++track) {
        for (char part = 'a'; part <= 'z'; ++part) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "%02d%c", track, part);
            if (rv::Code(rv::SourceFileDelete((prefix + suffix).c_str())) != 0) break;
        }
    }
    rv::SourceFileDelete(base);
}

}  // namespace

extern "C" int RvDIDelete(const char* base_path) {
    rv::TraceCall trace;
    int status = 0;
    if (!rv::EngineStarted()) {
        status = RV_SEQUENCE_ERROR;
    } else if (base_path == nullptr) {
        status = RV_PARAMETER_ERROR;
    } else {
        try {
            DeleteImageParts(base_path);
        } catch (const std::bad_alloc&) {
            status = RV_NO_MEMORY;
        }
    }
    return trace.exit(status, "RvDIDelete ( %s ) \r\n", base_path ? base_path : "(NULL)");
}
