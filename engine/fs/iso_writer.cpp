// The writer of one ISO 9660 name space: the primary volume (ISO 9660 names) or the
// Joliet supplementary volume (UCS-2 names). Both lay out and write the same way; the
// name space gives the identifiers, the descriptor's texts and the node fields used.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/block_sizes.h"
#include "core/build_text.h"
#include "core/status.h"
#include "fs/identifiers.h"
#include "fs/image_writer.h"
#include "fs/iso_sizes.h"
#include "fs/iso_structures.h"
#include "fs/tree_order.h"
#include "platform/platform.h"

namespace rv {

namespace {

// Goes before kBuildText in the application field when the tree names no application of its own.
constexpr char kEngineApplication[] = "RvKit ";
// A directory record stores its own length in one byte, so 255 is the longest that can be written;
// MeasureDirectory refuses a tree that needs more.
constexpr uint32_t kMaxRecordBytes = 255;
// Directory numbers and the parent field of a path table record are 16 bits wide.
constexpr size_t kMaxDirectories = 0xFFFF;

// Rounds up to whole sectors: 0 bytes take 0, 2048 take 1, 2049 take 2. The sum is made in 64
// bits, so a size near 4 GB does not wrap.
uint32_t SectorsOf(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + kBlockBytes - 1) / kBlockBytes);
}

template <size_t N>
void Spaces(std::array<uint8_t, N>* a) {
    a->fill(' ');
}

// A volume text field as it lies in the tree (up to its 257 bytes).
std::string FieldText(const char (&field)[kVolumeTextBytes]) {
    return std::string(field, strnlen(field, kVolumeTextBytes));
}

template <size_t N>
void Ucs2Field(std::array<uint8_t, N>* a, const std::string& text) {
    a->fill(0);
    AnsiToUcs2Field(text, a->data(), N);
}

// What distinguishes the two name spaces.
struct NameSpace {
    // The flags are passed on to the identifier function; the three member pointers select the
    // fields of the layout and of a node that belong to the name space.
    std::string (*identifier)(const FsNode&, uint32_t flags);
    NameSpaceLayout FsLayout::*layout;
    uint32_t FsNode::*extent;
    uint32_t FsNode::*sectors;
};

// Through these pointers one expression serves both writers: n.*ns_.extent is isoExtent with this
// table and jolietExtent with the next.
constexpr NameSpace kIsoNameSpace{IsoIdentifier, &FsLayout::iso, &FsNode::isoExtent,
                                  &FsNode::isoSectors};
constexpr NameSpace kJolietNameSpace{JolietIdentifier, &FsLayout::joliet, &FsNode::jolietExtent,
                                     &FsNode::jolietSectors};

// Lays out and writes the path tables and directories of one name space. The calls must come in
// order: Number, Measure for the nodes in pre-order, StructureSectors, Place, Relocate, then the
// two write methods. Sums and places are kept in the tree's layout and extents in its nodes, not
// in the writer, so a fresh writer over the same tree can go on where another stopped, as the
// layout does for Relocate.
class IsoNameSpaceWriter final : public ImageWriter {
  public:
    IsoNameSpaceWriter(FsTree& tree, uint32_t flags, NameSpaceKind kind, bool jump_room)
        : t_(tree),
          L_(tree.layout),
          N_(tree.layout.*
             (kind == NameSpaceKind::Joliet ? kJolietNameSpace : kIsoNameSpace).layout),
          ns_(kind == NameSpaceKind::Joliet ? kJolietNameSpace : kIsoNameSpace),
          kind_(kind),
          flags_(flags),
          jumpRoom_(jump_room) {}

    // Starts the name space's sums again from zero, so a layout may be computed twice. Directories
    // are numbered from 1 in level order, the order in which Tables writes their records; the
    // numbers lie in the nodes and serve both name spaces.
    Status Number() override {
        N_ = NameSpaceLayout{};
        std::vector<FsNode*> dirs = DirectoriesByLevel(*t_.root);
        // Tested before the numbering, since the 16-bit counter would wrap to 0 after 65535.
        if (dirs.size() > kMaxDirectories) return Status::kNotSupported;
        uint16_t number = 0;
        for (FsNode* d : dirs) {
            d->dirNumber = ++number;
            N_.pathTableBytes += PathTableRecordLength(Identifier(*d).size());
        }
        t_.dirNumberCounter = number;
        // Room for two copies, type L and type M, each starting on its own sector: 3000 bytes of
        // records take 2 sectors a copy and 4 together.
        N_.pathTableSectors = 2 * SectorsOf(N_.pathTableBytes);
        return Status::kOk;
    }

