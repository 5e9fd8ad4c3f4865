/*
 * Copies a window's pixels off the screen and writes them as a PNG file built in memory, with zlib
 * doing the compression and the checksums. SaveWindowPng turns the 32-bit bitmap into packed RGB
 * rows; WritePng adds the filter bytes, compresses the rows and wraps the parts as chunks. A
 * failure at the bitmap, compression or file step comes back as false.
 */
#include "png_win.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "win_handles.h"

namespace brenk::test {
namespace {

// PNG numbers are big-endian, so the top byte goes first: 800 becomes 00 00 03 20.
void Put32(std::vector<unsigned char>* out, unsigned long v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back((v >> shift) & 0xFF);
}

// The length counts the body alone, while the checksum covers the four type letters and the body;
// hence the joined copy.
void Chunk(std::vector<unsigned char>* out, const char type[4],
           const std::vector<unsigned char>& body) {
    Put32(out, static_cast<unsigned long>(body.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out->insert(out->end(), typed.begin(), typed.end());
    Put32(out, crc32(0, typed.data(), static_cast<uInt>(typed.size())));
}

bool WritePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    std::vector<unsigned char> raw;
    raw.reserve((w * 3 + 1) * h);
    for (int y = 0; y < h; ++y) {
        // Each row starts with its filter type; 0 means the bytes are stored as they are. A 2x2
        // picture so has 2 * (2 * 3 + 1) = 14 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
    }
    // An upper limit to allocate by; compress2 replaces it with the real length, to which the
    // buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(size);

    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    Put32(&header, w);
    Put32(&header, h);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(&file, "IHDR", header);
    Chunk(&file, "IDAT", packed);
    Chunk(&file, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed whether or not the write succeeded, and a failing close counts too, since
    // buffered data may be written only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool SaveWindowPng(HWND window, const std::string& path) {
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    win::WindowDc screen(nullptr);
    win::UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win::UniqueBitmap dib(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) return false;
    {
        win::Selected selected(memory.get(), dib.get());
        BitBlt(memory.get(), 0, 0, w, h, screen.get(), r.left, r.top, SRCCOPY);
        // GDI may still hold the copy in its batch; the flush makes sure it is done before the
        // bits are read directly.
        GdiFlush();
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    const auto* px = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < w * h; ++i) {
        // The bitmap stores blue, green, red and a spare byte; PNG wants red first.
        rgb[i * 3 + 0] = px[i * 4 + 2];
        rgb[i * 3 + 1] = px[i * 4 + 1];
        rgb[i * 3 + 2] = px[i * 4 + 0];
    }
    return WritePng(path, w, h, rgb);
}

}  // namespace brenk::test
