// CompStreamOpen, CompStreamWrite, CompStreamClose: the compressed data stream behind the
// engine interface. The stream's functions write no trace lines.
#include "api/export.h"
#include "record/comp_stream.h"
#include "rvkit.h"

using namespace rv;

extern "C" int CompStreamOpen(CompStream** stream, int flags, const void* key, int key_length,
                              CompReadFunction read, CompWriteFunction write, void* context) {
    return api::Untraced(
        [&] { return OpenCompStream(stream, flags, key, key_length, read, write, context); });
}

extern "C" int CompStreamWrite(CompStream* stream, uint32_t count) {
    return api::Untraced([&] { return WriteCompStream(stream, count); });
}

extern "C" int CompStreamClose(CompStream* stream) {
    return api::Untraced([&] { return CloseCompStream(stream); });
}
