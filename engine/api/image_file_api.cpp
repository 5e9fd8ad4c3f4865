// RvInputWriteImage: an opened stream's image written into a local file instead of onto
// a disc, through the same input thread and ring a recording uses.
#include <cstdint>

#include "api/export.h"
#include "api/engine_tables.h"
#include "core/source_files.h"
#include "core/trace.h"
#include "fs/file_sink.h"
#include "platform/platform.h"
#include "record/input_stream.h"
#include "record/stream_to_sink.h"
#include "rvkit.h"

namespace rv {

namespace {

// Creates the file, lets CopyStreamToSink bring the stream's sectors to the sink, then finishes
// and closes. This method does not delete the file when the copy fails.
Status WriteImage(uintptr_t handle, const char* path, uint32_t buffer_parameter, bool keep_xa,
                  RvImageProgress progress, void* context) {
    InputStream* s = FindStream(handle);
    // The tree is required because its layout gives the sector size for the sink.
    if (!s || !path || !*path || !s->tree) return Status::kParameterError;
    os::File f;
    if (os::FileError e = f.open(path, os::OpenMode::Create); e != os::FileError::None)
        return e == os::FileError::NotFound ? Status::kFileCreationError : FileStatus(e);
    FileImageSink sink(f, s->tree->layout.sectorSize, keep_xa);
    Status st =
        CopyStreamToSink(handle, buffer_parameter, sink, [&](uint32_t done, uint32_t total) {
            if (progress) progress(context, done, total);
        });
    // Finishing is left out after a failed copy so that the first error is kept. Otherwise its own
    // status becomes the result, and an error at the very end still reaches the caller.
    if (Ok(st)) st = sink.finish();
    // The sink works on f, so the file must stay open until finish has returned.
    f.close();
    return st;
}

}  // namespace

}  // namespace rv

using namespace rv;

extern "C" int RvInputWriteImage(uintptr_t stream, const char* path, unsigned buffer_parameter,
                                 int keep_xa, RvImageProgress progress, void* context) {
    return api::Traced(
        [&] {
            if (!EngineStarted()) return Status::kSequenceError;
            return WriteImage(stream, path, buffer_parameter, keep_xa != 0, progress, context);
        },
        [&](TraceCall& t, int status) {
            // The stream handle is cut to 32 bits for the trace; the call itself uses the full
            // value.
            return t.exit(status, "RvInputWriteImage ( x%X, %s, %d, %d ) \r\n",
                          static_cast<unsigned>(stream), path ? path : "(null)",
                          static_cast<int>(buffer_parameter), keep_xa);
        });
}
