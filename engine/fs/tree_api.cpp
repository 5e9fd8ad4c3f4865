// The tree operations of the engine interface: create and end a tree, add directories
// and files, set the volume texts, erase and sort.
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "core/engine_state.h"
#include "core/status.h"
#include "core/trace.h"
#include "fs/tree_table.h"
#include "fs/tree_walk.h"
#include "platform/platform.h"
#include "rvkit.h"

using namespace rv;

namespace {

// Paths are handled in 512-byte buffers; a longer path is refused.
constexpr size_t kMaxPathBytes = 511;
// Longest volume texts, matching the ISO 9660 volume descriptor: 32 characters for the volume
// identifier, 128 for the publisher, preparer and application.
constexpr size_t kMaxVolumeIdChars = 32;
constexpr size_t kMaxVolumeTextChars = 128;
// Extra flags never change what a node is.
constexpr unsigned kStructuralFlags = kNodeDirectory | kNodeRoot;

const char* Text(const char* s) {
    return s ? s : "(NULL)";
}

// Also rules out the empty path, so that callers may look at the last character. The length is
// taken last, after null has been excluded.
bool PathUsable(const char* path) {
    return path && path[0] != '\0' && std::strlen(path) <= kMaxPathBytes;
}

WalkInput SystemUseInput(int length, const void* data) {
    WalkInput in;
    in.systemUse = static_cast<const uint8_t*>(data);
    in.systemUseLength = static_cast<uint16_t>(length);
    return in;
}

bool SystemUseUsable(int length, const void* data) {
    return length >= 0 && length <= 0xFFFF && (length == 0 || data != nullptr);
}

// Checks handle, path and system-use bytes in that order before the tree is touched, then turns
// the outcome of the walk into an interface status. The returned node is used only after
// kWalkCreated.
int NewDir(int handle, const char* path, int32_t created, int su_length, const void* su,
           unsigned extra) {
    FsTree* tree = nullptr;
    if (int s = CheckTree(handle, &tree)) return s;
    if (!PathUsable(path) || !SystemUseUsable(su_length, su)) return Code(Status::kParameterError);
    std::string p = path;
    // WalkPath gets a directory path with its closing separator. Adding one can exceed the limit,
    // hence the second length test: 511 bytes without a separator pass PathUsable, grow to 512 and
    // are refused, while 511 that already end in one go through.
    if (p.back() != tree->separator[0]) p += tree->separator[0];
    if (p.size() > kMaxPathBytes) return Code(Status::kParameterError);
    WalkInput in = SystemUseInput(su_length, su);
    in.created = created;
    WalkResult r = WalkPath(*tree, p, in);
    switch (r.code) {
        case kWalkCreated:
            r.node->flags |= static_cast<uint16_t>(extra & ~kStructuralFlags);
            return 0;
        case kWalkExisted:
            return Code(Status::kDirExists);
        case kWalkThroughFile:
            return Code(Status::kFileExists);
        case kWalkBadPath:
            return Code(Status::kParameterError);
        case kWalkNoMemory:
            return Code(Status::kNoMemory);
        default:
            return Code(Status::kInternalError);
    }
}

// Follows the steps of NewDir for a file. The walk makes the node from `in`; the placement given
// by `fixed` is written into it afterwards, and only if the walk created it.
int NewFile(int handle, const char* path, const char* source, int32_t created, int32_t modified,
            uint32_t size_high, uint32_t size_low, uint32_t fixed, int su_length, const void* su,
            unsigned extra) {
    FsTree* tree = nullptr;
    if (int s = CheckTree(handle, &tree)) return s;
    if (!PathUsable(path) || !SystemUseUsable(su_length, su)) return Code(Status::kParameterError);
    std::string p = path;
    if (p.back() == tree->separator[0])
        return Code(Status::kParameterError);  // a file path ends in a name
    WalkInput in = SystemUseInput(su_length, su);
    in.source = source ? source : "";
    in.created = created;
    in.modified = modified;
    in.sizeHigh = size_high;
    in.sizeLow = size_low;
    in.mode = (fixed & 0x80000000u) ? kWalkMarkAbsolute : 0;
    WalkResult r = WalkPath(*tree, p, in);
    switch (r.code) {
        case kWalkCreated: {
            FsNode& n = *r.node;
            // Zero means that the caller gives no address. 0x80000400 gives address 0x400 (1024)
            // with both kNodeOnDisc and kNodeAbsolute; 0x400 gives the same address with
            // kNodeOnDisc alone.
            if (fixed != 0) {
                n.dataAddress = n.placedAddress = fixed & 0x7FFFFFFFu;
                n.extent1Length = n.extent2Address = n.extent2Length = 0;
                n.flags |= kNodeOnDisc;
                if (fixed & 0x80000000u) n.flags |= kNodeAbsolute;
            }
            n.flags |= static_cast<uint16_t>(extra & ~kStructuralFlags);
            return 0;
        }
        case kWalkExisted:
        case kWalkThroughFile:
            return Code(Status::kFileExists);
        case kWalkBadPath:
            return Code(Status::kParameterError);
        case kWalkNoMemory:
            return Code(Status::kNoMemory);
        default:
            return Code(Status::kInternalError);
    }
}

// Stores one volume text: at most `max_chars` in the OEM code page.
int StoreText(const char* text, size_t max_chars, char (&field)[kVolumeTextBytes]) {
    // A null text is skipped and counts as success, so the caller can set some fields and leave
    // the others.
    if (!text) return 0;
    if (os::AnsiToOem(text).size() > max_chars) return Code(Status::kParameterError);
    std::memcpy(field, text, std::strlen(text) + 1);
    return 0;
}

}  // namespace

