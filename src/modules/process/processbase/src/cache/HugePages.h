#pragma once

#include <opencv2/core.hpp>

namespace imgcache {

// Asks for the matrix's whole 2 MiB pages as transparent huge pages, where
// the system offers them on request; call it before anything touches a new
// matrix's memory. A large matrix then costs a few page faults instead of
// one per 4 KiB page, which on a loaded or virtualised machine costs more
// than writing the matrix. Only a hint: without huge pages nothing changes.
void adviseHugePages(const cv::Mat &m);

} // namespace imgcache
