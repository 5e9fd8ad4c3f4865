// Engine start and stop.
#include <cstring>

#include "api/export.h"
#include "api/record_api.h"
#include "core/engine_state.h"
#include "core/trace.h"
#include "device/transport.h"
#include "fs/tree_table.h"
#include "record/edc.h"
#include "rvkit.h"

using namespace rv;

namespace {

Status Init(int transport, char* version) {
    EngineState& e = Engine();
    if (e.started.load()) return Status::kSequenceError;
    const Status status = StatusOf(TransportStart(transport));
    if (Failed(status)) return status;

    for (auto& d : e.drives) d.reset();
    ClearDiscReaders(e);
    ResetTreeTable();
    if (version) std::strcpy(version, kBuildText);
    if (e.edc_table[0] == 0xFFFFFFFFu) BuildEdcTable(e.edc_table);
    e.started.store(true);
    return Status::kOk;
}

Status Terminate() {
    EngineState& e = Engine();
    Status status = Status::kSequenceError;
    if (e.started.load()) {
        bool recording = false;
        for (const auto& d : e.drives) recording = recording || (d && RecordStateOf(*d) > 0);
        if (!recording) {
            EndRecordingPipeline();
            status = StatusOf(TransportStop());
            ClearDiscReaders(e);
            for (auto& d : e.drives) d.reset();
            e.started.store(false);
        }
    }
    return status;
}

}  // namespace

extern "C" int RvInit(int transport, char* version) {
    return api::Untraced([&] { return Init(transport, version); });
}

extern "C" int RvTerminate(void) {
    return api::Traced([] { return Terminate(); },
                       [](TraceCall& t, int s) { return t.exit(s, "RvTerminate ( ) \r\n"); });
}
