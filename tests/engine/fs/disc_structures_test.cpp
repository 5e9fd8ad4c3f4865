// The on-disc types the importers read through: what serialise() writes, parse() gives
// back; what the writer records, the types find where a reader looks; and a buffer cut
// short anywhere is refused without a byte read past it.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fs/iso_structures.h"
#include "fs/udf_structures.h"
#include "fs_test_support.h"
#include "platform/bytes.h"

namespace rv::test {
namespace {

// Builds ISO 9660 and UDF structures in memory, serialises them and parses the bytes again, first
// intact and then altered or shortened. SampleRecord and SampleEntry feed the round trips, the
// table of cut buffers and the wrong-length cases, so a change to either moves the sizes used in
// all three. The image test instead follows the addresses in a generated volume from one
// descriptor to the next. Parsers take a strictness argument, and the damage tests use the looser
// setting so that a refusal comes from the bounds checks and not from a checksum.
DirectoryRecord SampleRecord() {
    DirectoryRecord r;
    r.extAttrLength = 0;
    r.extent = 0x00123456;
    // Four different bytes with the top bit set, so a swapped byte order or a signed conversion
    // would show in the round trip.
    r.dataLength = 0x89ABCDEF;
    r.date = {126, 12, 25, 23, 59, 58, 4};
    // Bit 0 is hidden and bit 1 directory, which is why both isHidden() and isDirectory() must
    // hold after parsing.
    r.flags = 0x03;
    r.volumeSequence = 1;
    // Eleven characters, an odd count, so ISO 9660 asks for no pad byte: 33 fixed bytes + 11 + 4
    // of system use make a 48-byte record.
    r.identifier = "NOTES.TXT;1";
    r.systemUse = {'P', 'X', 4, 1};
    return r;
}

// Compares field by field so that a failure names the field. unitSize and gapSize are not set by
// SampleRecord, so for them the defaults must survive the trip.
void ExpectSameRecord(const DirectoryRecord& a, const DirectoryRecord& b) {
    EXPECT_EQ(a.extAttrLength, b.extAttrLength);
    EXPECT_EQ(a.extent, b.extent);
    EXPECT_EQ(a.dataLength, b.dataLength);
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.unitSize, b.unitSize);
    EXPECT_EQ(a.gapSize, b.gapSize);
    EXPECT_EQ(a.volumeSequence, b.volumeSequence);
    EXPECT_EQ(a.identifier, b.identifier);
    EXPECT_EQ(a.systemUse, b.systemUse);
}

TEST(DiscStructures, IsoRecordAndVolumeDescriptorReadBackAsWritten) {
    const DirectoryRecord r = SampleRecord();
    // Sized by length() alone, so the count serialise() returns must match it exactly or the
    // buffer would be too small or partly unused.
    std::vector<uint8_t> buf(r.length());
    ASSERT_EQ(r.serialise(buf.data()), r.length());
    for (BothEndian both : {BothEndian::kAgree, BothEndian::kLittleHalf}) {
        DirectoryRecord back;
        uint32_t length = 0;
        ASSERT_TRUE(DirectoryRecord::parse(buf.data(), buf.size(), &back, &length, both));
        EXPECT_EQ(length, r.length());
        ExpectSameRecord(back, r);
        EXPECT_TRUE(back.isDirectory());
        EXPECT_TRUE(back.isHidden());
    }
    // A big-endian half that disagrees: refused when both must agree, the little half
    // taken otherwise.
    PutBe32(buf.data() + 6, 7);
    DirectoryRecord back;
    uint32_t length = 0;
    // The extent is stored twice, little-endian at offset 2 and big-endian at 6, and the second
    // copy now says 7. No mode is passed here, so the refusal also fixes the default as the strict
    // one.
    EXPECT_FALSE(DirectoryRecord::parse(buf.data(), buf.size(), &back, &length));
    ASSERT_TRUE(
        DirectoryRecord::parse(buf.data(), buf.size(), &back, &length, BothEndian::kLittleHalf));
    EXPECT_EQ(back.extent, r.extent);

    VolumeDescriptor vd;
    vd.type = 2;
    vd.volumeSpaceSize = 123456;
    vd.pathTableSize = 78;
    vd.pathTableL = 19;
    vd.pathTableM = 21;
    vd.escapes[0] = '%';
    vd.volumeId[0] = 'V';
    vd.root = SampleRecord();
    // ISO 9660 names the root by a single zero byte. It is built with a count because a plain "\0"
    // literal would convert to an empty string.
    vd.root.identifier = std::string(1, '\0');
    // The descriptor has a fixed 34 bytes for the root record, 33 and the one-byte identifier, so
    // system use has no room there.
    vd.root.systemUse.clear();
    uint8_t sector[2048];
    vd.serialise(sector);
    // The header alone gives the type, which lets a reader pick the right parser before it reads
    // the rest.
    VolumeDescriptorHeader header;
    ASSERT_TRUE(VolumeDescriptorHeader::parse(sector, sizeof sector, &header));
    EXPECT_EQ(header.type, VolumeDescriptorHeader::kSupplementary);
    for (BothEndian both : {BothEndian::kAgree, BothEndian::kLittleHalf}) {
        VolumeDescriptor got;
        ASSERT_TRUE(VolumeDescriptor::parse(sector, sizeof sector, &got, both));
        EXPECT_EQ(got.type, 2);
        EXPECT_EQ(got.volumeSpaceSize, 123456u);
        EXPECT_EQ(got.pathTableSize, 78u);
        EXPECT_EQ(got.pathTableL, 19u);
        EXPECT_EQ(got.pathTableM, 21u);
        EXPECT_EQ(got.escapes, vd.escapes);
        EXPECT_EQ(got.volumeId, vd.volumeId);
        ExpectSameRecord(got.root, vd.root);
    }
    // Overwrites the same sector, so the header must now report the type that ends a descriptor
    // sequence instead of the supplementary one.
    SerialiseTerminator(sector);
    ASSERT_TRUE(VolumeDescriptorHeader::parse(sector, sizeof sector, &header));
    EXPECT_EQ(header.type, VolumeDescriptorHeader::kTerminator);
}

// A file in two extents whose lengths add up to its size, 4096 + 904 = 5000. Keep them in step
// when changing either, as the block count expected below is derived from them.
FileEntry SampleEntry() {
    FileEntry fe;
    fe.fileType = FileEntry::kTypeFile;
    fe.permissions = 0x1084;
    fe.linkCount = 1;
    fe.informationLength = 5000;
    fe.time = {1, 2, 0xEA, 7, 12, 25, 23, 59, 58, 0, 0, 0};
    fe.uniqueId = 77;
    fe.ads = {{4096, 10}, {904, 30}};
    return fe;
}

TEST(DiscStructures, UdfEntriesReadBackAsWritten) {
    const FileEntry fe = SampleEntry();
    uint8_t block[2048] = {};
    // The returned length is what the parser gets as its limit below, so an entry that claimed
    // more than it wrote would be refused.
    const uint32_t length = fe.serialise(block, 12);
    for (TagCheck check : {TagCheck::kVerified, TagCheck::kIdentifier}) {
        FileEntry back;
        ASSERT_TRUE(FileEntry::parse(block, length, check, &back));
        EXPECT_EQ(back.fileType, fe.fileType);
        EXPECT_EQ(back.permissions, fe.permissions);
        EXPECT_EQ(back.linkCount, fe.linkCount);
        EXPECT_EQ(back.informationLength, fe.informationLength);
        // Not set by SampleEntry but worked out when writing: 4096 bytes fill two blocks of 2048
        // and 904 take a third.
        EXPECT_EQ(back.logicalBlocks, 3u);
        EXPECT_EQ(back.time, fe.time);
        // One time is given and the entry's access time must carry it as well.
        EXPECT_EQ(back.accessTime, fe.time);
        EXPECT_EQ(back.uniqueId, fe.uniqueId);
        EXPECT_EQ(back.adKind, FileEntry::kShortAds);
        ASSERT_EQ(back.ads.size(), 2u);
        EXPECT_EQ(back.ads[1].position, 30u);
        EXPECT_EQ(back.ads[1].bytes(), 904u);
        // UDF keeps the extent type in the top two bits of the length field, so bytes() and
        // extentType() read the same word; 904 leaves those bits zero.
        EXPECT_EQ(back.ads[1].extentType(), 0u);
    }
    // The year is little-endian in bytes 2 and 3: 0xEA + 7 * 256 = 234 + 1792 = 2026.
    const UdfTimestamp t = UdfTimestamp::parse(fe.time);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.second, 58);

