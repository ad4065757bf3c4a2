#pragma once

#include <QDataStream>
#include <QtEndian>

#include <cstring>

// Raw little-endian fields for the container's chunks: written with
// writeRawData (never QDataStream's own number format) and read from a byte
// cursor that the caller has bounds-checked.
namespace zrd {

template <typename T>
inline void putLE(QDataStream &stream, T value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "field width");
    uchar bytes[sizeof(T)];
    if constexpr (sizeof(T) == 1) {
        std::memcpy(bytes, &value, 1);
    } else if constexpr (sizeof(T) == 4) {
        quint32 u;
        std::memcpy(&u, &value, 4);
        qToLittleEndian(u, bytes);
    } else {
        quint64 u;
        std::memcpy(&u, &value, 8);
        qToLittleEndian(u, bytes);
    }
    stream.writeRawData(reinterpret_cast<const char *>(bytes), int(sizeof(T)));
}

template <typename T>
inline T getLE(const uchar *&cursor)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "field width");
    T value;
    if constexpr (sizeof(T) == 1) {
        std::memcpy(&value, cursor, 1);
    } else if constexpr (sizeof(T) == 4) {
        const quint32 u = qFromLittleEndian<quint32>(cursor);
        std::memcpy(&value, &u, 4);
    } else {
        const quint64 u = qFromLittleEndian<quint64>(cursor);
        std::memcpy(&value, &u, 8);
    }
    cursor += sizeof(T);
    return value;
}

} // namespace zrd
