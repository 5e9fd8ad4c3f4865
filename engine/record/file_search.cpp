#include "record/file_search.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/source_files.h"
#include "platform/platform.h"

namespace rv {

namespace {

// Folders nested deeper than this are reported but not entered (a backstop: loops are
// found by the folders' identities).
constexpr int kMaxDepth = 128;

bool IsSeparator(char c) {
    return c == os::PathSeparator() || (os::PathSeparator() == '\\' && c == '/');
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

// The engine status of a system's code (never kOk: it names a failure).
Status SystemStatus(uint32_t system_error) {
    const Status s = SystemErrorStatus(os::WindowsErrorCode(system_error));
    return Ok(s) ? Status::kInternalError : s;
}

// Starts the search of `pattern`: kOk (with *any telling whether *e holds a first
// match), or the status of why its folder cannot be read.
Status Open(const std::string& pattern, os::DirSearch* search, os::DirEntry* e, bool* any) {
    *any = search->first(pattern.c_str(), e);
    if (*any || search->system_error() == 0) return Status::kOk;
    return SystemStatus(search->system_error());
}

// The folders that hold the one being searched, by identity (unknown ones never match).
struct Ancestor {
    bool known;
    os::FileIdentity id;
};

struct Search {
    void* context;
    RvFindCallback callback;
    bool recurse;

    // kOk to go on, kAborted when the caller's function said stop.
    Status Report(const std::string& path, const os::DirEntry& e, Status status, bool loop) const {
        const RvFindRecord record{e.attributes, e.name.c_str(), Code(status), loop ? 1 : 0};
        const uint64_t size = e.is_directory ? 0 : e.size;
        const int go_on = callback(context, path.c_str(), ToSeconds32(e.created),
                                   ToSeconds32(e.modified), static_cast<uint32_t>(size >> 32),
                                   static_cast<uint32_t>(size), e.is_directory ? 1 : 0, &record);
        return go_on ? Status::kOk : Status::kAborted;
    }

    // Why the contents of `folder` (ending in a separator) cannot be read, or kOk.
    static Status ContentsStatus(const std::string& folder) {
        os::DirSearch probe;
        os::DirEntry e;
        bool any = false;
        return Open(folder + "*", &probe, &e, &any);
    }

    // Reports the matches of a started search whose folder part is `folder`; folders end
    // in a separator and, with recursion, their contents follow them at once. A folder
    // that cannot be read, or that holds itself, is reported with the reason and not
    // entered.
    Status Walk(os::DirSearch& search, os::DirEntry e, bool any, const std::string& folder,
                std::vector<Ancestor>& ancestors) const {
        if (!any) return Status::kOk;
        do {
            if (e.name == "." || e.name == "..") continue;
            if (!e.is_directory) {
                const Status status = e.error ? SystemStatus(e.error) : Status::kOk;
                if (Failed(Report(folder + e.name, e, status, false))) return Status::kAborted;
                continue;
            }
            const std::string sub = folder + e.name + os::PathSeparator();
            if (!recurse) {
                if (Failed(Report(sub, e, ContentsStatus(sub), false))) return Status::kAborted;
                continue;
            }
            // The folder's contents are opened before it is reported, so the report says
            // whether they follow.
            Ancestor self{};
            self.known = os::FileIdentityOf(sub.c_str(), &self.id);
            bool loop = false;
            for (const Ancestor& a : ancestors)
                loop = loop || (self.known && a.known && a.id == self.id);
            os::DirSearch inner;
            os::DirEntry first;
            bool inner_any = false;
            Status status = Status::kOk;
            if (!loop) {
                status = ancestors.size() > kMaxDepth ? Status::kParameterError
                                                      : Open(sub + "*", &inner, &first, &inner_any);
            }
            if (Failed(Report(sub, e, status, loop))) return Status::kAborted;
            if (loop || Failed(status)) continue;
            ancestors.push_back(self);
            const Status s = Walk(inner, first, inner_any, sub, ancestors);
            ancestors.pop_back();
            if (s == Status::kAborted) return Status::kAborted;
        } while (search.next(&e));
        return Status::kOk;
    }
};

Status SearchPath(std::string path, const Search& s) {
    if (!path.empty() && IsSeparator(path.back())) path.pop_back();
    const size_t last = LastComponentStart(path);
    if (path.find_first_of("*?", last) != std::string::npos) {
        const std::string folder = path.substr(0, last);
        os::DirSearch search;
        os::DirEntry e;
        bool any = false;
        if (const Status st = Open(path, &search, &e, &any); Failed(st)) return st;
        // An empty folder searched with "*" has nothing to report: not an error.
        const bool whole_folder = path.size() == folder.size() + 1 && path.back() == '*';
        if (!any) return whole_folder ? Status::kOk : Status::kFileNotFound;
        std::vector<Ancestor> ancestors(1);
        ancestors[0].known =
            os::FileIdentityOf(folder.empty() ? "." : folder.c_str(), &ancestors[0].id);
        return s.Walk(search, e, any, folder, ancestors);
    }
    os::DirSearch search;
    os::DirEntry e;
    if (path.empty() || !search.first(path.c_str(), &e)) return Status::kFileNotFound;
    search.close();
    Status status = e.error ? SystemStatus(e.error) : Status::kOk;
    if (e.is_directory) status = Search::ContentsStatus(path + os::PathSeparator());
    return s.Report(path, e, status, false);
}

}  // namespace

Status FindFiles(const char* path, bool recurse, void* context, RvFindCallback callback) {
    return SearchPath(path, Search{context, callback, recurse});
}

}  // namespace rv
