#pragma once

#include <QtGlobal>

#include <cstddef>

// The standard CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320, as zlib).
// A new checksum starts with seed 0; passing a previous result as the seed
// continues it over further bytes, so checksums chained over pieces equal the
// checksum over their concatenation. Length 0 returns the seed.
// Where zlib.h is included too, pass the exact argument types (quint32,
// const void*, size_t): zlib declares a global crc32 of its own.
quint32 crc32(quint32 seed, const void *data, std::size_t length);
