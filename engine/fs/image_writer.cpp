#include "fs/image_writer.h"

#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "fs/identifiers.h"
#include "fs/iso_sizes.h"
#include "fs/iso_structures.h"
#include "fs/tree_order.h"
#include "fs/udf_writer.h"

namespace rv {

namespace {

constexpr char kEngineApplication[] = "RvKit ";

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

class IsoWriter {
  public:
    IsoWriter(FsTree& tree, SectorEmitter& e, const WriterEnv& env)
        : t_(tree),
          L_(tree.layout),
          e_(e),
          clock_(env.zone ? *env.zone : SystemTimeZone()),
          env_(env),
          flags_(tree.flags) {}

    int Run() {
        if (int s = e_.padTo(L_.firstEmitted + 16)) return s;  // system area
        bool iso = flags_ & kFscIsoNames, joliet = flags_ & kFscJolietNames;
        uint8_t sector[2048];
        if (iso) {
            Primary().serialise(sector);
            if (int s = EmitWhole(sector)) return s;
        }
        if (joliet) {
            Joliet().serialise(sector);
            if (int s = EmitWhole(sector)) return s;
        }
        if (iso || joliet) {
            SerialiseTerminator(sector);
            if (int s = EmitWhole(sector)) return s;
        }
        if (flags_ & kFscUdf) {
            if (int s = WriteUdfDescriptorArea(t_, e_, env_)) return s;
        } else if (!t_.keptFront.empty()) {
            if (int s = KeptFront()) return s;
        } else if (int s = e_.padTo(L_.firstEmitted + 32)) {
            return s;
        }
        std::vector<FsNode*> levels;
        if (iso || joliet) levels = DirectoriesByLevel(*t_.root);
        if (iso) {
            if (int s = Tables(levels, false, L_.isoL, L_.isoM)) return s;
            if (int s = Directories(false)) return s;
        }
        if (joliet) {
            if (int s = Tables(levels, true, L_.jolietL, L_.jolietM)) return s;
            if (int s = Directories(true)) return s;
        }
        if (flags_ & kFscUdf) {
            if (int s = LandAt(e_, L_.udfArea)) return s;
            if (int s = WriteUdfArea(t_, e_, env_)) return s;
        }
        if (int s = LandAt(e_, L_.dataStart)) return s;
        return WriteDataArea(t_, e_, env_);
    }

  private:
    // The rest of the rewritten front: the earlier files' sectors as they were, the
    // others empty. The emitter then goes on at the start address.
    int KeptFront() {
        while (e_.status() == 0 && e_.next() < kInPlaceFront) {
            const uint32_t s = e_.next();
            if (t_.keptSectors.test(s))
                std::memcpy(e_.data(), t_.keptFront.data() + static_cast<size_t>(s) * 2048, 2048);
            e_.emit(kSubmodeData);
        }
        return e_.status();
    }

    int EmitWhole(const uint8_t* sector) {
        std::memcpy(e_.data(), sector, 2048);
        return e_.emit(kSubmodeEndOfRecord);
    }

    // Fields the primary and the Joliet descriptors share.
    VolumeDescriptor Common(bool joliet) {
        VolumeDescriptor v;
        // The volume space runs from block 0 to the session's end (ECMA-119 8.4.8): a later
        // session's directories point at blocks of the earlier ones. A layer-jump
        // recording spans the jump's gap too.
        v.volumeSpaceSize = (flags_ & kFscVideoCd) && env_.videoCdVolumeSectors
                                ? env_.videoCdVolumeSectors
                                : L_.firstEmitted + L_.totalSectors + L_.layerJumpGap;
        const FsNode& root = *t_.root;
        v.pathTableSize = joliet ? L_.jolietPathTableBytes : L_.isoPathTableBytes;
        v.pathTableL = joliet ? L_.jolietL : L_.isoL;
        v.pathTableM = joliet ? L_.jolietM : L_.isoM;
        v.root.extent = joliet ? root.jolietExtent : root.isoExtent;
        v.root.dataLength = (joliet ? root.jolietSectors : root.isoSectors) * 2048;
        clock_.RecordDate(t_.volumeTime, v.root.date.data());
        v.root.flags = 2;
        v.root.identifier = std::string(1, '\0');
        clock_.VolumeDate(t_.volumeTime, v.created.data());
        v.modified = v.expires = v.effective = v.created;
        if (flags_ & kFscXa) std::memcpy(v.applicationUse.data() + (1024 - 883), "CD-XA001", 8);
        return v;
    }

