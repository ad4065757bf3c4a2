/*
 * Holds the non-virtual part of ScanSource, which the program supplies to plug-ins and its own
 * sources alike. It names source types, records which optional channels the consumer wants, and
 * works out the area covered by the scan positions from the motions that a derived source has put
 * into scanMotions.
 */
#include "reader/ScanSource.h"

#include <QDebug>

#include <algorithm>

// The position in the table is the type number: 5 gives "las", 29 gives "Artec", and 30 or -1
// gives "UNKNOWN". New names belong at the end, since an insertion would shift the number of each
// name after it.
QString ScanSource::getScanSourceTypeName(int type)
{
    // Stored as the type attribute of scan sources in project files.
    static const char *const names[] = {
        "none",       "faro",   "ptx",     "ptg",      "riegl",        "las",
        "e57",        "zf",     "ipcwrapper", "xyz",   "Sim",          "Kvo",
        "Zrdx",       "Mpc",    "Pcd",     "vtk",      "mesh",         "dotProduct",
        "Rcp",        "Potree", "Surestar", "GeoTiff", "Esri",         "ply",
        "CloudCompare", "Image", "topcon", "SEMA",     "PointTools",   "Artec",
    };
    constexpr int count = int(sizeof(names) / sizeof(names[0]));
    if (type < 0 || type >= count) {
        return QStringLiteral("UNKNOWN");
    }
    return QString::fromLatin1(names[type]);
}

void ScanSource::setColorDemand(bool reflectance, bool color)
{
    // The log line calls the virtual hasReflectance and hasColor for the whole source. ZRDxSource
    // locks its mutex in both, so this method has to be called without that lock held.
    qDebug() << "ScanSource::setColorDemand"
             << " : " << reflectance << color << " R/C: " << hasReflectance(-1) << hasColor(-1);
    reflectanceDemand = reflectance;
    colorDemand = color;
}

QRectF ScanSource::getScansBoundingRect() const
{
    // QMap sorts by key, so the first motion is that of the lowest scan number.
    if (scanMotions.isEmpty() || scanMotions.first().empty()) {
        return QRectF(0, 0, 0, 0);
    }
    bool first = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const cv::Mat &motion : scanMotions) {
        if (motion.empty()) {
            continue;
        }
        // A motion that is not a 4x4 matrix of doubles has no usable
        // translation column.
        if (motion.rows < 2 || motion.cols < 4 || motion.type() != CV_64FC1) {
            continue;
        }
        const double x = motion.at<double>(0, 3);
        const double y = motion.at<double>(1, 3);
        // The first usable translation sets all four limits. Starting from 0 instead would pull
        // the origin into the rectangle.
        if (first) {
            minX = maxX = x;
            minY = maxY = y;
            first = false;
            continue;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // Translations (2, 5), (10, -1) and (4, 3) give x 2, y -1, width 8 and height 6. A single scan
    // gives a rectangle of zero size at its position, and no usable motion at all gives the null
    // rectangle.
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}
