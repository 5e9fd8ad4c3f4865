#include "record/disc_image.h"

#include <cstdio>
#include <string>

#include "core/source_files.h"

namespace rv {

Status DeleteDiscImage(const char* base) {
    const std::string prefix = base;
    for (int track = 1; track <= 99; ++track) {
        for (char part = 'a'; part <= 'z'; ++part) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "%02d%c", track, part);
            if (Failed(SourceFileDelete((prefix + suffix).c_str()))) break;
        }
    }
    SourceFileDelete(base);
    return Status::kOk;
}

}  // namespace rv
