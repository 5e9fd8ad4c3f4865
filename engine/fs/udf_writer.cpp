#include "fs/udf_writer.h"

#include <cstdio>
#include <cstring>

#include "core/block_sizes.h"
#include "core/status.h"
#include "core/trace.h"
#include "fs/identifiers.h"
#include "fs/iso_sizes.h"
#include "fs/tree_order.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint32_t kPieceSectors = 0x7FFFF;
constexpr uint32_t kPieceBytes = kPieceSectors * kBlockBytes;
// Extent of each volume descriptor sequence (sectors 32 to 47, 48 to 63).
constexpr uint32_t kSequenceBytes = 16 * kBlockBytes;
// Extent of a descriptor and its terminator: the file set, the integrity sequence.
constexpr uint32_t kPairBytes = 2 * kBlockBytes;
constexpr const char* kOsta = "*OSTA UDF Compliant";
constexpr std::array<uint8_t, 8> kDomainSuffix = {0x02, 0x01, 0x03};

class UdfWriter {
  public:
    UdfWriter(FsTree& tree, SectorEmitter& e, const WriterEnv& env)
        : t_(tree),
          L_(tree.layout),
          e_(e),
          clock_(env.zone ? *env.zone : SystemTimeZone()),
          env_(env),
          F_(L_.firstEmitted),
          Q_(L_.udf.partitionStart) {}

    Status DescriptorArea() {
        static const char* const kRecognition[] = {"BEA01", "NSR02", "TEA01"};
        for (const char* id : kRecognition) {
            uint8_t* p = e_.data();
            std::memcpy(p + 1, id, 5);  // ECMA-167 2/9.1: structure type 0, version 1
            p[6] = 1;
            if (Status s = e_.emit(kSubmodeEndOfRecord); Failed(s)) return s;
        }
        uint32_t micro = env_.microseconds ? env_.microseconds() : MicrosecondClock();
        uint32_t later = env_.microseconds ? env_.microseconds() : MicrosecondClock();
        char set_id[32];
        std::snprintf(set_id, sizeof set_id, "%08X%08XRvKit", later, micro);
        volumeSetId_ = set_id;
        for (uint32_t base : {32u, 48u}) {
            if (Status s = e_.padTo(F_ + base); Failed(s)) return s;
            if (Status s = VolumeSequence(); Failed(s)) return s;
        }
        if (Status s = e_.padTo(F_ + 64); Failed(s)) return s;
        if (Status s = Descriptor([&](uint8_t* p) { Integrity(p); }); Failed(s)) return s;
        if (Status s = Descriptor([&](uint8_t* p) { Terminating(p); }); Failed(s)) return s;
        if (Status s = e_.padTo(F_ + 256); Failed(s)) return s;
        if (Status s = Anchor(); Failed(s)) return s;
        if (InPlaceFileSet()) {
            if (Status s = Descriptor([&](uint8_t* p) { FileSet(p); }); Failed(s)) return s;
            if (Status s = Descriptor([&](uint8_t* p) { Terminating(p); }); Failed(s)) return s;
        }
        return e_.padTo(F_ + kUdfDescriptorAreaSectors);
    }

    Status Area() {
        if (InPlaceFileSet()) {
            // The two sectors the layout counts for the file set stay empty.
            if (Status s = e_.padTo(L_.udf.area + 2); Failed(s)) return s;
        } else {
            if (Status s = Descriptor([&](uint8_t* p) { FileSet(p); }); Failed(s)) return s;
            if (Status s = Descriptor([&](uint8_t* p) { Terminating(p); }); Failed(s)) return s;
        }
        Status status = Status::kOk;
        ForEachPreOrder(*t_.root, [&](FsNode& n) {
            if (Ok(status)) status = Node(n);
        });
        return status;
    }

    Status Anchor() {
        // A sector the recording writes beyond a layer jump lies the gap further on.
        uint32_t location = e_.next();
        if (L_.layerJumpStart != 0 && location >= L_.layerJumpStart) location += L_.layerJumpGap;
        return Descriptor([&](uint8_t* p) {
            ShortAd{kSequenceBytes, F_ + 32}.serialise(p + 16);
            ShortAd{kSequenceBytes, F_ + 48}.serialise(p + 24);
            Tagged(p, kTagAnchor, location, 496);
        });
    }

  private:
    // One descriptor in its own sector, filled by `build`.
    template <class Build>
    Status Descriptor(Build build) {
        build(e_.data());
        return e_.emit(kSubmodeEndOfRecord);
    }

    static void Tagged(uint8_t* p, uint16_t id, uint32_t location, uint16_t crc_length) {
        UdfTag::Finish(p, id, location, crc_length);
    }

