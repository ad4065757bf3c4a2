#pragma once

#include <QDataStream>

class QIODevice;

// The binary forms of the sheet, annotation and product elements (height
// point, mesh, vector drawing) are Qt 5.15 data streams in big-endian byte
// order, whatever Qt the program is built with. Every stream that carries
// them is opened here: the element records themselves, the tests, and the
// temporary file the CAD export hands to its converter.

// Attaches the device and pins the stream's version and byte order.
void openElementDataStream(QDataStream &stream, QIODevice *device);
