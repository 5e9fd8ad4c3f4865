#include "rvclient/walker.h"

#include <cerrno>
#include <cstdio>

#include "rvkit.h"

namespace rvclient {

namespace {

bool IsLocalSeparator(char c) {
    return c == LocalSeparator() || (LocalSeparator() == '\\' && c == '/');
}

// The system's file search finds the item by its path (a trailing separator removed).
// On Windows the search hands out names in the ANSI code page, and a name with a
// character outside it comes back with '?' in its place, which finds nothing. POSIX
// names come back as they are: the search that reported the item has found it.
bool Findable(std::string path) {
#ifdef _WIN32
    while (path.size() > 1 && IsLocalSeparator(path.back())) path.pop_back();
    struct Seen {
        static int Found(void* ctx, const char*, int32_t, int32_t, uint32_t, uint32_t, int,
                         const RvFindRecord*) {
            *static_cast<bool*>(ctx) = true;
            return 0;
        }
    };
    bool seen = false;
    RvFindFiles(path.c_str(), 0, &seen, Seen::Found);
    return seen;
#else
    (void)path;
    return true;
#endif
}

// 0 when the file opens for reading, else why not.
int Readable(const std::string& path) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT ? RV_FILE_NOT_FOUND : RV_ACCESS_DENIED;
    std::fclose(f);
    return 0;
}

// The last component of a path (after its last separator, a trailing one removed).
std::string LastComponent(std::string path) {
    while (path.size() > 1 && IsLocalSeparator(path.back())) path.pop_back();
    size_t i = path.size();
    while (i > 0 && !IsLocalSeparator(path[i - 1])) --i;
    return path.substr(i);
}

// The engine takes paths (local and on the disc) of up to this many bytes.
constexpr size_t kMaxPathBytes = 511;

struct Walk {
    int tree;
    uint32_t kind;
    const Entry* entry;
    WalkHooks* hooks;
    SkippedList* skipped;
    bool check_readable;
    bool folder_left_out = false;  // the last folder reported was left out

    void Skip(const std::string& path, int status) {
        skipped->Add(path, status, ShortenForDisplay(path, LocalSeparator()));
    }

    std::string DestinationOf(const std::string& path) const {
        if (!entry->folder()) return entry->destination;
        const std::string& root = entry->source;
        const std::string rest = path.size() > root.size() ? path.substr(root.size()) : "";
        std::string d = entry->destination + ImagePath(rest);
        while (d.size() > 1 && d.back() == '\\') d.pop_back();
        return DiscDestination(kind, d);
    }

    int Item(const char* path, int32_t created, int32_t modified, uint32_t high, uint32_t low,
             int is_folder, const RvFindRecord* record) {
        const std::string local = path;
        const std::string name = record && record->name ? record->name : LastComponent(local);
        const std::string destination = DestinationOf(local);
        const unsigned flags = record && (record->attributes & 0x02) ? RV_NODE_HIDDEN : 0u;
        // A folder the search could not enter (unreadable, or one holding itself) is
        // left out whole, as an unreadable file is: recorded empty it would look whole.
        // So is an item whose paths the engine cannot take.
        const int unusable =
            record && record->loop     ? kLeftOutLoop
            : record && record->status ? record->status
            : destination.size() > kMaxPathBytes || (!is_folder && local.size() > kMaxPathBytes)
                ? kLeftOutPathTooLong
                : 0;
        folder_left_out = is_folder && unusable != 0;
        if (unusable != 0) {
            Skip(local, unusable);
            return hooks->ItemDone() ? 1 : 0;
        }
        // 0 when the item passes the check, else why it does not: its name is too long
        // (0 in the list), the search no longer finds it, it cannot be read.
        int refused = -1;
        if (!NameFits(kind, name)) {
            refused = kLeftOutNameTooLong;
        } else if (!Findable(local)) {
            refused = RV_FILE_NOT_FOUND;
        } else if (!is_folder && check_readable) {
            if (const int r = Readable(local)) refused = r;
        }
        if (is_folder) {
            // A folder is added whatever its check says: what it holds needs it.
            if (refused >= 0) Skip(local, refused);
            const int s = RvFSNewDirEx(tree, destination.c_str(), created, 0, nullptr, flags);
            if (s != 0 && s != RV_DIR_EXISTS && refused < 0) Skip(local, s);
        } else if (refused >= 0) {
            Skip(local, refused);
        } else {
            const int s = RvFSNewFileEx(tree, destination.c_str(), path, created, modified, high,
                                        low, 0, 0, nullptr, flags);
            // An imported file of the same name is replaced.
            if (s != 0 && s != RV_FILE_EXISTS) Skip(local, s);
        }
        return hooks->ItemDone() ? 1 : 0;
    }

    static int Found(void* ctx, const char* path, int32_t created, int32_t modified, uint32_t high,
                     uint32_t low, int is_folder, const RvFindRecord* record) {
        return static_cast<Walk*>(ctx)->Item(path, created, modified, high, low, is_folder, record);
    }
};

}  // namespace

bool Entry::folder() const {
    return !source.empty() && IsLocalSeparator(source.back());
}

char LocalSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

Entry EntryFor(std::string local) {
    while (local.size() > 1 && IsLocalSeparator(local.back())) local.pop_back();
    struct Kind {
        static int Found(void* ctx, const char*, int32_t, int32_t, uint32_t, uint32_t,
                         int is_folder, const RvFindRecord*) {
            *static_cast<int*>(ctx) = is_folder ? 1 : 0;
            return 0;
        }
    };
    int folder = -1;
    RvFindFiles(local.c_str(), 0, &folder, Kind::Found);
    std::string name = ImagePath(LastComponent(local));
    // A root ("/") has no last component: its whole text names it.
    if (name.empty()) name = ImagePath(local);
    Entry e;
    if (folder == 1) {
        e.source = IsLocalSeparator(local.back()) ? local : local + LocalSeparator();
        e.destination = "\\" + name + "\\";
    } else {
        e.source = local;
        e.destination = "\\" + name;
    }
    return e;
}

std::string ImagePath(const std::string& relative) {
    std::string out;
    out.reserve(relative.size());
    for (char c : relative) out += IsLocalSeparator(c) ? '\\' : c == '\\' ? '_' : c;
    return out;
}

int WalkEntries(int tree, uint32_t kind, const std::vector<Entry>& entries, WalkHooks& hooks,
                SkippedList* skipped, bool check_readable) {
    for (const Entry& e : entries) {
        Walk w{tree, kind, &e, &hooks, skipped, check_readable};
        int s = 0;
        if (e.folder()) {
            // The folder itself first: it makes the destination folder.
            s = RvFindFiles(e.source.c_str(), 0, &w, Walk::Found);
            if (s == RV_ABORTED) return RV_ABORTED;
            // A folder left out is listed once, without what it holds.
            if (s == 0 && w.folder_left_out) continue;
            s = RvFindFiles((e.source + "*").c_str(), 1, &w, Walk::Found);
        } else {
            s = RvFindFiles(e.source.c_str(), 0, &w, Walk::Found);
        }
        if (s == RV_ABORTED) return RV_ABORTED;
        if (s != 0) w.Skip(e.source, s);
    }
    return 0;
}

}  // namespace rvclient
