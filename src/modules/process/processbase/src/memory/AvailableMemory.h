#pragma once

#include <QtGlobal>

// Physical memory available to this process (getAvailablePhysicalMemory: the
// system's available memory, bounded by the control group's limit), as the
// image caches and the merge check see it. Tests replace the value.
namespace processmem {

qint64 availablePhysicalMemory();

// bytes >= 0: availablePhysicalMemory() returns bytes from now on; a negative
// value goes back to the system's figure.
void setAvailableMemoryOverride(qint64 bytes);

} // namespace processmem
