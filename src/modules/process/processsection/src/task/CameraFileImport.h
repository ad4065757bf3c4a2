#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include <memory>

class ElementScan;
namespace zrd {
class ZRDx;
}

// Pieces shared by the importers of camera files (the partner camera's XML
// file and the TIMMS position file) that turn photos into virtual scans.
namespace camimport {

// Meridian convergence (radians) of the Swiss LV95 grid at a point, from the
// offsets to the projection centre (E 2,600,000 m, N 1,200,000 m): positive
// east of the centre, negative west of it.
double lv95MeridianConvergence(double east, double north);

// The pose of one line of a TIMMS position file: T * Rz(gamma) * Rx(-pi) *
// Rz(-pi/2) * Rz(h) * Ry(p) * Rx(r) * Rz(pi), T the translation to (east,
// north, height); angles in radians.
cv::Mat_<double> timmsPose(double east, double north, double height, double roll, double pitch, double heading,
                           double gamma);

// The photo number of an image file name: its first run of decimal digits;
// -1 when it has none or the number does not fit.
qint64 photoNumber(const QString &fileName);

// Gives the scans of one import their names. A name becomes a file name in
// the scan folder, so a name that is not a safe base name is replaced by the
// generated one, and a name that a scan of the index, an earlier scan of the
// import or a file of the folder already uses gets the first free
// "<name>_<n>": no existing file is ever overwritten or deleted.
class ScanNamer
{
public:
    ScanNamer(const std::shared_ptr<zrd::ZRDx> &index, const QString &folder);

    // The name for a scan whose wish is `wanted`; `generated` is used when the
    // wish cannot be a file name. The name is taken from then on.
    QString take(const QString &wanted, const QString &generated);

private:
    bool isFree(const QString &name) const;

    QSet<QString> m_taken; // lower case: the names must also differ on Windows
    QString m_folder;
};

// Copies the photo into "References/" of the folder as "<scan name>.<its
// suffix>" without overwriting; the copy's path, or the photo's own path (with
// a log line) when the photo does not lie inside sourceFolder (a link counts
// where it points), does not decode as an image, or the folder or the copy
// cannot be made. A camera file names its photos, so only the photos beside
// it are the camera's: a path to anywhere else is referred to, never copied
// into the project.
QString copyToReferences(const QString &photo, const QString &sourceFolder, const QString &folder,
                         const QString &scanName);

// Gives the scan its output file "<folder>/<name>.zrd" (the name is free, so
// the file does not exist yet).
void setScanFile(ElementScan &scan, const QString &folder);

} // namespace camimport
