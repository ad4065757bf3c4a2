/*
 * Sets version and byte order explicitly, so neither depends on Qt's defaults.
 */
#include "elements/annotation/ElementDataStream.h"

void openElementDataStream(QDataStream &stream, QIODevice *device)
{
    stream.setDevice(device);
    stream.setVersion(QDataStream::Qt_5_15);
    stream.setByteOrder(QDataStream::BigEndian);
}
