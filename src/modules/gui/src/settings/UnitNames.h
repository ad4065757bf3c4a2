#pragma once

#include "defs/Units.h"

#include <QStringList>

// The names of the length units, in the order of qvdefs::UNITS.
inline QStringList unitNames()
{
    QStringList names;
    for (int i = 0; i <= qvdefs::UNIT_USFEET; ++i) {
        names << qvdefs::unit2QString(static_cast<qvdefs::UNITS>(i), 1);
    }
    return names;
}
