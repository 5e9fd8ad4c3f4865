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

/* Status texts: "Err:%d - text" or "Err:KK-AA-QQ Cmd:OP - text". `text` holds 128 bytes. */
int RvDescribeError(int drive, int status, int with_text, char* text);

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
   it, 202 when the path matches nothing, 22 for a null path or callback. */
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
   cannot be had. */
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

#ifdef __cplusplus
}
#endif

#endif