    bool InPlaceFileSet() const { return L_.udf.fileSetSector != 0; }
    uint32_t FileSetSector() const { return InPlaceFileSet() ? L_.udf.fileSetSector : L_.udf.area; }

    // The partition ends before the volume's closing anchor, its last sector. The volume
    // starts at the first emitted sector: a tree rewritten in place counts its total
    // from sector 0, its start address already in it.
    uint32_t PartitionLength() const {
        if (t_.previousSession) return static_cast<uint32_t>(t_.previousSession) - Q_;
        return L_.layerJumpGap + F_ + L_.totalSectors - Q_ - 1;
    }

    // The six descriptors of a volume descriptor sequence, from the current sector.
    Status VolumeSequence() {
        Status s = Descriptor([&](uint8_t* p) {  // ECMA-167 3/10.1 primary volume descriptor
            PutLe32(p + 16, 0);
            WriteDString(t_.volumeId, p + 24, 32);
            PutLe16(p + 56, 1);
            PutLe16(p + 58, 1);
            PutLe16(p + 60, 2);
            PutLe16(p + 62, 2);
            PutLe32(p + 64, 1);
            PutLe32(p + 68, 1);
            WriteDString(volumeSetId_, p + 72, 128);
            PutCharspec(p + 200);
            PutCharspec(p + 264);
            PutEntityId(p + 344, kUdfImplementation);
            clock_.UdfTimestamp(t_.volumeTime, p + 376);
            PutEntityId(p + 388, kUdfImplementation);
            Tagged(p, kTagPrimaryVolume, e_.next(), 496);
        });
        if (Failed(s)) return s;
        s = Descriptor([&](uint8_t* p) {  // UDF 2.2.7 implementation use volume descriptor
            PutLe32(p + 16, 1);
            PutEntityId(p + 20, "*UDF LV Info", kUdfRevisionSuffix);
            PutCharspec(p + 52);
            WriteDString(t_.volumeId, p + 116, 128);
            PutEntityId(p + 352, kUdfImplementation);
            Tagged(p, kTagImplementationUse, e_.next(), 496);
        });
        if (Failed(s)) return s;
        s = Descriptor([&](uint8_t* p) {  // ECMA-167 3/10.5 partition descriptor
            PutLe32(p + 16, 2);
            PutLe16(p + 20, 1);
            PutLe16(p + 22, 0);
            PutEntityId(p + 24, "+NSR02");
            PutLe32(p + 184, 1);  // read-only
            PutLe32(p + 188, Q_);
            PutLe32(p + 192, PartitionLength());
            PutEntityId(p + 196, kUdfImplementation);
            Tagged(p, kTagPartition, e_.next(), 496);
        });
        if (Failed(s)) return s;
        s = Descriptor([&](uint8_t* p) {  // ECMA-167 3/10.6 logical volume descriptor
            PutLe32(p + 16, 3);
            PutCharspec(p + 20);
            WriteDString(t_.volumeId, p + 84, 128);
            PutLe32(p + 212, kBlockBytes);
            PutEntityId(p + 216, kOsta, kDomainSuffix);
            LongAd{kPairBytes, FileSetSector() - Q_, 0}.serialise(p + 248);
            PutLe32(p + 264, 6);
            PutLe32(p + 268, 1);
            PutEntityId(p + 272, kUdfImplementation);
            ShortAd{kPairBytes, F_ + 64}.serialise(p + 432);
            p[440] = 1;  // type 1 partition map
            p[441] = 6;
            PutLe16(p + 442, 1);
            PutLe16(p + 444, 0);
            Tagged(p, kTagLogicalVolume, e_.next(), 430);
        });
        if (Failed(s)) return s;
        s = Descriptor([&](uint8_t* p) {  // ECMA-167 3/10.8 unallocated space descriptor
            PutLe32(p + 16, 4);
            Tagged(p, kTagUnallocatedSpace, e_.next(), 8);
        });
        if (Failed(s)) return s;
        return Descriptor([&](uint8_t* p) { Terminating(p); });
    }

    void Terminating(uint8_t* p) {
        uint32_t location = e_.next();
        if (location >= FileSetSector()) location -= Q_;  // inside the partition
        Tagged(p, kTagTerminating, location, 496);
    }

