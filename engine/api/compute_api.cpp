// RvFSCompute: the layout computation behind the engine interface.
#include <optional>

#include "api/engine_tables.h"
#include "api/export.h"
#include "api/record_api.h"
#include "api/tree_table.h"
#include "core/status.h"
#include "core/trace.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"
#include "fs/drive_facts.h"
#include "fs/layout.h"
#include "record/layer_jump_setup.h"
#include "rvkit.h"

using namespace rv;

namespace {

int Compute(int handle, int drive, uint32_t flags, uint32_t* used) {
    FsTree* tree = nullptr;
    if (Status s = CheckTree(handle, &tree); Failed(s)) return Code(s);
    ComputeRequest req;
    req.flags = flags;
    req.drive = drive;
    req.sort = [](FsTree& t) {
        // The computation sorts through the interface's own operation.
        RvFSSort(TreeHandleOf(t));
    };
    DriveFacts facts;
    DiscDrive* record = nullptr;
    if (drive >= 1) {
        record = LookupDrive(drive);
        if (!record) return Code(Status::kParameterError);
        ReadDriveFacts(*record, &facts);
        req.facts = &facts;
        req.readDisc = [drive](uint32_t first, uint32_t count, uint8_t* out) {
            // The drive is looked up again for every read: it may be gone meanwhile.
            if (!EngineStarted()) return Status::kSequenceError;
            DiscDrive* d = LookupDrive(drive);
            if (!d) return Status::kParameterError;
            std::optional<disc::DiscReader> reader;
            if (const Status s = disc::OpenReader(*d, kReadMode1, kSpeedMaximum, 0, &reader);
                Failed(s))
                return s;
            // The reader closes as it goes, after the read.
            return reader->Read(out, first, count);
        };
    }
    // With a drive, a layer jump the layout asks for is set up on it, and what the set-up
    // gave is kept for the drive's next recording.
    std::optional<LayerJumpReservation> layer_jump;
    const int status = record ? Code(ComputeLayoutForDrive(*tree, req, *record, &layer_jump))
                              : Code(ComputeLayout(*tree, req));
    if (layer_jump) KeepLayerJump(*record, *layer_jump);
    *used = tree->flags;
    return status;
}

}  // namespace

extern "C" int RvFSCompute(int handle, int drive, uint32_t flags) {
    uint32_t used = flags;
    return api::Traced([&] { return StatusOf(Compute(handle, drive, flags, &used)); },
                       [&](TraceCall& t, int status) {
                           return t.exit(status, "RvFSCompute ( %04d, %d, x%X ) \r\n", handle,
                                         drive, used);
                       });
}
