/* RvKit: the recording engine's public interface. Plain functions over integer
   handles; every function returns a status code (RV_* below, or a negative failed
   drive command). Callable from C. */
#ifndef RVKIT_H
#define RVKIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define RV_OK 0
#define RV_LAYOUT_CHANGED 1
#define RV_RUNNING 2
#define RV_INTERNAL_ERROR 21
#define RV_PARAMETER_ERROR 22
#define RV_SEQUENCE_ERROR 23
#define RV_DRIVE_NOT_FOUND 24
#define RV_NO_MEMORY 25
#define RV_INVALID_DISC_FORMAT 26
#define RV_NO_MORE_HANDLES 27
#define RV_ABORTED 28
#define RV_DRIVE_BUSY 29
#define RV_FILE_FORMAT_ERROR 30
#define RV_DISC_FULL 31
#define RV_NOT_SUPPORTED 32
#define RV_VERIFY_MISMATCH 33
/* The session is recorded, but the drive could not leave the disc open: it is closed. */
#define RV_DISC_CLOSED 34
#define RV_DIR_NOT_FOUND 101
#define RV_DIR_EXISTS 102
#define RV_TOO_MANY_OPEN_FILES 201
#define RV_FILE_NOT_FOUND 202
#define RV_ACCESS_DENIED 203
#define RV_END_OF_FILE 204
#define RV_FILE_EXISTS 205
#define RV_DISK_FULL 206
#define RV_FILE_CREATION_ERROR 207
#define RV_FILE_EMPTY 208
#define RV_DISK_PHYSICAL_ERROR 209
#define RV_FILE_IS_DIRECTORY 210

/* Failed drive commands: accessors of a negative status. */
#define RV_SENSE_KEY(s) ((((unsigned)(s)) >> 24) & 0x0F)
#define RV_ASC(s) ((((unsigned)(s)) >> 16) & 0xFF)
#define RV_ASCQ(s) ((((unsigned)(s)) >> 8) & 0xFF)
#define RV_OPCODE(s) (((unsigned)(s)) & 0xFF)

/* Transport codes for RvInit. */
#define RV_TRANSPORT_NT_DRIVER 11
#define RV_TRANSPORT_PASS_THROUGH 12
#define RV_TRANSPORT_9X_DRIVER 13
#define RV_TRANSPORT_ASPI 14
#define RV_TRANSPORT_HELPER 69

/* Handle ranges. */
#define RV_DRIVE_HANDLE_BASE 26985
#define RV_DRIVE_SLOTS 128
#define RV_EVENT_HANDLE_BASE 201
#define RV_EVENT_SLOTS 32

/* Engine build text, copied by RvInit into its version buffer. */
#define RV_BUILD_TEXT "2.0.329"

/* Engine frame. */
int RvInit(int transport, char* version);
int RvTerminate(void);

/* Engine events: manual-reset, initially not signalled. */
int RvEventCreate(int* handle);
int RvEventSet(int handle, int on);
int RvEventWait(int handle, unsigned milliseconds);
int RvEventClose(int handle);

/* Helpers for the application. */
int RvGetOsVersion(int* code, char* text);
void RvSleep(unsigned milliseconds);
void RvPumpWait(unsigned milliseconds);
void RvDateStamp(char* text);

/* Drives. Device names are "D:" style or "h%dt%d". `names` receives the names of the
   found devices one after another, each zero-terminated, with one more zero after the
   last (23 * 8 + 1 bytes). RvScanDrives returns 0, or 1 when the drive layout changed. */
int RvScanDrives(int* count, char* names);
/* Opens a new handle on a device name from RvScanDrives, identifying the drive. */
int RvGetDriveHandle(const char* device, int* handle);
/* The drive's description; every output is optional. Texts need 9, 17, 5, 25, 64 and 64
   bytes. Buffer size in kilobytes, -1 when not reported. */
