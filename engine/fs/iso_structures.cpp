/*
 * Converts directory records, path table records and volume descriptors between structs and their
 * ECMA-119 bytes. Each serialiser clears its output before writing at fixed offsets, so padding
 * and reserved bytes are zero; the caller provides the room. The parsers check the available
 * length first and return false for input that does not fit. A volume descriptor embeds the root's
 * directory record and uses that type's own functions for it.
 */
#include "fs/iso_structures.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/block_sizes.h"
#include "fs/iso_sizes.h"
#include "platform/bytes.h"

namespace rv {

namespace {

// Five characters are copied and compared; the closing NUL is not part of the field.
constexpr char kStandardId[] = "CD001";

// The width on disc is the array's size, so resizing an array in the struct changes how many bytes
// are written at its offset.
template <size_t N>
void PutField(uint8_t* p, const std::array<uint8_t, N>& a) {
    std::memcpy(p, a.data(), N);
}
template <size_t N>
void GetField(const uint8_t* p, std::array<uint8_t, N>* a) {
    std::memcpy(a->data(), p, N);
}

}  // namespace

uint32_t DirectoryRecord::length() const {
    return IsoRecordLength(identifier.size(), systemUse.size());
}

uint32_t DirectoryRecord::serialise(uint8_t* out) const {
    uint32_t len = length();
    std::memset(out, 0, len);
    // The length has a single byte, so identifier and system use together must keep the record at
    // 255 bytes or less.
    out[0] = static_cast<uint8_t>(len);
    out[1] = extAttrLength;
    PutBoth32(out + 2, extent);
    PutBoth32(out + 10, dataLength);
    std::memcpy(out + 18, date.data(), 7);
    out[25] = flags;
    out[26] = unitSize;
    out[27] = gapSize;
    PutBoth16(out + 28, volumeSequence);
    out[32] = static_cast<uint8_t>(identifier.size());
    std::memcpy(out + 33, identifier.data(), identifier.size());
    // Must match the padding in IsoRecordLength: an identifier of 7 bytes puts the system use at
    // 40, one of 8 puts it at 42, after a zero byte.
    size_t su = 33 + identifier.size() + (identifier.size() % 2 == 0 ? 1 : 0);
    if (!systemUse.empty()) std::memcpy(out + su, systemUse.data(), systemUse.size());
    return len;
}

bool DirectoryRecord::parse(const uint8_t* p, size_t avail, DirectoryRecord* out, uint32_t* length,
                            BothEndian both) {
    *length = avail == 0 ? 0 : p[0];
    // A zero length byte marks the unused rest of a sector, and empty input is treated alike.
    // `out` is untouched then, so callers must look at `*length` before using it.
    if (*length == 0) return true;
    // 33 fixed bytes and at least one for the identifier. This also makes the fixed offsets below
    // readable.
    if (*length < 34 || *length > avail) return false;
    size_t id_len = p[32];
    size_t su = 33 + id_len + (id_len % 2 == 0 ? 1 : 0);
    if (33 + id_len > *length) return false;
    out->extAttrLength = p[1];
    out->date = {};
    std::memcpy(out->date.data(), p + 18, 7);
    out->flags = p[25];
    out->unitSize = p[26];
    out->gapSize = p[27];
    out->identifier.assign(reinterpret_cast<const char*>(p + 33), id_len);
    // A record may end right after an even identifier without its padding: with 2 bytes and length
    // 35, `su` is 36, and the minimum keeps the range empty instead of reversed. A closing zero
    // that evens the length stays in `systemUse`.
    out->systemUse.assign(p + std::min<size_t>(su, *length), p + *length);
    // Each call runs on its own line because a chained && would stop at the first mismatch and
    // leave the later fields unread.
    const bool extent = Both32(p + 2, &out->extent);
    const bool data = Both32(p + 10, &out->dataLength);
    const bool sequence = Both16(p + 28, &out->volumeSequence);
    return (extent && data && sequence) || both == BothEndian::kLittleHalf;
}

uint32_t PathTableRecord::length() const {
    return PathTableRecordLength(identifier.size());
}

uint32_t PathTableRecord::serialise(uint8_t* out, bool big_endian) const {
    uint32_t len = length();
    std::memset(out, 0, len);
    out[0] = static_cast<uint8_t>(identifier.size());
    out[1] = extAttrLength;
    // Only the extent and the parent number depend on the byte order, so one record can be written
    // to both tables.
    if (big_endian) {
        PutBe32(out + 2, extent);
        PutBe16(out + 6, parent);
    } else {
        PutLe32(out + 2, extent);
        PutLe16(out + 6, parent);
    }
    std::memcpy(out + 8, identifier.data(), identifier.size());
    return len;
}

bool PathTableRecord::parse(const uint8_t* p, size_t avail, bool big_endian, PathTableRecord* out,
                            uint32_t* length) {
    // An identifier length of zero is no record; `*length` is not set in that case.
    if (avail < 8 || p[0] == 0) return false;
    *length = PathTableRecordLength(p[0]);
    // An identifier of 3 bytes needs 12: 8 fixed, 3 and one of padding.
    if (*length > avail) return false;
    out->extAttrLength = p[1];
    out->extent = big_endian ? Be32(p + 2) : Le32(p + 2);
    out->parent = big_endian ? Be16(p + 6) : Le16(p + 6);
    out->identifier.assign(reinterpret_cast<const char*>(p + 8), p[0]);
    return true;
}

void VolumeDescriptor::serialise(uint8_t out[kBlockBytes]) const {
    std::memset(out, 0, kBlockBytes);
    out[0] = type;
    std::memcpy(out + 1, kStandardId, 5);
    out[6] = version;
    PutField(out + 8, systemId);
    PutField(out + 40, volumeId);
    PutBoth32(out + 80, volumeSpaceSize);
    PutField(out + 88, escapes);
    PutBoth16(out + 120, volumeSetSize);
    PutBoth16(out + 124, volumeSequence);
    PutBoth16(out + 128, blockSize);
    PutBoth32(out + 132, pathTableSize);
    // The table locations are recorded in one byte order each, little-endian for L and big-endian
    // for M, unlike the numbers written twice around them.
    PutLe32(out + 140, pathTableL);
    PutBe32(out + 148, pathTableM);
    // The root's record has exactly 34 bytes here, 156 to 189, so it needs a one-byte identifier
    // and no system use; anything longer would run into `volumeSetId`.
    root.serialise(out + 156);
    PutField(out + 190, volumeSetId);
    PutField(out + 318, publisherId);
    PutField(out + 446, preparerId);
    PutField(out + 574, applicationId);
    PutField(out + 702, copyrightFile);
    PutField(out + 739, abstractFile);
    PutField(out + 776, bibliographicFile);
    PutField(out + 813, created);
    PutField(out + 830, modified);
    PutField(out + 847, expires);
    PutField(out + 864, effective);
    out[881] = fileStructureVersion;
    PutField(out + 883, applicationUse);
}

bool VolumeDescriptor::parse(const uint8_t in[kBlockBytes], VolumeDescriptor* out) {
    // The short form is the strict one: numbers whose two halves differ make it fail.
    return parse(in, kBlockBytes, out, BothEndian::kAgree);
}

bool VolumeDescriptor::parse(const uint8_t* in, size_t avail, VolumeDescriptor* out,
                             BothEndian both) {
    // The type is not checked, so the caller must tell primary from supplementary.
    if (avail < kBlockBytes || std::memcmp(in + 1, kStandardId, 5) != 0) return false;
    out->type = in[0];
    out->version = in[6];
    GetField(in + 8, &out->systemId);
    GetField(in + 40, &out->volumeId);
    GetField(in + 88, &out->escapes);
    out->pathTableL = Le32(in + 140);
    out->pathTableM = Be32(in + 148);
    GetField(in + 190, &out->volumeSetId);
    GetField(in + 318, &out->publisherId);
    GetField(in + 446, &out->preparerId);
    GetField(in + 574, &out->applicationId);
    GetField(in + 702, &out->copyrightFile);
    GetField(in + 739, &out->abstractFile);
    GetField(in + 776, &out->bibliographicFile);
    GetField(in + 813, &out->created);
    GetField(in + 830, &out->modified);
    GetField(in + 847, &out->expires);
    GetField(in + 864, &out->effective);
    out->fileStructureVersion = in[881];
    GetField(in + 883, &out->applicationUse);
    uint32_t root_len = 0;
    // Filling an array evaluates all the reads, so the fields after a mismatch are still read for
    // kLittleHalf.
    const bool agree[] = {Both32(in + 80, &out->volumeSpaceSize),
                          Both16(in + 120, &out->volumeSetSize),
                          Both16(in + 124, &out->volumeSequence), Both16(in + 128, &out->blockSize),
                          Both32(in + 132, &out->pathTableSize)};
    const bool all = std::all_of(std::begin(agree), std::end(agree), [](bool b) { return b; });
    // The length test is needed because DirectoryRecord::parse accepts a zero length byte, which
    // would leave the root unset.
    return (all || both == BothEndian::kLittleHalf) &&
           DirectoryRecord::parse(in + 156, 34, &out->root, &root_len, both) && root_len == 34;
}

bool VolumeDescriptorHeader::parse(const uint8_t* in, size_t avail, VolumeDescriptorHeader* out) {
    // Seven bytes suffice to tell the type, so a terminator, which has no further fields, can be
    // recognised too.
    if (avail < 7 || std::memcmp(in + 1, kStandardId, 5) != 0) return false;
    out->type = in[0];
    out->version = in[6];
    return true;
}

void SerialiseTerminator(uint8_t out[kBlockBytes]) {
    std::memset(out, 0, kBlockBytes);
    // Type 255 ends the descriptor set; readers stop there.
    out[0] = 255;
    std::memcpy(out + 1, kStandardId, 5);
    out[6] = 1;
}

}  // namespace rv
