// RvFSCompute: the layout computation behind the engine interface.
#include <optional>

#include "api/export.h"
#include "api/record_api.h"
#include "core/engine_state.h"
#include "core/status.h"
#include "core/trace.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"
#include "fs/drive_facts.h"
#include "fs/layout.h"
#include "fs/tree_table.h"
#include "record/layer_jump_setup.h"
#include "rvkit.h"

using namespace rv;

namespace {

int Compute(int handle, int drive, uint32_t flags, uint32_t* used) {
    FsTree* tree = nullptr;
    if (int s = CheckTree(handle, &tree)) return s;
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
            int reader = 0;
            if (int s = Code(DiscReaderOpen(&reader, drive, kReadMode1, kSpeedMaximum, 0)))
                return s;
            const int s = Code(DiscReaderRead(reader, out, first, count));
            DiscReaderClose(reader);
            return s;
        };
    }
    // With a drive, a layer jump the layout asks for is set up on it, and what the set-up
    // gave is kept for the drive's next recording.
    std::optional<LayerJumpReservation> layer_jump;
    const int status = record ? Code(ComputeLayoutForDrive(*tree, req, *record, &layer_jump))
                              : ComputeLayout(*tree, req);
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