    // Gives the directory the next free run of sectors, counted from the start of the directory
    // area: if the first takes 2 sectors, it gets extent 0 and the second extent 2. Relocate makes
    // these absolute once Place has set the area's start.
    Status Measure(FsNode& d) override {
        if (!d.is_directory()) return Status::kOk;
        uint32_t sectors = 0;
        if (Status s = MeasureDirectory(d, &sectors); Failed(s)) return s;
        d.*ns_.extent = N_.dirSectors;
        d.*ns_.sectors = sectors;
        N_.dirSectors += sectors;
        return Status::kOk;
    }

    uint32_t StructureSectors() const override { return N_.pathTableSectors + N_.dirSectors; }

    // Returns the first sector after this writer's structures, where the next writer begins. With
    // 4 path table sectors and 10 directory sectors, a start of 20 puts table L at 20, table M at
    // 22, the directories at 24 and returns 34.
    uint32_t Place(uint32_t at) override {
        N_.tableL = at;
        N_.tableM = at + N_.pathTableSectors / 2;
        N_.dirs = at + N_.pathTableSectors;
        return N_.dirs + N_.dirSectors;
    }

    // Adds the area's start in place, so it must run once after each Measure; a second run would
    // shift the extents again.
    void Relocate(FsNode& n) override {
        if (n.is_directory()) n.*ns_.extent += N_.dirs;
    }

    // Emits one sector at the emitter's present position without moving it first, so the caller
    // sets the order of the descriptors.
    Status WriteDescriptors(SectorEmitter& e, const WriterEnv& env) override {
        DiscClock clock(env.zone ? *env.zone : SystemTimeZone());
        VolumeDescriptor v =
            kind_ == NameSpaceKind::Joliet ? Joliet(clock, env) : Primary(clock, env);
        uint8_t sector[kBlockBytes];
        v.serialise(sector);
        std::memcpy(e.data(), sector, kBlockBytes);
        return e.emit(kSubmodeEndOfRecord);
    }

    // Directories go out in the pre-order in which they were measured, so their extents rise from
    // one to the next. The walk itself is not broken off by a failure; the nodes after it are
    // passed over and the first failure is returned.
    Status WriteStructures(SectorEmitter& e, const WriterEnv& env) override {
        DiscClock clock(env.zone ? *env.zone : SystemTimeZone());
        if (Status s = Tables(e); Failed(s)) return s;
        Status status = Status::kOk;
        ForEachPreOrder(*t_.root, [&](FsNode& d) {
            if (Ok(status) && d.is_directory()) status = Directory(e, clock, d);
        });
        return status;
    }

  private:
    std::string Identifier(const FsNode& n) const { return ns_.identifier(n, flags_); }

    // Sectors of one directory: "." and ".." in the first sector, then a record per
    // child (per extent for a file); a record never straddles two sectors. With jump
    // room, one sector more for a directory holding files: the file that will cross a
    // layer jump, not known before the reservation, takes one more record, and one record
    // (at most 255 bytes) put in anywhere moves the records after it by one sector at most.
    Status MeasureDirectory(const FsNode& dir, uint32_t* sectors) const {
        // Both "." and ".." have a one-byte identifier and carry this directory's own system use,
        // so they are equally long. Two of at most 255 bytes fit the first sector.
        uint32_t dot = IsoRecordLength(1, dir.systemUseLength());
        if (dot > kMaxRecordBytes) return Status::kParameterError;
        uint32_t fill = 2 * dot, count = 1;
        bool files = false;
        for (const auto& c : dir.children) {
            if (!c) continue;
            uint32_t len = IsoRecordLength(Identifier(*c).size(), c->systemUseLength());
            if (len > kMaxRecordBytes) return Status::kParameterError;
            files = files || !c->is_directory();
            uint32_t records = c->is_directory() ? 1 : IsoExtentCount(c->size());
            for (uint32_t r = 0; r < records; ++r) {
                // The same test as in Put, so that the count equals the sectors written. At a fill
                // of 2000, a record of 60 bytes would reach 2060 and opens a new sector, leaving
                // 48 bytes unused. A fill of exactly 2048 adds no sector until another record
                // comes.
                if (fill + len > kBlockBytes) {
                    ++count;
                    fill = len;
                } else {
                    fill += len;
                }
            }
        }
        *sectors = count + (jumpRoom_ && files ? 1 : 0);
        return Status::kOk;
    }

