#pragma once

#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// The square blocks that tile a layout's extent when a cloud export is cut
// into blocks, and the names of the blocks.
namespace blockraster {

// More blocks than this are refused before anything is created.
constexpr int kMaxBlocks = 10000;

// Lower-left corners of the blocks of size b over (xmin, ymin)-(xmax, ymax),
// x outer and y inner, stepping while x < xmax and y < ymax (the last row and
// column may reach past the extent). Empty for an empty or non-finite extent
// or a block size that is not positive. tooMany is set (and the list empty)
// when there would be more than kMaxBlocks blocks; the count is taken from
// the extent before any corner is listed.
QVector<QPointF> corners(double xmin, double ymin, double xmax, double ymax, double b, bool &tooMany);

// "_<x>_<y>_<counter>" with x and y in the 'g' format, six significant digits.
QString tag(double x, double y, int counter);

// The next free [element name, output file] of the block at (x, y): the
// counter is incremented until folder/name+tag.suffix is not in taken.
QStringList nextNames(const QString &name, const QString &folder, const QString &suffix, double x, double y,
                      int &counter, const QSet<QString> &taken);

} // namespace blockraster
