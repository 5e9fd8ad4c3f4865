// The engine's result of an operation. Values are those of the flat interface (rvkit.h);
// a drive's refusal travels as its sense data, packed the interface's way. Internal code
// returns Status and converts it to the interface's int once, at the exported function.
#pragma once

#include <cstdint>

#include "rvkit.h"

namespace rv {

enum class Status : int32_t {
    kOk = RV_OK,
    kLayoutChanged = RV_LAYOUT_CHANGED,
    kRunning = RV_RUNNING,
    kInternalError = RV_INTERNAL_ERROR,
    kParameterError = RV_PARAMETER_ERROR,
    kSequenceError = RV_SEQUENCE_ERROR,
    kDriveNotFound = RV_DRIVE_NOT_FOUND,
    kNoMemory = RV_NO_MEMORY,
    kInvalidDiscFormat = RV_INVALID_DISC_FORMAT,
    kNoMoreHandles = RV_NO_MORE_HANDLES,
    kAborted = RV_ABORTED,
    kDriveBusy = RV_DRIVE_BUSY,
    kFileFormatError = RV_FILE_FORMAT_ERROR,
    kDiscFull = RV_DISC_FULL,
    kNotSupported = RV_NOT_SUPPORTED,
    kVerifyMismatch = RV_VERIFY_MISMATCH,
    kDiscClosed = RV_DISC_CLOSED,
    kDirNotFound = RV_DIR_NOT_FOUND,
    kDirExists = RV_DIR_EXISTS,
    kTooManyOpenFiles = RV_TOO_MANY_OPEN_FILES,
    kFileNotFound = RV_FILE_NOT_FOUND,
    kAccessDenied = RV_ACCESS_DENIED,
    kEndOfFile = RV_END_OF_FILE,
    kFileExists = RV_FILE_EXISTS,
    kDiskFull = RV_DISK_FULL,
    kFileCreationError = RV_FILE_CREATION_ERROR,
    kFileEmpty = RV_FILE_EMPTY,
    kDiskPhysicalError = RV_DISK_PHYSICAL_ERROR,
    kFileIsDirectory = RV_FILE_IS_DIRECTORY,
};

// The interface's code of a status.
constexpr int Code(Status s) {
    return static_cast<int>(s);
}

// A status from an interface code (a drive's packed sense data included).
constexpr Status StatusOf(int code) {
    return static_cast<Status>(code);
}

constexpr bool Ok(Status s) {
    return s == Status::kOk;
}
constexpr bool Failed(Status s) {
    return s != Status::kOk;
}

// Whether a status is a drive's refusal (its sense data, packed with the high bit set:
// device/scsi_status.h) rather than one of the named statuses.
constexpr bool IsSense(Status s) {
    return (static_cast<uint32_t>(s) & 0x80000000u) != 0;
}

}  // namespace rv
