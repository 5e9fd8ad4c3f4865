// Engine start and stop.
#include <cstring>

#include "core/engine_state.h"
#include "core/trace.h"
#include "device/transport.h"
#include "fs/tree_table.h"
#include "record/edc.h"
#include "record/record_api.h"
#include "rvkit.h"

using namespace rv;

extern "C" int RvInit(int transport, char* version) {
    EngineState& e = Engine();
    if (e.started.load()) return 23;
    // The transport comes first because it can fail, and at this point no table has been touched.
    int status = TransportStart(transport);
    if (status != 0) return status;

    for (auto& d : e.drives) d.reset();
    ClearDiscReaders(e);
    ResetTreeTable();
    // The caller's buffer must hold the build text and its terminating zero, 8 bytes for
    // "2.0.329".
    if (version) std::strcpy(version, kBuildText);
    if (e.edc_table[0] == 0xFFFFFFFFu) BuildEdcTable(e.edc_table);
    // Set last, so calls that check EngineStarted are refused until the tables are ready.
    e.started.store(true);
    return 0;
}

extern "C" int RvTerminate(void) {
    TraceCall trace;
    EngineState& e = Engine();
    int status = 23;
    if (e.started.load()) {
        bool recording = false;
        for (const auto& d : e.drives) recording = recording || (d && RecordStateOf(*d) > 0);
        if (!recording) {
            // Record threads and streams end while the transport and the drives they use still
            // exist.
            EndRecordingPipeline();
            status = TransportStop();
            ClearDiscReaders(e);
            for (auto& d : e.drives) d.reset();
            e.started.store(false);
        }
    }
    return trace.exit(status, "RvTerminate ( ) \r\n");
}