    FileIdentifier fid;
    // Hidden and directory bits only. The deleted and parent bits stay clear, which
    // isDeletedOrParent() must confirm.
    fid.characteristics = 0x03;
    fid.icb = {2048, 99, 0};
    // The leading 8 is the UDF mark for one byte per character. The literal is split because D and
    // e are hex digits and would be drawn into the escape.
    fid.name =
        "\x08"
        "Deep Folder";
    std::vector<uint8_t> buf(fid.length());
    ASSERT_EQ(fid.serialise(buf.data(), 5), fid.length());
    for (TagCheck check : {TagCheck::kVerified, TagCheck::kIdentifier}) {
        FileIdentifier back;
        uint32_t len = 0;
        ASSERT_TRUE(FileIdentifier::parse(buf.data(), buf.size(), check, &back, &len));
        EXPECT_EQ(len, fid.length());
        EXPECT_EQ(back.characteristics, fid.characteristics);
        EXPECT_EQ(back.icb.block, 99u);
        EXPECT_EQ(back.icb.length, 2048u);
        EXPECT_EQ(back.name, fid.name);
        EXPECT_TRUE(back.isHidden());
        EXPECT_FALSE(back.isDeletedOrParent());
    }
    // A changed byte: no longer verifies, still read when the tag is known by its
    // identifier alone (the importer checks the fields instead).
    buf[buf.size() - 3] ^= 0x20;
    FileIdentifier back;
    uint32_t len = 0;
    // The name takes bytes 38 to 49 of a 52-byte descriptor, so size - 3 is its last letter, r
    // turned into R. That byte is under the descriptor's CRC, not the tag's own checksum.
    EXPECT_FALSE(FileIdentifier::parse(buf.data(), buf.size(), TagCheck::kVerified, &back, &len));
    EXPECT_TRUE(FileIdentifier::parse(buf.data(), buf.size(), TagCheck::kIdentifier, &back, &len));
}

