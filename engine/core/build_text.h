// The engine's build text: RvInit hands it out, the trace banner and the images' application
// identifier carry it.
#pragma once

namespace rv {

inline constexpr const char* kBuildText = "2.0.329";

}  // namespace rv
