// The recursive file search: every file and folder under a path or pattern handed to a
// caller's function, which decides whether the search goes on.
#include <cstdint>
#include <new>
#include <limits>
#include <string>

#include "core/engine_state.h"
#include "platform/platform.h"
#include "rvkit.h"

namespace {

// Folders nested deeper than this are reported but not entered: links and junctions
// that point back up the tree would otherwise recurse for ever.
constexpr int kMaxDepth = 128;

bool IsSeparator(char c) {
    return c == rv::os::PathSeparator() || (rv::os::PathSeparator() == '\\' && c == '/');
}

size_t LastComponentStart(const std::string& path) {
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1])) --i;
    return i;
}

int32_t ToSeconds32(int64_t seconds) {
    if (seconds > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (seconds < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(seconds);
}

struct Search {
    void* context;
    RvFindCallback callback;
    bool recurse;

    // RV_OK to go on, RV_ABORTED when the caller's function said stop.
    int Report(const std::string& path, const rv::os::DirEntry& e) const {
        const RvFindRecord record{e.attributes, e.name.c_str()};
        // The platform's directory search gives one time; it serves as creation time too.
        const int32_t modified = ToSeconds32(e.modified);
        const uint64_t size = e.is_directory ? 0 : e.size;
        const int go_on =
            callback(context, path.c_str(), modified, modified, static_cast<uint32_t>(size >> 32),
                     static_cast<uint32_t>(size), e.is_directory ? 1 : 0, &record);
        return go_on ? RV_OK : RV_ABORTED;
    }

    // Reports every match of `pattern`, whose folder part (up to its last separator) is
    // `folder`; folders end in a separator and, with recursion, their contents follow
    // them at once.
    int Walk(const std::string& pattern, const std::string& folder, int depth) const {
        rv::os::DirSearch search;
        rv::os::DirEntry e;
        if (!search.first(pattern.c_str(), &e)) {
            // An empty folder searched with "*" has nothing to report: not an error.
            const bool whole_folder = pattern.size() == folder.size() + 1 && pattern.back() == '*';
            return whole_folder && !folder.empty() && rv::os::IsDirectory(folder.c_str())
                       ? RV_OK
                       : RV_FILE_NOT_FOUND;
        }
        do {
            if (e.name == "." || e.name == "..") continue;
            if (!e.is_directory) {
                if (Report(folder + e.name, e) != RV_OK) return RV_ABORTED;
                continue;
            }
            const std::string sub = folder + e.name + rv::os::PathSeparator();
            if (Report(sub, e) != RV_OK) return RV_ABORTED;
            if (recurse && depth < kMaxDepth && Walk(sub + "*", sub, depth + 1) == RV_ABORTED) {
                return RV_ABORTED;
            }
        } while (search.next(&e));
        return RV_OK;
    }
};

int FindFiles(std::string path, const Search& s) {
    if (!path.empty() && IsSeparator(path.back())) path.pop_back();
    const size_t last = LastComponentStart(path);
    if (path.find_first_of("*?", last) != std::string::npos) {
        return s.Walk(path, path.substr(0, last), 0);
    }
    rv::os::DirSearch search;
    rv::os::DirEntry e;
    if (path.empty() || !search.first(path.c_str(), &e)) return RV_FILE_NOT_FOUND;
    return s.Report(path, e);
}

}  // namespace

extern "C" int RvFindFiles(const char* path, int recurse, void* context, RvFindCallback callback) {
    if (!rv::EngineStarted()) return RV_SEQUENCE_ERROR;
    if (path == nullptr || callback == nullptr) return RV_PARAMETER_ERROR;
    try {
        return FindFiles(path, Search{context, callback, recurse != 0});
    } catch (const std::bad_alloc&) {
        return RV_NO_MEMORY;
    } catch (...) {
        return RV_INTERNAL_ERROR;
    }
}
