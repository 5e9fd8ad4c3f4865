// Owning wrappers for Win32 handles and GDI objects, so every exit path releases them.
#pragma once

#include <windows.h>

#include <utility>

namespace brenk::win {

// A handle owned through its traits (the handle type, its invalid value and its release
// function); moves, never copies.
template <typename Traits>
class Unique {
  public:
    using H = typename Traits::Handle;

    Unique() = default;
    explicit Unique(H h) : h_(h) {}
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
    Unique& operator=(Unique&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, Traits::Invalid()));
        return *this;
    }
    ~Unique() { reset(); }

    H get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::Invalid(); }
    H release() { return std::exchange(h_, Traits::Invalid()); }
    void reset(H h = Traits::Invalid()) {
        if (h_ != Traits::Invalid()) Traits::Release(h_);
        h_ = h;
    }

  private:
    H h_ = Traits::Invalid();
};

namespace traits {
template <typename H, void (*Free)(H)>
struct Null {
    using Handle = H;
    static H Invalid() { return nullptr; }
    static void Release(H h) { Free(h); }
};
inline void CloseKey(HKEY k) {
    RegCloseKey(k);
}
inline void UnloadLibrary(HMODULE m) {
    FreeLibrary(m);
}
inline void DeleteFontObject(HFONT o) {
    DeleteObject(o);
}
inline void DeleteBitmapObject(HBITMAP o) {
    DeleteObject(o);
}
inline void DeleteMemoryDc(HDC dc) {
    DeleteDC(dc);
}
inline void DestroyOwnedWindow(HWND w) {
    DestroyWindow(w);
}
struct Find {
    using Handle = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) { FindClose(h); }
};
struct File {
    using Handle = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) { CloseHandle(h); }
};
}  // namespace traits

using UniqueKey = Unique<traits::Null<HKEY, traits::CloseKey>>;
using UniqueModule = Unique<traits::Null<HMODULE, traits::UnloadLibrary>>;
using UniqueFont = Unique<traits::Null<HFONT, traits::DeleteFontObject>>;
using UniqueBitmap = Unique<traits::Null<HBITMAP, traits::DeleteBitmapObject>>;
using UniqueMemoryDc = Unique<traits::Null<HDC, traits::DeleteMemoryDc>>;
using UniqueWindow = Unique<traits::Null<HWND, traits::DestroyOwnedWindow>>;
using UniqueFind = Unique<traits::Find>;
using UniqueFile = Unique<traits::File>;

// A window's device context, released with its window.
class WindowDc {
  public:
    explicit WindowDc(HWND w) : w_(w), dc_(GetDC(w)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_) ReleaseDC(w_, dc_);
    }
    HDC get() const { return dc_; }

  private:
    HWND w_;
    HDC dc_;
};

// Selects a GDI object into a device context for the lifetime of the guard.
class Selected {
  public:
    Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(obj ? SelectObject(dc, obj) : nullptr) {}
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    ~Selected() {
        if (old_) SelectObject(dc_, old_);
    }

  private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace brenk::win