int RvDriveDescr(int handle, int* host, int* target, int* lun, int* bus_kind,
                 int* capability_mask, int* feature_flags, int* buffer_size, char* vendor,
                 char* product, char* revision, char* serial, char* display_name,
                 char* kind_text);

/* Drive control. RvEject: mode 0 or 1 loads, 2 or 3 ejects; odd modes return at once.
   RvReserve flags: 1 prevent removal, 2 allow removal, 4 take exclusive use, 8 give it
   back. */
int RvGetReadyStatus(int handle);
int RvEject(int handle, int mode);
int RvReserve(int handle, int flags);

/* Disc information. Media kinds (one bit, -1 = not known); the same bits make a drive's
   capability mask. */
#define RV_MEDIA_CD_ROM 0x0001
#define RV_MEDIA_CD_R 0x0002
#define RV_MEDIA_CD_RW 0x0004
#define RV_MEDIA_DVD_ROM 0x0040
#define RV_MEDIA_DVD_R 0x0080
#define RV_MEDIA_DVD_RW 0x0100
#define RV_MEDIA_DVD_PLUS_R 0x0200
#define RV_MEDIA_DVD_PLUS_RW 0x0400
#define RV_MEDIA_DVD_RAM 0x0800
#define RV_MEDIA_DVD_PLUS_R_DL 0x1000
#define RV_MEDIA_DVD_R_DL 0x2000
/* Track flags. */
#define RV_TRACK_EMPTY 0x1000
#define RV_TRACK_AUDIO 0x2000
#define RV_TRACK_MODE1 0x4000
#define RV_TRACK_MODE2 0x8000
#define RV_TRACK_DAMAGED 0x10000
#define RV_TRACK_PRE_EMPHASIS 0x20000
#define RV_TRACK_RESERVED 0x80000
/* Speed lists: 17 entries and the terminating 0. */
#define RV_SPEED_LIST_ENTRIES 18

/* Recognises the disc once and answers from the cache afterwards. `kind` is required:
   -2 on entry asks for a fresh reading. Free blocks are determined only when asked for
   by the call that reads the disc (-1 otherwise). `name` receives the media name (10
   bytes). */
int RvGetDiscBasicInfo(int handle, int* kind, int* blank, int* writable, int* free_blocks,
                       char* name);
/* One session of the recognised disc (index from 0). */
int RvGetDiscSessionInfo(int handle, int index, int* first_track, int* track_count, int* flags);
/* What is known or measured about the recognised disc. Every output is optional. Speed
   lists take RV_SPEED_LIST_ENTRIES ints (tenths of 1x, fastest first, ended by 0); a list
   whose first element is -1 on entry is filled from the cache without measuring.
   `reserved8` takes 8 bytes; `catalogue` 14 bytes; `cd_text` the block texts (up to
   RV_CD_TEXT_LIST_BYTES). */
#define RV_CD_TEXT_LIST_BYTES 8192
int RvGetDiscAdvancedInfo(int handle, int* session_count, int* track_count,
                          int* next_writable, int* capacity, int* read_speeds,
                          int* write_speeds, void* reserved8, int* css, char* catalogue,
                          char* cd_text, int* lead_in_start, int* reserved, int* test_write);
/* One track of the recognised disc (index from 0). `isrc` takes 13 bytes, `cd_text` up to
   RV_CD_TEXT_LIST_BYTES. A measured pre-gap is reported negated. */
int RvGetDiscTrackInfo(int handle, int index, int* start, int* size, int* pre_gap, char* isrc,
                       char* cd_text, int* flags);

/* Status texts: "Err:%d - text" or "Err:KK-AA-QQ Cmd:OP - text". `text` holds 128 bytes. */
int RvDescribeError(int drive, int status, int with_text, char* text);

/* File-system trees (handles 5001 to 5024). Times are 32-bit seconds since 1970-01-01
   UTC; paths inside the image begin with a backslash and use it between components. */
#define RV_TREE_HANDLE_BASE 5001
#define RV_TREE_SLOTS 24

