/* Preloaded into a program a test runs (LD_PRELOAD): counts the calls
 * that make a file's content or name final (rename, renameat, renameat2,
 * fsync, fdatasync, syncfs) and ends the process with SIGKILL just before
 * the one numbered KV_KILL_AT_STEP (from 1), as a kill by the system
 * would end it there. Without that variable the calls only are counted;
 * with KV_FILE_STEPS_OUT set, the count is written to that file when the
 * process exits.
 *
 * With KV_PLANT_ROOT set, just before the first rename whose target path
 * holds KV_PLANT_AT, a file "theirs.txt" (content "theirs") is put into
 * every folder below KV_PLANT_ROOT, as another program would put it there
 * while the process runs; the paths go a line each to KV_PLANT_LIST. Then,
 * as KV_PLANT_THEN says, the process is sent SIGTERM ("term", a stop) or
 * runs short of memory ("memory", which needs ShortOfMemory.c preloaded
 * too), and goes on; or it is killed there ("kill", SIGKILL), or it stops
 * itself ("pause", SIGSTOP) until it is sent SIGCONT, and goes on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_long steps;

static void step(void)
{
    static long killAt = -1;
    if (killAt < 0) {
        const char *at = getenv("KV_KILL_AT_STEP");
        killAt = at ? atol(at) : 0;
    }
    const long n = atomic_fetch_add(&steps, 1) + 1;
    if (killAt > 0 && n == killAt) {
        kill(getpid(), SIGKILL);
        for (;;) {
            pause();
        }
    }
}

__attribute__((destructor)) static void report(void)
{
    const char *out = getenv("KV_FILE_STEPS_OUT");
    if (out) {
        FILE *f = fopen(out, "w");
        if (f) {
            fprintf(f, "%ld\n", (long)atomic_load(&steps));
            fclose(f);
        }
    }
}

static FILE *plantList;

static int plantIn(const char *path, const struct stat *st, int type, struct FTW *ftw)
{
    (void)st;
    (void)ftw;
    if (type != FTW_D) {
        return 0;
    }
    char file[4096];
    if (snprintf(file, sizeof file, "%s/theirs.txt", path) >= (int)sizeof file) {
        return 0;
    }
    FILE *f = fopen(file, "wx");
    if (f) {
        fputs("theirs", f);
        fclose(f);
        if (plantList) {
            fprintf(plantList, "%s\n", file);
        }
    }
    return 0;
}

static void plantBefore(const char *to)
{
    static atomic_int planted;
    const char *root = getenv("KV_PLANT_ROOT");
    const char *at = getenv("KV_PLANT_AT");
    if (!root || !at || !to || !strstr(to, at) || atomic_exchange(&planted, 1)) {
        return;
    }
    const char *list = getenv("KV_PLANT_LIST");
    plantList = list ? fopen(list, "w") : NULL;
    nftw(root, plantIn, 16, FTW_PHYS);
    if (plantList) {
        fclose(plantList);
        plantList = NULL;
    }
    const char *then = getenv("KV_PLANT_THEN");
    if (then && strcmp(then, "term") == 0) {
        kill(getpid(), SIGTERM);
    } else if (then && strcmp(then, "kill") == 0) {
        kill(getpid(), SIGKILL);
        for (;;) {
            pause();
        }
    } else if (then && strcmp(then, "pause") == 0) {
        kill(getpid(), SIGSTOP);
    } else if (then && strcmp(then, "memory") == 0) {
        void (*runShort)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "kv_run_short_of_memory");
        if (runShort) {
            runShort();
        }
    }
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

int rename(const char *from, const char *to)
{
    plantBefore(to);
    step();
    return NEXT("rename", int (*)(const char *, const char *))(from, to);
}

int renameat(int a, const char *from, int b, const char *to)
{
    plantBefore(to);
    step();
    return NEXT("renameat", int (*)(int, const char *, int, const char *))(a, from, b, to);
}

int renameat2(int a, const char *from, int b, const char *to, unsigned flags)
{
    plantBefore(to);
    step();
    return NEXT("renameat2", int (*)(int, const char *, int, const char *, unsigned))(a, from, b, to, flags);
}

int fsync(int fd)
{
    step();
    return NEXT("fsync", int (*)(int))(fd);
}

int fdatasync(int fd)
{
    step();
    return NEXT("fdatasync", int (*)(int))(fd);
}

int syncfs(int fd)
{
    step();
    return NEXT("syncfs", int (*)(int))(fd);
}