using DiscStructuresOfAnImage = FsTest;

TEST_F(DiscStructuresOfAnImage, UdfDescriptorsLeadFromTheAnchorToTheRoot) {
    const int tree = NewTree();
    ASSERT_EQ(AddDir(tree, "\\A"), 0);
    ASSERT_EQ(RvFSCompute(tree, 0, RV_FSC_DVD), 0);
    const std::vector<uint8_t> img = WriteToMemory(Tree(tree));
    const FsLayout& layout = Tree(tree).layout;
    // Every descriptor as this engine writes it verifies.
    constexpr TagCheck kV = TagCheck::kVerified;
    AnchorDescriptor anchor;
    ASSERT_TRUE(AnchorDescriptor::parse(SectorAt(img, 256), 2048, kV, &anchor));
    // A tag records the sector it was written for, so this catches a descriptor stored in the
    // wrong place.
    EXPECT_EQ(anchor.tag.location, 256u);
    EXPECT_EQ(anchor.mainSequence.length, 16u * 2048);
    EXPECT_NE(anchor.reserveSequence.location, anchor.mainSequence.location);
    const uint32_t main = anchor.mainSequence.location;
    PartitionDescriptor pd;
    // The descriptors are taken at the offsets this writer uses, + 2 and + 3 in the main sequence,
    // not searched for by tag. Reordering the sequence means changing these offsets.
    ASSERT_TRUE(PartitionDescriptor::parse(SectorAt(img, main + 2), 2048, kV, &pd));
    EXPECT_EQ(pd.start, layout.udf.partitionStart);
    // The last sector lies outside the partition: in an image of 1000 sectors, start + length must
    // be 999. Widening start first keeps the sum from wrapping in 32 bits.
    EXPECT_EQ(uint64_t{pd.start} + pd.length, img.size() / 2048 - 1) << "up to the last anchor";
    LogicalVolumeDescriptor lvd;
    ASSERT_TRUE(LogicalVolumeDescriptor::parse(SectorAt(img, main + 3), 2048, kV, &lvd));
    EXPECT_EQ(lvd.blockSize, 2048u);
    FileSetDescriptor fsd;
    // Block numbers in the logical volume count from the partition's start, so pd.start is added
    // to each before it serves as a sector of the image.
    ASSERT_TRUE(
        FileSetDescriptor::parse(SectorAt(img, pd.start + lvd.fileSet.block), 2048, kV, &fsd));
    FileEntry root;
    ASSERT_TRUE(FileEntry::parse(SectorAt(img, pd.start + fsd.rootIcb.block), 2048, kV, &root));
    EXPECT_EQ(root.fileType, FileEntry::kTypeDirectory);
    // Asserted, not just expected, because ads[0] is read next.
    ASSERT_EQ(root.ads.size(), 1u);
    // The root's identifiers: its parent's, then "A".
    const uint8_t* fids = SectorAt(img, pd.start + root.ads[0].position);
    FileIdentifier parent, a;
    uint32_t len = 0;
    ASSERT_TRUE(FileIdentifier::parse(fids, 2048, kV, &parent, &len));
    EXPECT_TRUE(parent.isDeletedOrParent());
    // len is the size of the parent's identifier and so the offset of the next one; the call then
    // replaces it with the size of "A".
    ASSERT_TRUE(FileIdentifier::parse(fids + len, 2048 - len, kV, &a, &len));
    EXPECT_EQ(a.name,
              "\x08"
              "A");
    // Descriptors of the wrong kind are not taken for one another.
    EXPECT_FALSE(PartitionDescriptor::parse(SectorAt(img, main + 3), 2048, kV, &pd));
    // Sector 256 holds the anchor. Even the looser check has to compare the identifier, or any
    // descriptor could pass as a file set.
    EXPECT_FALSE(FileSetDescriptor::parse(SectorAt(img, 256), 2048, TagCheck::kIdentifier, &fsd));
}

