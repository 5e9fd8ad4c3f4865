// An input stream's image delivered to a sector sink instead of a drive: the stream runs
// with a consumer of its own that hands every sector of the track, in order and straight
// from the ring, to the sink (an image file, memory).
#pragma once

#include <cstdint>
#include <functional>

#include "core/status.h"
#include "fs/sector_sink.h"

namespace rv {

// Called after each batch: sectors handed to the sink so far, and in all.
using CopyProgress = std::function<void(uint32_t done, uint32_t total)>;

// Starts the opened stream `stream` with `buffer_parameter` (as RvInputStart takes it)
// and hands its track's sectors to `sink`. Results:
//   kOk   every sector of the track is in the sink;
//   kParameterError `stream` is not an open stream; kSequenceError it was started already;
//         kNoMoreHandles it has no free consumer entry; kNoMemory; else RvInputStart's
//         status when it does not start;
//   the stream's status when its input thread fails (RvInputComoVa then gives the failing
//         source path); the sink has every sector produced before the failure;
//   the sink's status when a write fails: the input thread is stopped (it ends with
//         kAborted);
//   kInternalError the ring lost a batch, or production ended without it.
// The input thread has ended and the consumer is detached on return: RvInputEnd and
// RvInputClose then work on the stream as after a recording.
Status CopyStreamToSink(uintptr_t stream, uint32_t buffer_parameter, SectorSink& sink,
                        const CopyProgress& progress = {});

}  // namespace rv
