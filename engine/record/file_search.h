// The recursive file search: every file and folder under a path or pattern handed to a
// caller's function, which decides whether the search goes on.
#pragma once

#include "core/status.h"
#include "rvkit.h"

namespace rv {

// Reports what `path` (a file, a folder, or a pattern in its last component) names, and
// with `recurse` the contents of every folder met. kOk when the search went through or the
// folder searched with "*" is empty, kAborted when the callback stopped it, kFileNotFound
// when the path matches nothing, or the status of why the pattern's folder cannot be read.
Status FindFiles(const char* path, bool recurse, void* context, RvFindCallback callback);

}  // namespace rv
