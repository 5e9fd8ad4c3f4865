/* A program of the engine's users: records one file as a new session onto the disc in a
   drive, through the installed library alone (rvkit.h). Built outside the tree by the
   package test, once with pkg-config and once with find_package(RvKit).

   usage: record_file DRIVE FILE NAME_ON_DISC LABEL   (e.g. D: notes.txt NOTES.TXT EXAMPLE) */
#include <rvkit.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static int failed(const char* what, int drive, int status) {
    char text[128] = "";
    RvDescribeError(drive, status, 1, text);
    fprintf(stderr, "record_file: %s: %s\n", what, text);
    return 1;
}

static int is_dvd(int kind) {
    return kind > 0 && (kind & 0x3FC0) != 0;
}

static int record(const char* device, const char* file, const char* name, const char* label) {
    int count = 0, drive = 0, kind = -2, blank = 0, writable = 0, free_blocks = 0, tree = 0;
    char names[23 * 8 + 1] = "", path[300];
    struct stat st;
    int s = RvScanDrives(&count, names);
    if (s != 0 && s != RV_LAYOUT_CHANGED) return failed("scanning the drives", 0, s);
    if ((s = RvGetDriveHandle(device, &drive)) != 0) return failed(device, 0, s);
    if ((s = RvGetDiscBasicInfo(drive, &kind, &blank, &writable, &free_blocks, NULL)) != 0)
        return failed("reading the disc", drive, s);
    if (blank != 1) {
        fprintf(stderr, "record_file: the disc in %s is not blank\n", device);
        return 1;
    }
    if (stat(file, &st) != 0) {
        perror(file);
        return 1;
    }
    if ((s = RvFSInit(&tree)) != 0) return failed("a new file tree", drive, s);
    snprintf(path, sizeof path, "\\%s", name);
    const int dvd = is_dvd(kind);
    s = RvFSNewFileEx(tree, path, file, (int32_t)st.st_mtime, (int32_t)st.st_mtime, 0,
                      (uint32_t)st.st_size, 0, 0, NULL, 0);
    if (s == 0)
        s = RvFSSetStrings(tree, label, "", "", "", NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    /* A blank disc's image starts at its sector 0. */
    if (s == 0) s = RvFSCompute(tree, 0, dvd ? RV_FSC_DVD : RV_FSC_CD | RV_FSC_XA);
    RvStream stream = 0;
    if (s == 0)
        s = RvInputFSOpen(&stream, NULL, NULL, tree, dvd ? RV_OPEN_DVD_APPEND : RV_OPEN_CD_APPEND);
    if (s != 0) {
        RvFSEnd(tree);
        return failed("laying out the session", drive, s);
    }
    s = RvRecord(drive, stream, RV_SPEED_MAXIMUM, 0);
    /* Batches of 64 KB in a ring of 16 MB. */
    const unsigned sector = dvd ? 2048u : 2336u;
    if (s == 0) s = RvInputStart(stream, ((65536u / sector) << 16) | 16u);
    if (s != 0) {
        RvInputClose(stream);
        RvFSEnd(tree);
        return failed("starting the recording", drive, s);
    }
    int phase = 0, done = 0, total = 0;
    while ((s = RvComoVa(drive, &phase, &done, &total, NULL, NULL)) == RV_RUNNING) RvSleep(20);
    char error_path[512] = "";
    const int input = RvInputComoVa(stream, NULL, NULL, error_path);
    RvInputEnd(stream);
    RvInputClose(stream);
    RvFSEnd(tree);
    if (input != 0 && input != RV_RUNNING) return failed(error_path, drive, input);
    if (s != 0) return failed("recording", drive, s);
    printf("record_file: %d sectors recorded on %s\n", done, device);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: record_file DRIVE FILE NAME_ON_DISC LABEL\n", stderr);
        return 2;
    }
    char version[16] = "";
    int s = RvInit(RV_TRANSPORT_HELPER, version);
    if (s != 0) return failed("starting the engine", 0, s);
    printf("record_file: RvKit %s\n", version);
    const int rc = record(argv[1], argv[2], argv[3], argv[4]);
    RvTerminate();
    return rc;
}
