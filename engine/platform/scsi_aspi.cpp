// The ASPI library loaded at run time through the platform's library loader: the
// system's WNASPI32.DLL on Windows, a stand-in of that name elsewhere.
#include "platform/scsi_aspi.h"

#include "platform/platform.h"

namespace rv::os {

namespace {

using SupportInfoFn = uint32_t (*)();
using SendCommandFn = uint32_t (*)(void*);

class LoadedAspi : public AspiLibrary {
  public:
    LoadedAspi(void* library, SupportInfoFn info, SendCommandFn send)
        : library_(library), info_(info), send_(send) {}
    ~LoadedAspi() override { FreeLibrary(library_); }
    uint32_t SupportInfo() override { return info_(); }
    uint32_t SendCommand(void* srb) override { return send_(srb); }

  private:
    void* library_;
    SupportInfoFn info_;
    SendCommandFn send_;
};

}  // namespace

std::unique_ptr<AspiLibrary> LoadAspiLibrary(const char* name) {
    void* library = LoadLibrary(name);
    if (!library) return nullptr;
    auto info = reinterpret_cast<SupportInfoFn>(LibrarySymbol(library, "GetASPI32SupportInfo"));
    auto send = reinterpret_cast<SendCommandFn>(LibrarySymbol(library, "SendASPI32Command"));
    if (!info || !send) {
        FreeLibrary(library);
        return nullptr;
    }
    return std::make_unique<LoadedAspi>(library, info, send);
}

}  // namespace rv::os
