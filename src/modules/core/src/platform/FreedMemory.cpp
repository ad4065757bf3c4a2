/*
 * Asks glibc to trim its heaps, keeping no extra padding; elsewhere just reports false.
 */
#include "platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qvplatform {

bool returnFreedMemory()
{
#if defined(__GLIBC__)
    return ::malloc_trim(0) != 0;
#else
    return false;
#endif
}

} // namespace qvplatform
