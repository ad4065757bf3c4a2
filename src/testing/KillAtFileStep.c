/* Preloaded into a program a test runs (LD_PRELOAD): counts the calls
 * that make a file's content or name final (rename, renameat, renameat2,
 * fsync, fdatasync, syncfs) and ends the process with SIGKILL just before
 * the one numbered KV_KILL_AT_STEP (from 1), as a kill by the system
 * would end it there. Without that variable the calls only are counted;
 * with KV_FILE_STEPS_OUT set, the count is written to that file when the
 * process exits. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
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

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

int rename(const char *from, const char *to)
{
    step();
    return NEXT("rename", int (*)(const char *, const char *))(from, to);
}

int renameat(int a, const char *from, int b, const char *to)
{
    step();
    return NEXT("renameat", int (*)(int, const char *, int, const char *))(a, from, b, to);
}

int renameat2(int a, const char *from, int b, const char *to, unsigned flags)
{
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
