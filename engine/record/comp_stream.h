// The compressed data stream: zlib between a caller's read and write functions, with
// AES-128 on the compressed bytes when asked. The stream's results are its own codes
// (rvkit.h): 0, the caller's functions' non-zero results, and the three below.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "rvkit.h"

namespace rv {

// Contradictory or incomplete arguments.
inline constexpr Status kCompBadArguments = StatusOf(-1);
// zlib (or memory) refused to compress, or to set up.
inline constexpr Status kCompDeflateFailed = StatusOf(-2);
// The compressed data is bad, or ended early.
inline constexpr Status kCompInflateFailed = StatusOf(-3);

// Sets a stream up; `context` goes unchanged to every call of `read` and `write`.
Status OpenCompStream(CompStream** stream, int flags, const void* key, int key_length,
                      CompReadFunction read, CompWriteFunction write, void* context);
// Takes `count` bytes from the read function through the stream.
Status WriteCompStream(CompStream* stream, uint32_t count);
// Finishes the stream and frees it.
Status CloseCompStream(CompStream* stream);

}  // namespace rv
