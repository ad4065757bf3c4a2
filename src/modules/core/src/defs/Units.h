#pragma once

#include <QString>
#include <QtGlobal>

namespace qvdefs {

// Length unit codes; the texts that settings and files hold are those of
// unit2QString. Codes 7 and 8 exist only for the two conversion functions.
enum UNITS : int {
    UNIT_METER = 0,
    UNIT_CENTIMETER = 1,
    UNIT_MILLIMETER = 2,
    UNIT_INCH = 3,
    UNIT_FEET = 4,
    UNIT_YARD = 5,
    UNIT_USFEET = 6, // US survey foot, 1200/3937 m
    UNIT_DEGREE = 7, // meter2Unit: radians to degrees; unit2Meter: degrees to radians
    UNIT_RADIAN = 8, // meter2Unit: degrees to radians; unit2Meter: radians to degrees
};

// Converts a value given in unit^power into metres^power (power 1 length,
// 2 area, 3 volume; any power but 0). Codes outside the table convert 1:1.
double unit2Meter(double value, UNITS unit, int power);
// Converts a value in metres^power into unit^power.
double meter2Unit(double value, UNITS unit, int power);

// "meter", "centimeter", …, followed by ² or ³ for powers 2 and 3.
QString unit2QString(UNITS unit, int power);
// "m", "cm", "mm", "in", "ft", "yd", "usft", followed by ² or ³ for powers 2 and 3.
QString unit2shortQString(UNITS unit, int power);

// Decimals a value needs in unit^power to keep the resolution 10^-decimals
// it has in metres^power; never negative.
int unitPrec(int decimals, UNITS unit, int power);

// "h:mm:ss", "mm:ss" or "ss" for a duration; "--" for a negative one.
QString secs2QString(qint64 seconds);

// Decimal digits in groups of three separated by ".", e.g. "-1.234.567".
QString number2GroupedQString(qint64 n);

} // namespace qvdefs