    // Fields the primary and the Joliet descriptors share.
    VolumeDescriptor Common(DiscClock& clock, const WriterEnv& env) const {
        VolumeDescriptor v;
        // The volume space runs from block 0 to the session's end (ECMA-119 8.4.8): a later
        // session's directories point at blocks of the earlier ones. A layer-jump
        // recording spans the jump's gap too.
        v.volumeSpaceSize = (flags_ & kFscVideoCd) && env.videoCdVolumeSectors
                                ? env.videoCdVolumeSectors
                                : L_.firstEmitted + L_.totalSectors + L_.layerJumpGap;
        const FsNode& root = *t_.root;
        v.pathTableSize = N_.pathTableBytes;
        v.pathTableL = N_.tableL;
        v.pathTableM = N_.tableM;
        v.root.extent = root.*ns_.extent;
        // The length covers whole sectors, unused ends included, not the sum of the records.
        v.root.dataLength = root.*ns_.sectors * kBlockBytes;
        clock.RecordDate(t_.volumeTime, v.root.date.data());
        v.root.flags = 2;
        // The root's identifier is one zero byte; built from the plain literal, the string would
        // be empty.
        v.root.identifier = std::string(1, '\0');
        clock.VolumeDate(t_.volumeTime, v.created.data());
        v.modified = v.expires = v.effective = v.created;
        // The application use field starts at byte 883 of the descriptor, so offset 141 puts the
        // mark at byte 1024 of the sector.
        if (flags_ & kFscXa) std::memcpy(v.applicationUse.data() + (1024 - 883), "CD-XA001", 8);
        return v;
    }

    VolumeDescriptor Primary(DiscClock& clock, const WriterEnv& env) const {
        VolumeDescriptor v = Common(clock, env);
        v.type = 1;
        Spaces(&v.systemId);
        if (flags_ & kFscVideoCd) std::memcpy(v.systemId.data(), "CD-RTOS CD-BRIDGE", 17);
        Spaces(&v.volumeId);
        std::string label = os::AnsiToOem(t_.volumeId);
        // The limit of 32 keeps a long label inside the field; after a shorter one the spaces
        // filled in above remain.
        std::memcpy(v.volumeId.data(), label.c_str(), std::min<size_t>(label.size() + 1, 32));
        Spaces(&v.volumeSetId);
        std::memcpy(v.publisherId.data(), t_.publisher, 128);
        std::memcpy(v.preparerId.data(), t_.dataPreparer, 128);
        if (t_.application[0] == '\0') {
            Spaces(&v.applicationId);
            char app[32];
            int n = std::snprintf(app, sizeof app, "%s%s", kEngineApplication, kBuildText);
            std::memcpy(v.applicationId.data(), app, static_cast<size_t>(n));
        } else {
            std::memcpy(v.applicationId.data(), t_.application, 128);
        }
        Spaces(&v.copyrightFile);
        Spaces(&v.abstractFile);
        Spaces(&v.bibliographicFile);
        return v;
    }

    VolumeDescriptor Joliet(DiscClock& clock, const WriterEnv& env) const {
        VolumeDescriptor v = Common(clock, env);
        v.type = 2;
        // More than the widest field needs: 128 bytes hold 64 UCS-2 characters.
        const std::string spaces(128, ' ');
        Ucs2Field(&v.systemId, spaces);
        Ucs2Field(&v.volumeId, t_.volumeId);
        v.escapes = {0x25, 0x2F, 0x40};  // UCS-2 Level 1
        Ucs2Field(&v.volumeSetId, spaces);
        Ucs2Field(&v.publisherId, FieldText(t_.publisher));
        Ucs2Field(&v.preparerId, FieldText(t_.dataPreparer));
        Ucs2Field(&v.applicationId, FieldText(t_.application));
        Ucs2Field(&v.copyrightFile, spaces);
        Ucs2Field(&v.abstractFile, spaces);
        Ucs2Field(&v.bibliographicFile, spaces);
        return v;
    }

    // Type L then type M table; records run on across sector boundaries.
    Status Tables(SectorEmitter& e) const {
        // The same order as in Number, so a record's position in the table is its directory's
        // number, to which the parent fields refer.
        const std::vector<FsNode*> levels = DirectoriesByLevel(*t_.root);
        for (bool big : {false, true}) {
            if (Status s = LandAt(e, big ? N_.tableM : N_.tableL); Failed(s)) return s;
            SectorStream out(e, kSubmodeEndOfRecord);
            // Eight fixed bytes, an identifier of up to 255 and the byte that pads an odd one.
            uint8_t rec[8 + 256];
            for (const FsNode* d : levels) {
                PathTableRecord r;
                r.extent = d->*ns_.extent;
                // A parent without a number gives 1, the number of the root. The pointer is
                // followed for the root as well, so the root's parent must not be null.
                r.parent = d->parent->dirNumber ? d->parent->dirNumber : 1;
                r.identifier = Identifier(*d);
                if (Status s = out.put(rec, r.serialise(rec, big)); Failed(s)) return s;
            }
            if (Status s = out.finish(); Failed(s)) return s;
        }
        return Status::kOk;
    }

