/*
 * Converts UDF descriptors between byte buffers and structs. Writing fills the body at fixed
 * offsets and then calls UdfTag::Finish, whose CRC and checksum cover what is there at that
 * moment, so the tag comes last. Reading a tagged descriptor checks its size and tag before its
 * fields, and a TagCheck argument decides whether CRC and checksum must match or the identifier is
 * enough. FileIdentifier and FileEntry also have a parse without that argument, which insists on a
 * verified tag.
 */
#include "fs/udf_structures.h"

#include <cstring>

#include "core/block_sizes.h"
#include "fs/iso_sizes.h"
#include "platform/bytes.h"

namespace rv {

namespace {

// The 24-byte header and the two attributes that FileEntry::serialise writes: 24 + 52 + 56 = 132.
// UdfWriter::Node limits the pieces of a file with the resulting 308, so the two must change
// together.
constexpr uint32_t kEaLength = 132;
constexpr uint32_t kAdOffset = 176 + kEaLength;

struct CrcTable {
    uint16_t v[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            // For i = 1 seven shifts take 0x0100 to 0x8000, and the eighth gives 0x10000 ^ 0x1021
            // = 0x11021, which the cast cuts to 0x1021.
            uint32_t c = i << 8;
            for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
            v[i] = static_cast<uint16_t>(c);
        }
    }
};

// UDF 3.3.4.5 implementation use extended attribute: header checksum over the
// attribute's first 48 bytes.
void PutImplementationEa(uint8_t* p, uint32_t length, uint32_t use_length, const char* id) {
    // This field is the attribute type, which ECMA-167 sets to 2048 for implementation use. The
    // constant serves here as a type number and not as a size.
    PutLe32(p, kBlockBytes);
    p[4] = 1;
    PutLe32(p + 8, length);
    PutLe32(p + 12, use_length);
    PutEntityId(p + 16, id, kUdfRevisionSuffix);
    // The 16 header bytes and the 32 of the identifier are the 48 summed, so both must be written
    // before this.
    uint32_t sum = 0;
    for (int i = 0; i < 48; ++i) sum += p[i];
    PutLe16(p + 48, static_cast<uint16_t>(sum));
}

}  // namespace

