#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <memory>
#include <new>

namespace imgcache {

// Bytes of a huge page.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Asks for the matrix's whole 2 MiB pages as transparent huge pages, where
// the system offers them on request; call it before anything touches a new
// matrix's memory. A large matrix then costs a few page faults instead of
// one per 4 KiB page, which on a loaded or virtualised machine costs more
// than writing the matrix. Only a hint: without huge pages nothing changes.
void adviseHugePages(const cv::Mat &m);

// Makes m a new rows x cols matrix of type whose memory (from 2 MiB on)
// starts on a 2 MiB boundary and is asked for as huge pages, so that every
// whole 2 MiB of it can be one huge page: a block at an arbitrary address
// loses the pages at both ends, and one of a few MiB often has none. The
// elements are not set. Smaller matrices are made as any other.
void createHugePaged(cv::Mat &m, int rows, int cols, int type);
// Makes m a rows x cols matrix of type (createHugePaged unless it has that
// size and type already) and sets every element to fill.
void createFilled(cv::Mat &m, int rows, int cols, int type, const cv::Scalar &fill);

// Maps the whole pages of fresh memory from data on in one call. Touched one
// by one, each 4 KiB page costs a page fault, and on a virtualised machine a
// fault costs more than most filters spend on the page. Only advice: memory
// that is mapped already, or a system without the call, works all the same.
void populatePages(void *data, std::size_t bytes);

// bytes of fresh memory (rounded up to whole pages) from a 2 MiB boundary
// on, mapped on their own and asked for as huge pages: memory the heap hands
// out again keeps the 4 KiB page tables of its earlier use, and there the
// system makes no huge page. Null when there is no memory. Give it back with
// unmapHugePages and the same byte count.
void *mapHugePages(std::size_t bytes);
void unmapHugePages(void *data, std::size_t bytes);

// A std::allocator whose blocks ask for huge pages before their elements are
// made: for large vectors of fresh memory. Blocks of 2 MiB and more come
// from mapHugePages.
template <typename T>
struct HugePageAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = HugePageAllocator<U>;
    };
    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        if (n * sizeof(T) >= kHugePageBytes) {
            if (void *p = mapHugePages(n * sizeof(T))) {
                return static_cast<T *>(p);
            }
            throw std::bad_alloc();
        }
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T *p, std::size_t n)
    {
        if (n * sizeof(T) >= kHugePageBytes) {
            unmapHugePages(p, n * sizeof(T));
        } else {
            std::allocator<T>::deallocate(p, n);
        }
    }
};

} // namespace imgcache
