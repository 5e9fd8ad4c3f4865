// The tree operations of the engine interface: create and end a tree, add directories
// and files, set the volume texts, erase and sort.
#include <cstdint>
#include <ctime>
#include <type_traits>

#include "api/engine_tables.h"
#include "api/export.h"
#include "api/tree_table.h"
#include "core/status.h"
#include "core/trace.h"
#include "fs/tree_edit.h"
#include "fs/tree_records.h"
#include "fs/tree_walk.h"
#include "rvkit.h"

using namespace rv;

namespace {

// Passing a null pointer to a %s conversion is undefined, so the trace formats get this text in
// its place.
const char* Text(const char* s) {
    return s ? s : "(NULL)";
}

// Runs `op` on the tree of `handle` once the handle is checked: its status, or kOk for an
// operation that cannot fail.
template <typename Op>
Status OnTree(int handle, Op&& op) {
    FsTree* tree = nullptr;
    if (Status s = CheckTree(handle, &tree); Failed(s)) return s;
    // The choice has to be made at compile time: with a plain if, the return in the other branch
    // would not compile for an operation whose result is void.
    if constexpr (std::is_void_v<std::invoke_result_t<Op&, FsTree&>>) {
        op(*tree);
        return Status::kOk;
    } else {
        return op(*tree);
    }
}

}  // namespace

// The caller's handle is written only after InitTree has succeeded, so a failed call leaves its
// old value. The new handle is kept in h meanwhile, which both lambdas share, so that the trace
// can print it.
extern "C" int RvFSInit(int* handle) {
    int h = 0;
    return api::Traced(
        [&] {
            if (!EngineStarted()) return Status::kSequenceError;
            if (!handle) return Status::kParameterError;
            // This finds a record but does not reserve it: a record counts as free for as long as
            // it has no root. The first free one gives 5001, the next 5002, up to 5024.
            FsTree* tree = FreeTreeRecord(&h);
            if (!tree) return Status::kNoMoreHandles;
            if (Status s = InitTree(*tree, static_cast<int32_t>(std::time(nullptr))); Failed(s)) {
                h = 0;
                return s;
            }
            *handle = h;
            return Status::kOk;
        },
        [&](TraceCall& t, int status) {
            // Prints the handle only for a call that succeeded, otherwise 0.
            return t.exit(status, "RvFSInit ( *x%04X ) \r\n", Ok(StatusOf(status)) ? h : 0);
        });
}

extern "C" int RvFSEnd(int handle) {
    return api::Traced(
        [&] {
            // The handle check runs before the lambda, so openStreams is read only from a tree
            // that is in use.
            return OnTree(handle, [](FsTree& tree) {
                // An open input stream still reads the tree: it is closed first.
                if (tree.openStreams > 0) return Status::kSequenceError;
                EndTree(tree);
                return Status::kOk;
            });
        },
        [&](TraceCall& t, int status) { return t.exit(status, "RvFSEnd ( x%04X ) \r\n", handle); });
}

extern "C" int RvFSNewDirEx(int handle, const char* path, int32_t created, int su_length,
                            const void* su, unsigned extra) {
    return api::Traced(
        [&] {
            return OnTree(handle, [&](FsTree& tree) {
                return AddDirectory(tree, path, created, su_length, su, extra);
            });
        },
        [&](TraceCall& t, int status) {
            // The su bytes are not traced: the dots stand in their place, after their length.
            return t.exit(status, "RvFSNewDirEx ( x%04X, %s, %X, %d, ..., %X ) \r\n", handle,
                          Text(path), static_cast<unsigned>(created), su_length, extra);
        });
}

// The file size arrives as two 32-bit halves, high half first, and goes on to AddFile in that
// form.
extern "C" int RvFSNewFileEx(int handle, const char* path, const char* source, int32_t created,
                             int32_t modified, uint32_t size_high, uint32_t size_low,
                             uint32_t fixed, int su_length, const void* su, unsigned extra) {
    return api::Traced(
        [&] {
            return OnTree(handle, [&](FsTree& tree) {
                return AddFile(tree, path, source, created, modified, size_high, size_low, fixed,
                               su_length, su, extra);
            });
        },
        [&](TraceCall& t, int status) {
            // The two size halves are printed side by side with eight digits each, so they read as
            // one 64-bit hexadecimal number: size_high 1 and size_low 0 appear as
            // 0000000100000000, which is 4 GiB.
            return t.exit(status,
                          "RvFSNewFileEx ( x%04X, %s, %s, %X, %X, %08X%08X, %d, %d, ..., %X ) \r\n",
                          handle, Text(path), Text(source), static_cast<unsigned>(created),
                          static_cast<unsigned>(modified), size_high, size_low,
                          static_cast<int>(fixed), su_length, extra);
        });
}

// The tree takes the first four texts; t5 to t11 go to the trace line only. A text added to
// SetVolumeTexts has to be passed on in the first lambda as well as printed in the second.
extern "C" int RvFSSetStrings(int handle, const char* volume_id, const char* publisher,
                              const char* data_preparer, const char* application, const char* t5,
                              const char* t6, const char* t7, const char* t8, const char* t9,
                              const char* t10, const char* t11) {
    return api::Traced(
        [&] {
            return OnTree(handle, [&](FsTree& tree) {
                return SetVolumeTexts(tree, volume_id, publisher, data_preparer, application);
            });
        },
        [&](TraceCall& t, int status) {
            return t.exit(
                status, "RvFSSetStrings ( x%04X, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s ) \r\n",
                handle, Text(volume_id), Text(publisher), Text(data_preparer), Text(application),
                Text(t5), Text(t6), Text(t7), Text(t8), Text(t9), Text(t10), Text(t11));
        });
}

extern "C" int RvFSErase(int handle, const char* path) {
    return api::Traced(
        [&] { return OnTree(handle, [&](FsTree& tree) { return EraseEntry(tree, path); }); },
        [&](TraceCall& t, int status) {
            // The handle is printed in decimal here and in RvFSSort, while the other tree calls
            // print it in hexadecimal: the first tree shows as 5001 here and as x1389 there. Keep
            // this in mind when following one tree through a trace.
            return t.exit(status, "RvFSErase ( %04d, %s ) \r\n", handle, Text(path));
        });
}

extern "C" int RvFSSort(int handle) {
    return api::Traced(
        [&] { return OnTree(handle, SortTree); },
        [&](TraceCall& t, int status) { return t.exit(status, "RvFSSort ( %04d ) \r\n", handle); });
}
