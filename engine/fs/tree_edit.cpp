/*
 * Adds directories and files to a tree, erases entries and sets the volume texts, answering with a
 * Status. The path operations check their arguments before the tree is touched, let WalkPath make
 * or find the node, and change that node only when the walk reports the outcome they wanted. A
 * std::bad_alloc is not caught here and passes through to the caller.
 */
#include "fs/tree_edit.h"

#include <cstring>
#include <string>

#include "fs/tree_walk.h"
#include "platform/platform.h"

namespace rv {

namespace {

// Paths are handled in 512-byte buffers; a longer path is refused.
constexpr size_t kMaxPathBytes = 511;
constexpr size_t kMaxVolumeIdChars = 32;
constexpr size_t kMaxVolumeTextChars = 128;
// Extra flags never change what a node is.
constexpr unsigned kStructuralFlags = kNodeDirectory | kNodeRoot;

bool PathUsable(const char* path) {
    return path && path[0] != '\0' && std::strlen(path) <= kMaxPathBytes;
}

// Keeps a pointer to the caller's bytes rather than a copy, so they must last until the walk is
// done. The length is cut to 16 bits: SystemUseUsable has to pass first, or 0x10004 would become
// 4.
WalkInput SystemUseInput(int length, const void* data) {
    WalkInput in;
    in.systemUse = static_cast<const uint8_t*>(data);
    in.systemUseLength = static_cast<uint16_t>(length);
    return in;
}

// A null pointer is accepted only with a length of zero.
bool SystemUseUsable(int length, const void* data) {
    return length >= 0 && length <= 0xFFFF && (length == 0 || data != nullptr);
}

// The status of a walk that neither created nor found its node.
Status WalkFailure(WalkCode code) {
    return code == kWalkBadPath ? Status::kParameterError : Status::kInternalError;
}

// Stores one volume text: at most `max_chars` in the OEM code page.
Status StoreText(const char* text, size_t max_chars, char (&field)[kVolumeTextBytes]) {
    if (!text) return Status::kOk;
    if (os::AnsiToOem(text).size() > max_chars) return Status::kParameterError;
    std::memcpy(field, text, std::strlen(text) + 1);
    return Status::kOk;
}

}  // namespace

Status AddDirectory(FsTree& tree, const char* path, int32_t created, int su_length, const void* su,
                    unsigned extra) {
    if (!PathUsable(path) || !SystemUseUsable(su_length, su)) return Status::kParameterError;
    std::string p = path;
    // The separator is added before the second length test, since it may be byte 512: a 511-byte
    // path without one is refused below although PathUsable let it pass.
    if (p.back() != tree.separator[0]) p += tree.separator[0];
    if (p.size() > kMaxPathBytes) return Status::kParameterError;
    WalkInput in = SystemUseInput(su_length, su);
    in.created = created;
    WalkResult r = WalkPath(tree, p, in);
    switch (r.code) {
        case kWalkCreated:
            r.node->flags |= static_cast<uint16_t>(extra & ~kStructuralFlags);
            return Status::kOk;
        case kWalkExisted:
            return Status::kDirExists;
        case kWalkThroughFile:
            return Status::kFileExists;
        default:
            return WalkFailure(r.code);
    }
}

Status AddFile(FsTree& tree, const char* path, const char* source, int32_t created,
               int32_t modified, uint32_t size_high, uint32_t size_low, uint32_t fixed,
               int su_length, const void* su, unsigned extra) {
    if (!PathUsable(path) || !SystemUseUsable(su_length, su)) return Status::kParameterError;
    std::string p = path;
    if (p.back() == tree.separator[0])
        return Status::kParameterError;  // a file path ends in a name
    WalkInput in = SystemUseInput(su_length, su);
    in.source = source ? source : "";
    in.created = created;
    in.modified = modified;
    in.sizeHigh = size_high;
    in.sizeLow = size_low;
    // Bit 31 has to reach the walk as well, since the code below marks only the file's own node,
    // not its directories.
    in.mode = (fixed & 0x80000000u) ? kWalkMarkAbsolute : 0;
    WalkResult r = WalkPath(tree, p, in);
    switch (r.code) {
        case kWalkCreated: {
            FsNode& n = *r.node;
            // Zero leaves the address fields as the walk made them. With 0x80001000 the address is
            // 0x1000 (4096) and the node becomes absolute as well as on disc.
            if (fixed != 0) {
                n.dataAddress = n.placedAddress = fixed & 0x7FFFFFFFu;
                n.extent1Length = n.extent2Address = n.extent2Length = 0;
                n.flags |= kNodeOnDisc;
                if (fixed & 0x80000000u) n.flags |= kNodeAbsolute;
            }
            n.flags |= static_cast<uint16_t>(extra & ~kStructuralFlags);
            return Status::kOk;
        }
        case kWalkExisted:
        case kWalkThroughFile:
            return Status::kFileExists;
        default:
            return WalkFailure(r.code);
    }
}

Status SetVolumeTexts(FsTree& tree, const char* volume_id, const char* publisher,
                      const char* data_preparer, const char* application) {
    if (Status s = StoreText(volume_id, kMaxVolumeIdChars, tree.volumeId); Failed(s)) return s;
    if (Status s = StoreText(publisher, kMaxVolumeTextChars, tree.publisher); Failed(s)) return s;
    if (Status s = StoreText(data_preparer, kMaxVolumeTextChars, tree.dataPreparer); Failed(s))
        return s;
    return StoreText(application, kMaxVolumeTextChars, tree.application);
}

Status EraseEntry(FsTree& tree, const char* path) {
    // PathUsable runs first, so the path has a last character to look at.
    if (!PathUsable(path) || path[std::strlen(path) - 1] == '*') return Status::kParameterError;
    WalkInput in;
    in.mode = kWalkLookUp;
    WalkResult r = WalkPath(tree, path, in);
    // In look-up mode an existing entry is the wanted result; a malformed path is kept apart from
    // an entry that is not there.
    if (r.code == kWalkExisted) {
        EraseNode(*r.node);
        return Status::kOk;
    }
    return r.code == kWalkBadPath ? Status::kParameterError : Status::kFileNotFound;
}

}  // namespace rv