/* Node flags a caller may pass as extra flags. */
#define RV_NODE_HIDDEN 0x0100
#define RV_NODE_VIDEO_CD 0x0008

/* Compute flags of RvFSCompute. */
#define RV_FSC_XA 0x0001
#define RV_FSC_ISO_83 0x0010
#define RV_FSC_ISO_LONG 0x0020
#define RV_FSC_JOLIET 0x0040
#define RV_FSC_JOLIET_LONG 0x0080
#define RV_FSC_UDF 0x1000
// DVD-R DL: prepare the drive for layer jump recording (stream flag RV_OPEN_INCREMENTAL)
// and lay the image out around the jump. Without it a DVD-R DL is recorded disc at once.
#define RV_FSC_LAYER_JUMP 0x0100
#define RV_FSC_NO_DVD_ORDER 0x8000
#define RV_FSC_CD_RUNOUT 0x10000
#define RV_FSC_FILL 0x20000
#define RV_FSC_VIDEO_CD 0x80000000u
/* The application's flags: any DVD medium, and CDs. */
#define RV_FSC_DVD 0x1010
#define RV_FSC_CD 0x0091

int RvFSInit(int* tree);
int RvFSEnd(int tree);
int RvFSNewDirEx(int tree, const char* path, int32_t created, int system_use_length,
                 const void* system_use, unsigned extra_flags);
/* fixed_address: 0 = contents to be written; else already on the disc at its low 31
   bits, absolute when bit 31 is set. */
int RvFSNewFileEx(int tree, const char* path, const char* source, int32_t created,
                  int32_t modified, uint32_t size_high, uint32_t size_low,
                  uint32_t fixed_address, int system_use_length, const void* system_use,
                  unsigned extra_flags);
/* Volume identifier, publisher, data preparer, application; the other seven texts are
   only traced. Null = leave unchanged. */
int RvFSSetStrings(int tree, const char* volume_id, const char* publisher,
                   const char* data_preparer, const char* application, const char* text5,
                   const char* text6, const char* text7, const char* text8, const char* text9,
                   const char* text10, const char* text11);
int RvFSErase(int tree, const char* path);
int RvFSSort(int tree);
/* drive: a drive handle, or a number <= 0 for no drive and an image starting at
   sector -drive. */
int RvFSCompute(int tree, int drive, uint32_t flags);

/* ---- Recording pipeline utilities ---------------------------------------------- */

/* Engine file handles. */
#define RV_FILE_HANDLE_BASE 1001
#define RV_FILE_SLOTS 32

/* Deletes a disc image stored as part files named "%s%02d%c" (the base path, track 01 to
   99, part a to z) and then the base file itself. 0 whatever was deleted; 22 for a null
   path. */
int RvDIDelete(const char* base_path);

/* What the file search knows of an entry besides its path. */
typedef struct RvFindRecord {
    uint32_t attributes; /* Windows attribute bits: 0x01 read-only, 0x10 folder */
    const char* name;    /* the entry's own name */
    /* 0, or why the entry cannot be taken: a file whose facts cannot be read, a folder
       whose contents cannot be read (203 access denied...), 22 for a folder deeper than
       the search goes. Such a folder's contents are not searched. */
    int32_t status;
    /* 1 for a folder that is one of the folders holding it (a link back up the tree),
       reached again by its device and file number: its contents are not searched. */
    int32_t loop;
} RvFindRecord;

/* Called for every entry: its full path (folders found under a pattern end in a
   separator), creation and last-write times in seconds since 1970-01-01 UTC, size halves
   (0 for folders) and folder flag. Returns non-zero to go on, 0 to stop the search. */
typedef int (*RvFindCallback)(void* context, const char* path, int32_t created,
                              int32_t modified, uint32_t size_high, uint32_t size_low,
                              int is_folder, const RvFindRecord* record);

/* Reports `path` itself, or with a last component holding '*' or '?' every match, and
   with `recurse` 1 the contents of every folder found under such a pattern (sub-folders
   before their contents). 0 when the search ran to its end, 28 when the callback stopped
   it, 202 when the path matches nothing, the status of why the pattern's folder cannot
   be read (203...), 22 for a null path or callback. */
