/*
 * Narrows a buffer to the 2 MiB pages lying wholly inside it and advises only those.
 */
#include "platform/HugePageAdvice.h"

#include <sys/mman.h>

#include <cstdint>

namespace qvplatform {

void adviseHugePages(const void *data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + bytes;
    // Begin 3 MiB with 6 MiB of bytes gives first 4 MiB and last 8 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = end & ~(kHugePage - 1);
    // A small buffer can leave last below first.
    if (last > first) {
        ::madvise(reinterpret_cast<void *>(first), std::size_t(last - first), MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace qvplatform
