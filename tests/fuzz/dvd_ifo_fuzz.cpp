// The DVD information files read by the placement of VIDEO_TS and AUDIO_TS files and by
// the layer break search. The input is a small archive of a DVD folder: entries of a
// name number (1 byte, into the table below), a 16-bit little-endian length, and for an
// information file (.IFO) that many bytes of contents; for any other file the length is
// its size in sectors and no contents follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/tree_table.h"
#include "fs/fs_types.h"
#include "fuzz_support.h"
#include "record/layer_break.h"

namespace {

constexpr const char* kNames[] = {
    "VIDEO_TS\\VIDEO_TS.IFO", "VIDEO_TS\\VIDEO_TS.VOB",
    "VIDEO_TS\\VIDEO_TS.BUP", "VIDEO_TS\\VTS_01_0.IFO",
    "VIDEO_TS\\VTS_01_0.VOB", "VIDEO_TS\\VTS_01_1.VOB",
    "VIDEO_TS\\VTS_01_2.VOB", "VIDEO_TS\\VTS_01_0.BUP",
    "VIDEO_TS\\VTS_02_0.IFO", "VIDEO_TS\\VTS_02_0.VOB",
    "VIDEO_TS\\VTS_02_1.VOB", "VIDEO_TS\\VTS_02_0.BUP",
    "AUDIO_TS\\AUDIO_TS.IFO", "AUDIO_TS\\AUDIO_TS.VOB",
    "AUDIO_TS\\AUDIO_TS.BUP", "AUDIO_TS\\AUDIO_PP.IFO",
    "AUDIO_TS\\DVDAUDIO.MKB", "AUDIO_TS\\AUDIO_SV.IFO",
    "AUDIO_TS\\AUDIO_SV.VOB", "AUDIO_TS\\AUDIO_SV.BUP",
    "AUDIO_TS\\ATS_01_0.IFO", "AUDIO_TS\\ATS_01_1.AOB",
    "AUDIO_TS\\ATS_01_0.BUP", "AUDIO_TS\\ATS_02_0.IFO",
    "AUDIO_TS\\ATS_02_1.AOB", "AUDIO_TS\\ATS_02_0.BUP",
    "AUDIO_TS\\DVDAUDIO.BUP", "README.TXT",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

bool IsIfo(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".IFO") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rv::fuzz::StartEngineOnce();
    int tree = 0;
    if (RvFSInit(&tree) != 0) std::abort();
    size_t at = 0;
    int files = 0;
    while (at + 3 <= size && files < 64) {
        const std::string name = kNames[data[at] % kNameCount];
        const uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        std::string source;
        uint32_t bytes = length * 2048u;
        if (IsIfo(name)) {
            bytes = uint32_t(std::min<size_t>(length, size - at));
            std::string file = name;
            file[8] = '_';
            source =
                rv::fuzz::WriteScratchFile(file + "." + std::to_string(files), data + at, bytes);
            at += bytes;
        }
        const std::string path = "\\" + name;
        RvFSNewFileEx(tree, path.c_str(), source.c_str(), 1000, 1000, 0, bytes, 0, 0, nullptr, 0);
        ++files;
    }
    // Laid out for a DVD (the placement runs in it), then the layer break search over a
    // double-layer disc twice and one and a half times the image's size.
    if (RvFSCompute(tree, 0, RV_FSC_DVD) == 0) {
        const rv::FsTree& t = *rv::LookupTree(tree);
        const uint32_t total = t.layout.totalSectors;
        for (uint32_t free_blocks : {total * 2, total + total / 2, total}) {
            const uint32_t b = rv::FindVideoLayerBreak(t, free_blocks, 0);
            if (b > free_blocks) std::abort();
        }
    }
    RvFSEnd(tree);
    return 0;
}
