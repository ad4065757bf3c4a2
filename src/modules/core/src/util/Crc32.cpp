/*
 * Continues a CRC-32 through zlib's crc32_z, which takes a size_t length.
 */
#include "util/Crc32.h"

#include <zlib.h>

quint32 crc32(quint32 seed, const void *data, std::size_t length)
{
    // zlib answers a null buffer with 0, which would drop the running checksum.
    if (length == 0 || data == nullptr) {
        return seed;
    }
    return static_cast<quint32>(crc32_z(seed, static_cast<const Bytef *>(data), length));
}