    VolumeDescriptor Primary() {
        VolumeDescriptor v = Common(false);
        v.type = 1;
        Spaces(&v.systemId);
        if (flags_ & kFscVideoCd) std::memcpy(v.systemId.data(), "CD-RTOS CD-BRIDGE", 17);
        Spaces(&v.volumeId);
        std::string label = os::AnsiToOem(t_.volumeId);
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

    VolumeDescriptor Joliet() {
        VolumeDescriptor v = Common(true);
        v.type = 2;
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

    std::string Identifier(const FsNode& n, bool joliet) const {
        return joliet ? JolietIdentifier(n, flags_) : IsoIdentifier(n, flags_);
    }

    // Type L then type M table; records run on across sector boundaries.
    int Tables(const std::vector<FsNode*>& levels, bool joliet, uint32_t at_l, uint32_t at_m) {
        for (bool big : {false, true}) {
            if (int s = LandAt(e_, big ? at_m : at_l)) return s;
            SectorStream out(e_, kSubmodeEndOfRecord);
            uint8_t rec[8 + 256];
            for (const FsNode* d : levels) {
                PathTableRecord r;
                r.extent = joliet ? d->jolietExtent : d->isoExtent;
                r.parent = d->parent->dirNumber ? d->parent->dirNumber : 1;
                r.identifier = Identifier(*d, joliet);
                if (int s = out.put(rec, r.serialise(rec, big))) return s;
            }
            if (int s = out.finish()) return s;
        }
        return 0;
    }

    DirectoryRecord DirRecord(const FsNode& target, const FsNode& owner, bool joliet, char id) {
        DirectoryRecord r;
        r.extent = joliet ? target.jolietExtent : target.isoExtent;
        r.dataLength = (joliet ? target.jolietSectors : target.isoSectors) * 2048;
        clock_.RecordDate(target.created, r.date.data());
        r.flags = 2;
        r.identifier.assign(1, id);
        r.systemUse = owner.systemUse;
        return r;
    }

    int Directories(bool joliet) {
        int status = 0;
        ForEachPreOrder(*t_.root, [&](FsNode& d) {
            if (status == 0 && d.is_directory()) status = Directory(d, joliet);
        });
        return status;
    }

    int Directory(FsNode& d, bool joliet) {
        uint32_t extent = joliet ? d.jolietExtent : d.isoExtent;
        uint32_t sectors = joliet ? d.jolietSectors : d.isoSectors;
        if (int s = LandAt(e_, extent)) return s;
        fill_ = 0;
        if (int s = Put(DirRecord(d, d, joliet, '\0'))) return s;
        if (int s = Put(DirRecord(*d.parent, d, joliet, '\1'))) return s;
        for (const auto& c : d.children) {
            if (!c) continue;
            DirectoryRecord r;
            r.identifier = Identifier(*c, joliet);
            r.systemUse = c->systemUse;
            bool hidden = (c->flags & kNodeHidden) != 0;
            if (c->is_directory()) {
                r.extent = joliet ? c->jolietExtent : c->isoExtent;
                r.dataLength = (joliet ? c->jolietSectors : c->isoSectors) * 2048;
                clock_.RecordDate(c->created, r.date.data());
                r.flags = hidden ? 3 : 2;
                if (int s = Put(r)) return s;
                continue;
            }
            clock_.RecordDate(c->modified, r.date.data());
            const std::vector<IsoExtent> extents =
                IsoFileExtents(c->dataAddress, c->size(), (c->flags & kNodeAbsolute) != 0,
                               L_.layerJumpStart, L_.layerJumpGap);
            for (size_t k = 0; k < extents.size(); ++k) {
                r.extent = extents[k].location;
                r.dataLength = extents[k].length;
                if (!joliet && (c->flags & kNodeVideoCd) && c->name.rfind("AVSEQ", 0) == 0)
                    r.dataLength = c->sizeLow / 2336 * 2048;
                const bool more = k + 1 < extents.size();
                r.flags = static_cast<uint8_t>((hidden ? 1 : 0) | (more ? 0x80 : 0));
                if (int s = Put(r)) return s;
            }
        }
        if (fill_ > 0 && e_.emit(kSubmodeEndOfRecord)) return e_.status();
        // A directory measured with room for a record split at a layer jump may end early;
        // the rest of its sectors are empty.
        if (e_.next() > extent + sectors) return 21;
        return e_.padTo(extent + sectors);
    }

    // A record never straddles a sector; one that fills a sector emits it at once.
    int Put(const DirectoryRecord& r) {
        uint32_t len = r.length();
        if (fill_ + len > 2048) {
            if (int s = e_.emit(kSubmodeEndOfRecord)) return s;
            fill_ = 0;
        }
        r.serialise(e_.data() + fill_);
        fill_ += len;
        if (fill_ == 2048) {
            fill_ = 0;
            return e_.emit(kSubmodeEndOfRecord);
        }
        return 0;
    }

    FsTree& t_;
    const FsLayout& L_;
    SectorEmitter& e_;
    DiscClock clock_;
    const WriterEnv& env_;
    uint32_t flags_;
    uint32_t fill_ = 0;
};

}  // namespace

SectorEmitter MakeImageEmitter(const FsTree& tree, SectorSink& sink) {
    const FsLayout& L = tree.layout;
    return SectorEmitter(sink, L.sectorSize, L.firstEmitted,
                         RewritesInPlace(tree.kind) ? L.startAddress : 0);
}

int LandAt(SectorEmitter& e, uint32_t absolute) {
    if (e.status()) return e.status();
    return e.next() > absolute ? 21 : e.padTo(absolute);
}

int WriteImage(FsTree& tree, SectorEmitter& e, const WriterEnv& env) {
    return IsoWriter(tree, e, env).Run();
}

int WriteLastSector(FsTree& tree, SectorEmitter& e, const WriterEnv& env) {
    if (tree.flags & kFscUdf) return WriteUdfClosingAnchor(tree, e, env);
    return e.emit(kSubmodeData);
}

int WriteWholeImage(FsTree& tree, SectorSink& sink, const WriterEnv& env) {
    SectorEmitter e = MakeImageEmitter(tree, sink);
    const FsLayout& L = tree.layout;
    uint32_t last = (RewritesInPlace(tree.kind) ? 0 : L.firstEmitted) + L.totalSectors - 1;
    if (int s = WriteImage(tree, e, env)) return s;
    if (int s = LandAt(e, last)) return s;
    if (int s = WriteLastSector(tree, e, env)) return s;
    return e.flush();
}

}  // namespace rv