int RvFindFiles(const char* path, int recurse, void* context, RvFindCallback callback);

/* Compressed data stream: zlib deflate at level 9 or inflate between two caller
   functions, optionally with AES-128 (FIPS-197) on each 16-byte block of the compressed
   data. */
#define RV_COMP_COMPRESS 0x1
#define RV_COMP_DECOMPRESS 0x2
#define RV_COMP_ENCRYPT 0x4 /* with RV_COMP_COMPRESS */
#define RV_COMP_DECRYPT 0x8 /* with RV_COMP_DECOMPRESS */
#define RV_COMP_MAX_WRITE 48000
#define RV_COMP_KEY_BYTES 16

typedef struct CompStream CompStream;
/* Fills `buffer` with exactly `count` bytes of input. Non-zero ends the operation and is
   its result. */
typedef int (*CompReadFunction)(void* context, void* buffer, uint32_t count);
/* Takes `count` produced bytes. Non-zero ends the operation and is its result. */
typedef int (*CompWriteFunction)(void* context, const void* data, uint32_t count);

/* 0; -1 for contradictory or incomplete arguments (both directions, encryption with
   decompression or decryption with compression, a cipher flag without a key of 1 to 16
   bytes, a missing function or out pointer, unknown flags); -2 when zlib or memory
   cannot be had.
   `context` goes unchanged to every call of the read and write functions. It is one
   argument beyond the stream's other settings, kept because callbacks without one could
   reach their caller's state only through globals; pass null when the functions need
   none. */
int CompStreamOpen(CompStream** stream, int flags, const void* key, int key_length,
                   CompReadFunction read, CompWriteFunction write, void* context);
/* Takes `count` (at most 48000) bytes from the read function through the stream. 0 or a
   caller function's non-zero result; -1 for a null stream, a count above 48000 or, when
   decrypting, not a multiple of 16; -2 deflate error; -3 inflate error (bad data). */
int CompStreamWrite(CompStream* stream, uint32_t count);
/* Finishes and releases the stream. 0; -1 for a null stream; -2 when deflate cannot
   finish; -3 when inflate cannot end or the compressed data ended early; or a write
   function's non-zero result. */
int CompStreamClose(CompStream* stream);

/* RIFF WAVE information. `title` and `artist` hold RV_AUDIO_TEXT_BYTES bytes (or are
   null); the texts are cut to fit and always terminated. kind 2 = PCM WAVE, -1 = not.
   Any output pointer may be null; all outputs are left alone when a file error is the
   result, and only `kind` is written for a file that is not PCM WAVE. */
#define RV_AUDIO_TEXT_BYTES 256
int RvAudioInfo(const char* path, int* kind, int* format_index, int* bits, int* rate,
                int* channels, int* bit_rate, int* cd_sectors, int* duration_ms, char* title,
                char* artist, uint32_t* data_offset);

/* ---- Recording --------------------------------------------------------------------- */

/* An input stream handle is the address of the engine's stream record. */
typedef uintptr_t RvStream;

/* Input stream open flags: the recording mode, carried to the record thread. */
#define RV_OPEN_TAO 0x0001
#define RV_OPEN_SAO 0x0002
#define RV_OPEN_RAW 0x0004
#define RV_OPEN_INCREMENTAL 0x0010
#define RV_OPEN_RESERVE 0x0020
#define RV_OPEN_OVERWRITE 0x0040
#define RV_OPEN_MULTISESSION 0x0100
#define RV_OPEN_CLOSE_DISC 0x0200
#define RV_OPEN_CLOSE_FUNCTION_6 0x0400
#define RV_OPEN_CD_ROM 0x1000
#define RV_OPEN_MODE2 0x2000
#define RV_OPEN_KEEP_OPEN 0x8000
/* With RV_OPEN_RAW: the 16-byte P-Q sub-channel (data block type 1) instead of raw P-W. */
#define RV_OPEN_RAW_PQ 0x100000
/* The application's streams: CD multisession / closed, DVD multisession / closed. */
#define RV_OPEN_CD_APPEND 0x2101
#define RV_OPEN_CD_CLOSE 0x2201
#define RV_OPEN_DVD_APPEND 0x1120
#define RV_OPEN_DVD_CLOSE 0x1220

