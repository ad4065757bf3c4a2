#pragma once

// Memory that runs out on chosen threads of the test process, the way it
// runs out under a tight address space limit: operator new throws
// std::bad_alloc, and OpenCV's matrix allocation fails with its own
// "Failed to allocate" (cv::Error::StsNoMem). A thread is chosen by the
// start of its name (Qt names a QThread's system thread after its object
// name or class, up to 15 characters; QThreadPool's threads are
// "Thread (pooled)"). Programs that link this get a replacement operator
// new, which is the library's own unless a fault is active, and (but for
// sanitized builds, whose runtime owns malloc) a malloc, calloc and realloc
// that are the C library's own unless a fault is active.
#include <initializer_list>

namespace kvtest {

class ThreadMemoryFault
{
public:
    // Malloc fails the C library's allocations (what zlib, libdeflate and
    // Qt's strings use) and leaves operator new working.
    enum Kind { OperatorNew = 1, MatrixAllocation = 2, Malloc = 4 };
    // Whether Malloc faults take effect: not in sanitized programs, whose
    // runtime owns malloc.
    static bool mallocFails();
    // Active while alive, one at a time, on the threads whose names begin
    // with one of the prefixes (at most four; an empty one names none).
    ThreadMemoryFault(std::initializer_list<const char *> threadNamePrefixes, int kinds);
    ~ThreadMemoryFault();
    ThreadMemoryFault(const ThreadMemoryFault &) = delete;
    ThreadMemoryFault &operator=(const ThreadMemoryFault &) = delete;

    // Allocations that failed so far.
    static long failures();
};

} // namespace kvtest