    // The target gives the place, size and date, the owner the system use. For ".." the target is
    // the parent while the owner stays the directory being written, which keeps the record as long
    // as MeasureDirectory counted it.
    DirectoryRecord DirRecord(DiscClock& clock, const FsNode& target, const FsNode& owner,
                              char id) const {
        DirectoryRecord r;
        r.extent = target.*ns_.extent;
        r.dataLength = target.*ns_.sectors * kBlockBytes;
        clock.RecordDate(target.created, r.date.data());
        r.flags = 2;
        r.identifier.assign(1, id);
        r.systemUse = owner.systemUse;
        return r;
    }

    Status Directory(SectorEmitter& e, DiscClock& clock, FsNode& d) {
        const uint32_t extent = d.*ns_.extent;
        const uint32_t sectors = d.*ns_.sectors;
        if (Status s = LandAt(e, extent); Failed(s)) return s;
        // The directory before may have ended in a partly filled sector, which is emitted without
        // clearing the count.
        fill_ = 0;
        if (Status s = Put(e, DirRecord(clock, d, d, '\0')); Failed(s)) return s;
        if (Status s = Put(e, DirRecord(clock, *d.parent, d, '\1')); Failed(s)) return s;
        for (const auto& c : d.children) {
            if (!c) continue;
            DirectoryRecord r;
            // Identifier, system use and date are the same for each extent of a file; the loop
            // below changes just the place, length and flags.
            r.identifier = Identifier(*c);
            r.systemUse = c->systemUse;
            bool hidden = (c->flags & kNodeHidden) != 0;
            if (c->is_directory()) {
                r.extent = *c.*ns_.extent;
                r.dataLength = *c.*ns_.sectors * kBlockBytes;
                clock.RecordDate(c->created, r.date.data());
                r.flags = hidden ? 3 : 2;
                if (Status s = Put(e, r); Failed(s)) return s;
                continue;
            }
            clock.RecordDate(c->modified, r.date.data());
            const std::vector<IsoExtent> extents =
                IsoFileExtents(c->dataAddress, c->size(), (c->flags & kNodeAbsolute) != 0,
                               L_.layerJumpStart, L_.layerJumpGap);
            for (size_t k = 0; k < extents.size(); ++k) {
                r.extent = extents[k].location;
                r.dataLength = extents[k].length;
                // A Video CD stream's primary record gives the size of its 2048-byte view.
                if (kind_ == NameSpaceKind::Iso && (c->flags & kNodeVideoCd) &&
                    c->name.rfind("AVSEQ", 0) == 0)
                    r.dataLength = c->sizeLow / kMode2SectorBytes * kBlockBytes;
                const bool more = k + 1 < extents.size();
                // Each record but the last says that more follow: a hidden file in three extents
                // gets 0x81, 0x81 and 0x01.
                r.flags = static_cast<uint8_t>((hidden ? 1 : 0) | (more ? 0x80 : 0));
                if (Status s = Put(e, r); Failed(s)) return s;
            }
        }
        // At 0 the last record ended exactly at the sector's end and Put has already emitted it.
        if (fill_ > 0 && Failed(e.emit(kSubmodeEndOfRecord))) return e.status();
        // A directory measured with room for a record split at a layer jump may end early;
        // the rest of its sectors are empty.
        if (e.next() > extent + sectors) return Status::kInternalError;
        return e.padTo(extent + sectors);
    }

    // A record never straddles a sector; one that fills a sector emits it at once.
    Status Put(SectorEmitter& e, const DirectoryRecord& r) {
        uint32_t len = r.length();
        if (fill_ + len > kBlockBytes) {
            if (Status s = e.emit(kSubmodeEndOfRecord); Failed(s)) return s;
            fill_ = 0;
        }
        // Written straight into the emitter's sector buffer, which the test above has shown to
        // have room.
        r.serialise(e.data() + fill_);
        fill_ += len;
        if (fill_ == kBlockBytes) {
            fill_ = 0;
            return e.emit(kSubmodeEndOfRecord);
        }
        return Status::kOk;
    }

    FsTree& t_;
    const FsLayout& L_;
    // Refers into the tree's layout, so what one writer sums up is seen by the next one made for
    // the tree.
    NameSpaceLayout& N_;
    const NameSpace& ns_;
    NameSpaceKind kind_;
    uint32_t flags_;
    // Affects measuring alone; a writer made just to relocate or write need not know it.
    bool jumpRoom_;
    // Bytes used in the emitter's current sector, below 2048 between calls of Put.
    uint32_t fill_ = 0;
};

}  // namespace

// The writer holds references to the tree, which must outlive it.
std::unique_ptr<ImageWriter> MakeIsoWriter(FsTree& tree, uint32_t flags, NameSpaceKind names,
                                           bool jump_room) {
    return std::make_unique<IsoNameSpaceWriter>(tree, flags, names, jump_room);
}

}  // namespace rv
