// Engine start and stop.
#include <cstring>

#include "api/engine_tables.h"
#include "api/export.h"
#include "api/record_api.h"
#include "api/tree_table.h"
#include "core/build_text.h"
#include "core/trace.h"
#include "device/transport.h"
#include "record/edc.h"
#include "rvkit.h"

using namespace rv;

namespace {

// The transport starts first, so if it fails the tables are untouched and the engine stays
// stopped. The version buffer must hold all of kBuildText with its zero.
Status Init(int transport, char* version) {
    EngineState& e = Engine();
    if (e.started.load()) return Status::kSequenceError;
    const Status status = TransportStart(transport);
    if (Failed(status)) return status;

    for (auto& d : e.drives) d.reset();
    ResetTreeTable();
    if (version) std::strcpy(version, kBuildText);
    BuildEngineEdcTable();
    // Set last: calls that check EngineStarted are refused until the tables are ready.
    e.started.store(true);
    return Status::kOk;
}

// kSequenceError stands unless the engine is started and no drive is recording; a refused stop
// changes nothing.
Status Terminate() {
    EngineState& e = Engine();
    Status status = Status::kSequenceError;
    if (e.started.load()) {
        bool recording = false;
        for (const auto& d : e.drives) recording = recording || (d && RecordStateOf(*d) > 0);
        if (!recording) {
            EndRecordingPipeline();
            // Whatever this returns, the drive records are freed and the engine counts as stopped.
            status = TransportStop();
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
