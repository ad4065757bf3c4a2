/* Preloaded into a program a test runs (LD_PRELOAD), after
 * KillAtFileStep.c: malloc and its kin are the C library's own until
 * kv_run_short_of_memory() is called, and from then on every allocation of
 * 64 KiB or more fails, as the large ones fail first under an address
 * space limit. Kept apart from KillAtFileStep.c because a sanitized
 * program's runtime must own malloc: only tests of plain builds load it. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>

static atomic_int shortOfMemory;

void kv_run_short_of_memory(void)
{
    atomic_store(&shortOfMemory, 1);
}

enum { kLargeAllocation = 64 << 10 };

static int refused(size_t size)
{
    return atomic_load(&shortOfMemory) && size >= kLargeAllocation;
}

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *p, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);

void *malloc(size_t size)
{
    return refused(size) ? NULL : __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    return count && size && refused(count * size) ? NULL : __libc_calloc(count, size);
}

void *realloc(void *p, size_t size)
{
    return refused(size) ? NULL : __libc_realloc(p, size);
}

void *memalign(size_t alignment, size_t size)
{
    return refused(size) ? NULL : __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return refused(size) ? NULL : __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (refused(size)) {
        return ENOMEM;
    }
    void *p = __libc_memalign(alignment, size);
    if (!p) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