// Gives the caller a fresh tree. The status starts at 23, which stands when the engine has not
// been started; a null `handle` gives 22, a full table 27 and a failed allocation 25. The caller's
// handle is written only on success.
extern "C" int RvFSInit(int* handle) {
    TraceCall trace;
    int status = 23;
    int h = 0;
    if (EngineStarted()) {
        // Finding a record does not reserve it: it counts as taken once InitTree has given it a
        // root.
        FsTree* tree = handle ? FreeTreeRecord(&h) : nullptr;
        status = !handle ? 22 : !tree ? 27 : 0;
        if (tree) {
            try {
                InitTree(*tree, static_cast<int32_t>(std::time(nullptr)));
                *handle = h;
            } catch (const std::bad_alloc&) {
                // InitTree may have filled some fields before the allocation failed; clearing them
                // makes the record blank and free again.
                EndTree(*tree);
                status = 25;
                h = 0;
            }
        }
    }
    return trace.exit(status, "RvFSInit ( *x%04X ) \r\n", status == 0 ? h : 0);
}

// Once the record is cleared, CheckTree refuses its handle until RvFSInit hands out the same
// record, and so the same number, again.
extern "C" int RvFSEnd(int handle) {
    TraceCall trace;
    FsTree* tree = nullptr;
    int status = CheckTree(handle, &tree);
    if (status == 0) EndTree(*tree);
    return trace.exit(status, "RvFSEnd ( x%04X ) \r\n", handle);
}

extern "C" int RvFSNewDirEx(int handle, const char* path, int32_t created, int su_length,
                            const void* su, unsigned extra) {
    TraceCall trace;
    int status;
    // An exception must not leave a C interface, so a failed allocation in the path copy or the
    // walk becomes status 25 here.
    try {
        status = NewDir(handle, path, created, su_length, su, extra);
    } catch (const std::bad_alloc&) {
        status = 25;
    }
    return trace.exit(status, "RvFSNewDirEx ( x%04X, %s, %X, %d, ..., %X ) \r\n", handle,
                      Text(path), static_cast<unsigned>(created), su_length, extra);
}

extern "C" int RvFSNewFileEx(int handle, const char* path, const char* source, int32_t created,
                             int32_t modified, uint32_t size_high, uint32_t size_low,
                             uint32_t fixed, int su_length, const void* su, unsigned extra) {
    TraceCall trace;
    int status;
    try {
        status = NewFile(handle, path, source, created, modified, size_high, size_low, fixed,
                         su_length, su, extra);
    } catch (const std::bad_alloc&) {
        status = 25;
    }
    // The size is traced as one 64-bit hexadecimal number, high half first: 1 and 0 print as
    // 0000000100000000, which is 4 GiB.
    return trace.exit(
        status, "RvFSNewFileEx ( x%04X, %s, %s, %X, %X, %08X%08X, %d, %d, ..., %X ) \r\n", handle,
        Text(path), Text(source), static_cast<unsigned>(created), static_cast<unsigned>(modified),
        size_high, size_low, static_cast<int>(fixed), su_length, extra);
}

extern "C" int RvFSSetStrings(int handle, const char* volume_id, const char* publisher,
                              const char* data_preparer, const char* application, const char* t5,
                              const char* t6, const char* t7, const char* t8, const char* t9,
                              const char* t10, const char* t11) {
    TraceCall trace;
    FsTree* tree = nullptr;
    int status = CheckTree(handle, &tree);
    // Each text is stored only if those before it went well, and nothing is rolled back: when the
    // publisher is too long, the new volume identifier stays and the last two fields remain
    // unchanged.
    if (status == 0) status = StoreText(volume_id, kMaxVolumeIdChars, tree->volumeId);
    if (status == 0) status = StoreText(publisher, kMaxVolumeTextChars, tree->publisher);
    if (status == 0) status = StoreText(data_preparer, kMaxVolumeTextChars, tree->dataPreparer);
    if (status == 0) status = StoreText(application, kMaxVolumeTextChars, tree->application);
    return trace.exit(
        status, "RvFSSetStrings ( x%04X, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s ) \r\n", handle,
        Text(volume_id), Text(publisher), Text(data_preparer), Text(application), Text(t5),
        Text(t6), Text(t7), Text(t8), Text(t9), Text(t10), Text(t11));
}

extern "C" int RvFSErase(int handle, const char* path) {
    TraceCall trace;
    FsTree* tree = nullptr;
    int status = CheckTree(handle, &tree);
    if (status == 0) {
        size_t n = path ? std::strlen(path) : 0;
        // `n` is at least 1 when `path[n - 1]` is read, because PathUsable has refused null and
        // empty paths by then. A trailing '*' is refused with the same status.
        if (!PathUsable(path) || path[n - 1] == '*') {
            status = 22;
        } else {
            try {
                WalkInput in;
                in.mode = kWalkLookUp;
                WalkResult r = WalkPath(*tree, path, in);
                // Here kWalkExisted is the success, where the add calls treat it as an error. A
                // path the walk rejects gives 22, every other outcome 202.
                if (r.code == kWalkExisted) {
                    EraseNode(*r.node);
                } else {
                    status = r.code == kWalkBadPath ? 22 : 202;
                }
            } catch (const std::bad_alloc&) {
                status = 25;
            }
        }
    }
    return trace.exit(status, "RvFSErase ( %04d, %s ) \r\n", handle, Text(path));
}

extern "C" int RvFSSort(int handle) {
    TraceCall trace;
    FsTree* tree = nullptr;
    int status = CheckTree(handle, &tree);
    // Reached only with a tree that CheckTree has accepted.
    if (status == 0) SortTree(*tree);
    return trace.exit(status, "RvFSSort ( %04d ) \r\n", handle);
}