// One structure: a valid serialised form, and a parse of a buffer of `avail` bytes.
struct CutCase {
    const char* what;
    // The result must end with the last byte the parser needs. A spare byte at the end would let a
    // shortened copy still parse and fail the test.
    std::function<std::vector<uint8_t>()> make;
    std::function<bool(const uint8_t*, size_t)> parse;
};

// A zeroed descriptor with a finished tag. The length passed on is what follows the 16-byte tag, 0
// for a bare tag; bytes must be at least 16 or the subtraction wraps.
std::vector<uint8_t> Udf(uint16_t id, uint32_t bytes) {
    std::vector<uint8_t> d(bytes, 0);
    UdfTag::Finish(d.data(), id, 0, static_cast<uint16_t>(bytes - 16));
    return d;
}

const CutCase kCuts[] = {
    {"directory record",
     [] {
         const DirectoryRecord r = SampleRecord();
         std::vector<uint8_t> b(r.length());
         r.serialise(b.data());
         return b;
     },
     [](const uint8_t* p, size_t n) {
         DirectoryRecord r;
         uint32_t len = 0;
         // Nothing at all is "the rest of the sector unused", not a record.
         return DirectoryRecord::parse(p, n, &r, &len, BothEndian::kLittleHalf) && len != 0;
     }},
    {"volume descriptor",
     [] {
         std::vector<uint8_t> b(2048);
         VolumeDescriptor vd;
         vd.root.identifier = std::string(1, '\0');
         vd.serialise(b.data());
         return b;
     },
     [](const uint8_t* p, size_t n) {
         VolumeDescriptor vd;
         return VolumeDescriptor::parse(p, n, &vd, BothEndian::kLittleHalf);
     }},
    {"volume descriptor header",
     [] {
         std::vector<uint8_t> b(2048);
         SerialiseTerminator(b.data());
         // A terminator fills a sector, but the header is just its first 7 bytes: type, five
         // identifier characters and version. Without the resize most cuts would still hold a
         // whole header.
         b.resize(7);
         return b;
     },
     [](const uint8_t* p, size_t n) {
         VolumeDescriptorHeader h;
         return VolumeDescriptorHeader::parse(p, n, &h);
     }},
    {"tag", [] { return Udf(kTagTerminating, 16); },
     [](const uint8_t* p, size_t n) {
         UdfTag t;
         return UdfTag::Read(p, n, &t);
     }},
    {"anchor", [] { return Udf(kTagAnchor, AnchorDescriptor::kBytes); },
     [](const uint8_t* p, size_t n) {
         AnchorDescriptor d;
         // With the checksum left out, a short buffer can be refused only by its size, which is
         // the check under test here and in the entries below.
         return AnchorDescriptor::parse(p, n, TagCheck::kIdentifier, &d);
     }},
    {"partition descriptor", [] { return Udf(kTagPartition, PartitionDescriptor::kBytes); },
     [](const uint8_t* p, size_t n) {
         PartitionDescriptor d;
         return PartitionDescriptor::parse(p, n, TagCheck::kIdentifier, &d);
     }},
    {"logical volume descriptor",
     [] { return Udf(kTagLogicalVolume, LogicalVolumeDescriptor::kBytes); },
     [](const uint8_t* p, size_t n) {
         LogicalVolumeDescriptor d;
         return LogicalVolumeDescriptor::parse(p, n, TagCheck::kIdentifier, &d);
     }},
    {"file set descriptor", [] { return Udf(kTagFileSet, FileSetDescriptor::kBytes); },
     [](const uint8_t* p, size_t n) {
         FileSetDescriptor d;
         return FileSetDescriptor::parse(p, n, TagCheck::kIdentifier, &d);
     }},
    {"file entry",
     [] {
         std::vector<uint8_t> b(2048);
         // Written into a full block first, then shrunk to the length serialise() returns, so no
         // unused tail is left to cut.
         b.resize(SampleEntry().serialise(b.data(), 0));
         return b;
     },
     [](const uint8_t* p, size_t n) {
         FileEntry fe;
         return FileEntry::parse(p, n, TagCheck::kIdentifier, &fe);
     }},
    {"file identifier",
     [] {
         FileIdentifier f;
         f.name = "\x08name.txt";  // 38 + 9 bytes, padded to 48
         std::vector<uint8_t> b(f.length());
         f.serialise(b.data(), 0);
         // 47 bytes, not 48: with the padding byte kept, the cut to 47 would still be accepted.
         b.resize(38 + f.name.size());  // the padding may lie past the buffer
         return b;
     },
     [](const uint8_t* p, size_t n) {
         FileIdentifier f;
         uint32_t len = 0;
         return FileIdentifier::parse(p, n, TagCheck::kIdentifier, &f, &len);
     }},
};