    void Integrity(uint8_t* p) {  // ECMA-167 3/10.10 logical volume integrity descriptor
        clock_.UdfTimestamp(t_.volumeTime, p + 16);
        PutLe32(p + 28, 1);  // close
        uint64_t next_id = t_.lastNodeId < 16 ? t_.lastNodeId + 16 : t_.lastNodeId + 256;
        PutLe64(p + 40, next_id);
        PutLe32(p + 72, 1);
        PutLe32(p + 76, 46);
        PutLe32(p + 80, 0);
        PutLe32(p + 84, PartitionLength());
        PutEntityId(p + 88, kUdfImplementation);
        PutLe32(p + 120, static_cast<uint32_t>(t_.fileCount));
        PutLe32(p + 124, static_cast<uint32_t>(t_.dirCount));
        PutLe16(p + 128, 0x0102);
        PutLe16(p + 130, 0x0102);
        PutLe16(p + 132, 0x0102);
        Tagged(p, kTagIntegrity, e_.next(), 118);
    }

    void FileSet(uint8_t* p) {  // ECMA-167 4/14.1 file set descriptor
        clock_.UdfTimestamp(t_.volumeTime, p + 16);
        PutLe16(p + 28, 3);
        PutLe16(p + 30, 3);
        PutLe32(p + 32, 1);
        PutLe32(p + 36, 1);
        PutCharspec(p + 48);
        WriteDString(t_.volumeId, p + 112, 128);
        PutCharspec(p + 240);
        WriteDString(t_.volumeId, p + 304, 32);
        LongAd{kBlockBytes, L_.udf.area - Q_ + 2, 0}.serialise(p + 400);
        PutEntityId(p + 416, kOsta, kDomainSuffix);
        Tagged(p, kTagFileSet, FileSetSector() - Q_, 496);
    }

    Status Node(FsNode& n) {
        if (Status s = LandAt(e_, n.udfLocation + Q_); Failed(s)) return s;
        FileEntry fe;
        bool dir = n.is_directory();
        fe.fileType = dir ? 4 : 5;
        fe.permissions = dir ? 0x14A5 : 0x1084;
        if (dir)
            for (const auto& c : n.children) fe.linkCount += (c && c->is_directory()) ? 1 : 0;
        fe.informationLength = dir ? n.udfBytes : n.size();
        clock_.UdfTimestamp(dir ? n.created : n.modified, fe.time.data());
        fe.uniqueId = (n.flags & kNodeRoot) ? 0 : static_cast<uint64_t>(n.id) + 15;
        if (dir)
            fe.ads.push_back({n.udfBytes, n.udfLocation + 1});
        else
            fe.ads = FileAllocation(n, L_);
        if (fe.ads.size() > (kBlockBytes - 308) / 8)
            return Status::kNotSupported;  // more pieces than one entry holds
        fe.serialise(e_.data(), n.udfLocation);
        if (Status s = e_.emit(kSubmodeEndOfRecord); Failed(s)) return s;
        if (!dir) return Status::kOk;  // further descriptor sectors of a file are padding

        SectorStream out(e_, kSubmodeEndOfRecord);
        uint8_t fid[40 + kMaxUdfNameBytes + 4];
        FileIdentifier parent;
        parent.characteristics = 0x0A;
        parent.icb = {kBlockBytes, n.parent->udfLocation, 0};
        if (Status s = out.put(fid, parent.serialise(fid, e_.next() - Q_)); Failed(s)) return s;
        for (const auto& c : n.children) {
            if (!c) continue;
            FileIdentifier f;
            f.characteristics = static_cast<uint8_t>((c->is_directory() ? 0x02 : 0x00) |
                                                     ((c->flags & kNodeHidden) ? 0x01 : 0x00));
            f.icb = {kBlockBytes, c->udfLocation, 0};
            f.name = UdfName(*c);
            if (Status s = out.put(fid, f.serialise(fid, e_.next() - Q_)); Failed(s)) return s;
        }
        return out.finish();
    }

    FsTree& t_;
    const FsLayout& L_;
    SectorEmitter& e_;
    DiscClock clock_;
    const WriterEnv& env_;
    uint32_t F_, Q_;
    std::string volumeSetId_;
};

}  // namespace