/* Opens a stream over a computed tree. `end_address` and `sector_count` may be null. */
int RvInputFSOpen(RvStream* stream, int* end_address, int* sector_count, int tree,
                  unsigned flags);
/* Sizes the ring (high 16 bits: sectors per batch, low 16 bits: megabytes) and starts the
   input thread. Call after RvRecord. */
int RvInputStart(RvStream stream, unsigned buffer_parameter);
/* 2 while producing, 0 when done, else the error that stopped it; `error_path` (512
   bytes, may be null) receives the failing source file's path. */
int RvInputComoVa(RvStream stream, int* oldest_first, int* produced, char* error_path);
/* Releases the ring once production and recording ended (23 before). */
int RvInputEnd(RvStream stream);
/* Stops the recordings from the stream and frees it (23 while it produces). */
int RvInputClose(RvStream stream);

/* Writes the image of an opened stream into the local file `path` (created or emptied)
   instead of recording it: starts the stream's input thread with `buffer_parameter` (as
   RvInputStart takes it) and writes every sector of its track in order, 2048 bytes each
   (the sub-headers of an XA image dropped) or, with `keep_xa`, the image's 2336-byte
   sectors; runs of zero sectors are left as holes where the file system allows.
   `progress` (may be null) is called after each batch with the sectors written so far
   and their total. 0 when the whole image is in the file; 22 not an open stream or no
   path; 23 started already; 207 the file cannot be created, else a file status of the
   writing; the input's failure (RvInputComoVa then names the source file). The input
   has ended on return: RvInputEnd and RvInputClose follow as after a recording. */
typedef void (*RvImageProgress)(void* context, uint32_t done, uint32_t total);
int RvInputWriteImage(RvStream stream, const char* path, unsigned buffer_parameter,
                      int keep_xa, RvImageProgress progress, void* context);

/* RvRecord options. */
#define RV_RECORD_TEST_WRITE 0x01
#define RV_RECORD_VERIFY_ONLY 0x02
#define RV_RECORD_UNDERRUN_PROTECTION 0x04
#define RV_RECORD_CLOSE_AFTER_FAILURE 0x08
#define RV_RECORD_MEASURE_BUFFER 0x10
#define RV_SPEED_MAXIMUM ((int)0x80000000)

/* Record phases reported by RvComoVa (1 to 99: the track being written). */
#define RV_PHASE_PREPARING 1001
#define RV_PHASE_FLUSHING 1004
#define RV_PHASE_CLOSING 1005
#define RV_PHASE_ENDING 1006

/* Starts the record thread of the drive on the stream. */
int RvRecord(int handle, RvStream stream, int write_speed, unsigned options);
/* 2 while recording, 0 done, 28 stopped, else the failure; 23 when the drive never
   recorded. Outputs are optional; the rate is in tenths of the nominal speed. */
int RvComoVa(int handle, int* phase, int* sectors_done, int* total_sectors, int* rate,
             int* buffer_fill);
/* Asks the recording to stop (23 when none is starting or running). */
int RvStop(int handle);
/* Closes what a failed or killed recording left open on a sequential disc (a track still
   writable, a session holding recorded tracks that was never closed), so that the next
   session starts after it. *closed (may be null) tells whether anything was closed. */
int RvCloseIncomplete(int handle, int* closed);

/* Imports the file system of the drive's track `track_index` (UDF, else Joliet, else
   ISO 9660) into the tree; `traced` is only written to the trace. */
int RvFSLoadExisting(int tree, int drive, int track_index, unsigned traced);

#ifdef __cplusplus
}
#endif

#endif
