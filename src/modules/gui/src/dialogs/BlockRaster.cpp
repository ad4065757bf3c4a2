/*
 * Tiles a rectangle with square blocks by repeatedly adding the block size, and names the blocks.
 * corners counts both axes through steps before it reserves memory, so its nested loops append
 * exactly columns * rows points. nextNames draws on a counter that the caller keeps between calls.
 */
#include "dialogs/BlockRaster.h"

#include <cmath>

namespace blockraster {

namespace {

// Steps of start, start + b, ... below end, counted the way the raster walks
// them (by repeated addition). The division gives a bound first, so a huge
// extent never runs a long loop.
int steps(double start, double end, double b, bool &tooMany)
{
    const double estimate = std::ceil((end - start) / b);
    // Written as a negated comparison so that a NaN estimate is refused too. The margin of 2
    // leaves borderline extents to the exact count below.
    if (!(estimate <= double(kMaxBlocks) + 2.0)) {
        tooMany = true;
        return 0;
    }
    int count = 0;
    for (double v = start; v < end; v += b) {
        ++count;
        if (count > kMaxBlocks) {
            tooMany = true;
            return 0;
        }
    }
    return count;
}

} // namespace

QVector<QPointF> corners(double xmin, double ymin, double xmax, double ymax, double b, bool &tooMany)
{
    tooMany = false;
    QVector<QPointF> result;
    if (!std::isfinite(xmin) || !std::isfinite(ymin) || !std::isfinite(xmax) || !std::isfinite(ymax) ||
        !std::isfinite(b) || b <= 0.0 || xmin >= xmax || ymin >= ymax) {
        return result;
    }
    const int columns = steps(xmin, xmax, b, tooMany);
    const int rows = tooMany ? 0 : steps(ymin, ymax, b, tooMany);
    // Either axis may pass alone while the grid does not: 200 columns by 100 rows make 20000
    // blocks.
    if (tooMany || qint64(columns) * qint64(rows) > kMaxBlocks) {
        tooMany = true;
        return result;
    }
    result.reserve(columns * rows);
    for (double x = xmin; x < xmax; x += b) {
        for (double y = ymin; y < ymax; y += b) {
            result.append(QPointF(x, y));
        }
    }
    return result;
}

QString tag(double x, double y, int counter)
{
    return QStringLiteral("_%1_%2_%3").arg(x, 0, 'g', -1).arg(y, 0, 'g', -1).arg(counter);
}

QStringList nextNames(const QString &name, const QString &folder, const QString &suffix, double x, double y,
                      int &counter, const QSet<QString> &taken)
{
    QString elementName;
    QString file;
    do {
        // Incremented before use, so a counter of 0 tries "_1" first.
        ++counter;
        elementName = name + tag(x, y, counter);
        file = folder + QLatin1Char('/') + elementName + QLatin1Char('.') + suffix;
    } while (taken.contains(file));
    return QStringList{elementName, file};
}

} // namespace blockraster
