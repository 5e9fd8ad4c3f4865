// Directory listings and globs that enumerate drives (/dev, /sys/block, /sys/class/block,
// /sys/dev/block, /sys/dev/char, /sys/class/scsi_generic, /sys/bus/scsi/devices) also list the
// virtual devices; a device's own /sys folders are opened in their stand-in (sysfs.h).
#include <dirent.h>
#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "devices.h"
#include "real.h"
#include "sysfs.h"

// next_entry fills a struct dirent and casts it to the caller's entry type, so both need the same
// layout.
static_assert(sizeof(struct dirent) == sizeof(struct dirent64), "dirent and dirent64 agree");

namespace vdrive_sg {
namespace {

struct Extra {
    std::string name;
    unsigned char type;
    ino_t ino;
};

// State of one open DIR that gains entries. `next` counts the extras already handed out. `entry`
// is the buffer that readdir returns a pointer to, so it has to live as long as the stream.
struct Listing {
    std::vector<Extra> extra;
    size_t next = 0;
    struct dirent entry;
};

// Guards the map and the Listing objects in it. Like the map it is not destroyed, so directory
// calls made during exit still work.
std::mutex& lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::unordered_map<DIR*, Listing>& listings() {
    static auto* m = new std::unordered_map<DIR*, Listing>;
    return *m;
}

// Makes /dev/ and /dev compare equal. A lone slash is kept, and a null path becomes the empty
// string.
std::string normalise(const char* path) {
    std::string p = path ? path : "";
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool has(const std::vector<Extra>& list, const std::string& name) {
    for (const auto& e : list)
        if (e.name == name) return true;
    return false;
}

// The entries a directory gains from the virtual devices.
std::vector<Extra> extras_of(const std::string& dir) {
    // `dir` must already be normalised, because it is compared as exact text. The offsets 100000,
    // 200000 and 300000 keep the inode numbers of the /sys links apart from the number of the node
    // itself.
    std::vector<Extra> out;
    for (const auto& d : devices()) {
        size_t slash = d.path.find_last_of('/');
        std::string parent = slash == 0 ? "/" : d.path.substr(0, slash);
        std::string base = d.path.substr(slash + 1);
        // The same formula as in fill_stat; both must change together, or a listing and a stat of
        // the same node would disagree.
        ino_t ino = 1000 + d.drive * 16 + (d.block ? 0 : 8) + d.minor % 8;
        if (parent == dir) out.push_back({base, d.block ? DT_BLK : DT_CHR, ino});
        std::string m = std::to_string(d.minor);
        std::string kname = (d.block ? "sr" : "sg") + m;
        if (dir == (d.block ? "/sys/block" : "/sys/class/scsi_generic") ||
            (d.block && dir == "/sys/class/block"))
            out.push_back({kname, DT_LNK, ino + 100000});
        if (dir == (d.block ? "/sys/dev/block" : "/sys/dev/char"))
            out.push_back({(d.block ? "11:" : "21:") + m, DT_LNK, ino + 200000});
        std::string hctl = std::to_string(d.host) + ":0:0:0";
        // The sr and sg nodes of one host share this name, so only the first of them adds it.
        if (dir == "/sys/bus/scsi/devices" && !has(out, hctl))
            out.push_back({hctl, DT_LNK, ino + 300000});
    }
    return out;
}

// The listed directory a descriptor is of (fdopendir), by its identity; empty when none.
std::string listed_dir_of(int fd) {
    // Only the descriptor is known here, so its device and inode numbers are compared with those
    // of each candidate directory. A candidate that does not exist makes stat fail, which is why
    // errno is restored at the end.
    struct stat st {};
    int saved = errno;
    std::string found;
    if (VSG_REAL(fstat)(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::vector<std::string> dirs = {
            "/sys/block",    "/sys/class/block",        "/sys/dev/block",
            "/sys/dev/char", "/sys/class/scsi_generic", "/sys/bus/scsi/devices"};
        for (const auto& d : devices()) {
            size_t slash = d.path.find_last_of('/');
            dirs.push_back(slash == 0 ? "/" : d.path.substr(0, slash));
        }
        for (const auto& dir : dirs) {
            struct stat ds {};
            if (VSG_REAL(stat)(dir.c_str(), &ds) == 0 && ds.st_dev == st.st_dev &&
                ds.st_ino == st.st_ino) {
                found = dir;
                break;
            }
        }
    }
    errno = saved;
    return found;
}

bool is_extra(const Listing& l, const char* name) {
    for (const auto& e : l.extra)
        if (e.name == name) return true;
    return false;
}

// Hands out the real entries first, then the extras one by one, then null. A stream without a
// listing goes straight to libc.
template <typename Entry, typename Next>
Entry* next_entry(DIR* dir, Next real_next) {
    {
        std::lock_guard guard(lock());
        if (listings().find(dir) == listings().end()) return real_next(dir);
    }
    for (;;) {
        // Read without holding the lock, so a slow directory does not hold up threads that read
        // other ones.
        Entry* e = real_next(dir);
        std::lock_guard guard(lock());
        Listing& l = listings()[dir];
        if (e && is_extra(l, e->d_name)) continue;  // a real node of the same name: ours wins
        if (e) return e;
        if (l.next >= l.extra.size()) return nullptr;
        const Extra& x = l.extra[l.next++];
        // Each extra overwrites the one before it, which readdir's contract allows: an entry is
        // valid only until the next call on the same stream.
        std::memset(&l.entry, 0, sizeof l.entry);
        l.entry.d_ino = x.ino;
        l.entry.d_type = x.type;
        l.entry.d_reclen = sizeof l.entry;
        std::strncpy(l.entry.d_name, x.name.c_str(), sizeof l.entry.d_name - 1);
        return reinterpret_cast<Entry*>(&l.entry);
    }
}

// Runs the real glob, then merges the device paths that match the pattern into its result. Errors
// other than GLOB_NOMATCH are passed on unchanged.
template <typename Glob, typename Real>
int glob_with_devices(const char* pattern, int flags, int (*errfunc)(const char*, int), Glob* g,
                      Real real_glob) {
    int rc = real_glob(pattern, flags, errfunc, g);
    if (devices().empty() || (rc != 0 && rc != GLOB_NOMATCH)) return rc;
    size_t offs = (flags & GLOB_DOOFFS) ? g->gl_offs : 0;
    size_t have = rc == 0 ? g->gl_pathc : 0;
    // Makes the realloc below start afresh instead of growing a pointer left in the struct. With
    // GLOB_APPEND the vector of the earlier calls is kept.
    if (rc == GLOB_NOMATCH && !(flags & GLOB_APPEND)) g->gl_pathv = nullptr;
    std::vector<std::string> add;
    for (const auto& d : devices()) {
        if (::fnmatch(pattern, d.path.c_str(), FNM_PATHNAME | FNM_PERIOD) != 0) continue;
        bool dup = false;
        // A real node of the same name may exist, and then glob has already listed it.
        for (size_t i = 0; i < have && !dup; ++i)
            dup = g->gl_pathv[offs + i] && d.path == g->gl_pathv[offs + i];
        if (!dup) add.push_back(d.path);
    }
    if (add.empty()) return rc;
    if (rc == GLOB_NOMATCH) have = (flags & GLOB_APPEND) ? g->gl_pathc : 0;
    // Counts the reserved slots, the old results, the new ones and the closing null: offs 2, have
    // 3 and one new path make 7, with the new path at index 5 and the null at 6.
    size_t total = offs + have + add.size() + 1;
    auto** v = static_cast<char**>(std::realloc(g->gl_pathv, total * sizeof(char*)));
    // A failed realloc leaves the old block alone, so g still owns its previous vector.
    if (!v) return GLOB_NOSPACE;
    if (!g->gl_pathv || rc == GLOB_NOMATCH)
        for (size_t i = 0; i < offs; ++i) v[i] = nullptr;
    // The strings and the vector must come from the malloc family, because globfree releases them
    // with free.
    for (size_t i = 0; i < add.size(); ++i) v[offs + have + i] = ::strdup(add[i].c_str());
    v[total - 1] = nullptr;
    g->gl_pathv = v;
    g->gl_pathc = have + add.size();
    if (!(flags & GLOB_NOSORT))
        std::sort(v + offs, v + offs + g->gl_pathc,
                  [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    // A pattern that matched nothing but virtual devices changes from GLOB_NOMATCH to success
    // here.
    return 0;
}

}  // namespace
}  // namespace vdrive_sg

using namespace vdrive_sg;

extern "C" {

DIR* opendir(const char* name) {
    std::string stand_in = sysfs_path(name);
    if (!stand_in.empty()) return VSG_REAL(opendir)(stand_in.c_str());
    DIR* dir = VSG_REAL(opendir)(name);
    if (!dir || devices().empty()) return dir;
    auto extra = extras_of(normalise(name));
    if (!extra.empty()) {
        std::lock_guard guard(lock());
        listings()[dir].extra = std::move(extra);
    }
    return dir;
}

DIR* fdopendir(int fd) {
    DIR* dir = VSG_REAL(fdopendir)(fd);
    if (!dir || devices().empty()) return dir;
    // The stream has taken over fd but keeps it open, so its identity can still be read.
    std::string listed = listed_dir_of(fd);
    if (listed.empty()) return dir;
    auto extra = extras_of(listed);
    if (!extra.empty()) {
        std::lock_guard guard(lock());
        listings()[dir].extra = std::move(extra);
    }
    return dir;
}

struct dirent* readdir(DIR* dir) {
    return next_entry<struct dirent>(dir, [](DIR* d) { return VSG_REAL(readdir)(d); });
}

struct dirent64* readdir64(DIR* dir) {
    return next_entry<struct dirent64>(dir, [](DIR* d) { return VSG_REAL(readdir64)(d); });
}

void rewinddir(DIR* dir) {
    {
        std::lock_guard guard(lock());
        auto it = listings().find(dir);
        // Lets the extras appear again after the real entries; without this a second pass would
        // show only the real ones.
        if (it != listings().end()) it->second.next = 0;
    }
    VSG_REAL(rewinddir)(dir);
}

int closedir(DIR* dir) {
    {
        std::lock_guard guard(lock());
        // Must come before the real closedir frees the DIR. Afterwards another thread's opendir
        // could get the same address, and this erase would remove its new listing.
        listings().erase(dir);
    }
    return VSG_REAL(closedir)(dir);
}

int glob(const char* pattern, int flags, int (*errfunc)(const char*, int), glob_t* g) {
    return glob_with_devices(pattern, flags, errfunc, g, VSG_REAL(glob));
}

int glob64(const char* pattern, int flags, int (*errfunc)(const char*, int), glob64_t* g) {
    return glob_with_devices(pattern, flags, errfunc, g, VSG_REAL(glob64));
}

}  // extern "C"
