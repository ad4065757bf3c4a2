#pragma once

#include "parallel/ParallelRun.h"

#include <atomic>
#include <new>
#include <system_error>

namespace kvtest {

// While it lives, the system refuses the thread starts that cv::forEachJob
// and cv::JobPool make: bit k of the mask refuses the k-th start, as a
// system without threads does (EAGAIN) or, with byMemory, as one without
// memory for the stack does (std::bad_alloc).
class RefusedThreads
{
public:
    explicit RefusedThreads(unsigned mask, bool byMemory = false)
    {
        s_mask = mask;
        s_byMemory = byMemory;
        cv::jobThreadStartHook = &refuse;
    }
    ~RefusedThreads()
    {
        cv::jobThreadStartHook = nullptr;
        s_mask = 0;
        s_byMemory = false;
    }
    RefusedThreads(const RefusedThreads &) = delete;
    RefusedThreads &operator=(const RefusedThreads &) = delete;

private:
    static void refuse(int k)
    {
        if (k < 32 && (s_mask.load() >> k) & 1u) {
            if (s_byMemory) {
                throw std::bad_alloc();
            }
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "pthread_create");
        }
    }

    static inline std::atomic<unsigned> s_mask{0};
    static inline std::atomic<bool> s_byMemory{false};
};

} // namespace kvtest
