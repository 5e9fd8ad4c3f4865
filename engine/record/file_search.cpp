// The recursive file search: every file and folder under a path or pattern handed to a
// caller's function, which decides whether the search goes on.
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/source_files.h"
#include "platform/platform.h"
#include "rvkit.h"

namespace {

// Folders nested deeper than this are reported but not entered (a backstop: loops are
// found by the folders' identities).
constexpr int kMaxDepth = 128;
constexpr int kStatusParameter = 22;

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

// The engine status of a system's code (never 0: it names a failure).
int StatusOf(uint32_t system_error) {
    const int s = rv::Code(rv::SystemErrorStatus(rv::os::WindowsErrorCode(system_error)));
    return s != 0 ? s : RV_INTERNAL_ERROR;
}

// Starts the search of `pattern`: RV_OK (with *any telling whether *e holds a first
// match), or the status of why its folder cannot be read.
int Open(const std::string& pattern, rv::os::DirSearch* search, rv::os::DirEntry* e, bool* any) {
    *any = search->first(pattern.c_str(), e);
    if (*any || search->system_error() == 0) return RV_OK;
    return StatusOf(search->system_error());
}

// The folders that hold the one being searched, by identity (unknown ones never match).
struct Ancestor {
    bool known;
    rv::os::FileIdentity id;
};

struct Search {
    void* context;
    RvFindCallback callback;
    bool recurse;

    // RV_OK to go on, RV_ABORTED when the caller's function said stop.
    int Report(const std::string& path, const rv::os::DirEntry& e, int status, bool loop) const {
        const RvFindRecord record{e.attributes, e.name.c_str(), status, loop ? 1 : 0};
        const uint64_t size = e.is_directory ? 0 : e.size;
        const int go_on = callback(context, path.c_str(), ToSeconds32(e.created),
                                   ToSeconds32(e.modified), static_cast<uint32_t>(size >> 32),
                                   static_cast<uint32_t>(size), e.is_directory ? 1 : 0, &record);
        return go_on ? RV_OK : RV_ABORTED;
    }

    // Why the contents of `folder` (ending in a separator) cannot be read, or RV_OK.
    static int ContentsStatus(const std::string& folder) {
        rv::os::DirSearch probe;
        rv::os::DirEntry e;
        bool any = false;
        return Open(folder + "*", &probe, &e, &any);
    }

    // Reports the matches of a started search whose folder part is `folder`; folders end
    // in a separator and, with recursion, their contents follow them at once. A folder
    // that cannot be read, or that holds itself, is reported with the reason and not
    // entered.
    int Walk(rv::os::DirSearch& search, rv::os::DirEntry e, bool any, const std::string& folder,
             std::vector<Ancestor>& ancestors) const {
        if (!any) return RV_OK;
        do {
            if (e.name == "." || e.name == "..") continue;
            if (!e.is_directory) {
                if (Report(folder + e.name, e, e.error ? StatusOf(e.error) : RV_OK, false) != RV_OK)
                    return RV_ABORTED;
                continue;
            }
            const std::string sub = folder + e.name + rv::os::PathSeparator();
            if (!recurse) {
                if (Report(sub, e, ContentsStatus(sub), false) != RV_OK) return RV_ABORTED;
                continue;
            }
            // The folder's contents are opened before it is reported, so the report says
            // whether they follow.
            Ancestor self{};
            self.known = rv::os::FileIdentityOf(sub.c_str(), &self.id);
            bool loop = false;
            for (const Ancestor& a : ancestors)
                loop = loop || (self.known && a.known && a.id == self.id);
            rv::os::DirSearch inner;
            rv::os::DirEntry first;
            bool inner_any = false;
            int status = RV_OK;
            if (!loop) {
                status = ancestors.size() > kMaxDepth ? kStatusParameter
                                                      : Open(sub + "*", &inner, &first, &inner_any);
            }
            if (Report(sub, e, status, loop) != RV_OK) return RV_ABORTED;
            if (loop || status != RV_OK) continue;
            ancestors.push_back(self);
            const int s = Walk(inner, first, inner_any, sub, ancestors);
            ancestors.pop_back();
            if (s == RV_ABORTED) return RV_ABORTED;
        } while (search.next(&e));
        return RV_OK;
    }
};

int FindFiles(std::string path, const Search& s) {
    if (!path.empty() && IsSeparator(path.back())) path.pop_back();
    const size_t last = LastComponentStart(path);
    if (path.find_first_of("*?", last) != std::string::npos) {
        const std::string folder = path.substr(0, last);
        rv::os::DirSearch search;
        rv::os::DirEntry e;
        bool any = false;
        if (int st = Open(path, &search, &e, &any)) return st;
        // An empty folder searched with "*" has nothing to report: not an error.
        const bool whole_folder = path.size() == folder.size() + 1 && path.back() == '*';
        if (!any) return whole_folder ? RV_OK : RV_FILE_NOT_FOUND;
        std::vector<Ancestor> ancestors(1);
        ancestors[0].known =
            rv::os::FileIdentityOf(folder.empty() ? "." : folder.c_str(), &ancestors[0].id);
        return s.Walk(search, e, any, folder, ancestors);
    }
    rv::os::DirSearch search;
    rv::os::DirEntry e;
    if (path.empty() || !search.first(path.c_str(), &e)) return RV_FILE_NOT_FOUND;
    search.close();
    int status = e.error ? StatusOf(e.error) : RV_OK;
    if (e.is_directory) status = Search::ContentsStatus(path + rv::os::PathSeparator());
    return s.Report(path, e, status, false);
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
