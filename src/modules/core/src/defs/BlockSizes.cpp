/*
 * Maps a combo box index to a block size or its label, both read from one list so they stay in
 * step.
 */
#include "defs/BlockSizes.h"

namespace qvdefs {

const QList<double> ImportBlockSizes = {0.5, 5, 10, 50, 100, 500, 1000, 5000, 10000, 50000, 100000};

QString importBlockSizeText(int index)
{
    if (index < 0 || index >= ImportBlockSizes.size()) {
        return QString();
    }
    // Ten significant digits in 'g' form give "0.5 m" and "100000 m", without exponent or padding
    // zeros.
    return QString::number(ImportBlockSizes[index], 'g', 10) + QStringLiteral(" m");
}

double importBlockSize(int index)
{
    return ImportBlockSizes.value(index, 5.0);
}

} // namespace qvdefs
