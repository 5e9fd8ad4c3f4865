#include "fs/drive_facts.h"

namespace rv {

// The drive record carries no disc information cache yet: every drive reads as a disc
// not read, which the computation answers with 23.
void ReadDriveFacts(const DriveRecord&, DriveFacts* facts) {
    *facts = DriveFacts{};
}

std::unique_ptr<LayerJumpSetup> DriveLayerJump(DriveRecord&) {
    return nullptr;
}

}  // namespace rv
