#include "MemoryFaults.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/prctl.h>

namespace {

std::atomic<int> g_kinds{0};
constexpr int kMaxPrefixes = 4;
char g_prefixes[kMaxPrefixes][16] = {};
std::atomic<long> g_failures{0};

// Whether the calling thread's allocations of this kind fail now. Neither
// allocates nor takes a lock: it runs inside operator new and malloc.
bool failsHere(int kind)
{
    if ((g_kinds.load(std::memory_order_acquire) & kind) == 0) {
        return false;
    }
    char name[17] = {};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) != 0) {
        return false;
    }
    for (const char *prefix : g_prefixes) {
        if (prefix[0] && std::strncmp(name, prefix, std::strlen(prefix)) == 0) {
            ++g_failures;
            return true;
        }
    }
    return false;
}

// OpenCV's own allocator, refusing on the chosen threads as OpenCV refuses
// when malloc fails.
class RefusingMatAllocator : public cv::MatAllocator
{
public:
    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        if (!data && failsHere(kvtest::ThreadMemoryFault::MatrixAllocation)) {
            CV_Error(cv::Error::StsNoMem, "Failed to allocate memory");
        }
        return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData *data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return cv::Mat::getStdAllocator()->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData *data) const override { cv::Mat::getStdAllocator()->deallocate(data); }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMallocReplaced = false;
void *systemMalloc(std::size_t size) { return std::malloc(size); }
#else
constexpr bool kMallocReplaced = true;
} // namespace
// The C library's own allocator, under the names it exports beside malloc.
extern "C" void *__libc_malloc(std::size_t size);
extern "C" void *__libc_calloc(std::size_t count, std::size_t size);
extern "C" void *__libc_realloc(void *p, std::size_t size);
namespace {
void *systemMalloc(std::size_t size) { return __libc_malloc(size); }
#endif

RefusingMatAllocator g_matAllocator;
cv::MatAllocator *g_previousAllocator = nullptr;

} // namespace

namespace kvtest {

ThreadMemoryFault::ThreadMemoryFault(std::initializer_list<const char *> threadNamePrefixes, int kinds)
{
    int n = 0;
    for (char *prefix : g_prefixes) {
        prefix[0] = 0;
    }
    for (const char *prefix : threadNamePrefixes) {
        if (n < kMaxPrefixes) {
            std::strncpy(g_prefixes[n++], prefix, sizeof(g_prefixes[0]) - 1);
        }
    }
    g_previousAllocator = cv::Mat::getDefaultAllocator();
    if (kinds & MatrixAllocation) {
        cv::Mat::setDefaultAllocator(&g_matAllocator);
    }
    g_kinds.store(kinds, std::memory_order_release);
}

ThreadMemoryFault::~ThreadMemoryFault()
{
    g_kinds.store(0, std::memory_order_release);
    // Matrices made meanwhile keep the allocator that made them.
    cv::Mat::setDefaultAllocator(g_previousAllocator);
}

long ThreadMemoryFault::failures() { return g_failures.load(); }

bool ThreadMemoryFault::mallocFails() { return kMallocReplaced; }

} // namespace kvtest

// The whole family of replaceable allocation functions is replaced, so that
// whatever form a library allocates with (the standard library's temporary
// buffers use the nothrow form, over-aligned types the aligned ones), the
// matching delete releases it from the same heap. Replacing only some forms
// would pair the runtime's new with our delete, which the address sanitizer
// reports as a mismatch.
namespace {

void *allocateOrNull(std::size_t size)
{
    if (failsHere(kvtest::ThreadMemoryFault::OperatorNew)) {
        return nullptr;
    }
    return systemMalloc(size ? size : 1);
}

void *allocateAlignedOrNull(std::size_t size, std::align_val_t alignment)
{
    if (failsHere(kvtest::ThreadMemoryFault::OperatorNew)) {
        return nullptr;
    }
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void *)) {
        align = sizeof(void *);
    }
    void *p = nullptr;
    if (posix_memalign(&p, align, size ? size : 1) != 0) {
        return nullptr;
    }
    return p;
}

} // namespace

void *operator new(std::size_t size)
{
    if (void *p = allocateOrNull(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocateOrNull(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocateOrNull(size); }

void *operator new(std::size_t size, std::align_val_t alignment)
{
    if (void *p = allocateAlignedOrNull(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateAlignedOrNull(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateAlignedOrNull(size, alignment);
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__)
// The C library's allocation functions, failing as it fails without memory
// (ENOMEM, a null pointer, realloc's block left as it was); free and the
// aligned forms stay the library's, which release and make the same blocks.
extern "C" void *malloc(std::size_t size)
{
    if (failsHere(kvtest::ThreadMemoryFault::Malloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    if (failsHere(kvtest::ThreadMemoryFault::Malloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, std::size_t size)
{
    if (size > 0 && failsHere(kvtest::ThreadMemoryFault::Malloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, size);
}
#endif
