#pragma once

#include "defs/ElementTypes.h"

#include <QChar>
#include <QString>

// Registration status bits of a scan entry.
constexpr int kScanDisabled = 0x01;
constexpr int kScanVirtual = 0x80;

// Layer types of a scan container as the scan index lists them.
constexpr int kLayerPoints = 1;
constexpr int kLayerColor = 7;

// The element types that are sheets: sections of every kind.
inline bool isSheetType(int type)
{
    return type == qvdefs::TYPE_SECTION || type == qvdefs::TYPE_CYLINDRICALSECTION || type == qvdefs::TYPE_POLYSECTION
           || type == qvdefs::TYPE_CURVESECTION;
}

// Overwrites the characters of a password before its memory is given back.
inline void wipe(QString &text)
{
    text.detach();
    text.fill(QChar(0));
    text.clear();
}
