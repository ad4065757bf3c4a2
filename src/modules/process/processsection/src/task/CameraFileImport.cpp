/*
 * Supplies the steps for turning camera photos into scans: poses from grid positions, numbers from
 * photo names, scan names that clash with nothing, and the files that go with a scan. ScanNamer
 * gathers the used names once, and take() adds each name it hands out. That name then serves
 * copyToReferences() for the photo's copy and setScanFile() for the output path. The copy step
 * reports failure by returning the photo's own path, so an import can go on without the copy.
 */
#include "task/CameraFileImport.h"

#include "elements/ElementScan.h"
#include "files/FileNames.h"
#include "geometry/Motions.h"
#include "index/ZRDx.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <cmath>

namespace camimport {

namespace {

// The projection centre of LV95 in grid coordinates (metres).
constexpr double kLv95East = 2600000.0;
constexpr double kLv95North = 1200000.0;

cv::Mat_<double> rotation4(void (*rotate)(double, cv::Mat_<double> &), double angle)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    rotate(angle, m);
    return m;
}

} // namespace

double lv95MeridianConvergence(double east, double north)
{
    const double e = east - kLv95East;
    const double n = north - kLv95North;
    // The series gives gon; 200 gon are pi.
    return ((n * 1.788e-12 + 1.0668e-5) - 0.14 * e * e * 1e-18) * e * M_PI / 200.0;
}

cv::Mat_<double> timmsPose(double east, double north, double height, double roll, double pitch, double heading,
                           double gamma)
{
    // The translation stands leftmost, so the rotations that follow leave the last column at east,
    // north, height.
    cv::Mat_<double> t = cv::Mat_<double>::eye(4, 4);
    t(0, 3) = east;
    t(1, 3) = north;
    t(2, 3) = height;
    const cv::Mat_<double> a = rotation4(&cv::rotYaw, -M_PI / 2.0);
    const cv::Mat_<double> b = rotation4(&cv::rotRoll, -M_PI);
    cv::Mat_<double> halfTurn = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, M_PI, halfTurn);
    // Left to right, as written.
    cv::Mat_<double> pose = t * rotation4(&cv::rotYaw, gamma);
    pose = pose * b;
    pose = pose * a;
    pose = pose * rotation4(&cv::rotYaw, heading);
    pose = pose * rotation4(&cv::rotPitch, pitch);
    pose = pose * rotation4(&cv::rotRoll, roll);
    pose = pose * halfTurn;
    return pose;
}

// "IMG_0042_7.jpg" gives 42: later digit groups are ignored and leading zeros drop out. A minus
// sign is not part of the match, so -1 can only mean failure.
qint64 photoNumber(const QString &fileName)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = digits.match(fileName);
    if (!match.hasMatch()) {
        return -1;
    }
    bool ok = false;
    const qint64 number = match.captured(0).toLongLong(&ok, 10);
    return ok ? number : -1;
}

ScanNamer::ScanNamer(const std::shared_ptr<zrd::ZRDx> &index, const QString &folder) : m_folder(folder)
{
    if (index) {
        for (const QString &name : index->getScanNames()) {
            m_taken.insert(name.toLower());
        }
    }
    // Folders and hidden entries block a name too, and so does a file of any type: "pano.jpg"
    // takes "pano". The folder is read just once, so files added later by others are not noticed.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                             | QDir::System);
    for (const QFileInfo &entry : entries) {
        m_taken.insert(entry.completeBaseName().toLower());
    }
}

bool ScanNamer::isFree(const QString &name) const
{
    return !m_taken.contains(name.toLower());
}

// The generated name is not checked itself, so the caller must pass one that is valid as a file
// name.
QString ScanNamer::take(const QString &wanted, const QString &generated)
{
    QString base = wanted;
    if (!qvdefs::isSafeFileBaseName(base)) {
        qDebug().noquote() << "Camera import: the name" << wanted << "cannot be a file name, using" << generated;
        base = generated;
    }
    QString name = base;
    // The number is put on the base, not on the last try: with "pano" and "pano_1" taken, the
    // result is "pano_2".
    for (int n = 1; !isFree(name); ++n) {
        name = QStringLiteral("%1_%2").arg(base).arg(n);
    }
    if (name != base) {
        qDebug().noquote() << "Camera import: the name" << base << "is taken, using" << name;
    }
    m_taken.insert(name.toLower());
    return name;
}

namespace {

// Whether the file, with every link resolved, lies below the folder (with
// its links resolved too).
bool liesInside(const QString &file, const QString &folder)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // A missing file or folder has an empty canonical path and fails here. The added slash keeps
    // "/data/cam2/a.jpg" from counting as inside "/data/cam".
    return !target.isEmpty() && !root.isEmpty() && target.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString copyToReferences(const QString &photo, const QString &sourceFolder, const QString &folder,
                         const QString &scanName)
{
    const QString references = QDir::cleanPath(folder + QStringLiteral("/References"));
    if (!QDir().mkpath(references)) {
        qWarning().noquote() << "Failed to create Reference folder";
        return photo;
    }
    if (photo.isEmpty()) {
        return photo;
    }
    if (!liesInside(photo, sourceFolder)) {
        qWarning().noquote() << "Camera import: the photo" << photo << "is not inside the folder" << sourceFolder
                             << "(a link counts where it points) and was not copied"
                             << "- the scan keeps the photo's own path";
        return photo;
    }
    // A camera file's path may name any file: only one that decodes as an
    // image goes into the project. A small scaled read decodes the whole
    // stream at little cost.
    QImageReader reader(photo);
    // A format that cannot tell its size before decoding yields an invalid size and is refused
    // below.
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        // A 10000 x 50 strip scales to 64 x 0, which expandedTo() lifts to 64 x 1 so that there is
        // still something to decode.
        reader.setScaledSize(size.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    if (!size.isValid() || size.isEmpty() || reader.read().isNull()) {
        qWarning().noquote() << "Camera import: the photo" << photo << "is no readable image and was not copied"
                             << "- the scan keeps the photo's own path";
        return photo;
    }
    const QString target = references + QLatin1Char('/') + scanName + QLatin1Char('.') + QFileInfo(photo).suffix();
    // QFile::copy never replaces an existing file.
    if (!QFile::copy(photo, target)) {
        qWarning().noquote() << "Camera import: the photo" << photo << "was not copied to" << target
                             << "- the scan keeps the photo's own path";
        return photo;
    }
    return target;
}

// The path is built from the scan's current name, so the name must be set first.
void setScanFile(ElementScan &scan, const QString &folder)
{
    scan.setOutputFile(QDir::cleanPath(folder + QLatin1Char('/') + scan.getName() + QStringLiteral(".zrd")));
}

} // namespace camimport