std::vector<ShortAd> FileAllocation(const FsNode& f, const FsLayout& L) {
    const uint32_t Q = L.udf.partitionStart;
    std::vector<ShortAd> ads;
    if ((f.flags & kNodeAbsolute) && f.extent1Length != 0) {
        ads.push_back({f.extent1Length, f.dataAddress - Q});
        ads.push_back({f.extent2Length, f.extent2Address - Q});
        return ads;
    }
    uint32_t sectors = f.sectors();
    uint32_t pieces = std::max(1u, (sectors + kPieceSectors - 1) / kPieceSectors);
    uint64_t left = f.size();
    const bool jump = L.layerJumpStart != 0;
    const uint32_t j = L.layerJumpStart - Q;
    for (uint32_t k = 0; k < pieces; ++k) {
        uint32_t len = k + 1 < pieces ? kPieceBytes : static_cast<uint32_t>(left);
        left -= len;
        uint32_t start = f.dataAddress - Q + k * kPieceSectors;
        uint32_t end = start + (len + kBlockBytes - 1) / kBlockBytes;
        if (jump && start < j && end > j) {
            uint32_t first = (j - start) * kBlockBytes;
            ads.push_back({first, start});
            ads.push_back({len - first, j + L.layerJumpGap});
        } else if (jump && start >= j && !(f.flags & kNodeAbsolute)) {
            ads.push_back({len, start + L.layerJumpGap});
        } else {
            ads.push_back({len, start});
        }
    }
    return ads;
}

namespace {

// First block of the UDF partition of a tree rewritten in place.
constexpr uint32_t kInPlaceFileSet = 257;

// The UDF part of an image: the descriptor area's UDF descriptors, the UDF area (file
// set, file entries and identifiers) and the closing anchor.
class UdfImageWriter final : public ImageWriter {
  public:
    UdfImageWriter(FsTree& tree, uint32_t flags) : t_(tree), U_(tree.layout.udf) { (void)flags; }

    Status Number() override {
        U_ = UdfLayout{};
        U_.sectors = 2;  // the file set descriptor and its terminator
        return Status::kOk;
    }

    // The sectors the layout counts for a node: a directory's entry and its identifiers
    // (running on from 40 bytes), a file's entry and one identifier length per piece of
    // at most 0x7FFFF sectors. One sector more each time the running bytes pass a block.
    Status Measure(FsNode& n) override {
        n.udfLocation = U_.sectors;
        uint32_t sectors = 0, running = 0;
        auto add = [&](uint32_t size) {
            running += size;
            if (running > kBlockBytes) {
                ++sectors;
                running -= kBlockBytes;
            }
        };
        if (n.is_directory()) {
            uint32_t bytes = 40;
            sectors = 2;
            running = 40;
            for (const auto& c : n.children) {
                if (!c) continue;
                const uint32_t size = UdfFidLength(UdfName(*c).size());
                bytes += size;
                add(size);
            }
            n.udfBytes = bytes;
        } else {
            const uint32_t id_size = UdfFidLength(UdfName(n).size());
            const uint32_t pieces = std::max(1u, (n.sectors() + kPieceSectors - 1) / kPieceSectors);
            sectors = 1;
            for (uint32_t p = 0; p < pieces; ++p) add(id_size);
            n.udfBytes = running;
        }
        U_.sectors += sectors;
        return Status::kOk;
    }

    uint32_t StructureSectors() const override { return U_.sectors; }

    uint32_t Place(uint32_t at) override {
        U_.area = at;
        U_.end = at + U_.sectors;
        if (RewritesInPlace(t_.kind)) {
            // The partition starts right after the anchor at 256, below every file of the
            // earlier trees, with the file set descriptor in its first block.
            U_.partitionStart = kInPlaceFileSet;
            U_.fileSetSector = kInPlaceFileSet;
        } else {
            // An image from sector 0 has its partition from the UDF area on; a later
            // session's starts where the disc's first descriptor area ends, so that it
            // spans the earlier sessions' files too.
            U_.partitionStart = (IsNewVolume(t_.kind) && t_.layout.startAddress == 0)
                                    ? U_.area
                                    : kUdfDescriptorAreaSectors;
            U_.fileSetSector = 0;
        }
        return U_.end;
    }

    void Relocate(FsNode& n) override { n.udfLocation += U_.area - U_.partitionStart; }

    Status WriteDescriptors(SectorEmitter& e, const WriterEnv& env) override {
        return UdfWriter(t_, e, env).DescriptorArea();
    }
    bool FillsDescriptorArea() const override { return true; }
    Status WriteStructures(SectorEmitter& e, const WriterEnv& env) override {
        if (Status s = LandAt(e, U_.area); Failed(s)) return s;
        return UdfWriter(t_, e, env).Area();
    }
    bool ClosesImage() const override { return true; }
    Status WriteLastSector(SectorEmitter& e, const WriterEnv& env) override {
        return UdfWriter(t_, e, env).Anchor();
    }

  private:
    FsTree& t_;
    UdfLayout& U_;
};

}  // namespace

std::unique_ptr<ImageWriter> MakeUdfWriter(FsTree& tree, uint32_t flags) {
    return std::make_unique<UdfImageWriter>(tree, flags);
}

}  // namespace rv
