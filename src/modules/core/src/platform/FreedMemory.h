#pragma once

namespace qvplatform {

// Hands the memory the allocator holds free back to the system (the free
// pages of every arena), after a large part of what the process held was
// released (a project closed). Without this, the allocator keeps the pages
// of the released views for later requests, and the process's resident size
// only ever grows over closes and openings. Returns whether anything was
// handed back; without such an allocator call it does nothing.
bool returnFreedMemory();

} // namespace qvplatform
