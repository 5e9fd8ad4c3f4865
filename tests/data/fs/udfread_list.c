/* Lists a UDF image with libudfread in the form of read_image.py: "D <path>" and
   "F <path> <size> - -", reading every file to its end. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <udfread/udfread.h>

static int list(udfread* udf, const char* path) {
    /* The root comes in as an empty path, so its child a becomes "/a" rather than "//a"; just the
       open call needs the "/". */
    UDFDIR* dir = udfread_opendir(udf, path[0] ? path : "/");
    struct udfread_dirent e;
    char sub[4096];
    /* Static, so the recursion shares one 64 KiB buffer instead of adding it to every stack frame;
       no file data has to survive the recursive call. */
    static char buf[65536];
    if (!dir) return 1;
    while (udfread_readdir(dir, &e)) {
        if (!strcmp(e.d_name, ".") || !strcmp(e.d_name, "..")) continue;
        snprintf(sub, sizeof sub, "%s/%s", path, e.d_name);
        if (e.d_type == UDF_DT_DIR) {
            printf("D %s\n", sub);
            if (list(udf, sub)) return 1;
        } else {
            UDFFILE* f = udfread_file_open(udf, sub);
            int64_t size, got = 0;
            ssize_t n;
            if (!f) return 1;
            size = udfread_file_size(f);
            while ((n = udfread_file_read(f, buf, sizeof buf)) > 0) got += n;
            udfread_file_close(f);
            /* A negative n ends the read loop just as the end of the file does, so a failed read
               shows up here as a count that differs from the size. */
            if (got != size) return 1;
            printf("F %s %lld - -\n", sub, (long long)size);
        }
    }
    udfread_closedir(dir);
    return 0;
}

int main(int argc, char** argv) {
    udfread* udf = udfread_init();
    int rc;
    if (argc != 2 || !udf || udfread_open(udf, argv[1]) < 0) return 2;
    printf("V %s\n", udfread_get_volume_id(udf));
    rc = list(udf, "");
    udfread_close(udf);
    return rc;
}