TEST(DiscStructures, BuffersCutShortAreRefusedWithoutReadingPastThem) {
    for (const CutCase& k : kCuts) {
        SCOPED_TRACE(k.what);
        const std::vector<uint8_t> whole = k.make();
        // The uncut form must parse first, otherwise a parser that refused everything would pass
        // the loop below.
        EXPECT_TRUE(k.parse(whole.data(), whole.size()));
        // Each shorter buffer on the heap exactly as long as it says: a read past it is
        // an address sanitiser's error.
        for (size_t n = 0; n < whole.size(); ++n) {
            // The first pass is an empty vector, whose data() may be null, so a parser has to look
            // at the size before it touches a byte.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
            ASSERT_FALSE(k.parse(cut.data(), cut.size())) << n << " bytes";
        }
    }
}

// Lengths inside a structure that point past its buffer.
TEST(DiscStructures, LengthsPointingPastTheBufferAreRefused) {
    std::vector<uint8_t> rec(SampleRecord().length());
    SampleRecord().serialise(rec.data());
    DirectoryRecord r;
    uint32_t len = 0;
    // Byte 0 is the record's length and byte 32 the identifier's. For the 48-byte sample, 33
    // leaves no room for the 11 characters still declared, 49 is one more than the buffer, and an
    // identifier of 16 ends at 33 + 16 = 49.
    struct RecordCase {
        const char* what;
        size_t at;
        uint8_t value;
    } records[] = {
        {"record shorter than its fixed part", 0, 33},
        {"record longer than the buffer", 0, uint8_t(rec.size() + 1)},
        {"identifier past the record", 32, uint8_t(rec.size() - 32)},
    };
    for (const RecordCase& k : records) {
        // A fresh copy for each case, so just one byte is wrong at a time.
        std::vector<uint8_t> b = rec;
        b[k.at] = k.value;
        EXPECT_FALSE(DirectoryRecord::parse(b.data(), b.size(), &r, &len, BothEndian::kLittleHalf))
            << k.what;
    }

    uint8_t block[2048] = {};
    SampleEntry().serialise(block, 0);
    // The two lengths follow the entry's 176 fixed bytes. The second case ends at 176 + 132 + 1741
    // = 2049, one byte past the block. In the third, 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits
    // and would look in range, so the parser can't rely on the plain sum.
    struct EntryCase {
        const char* what;
        uint32_t ea, ad;
    } entries[] = {
        {"extended attributes past the block", 2048, 0},
        {"descriptors past the block", 132, 2048 - 176 - 131},
        {"a sum that wraps", 0xFFFFFFF0u, 0x20},
    };
    for (const EntryCase& k : entries) {
        uint8_t b[2048];
        std::memcpy(b, block, sizeof b);
        // Offsets 168 and 172 hold the lengths of the extended attributes and of the allocation
        // descriptors. Changing them also breaks the CRC, so a verified parse would refuse for the
        // wrong reason.
        PutLe32(b + 168, k.ea);
        PutLe32(b + 172, k.ad);
        FileEntry fe;
        EXPECT_FALSE(FileEntry::parse(b, sizeof b, TagCheck::kIdentifier, &fe)) << k.what;
    }

    FileIdentifier f;
    f.name = "\x08x";
    std::vector<uint8_t> b(f.length());
    f.serialise(b.data(), 0);
    PutLe16(b.data() + 36, 0xFFFF);  // implementation use of 64 KiB
    FileIdentifier back;
    // The implementation use lies between the fixed 38 bytes and the name, so 65535 there puts the
    // name far outside this 40-byte buffer.
    EXPECT_FALSE(FileIdentifier::parse(b.data(), b.size(), TagCheck::kIdentifier, &back, &len));
}

}  // namespace
}  // namespace rv::test
