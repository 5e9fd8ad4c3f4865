// RvFindFiles: the recursive file search behind the engine interface (no trace lines).
#include "api/engine_tables.h"
#include "api/export.h"
#include "record/file_search.h"
#include "rvkit.h"

using namespace rv;

extern "C" int RvFindFiles(const char* path, int recurse, void* context, RvFindCallback callback) {
    return api::Untraced([&] {
        if (!EngineStarted()) return Status::kSequenceError;
        if (path == nullptr || callback == nullptr) return Status::kParameterError;
        return FindFiles(path, recurse != 0, context, callback);
    });
}
