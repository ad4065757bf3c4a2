#pragma once

#include <cstddef>

namespace qvplatform {

// Asks for the whole 2 MiB pages from data on (bytes long) as transparent
// huge pages, where the system offers them on request; call it before
// anything touches the memory. A large buffer then costs a few page faults
// instead of one per 4 KiB page, which on a loaded or virtualised machine
// costs more than writing the buffer. Only a hint: without huge pages
// nothing changes.
void adviseHugePages(const void *data, std::size_t bytes);

} // namespace qvplatform
