/*
 * Answers from two small tables, searched row by row: rate, width and channels give a format
 * index, and the index gives the growth ratio from which the sector count is worked out. Inputs
 * found in neither table get -1 and 1 / 1.
 */
#include "record/audio_format.h"

#include <array>
#include <cstddef>

namespace rv {

namespace {

struct RateRow {
    uint32_t rate;
    // 8-bit stereo, 8-bit mono, 16-bit stereo, 16-bit mono.
    std::array<int, 4> index;
};

constexpr RateRow kRates[] = {
    {8000, {1, 2, 3, 3}},      {11025, {5, 6, 7, 8}},     {12000, {9, 10, 11, 12}},
    {16000, {13, 14, 15, 16}}, {22050, {17, 18, 19, 20}}, {24000, {21, 22, 23, 24}},
    {32000, {25, 26, 27, 28}}, {44100, {29, 30, 0, 32}},  {48000, {33, 34, 35, 36}},
};

struct RatioRow {
    int index;
    AudioRatio ratio;
};

constexpr RatioRow kRatios[] = {
    {0, {1, 1}},  {3, {441, 80}}, {27, {441, 320}}, {6, {16, 1}}, {5, {8, 1}},
    {8, {8, 1}},  {18, {8, 1}},   {7, {4, 1}},      {17, {4, 1}}, {20, {4, 1}},
    {30, {4, 1}}, {19, {2, 1}},   {29, {2, 1}},     {32, {2, 1}},
};

}  // namespace

int AudioFormatIndex(uint32_t rate, uint32_t bits, uint32_t channels) {
    // Picks the column in the order of RateRow: 16-bit mono is 2 + 1 = 3.
    const size_t column = (bits == 8 ? 0u : 2u) + (channels == 2 ? 0u : 1u);
    for (const RateRow& row : kRates) {
        if (row.rate == rate) return row.index[column];
    }
    return -1;
}

AudioRatio AudioConversionRatio(int format_index) {
    for (const RatioRow& row : kRatios) {
        if (row.index == format_index) return row.ratio;
    }
    return {1, 1};
}

uint32_t CdAudioSectors(uint32_t data_bytes, AudioRatio ratio) {
    if (ratio.r == 0) return 0;
    // Multiplying before dividing keeps precision, and a partial last sector is dropped: 1200
    // bytes at 4 / 1 become 4800, which is 2 sectors.
    return static_cast<uint32_t>(uint64_t{data_bytes} * ratio.q / ratio.r / 2352u);
}

}  // namespace rv
