// The engine's MMC/SPC command library: one function per command, each block built from
// a constant template and sent to a device resolved once (device/device.h). Every
// function returns the command's result; its conversion to Status is the short form for
// callers that need the status only. Grouped by purpose:
//   mmc_identify.h  INQUIRY, GET CONFIGURATION
//   mmc_mode.h      MODE SENSE and MODE SELECT
//   mmc_control.h   readiness, tray, cache, buffer, speeds, audio play
//   mmc_read.h      disc information, tables of contents, tracks, structures, sectors
//   mmc_write.h     writing, reserving, closing, formatting, cue sheet, OPC
#pragma once

#include "device/mmc_control.h"
#include "device/mmc_identify.h"
#include "device/mmc_mode.h"
#include "device/mmc_read.h"
#include "device/mmc_write.h"