uint16_t UdfCrc(const uint8_t* data, size_t n) {
    static const CrcTable table;
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ table.v[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

// The 16 + crc_length bytes must be in the buffer, with the body filled, before the call; a later
// change to them breaks the CRC. The checksum is computed last because it covers the CRC field,
// and it leaves out byte 4, where it is stored itself.
void UdfTag::Finish(uint8_t* d, uint16_t id, uint32_t location, uint16_t crc_length) {
    PutLe16(d, id);
    PutLe16(d + 2, 2);
    d[5] = 0;
    PutLe16(d + 6, 1);
    PutLe16(d + 8, UdfCrc(d + 16, crc_length));
    PutLe16(d + 10, crc_length);
    PutLe32(d + 12, location);
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = static_cast<uint8_t>(sum + d[i]);
    d[4] = sum;
}

bool UdfTag::Read(const uint8_t* d, size_t avail, UdfTag* out) {
    if (avail < 16) return false;
    out->id = Le16(d);
    out->version = Le16(d + 2);
    out->serial = Le16(d + 6);
    out->crc = Le16(d + 8);
    out->crcLength = Le16(d + 10);
    out->location = Le32(d + 12);
    return true;
}

bool UdfTag::Parse(const uint8_t* d, size_t avail, UdfTag* out) {
    if (!Read(d, avail, out)) return false;
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = static_cast<uint8_t>(sum + d[i]);
    // The length test stands before the CRC so that UdfCrc does not read past avail. *out already
    // holds the tag's fields, even when the result is false.
    return sum == d[4] && 16u + out->crcLength <= avail &&
           UdfCrc(d + 16, out->crcLength) == out->crc;
}

bool ParseTagOf(const uint8_t* d, size_t avail, uint16_t id, TagCheck check, UdfTag* out) {
    const bool read =
        check == TagCheck::kVerified ? UdfTag::Parse(d, avail, out) : UdfTag::Read(d, avail, out);
    return read && out->id == id;
}

void PutEntityId(uint8_t* p, const char* id, std::array<uint8_t, 8> suffix) {
    std::memset(p, 0, 32);
    // One byte of flags, 23 of identifier and 8 of suffix fill the 32 bytes. A longer identifier
    // is cut, and one of 23 bytes has no terminating zero.
    std::memcpy(p + 1, id, std::min<size_t>(std::strlen(id), 23));
    std::memcpy(p + 24, suffix.data(), 8);
}

void PutCharspec(uint8_t* p) {
    std::memset(p, 0, 64);
    std::memcpy(p + 1, "OSTA Compressed Unicode", 23);
}

void ShortAd::serialise(uint8_t* p) const {
    PutLe32(p, length);
    PutLe32(p + 4, position);
}

ShortAd ShortAd::parse(const uint8_t* p) {
    return {Le32(p), Le32(p + 4)};
}

void LongAd::serialise(uint8_t* p) const {
    std::memset(p, 0, 16);
    PutLe32(p, length);
    PutLe32(p + 4, block);
    PutLe16(p + 8, partition);
}

LongAd LongAd::parse(const uint8_t* p) {
    return {Le32(p), Le32(p + 4), Le16(p + 8)};
}

UdfTimestamp UdfTimestamp::parse(const std::array<uint8_t, 12>& t) {
    UdfTimestamp out;
    out.year = Le16(t.data() + 2);
    out.month = t[4];
    out.day = t[5];
    out.hour = t[6];
    out.minute = t[7];
    out.second = t[8];
    return out;
}

ExtentAd ExtentAd::parse(const uint8_t* p) {
    return {Le32(p), Le32(p + 4)};
}

bool AnchorDescriptor::parse(const uint8_t* p, size_t avail, TagCheck check,
                             AnchorDescriptor* out) {
    // kBytes ends with the last field read, here 24 + 8 = 32, so one size check covers the fixed
    // offsets below. The next three descriptors follow the same rule: 192 + 4 = 196, 248 + 16 =
    // 264 and 400 + 16 = 416.
    if (avail < kBytes || !ParseTagOf(p, avail, kTagAnchor, check, &out->tag)) return false;
    out->mainSequence = ExtentAd::parse(p + 16);
    out->reserveSequence = ExtentAd::parse(p + 24);
    return true;
}

bool PartitionDescriptor::parse(const uint8_t* p, size_t avail, TagCheck check,
                                PartitionDescriptor* out) {
    if (avail < kBytes || !ParseTagOf(p, avail, kTagPartition, check, &out->tag)) return false;
    out->number = Le16(p + 22);
    out->start = Le32(p + 188);
    out->length = Le32(p + 192);
    return true;
}

bool LogicalVolumeDescriptor::parse(const uint8_t* p, size_t avail, TagCheck check,
                                    LogicalVolumeDescriptor* out) {
    if (avail < kBytes || !ParseTagOf(p, avail, kTagLogicalVolume, check, &out->tag)) return false;
    out->blockSize = Le32(p + 212);
    out->fileSet = LongAd::parse(p + 248);
    return true;
}

bool FileSetDescriptor::parse(const uint8_t* p, size_t avail, TagCheck check,
                              FileSetDescriptor* out) {
    if (avail < kBytes || !ParseTagOf(p, avail, kTagFileSet, check, &out->tag)) return false;
    out->rootIcb = LongAd::parse(p + 400);
    return true;
}

uint32_t FileIdentifier::length() const {
    return UdfFidLength(name.size());
}

uint32_t FileIdentifier::serialise(uint8_t* out, uint32_t location) const {
    // out must hold length() bytes, and name may have at most 255, since its size is stored in one
    // byte. The writer passes a location counted from the start of the partition.
    uint32_t len = length();
    std::memset(out, 0, len);
    PutLe16(out + 16, 1);  // file version number
    out[18] = characteristics;
    out[19] = static_cast<uint8_t>(name.size());
    icb.serialise(out + 20);
    std::memcpy(out + 38, name.data(), name.size());
    UdfTag::Finish(out, kTagFileIdentifier, location, static_cast<uint16_t>(len - 16));
    return len;
}

bool FileIdentifier::parse(const uint8_t* p, size_t avail, FileIdentifier* out, uint32_t* length) {
    UdfTag tag;
    if (avail < 38 || !UdfTag::Parse(p, avail, &tag) || tag.id != kTagFileIdentifier) return false;
    // Here the padding must lie inside avail too: 38 bytes and a 3-byte name make 41, rounded up
    // to 44, and fail with 43 available, where the overload below accepts them.
    uint16_t iu = Le16(p + 36);
    *length = RoundUp4(38u + iu + p[19]);
    if (*length > avail) return false;
    out->characteristics = p[18];
    out->icb = LongAd::parse(p + 20);
    out->name.assign(reinterpret_cast<const char*>(p + 38 + iu), p[19]);
    return true;
}

bool FileIdentifier::parse(const uint8_t* p, size_t avail, TagCheck check, FileIdentifier* out,
                           uint32_t* length) {
    UdfTag tag;
    if (avail < 38 || !ParseTagOf(p, avail, kTagFileIdentifier, check, &tag)) return false;
    const uint32_t iu = Le16(p + 36);
    const uint32_t fi = p[19];
    if (38u + iu + fi > avail) return false;
    *length = RoundUp4(38u + iu + fi);
    out->characteristics = p[18];
    out->icb = LongAd::parse(p + 20);
    out->name.assign(reinterpret_cast<const char*>(p + 38 + iu), fi);
    return true;
}

uint32_t FileEntry::serialise(uint8_t* out, uint32_t location) const {
    // out must have room for 308 bytes plus 8 for each descriptor.
    uint32_t ad_bytes = static_cast<uint32_t>(8 * ads.size());
    uint32_t len = kAdOffset + ad_bytes;
    std::memset(out, 0, len);
    // ICB tag (ECMA-167 4/14.6): strategy 4, one entry, short allocation descriptors,
    // archive, non-relocatable, contiguous.
    PutLe16(out + 20, 4);
    PutLe16(out + 24, 1);
    out[27] = fileType;
    PutLe16(out + 34, 0x0230);
    PutLe32(out + 36, 0xFFFFFFFFu);
    PutLe32(out + 40, 0xFFFFFFFFu);
    PutLe32(out + 44, permissions);
    PutLe16(out + 48, linkCount);
    PutLe64(out + 56, informationLength);
    PutLe64(out + 64, (informationLength + kBlockBytes - 1) / kBlockBytes);
    for (uint32_t at : {72u, 84u, 96u}) std::memcpy(out + at, time.data(), 12);
    PutLe32(out + 108, 1);  // checkpoint
    PutEntityId(out + 128, kUdfImplementation);
    PutLe64(out + 160, uniqueId);
    PutLe32(out + 168, kEaLength);
    PutLe32(out + 172, ad_bytes);
    // Extended attribute header (ECMA-167 4/14.10.1), then the two UDF attributes.
    uint8_t* ea = out + 176;
    // Offsets of the implementation and the application attributes from the header. The second
    // equals the length of the whole area, which means that there are no application attributes.
    PutLe32(ea + 16, 24);
    PutLe32(ea + 20, kEaLength);
    // This tag must be finished before the entry's own, whose CRC runs over the attribute area
    // too. Its 8 bytes are the two offsets above.
    UdfTag::Finish(ea, kTagExtendedAttributeHeader, location, 8);
    PutImplementationEa(ea + 24, 52, 4, "*UDF FreeEASpace");
    PutImplementationEa(ea + 76, 56, 8, "*UDF DVD CGMS Info");
    for (size_t i = 0; i < ads.size(); ++i) ads[i].serialise(out + kAdOffset + 8 * i);
    UdfTag::Finish(out, kTagFileEntry, location, static_cast<uint16_t>(len - 16));
    return len;
}

bool FileEntry::parse(const uint8_t* p, size_t avail, FileEntry* out) {
    UdfTag tag;
    if (avail < kAdOffset || !UdfTag::Parse(p, avail, &tag) || tag.id != kTagFileEntry)
        return false;
    uint32_t ea = Le32(p + 168), ad = Le32(p + 172);
    // The sum is taken in 64 bits so that large lengths cannot wrap and pass. This overload reads
    // the descriptors as short ones without looking at the flags.
    if (176ull + ea + ad > avail || ad % 8 != 0) return false;
    out->fileType = p[27];
    out->permissions = static_cast<uint16_t>(Le32(p + 44));
    out->linkCount = Le16(p + 48);
    out->informationLength = Le64(p + 56);
    std::memcpy(out->time.data(), p + 84, 12);
    out->uniqueId = Le64(p + 160);
    out->ads.clear();
    for (uint32_t i = 0; i < ad; i += 8) out->ads.push_back(ShortAd::parse(p + 176 + ea + i));
    return true;
}

bool FileEntry::parse(const uint8_t* p, size_t avail, TagCheck check, FileEntry* out) {
    UdfTag tag;
    if (avail < kFixedBytes || !ParseTagOf(p, avail, kTagFileEntry, check, &tag)) return false;
    const uint32_t ea = Le32(p + 168), ad = Le32(p + 172);
    if (uint64_t{kFixedBytes} + ea + ad > avail) return false;
    out->fileType = p[27];
    out->adKind = static_cast<uint8_t>(Le16(p + 34) & 0x7);
    out->permissions = static_cast<uint16_t>(Le32(p + 44));
    out->linkCount = Le16(p + 48);
    out->informationLength = Le64(p + 56);
    out->logicalBlocks = Le64(p + 64);
    std::memcpy(out->accessTime.data(), p + 72, 12);
    std::memcpy(out->time.data(), p + 84, 12);
    out->uniqueId = Le64(p + 160);
    const uint8_t* area = p + kFixedBytes + ea;
    // Cleared first so that an out used before keeps nothing of the earlier entry, even when the
    // kind is one left unread.
    out->ads.clear();
    out->embedded.clear();
    if (out->adKind == kShortAds) {
        // With ad = 20 the loop reads at 0 and 8 and then stops, as 16 + 8 is past the end.
        for (uint32_t i = 0; i + ShortAd::kBytes <= ad; i += ShortAd::kBytes)
            out->ads.push_back(ShortAd::parse(area + i));
    } else if (out->adKind == kEmbedded) {
        out->embedded.assign(area, area + ad);
    }
    return true;
}

}  // namespace rv
