// Camera files into virtual scans: the partner camera's XML file and the
// TIMMS position file with its photo folder.
#include "task/PanoTask.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "files/XmlFiles.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "index/ZRDx.h"
#include "platform/StoredPaths.h"
#include "task/CameraFileImport.h"
#include "task/ProjectImportProvider.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QTextStream>

#include <cmath>

namespace {

// Camera and position files hold one short record per photo; anything
// larger is not one of them and is not read into memory.
constexpr qint64 kMaxCameraFileBytes = qint64(256) << 20;
// A TIMMS import takes at most this many photos.
constexpr int kMaxTimmsImages = 10000;

// The open project the scans go into, with what every import needs of it.
struct ImportTarget {
    ProjectImportProvider::Project project;
    std::shared_ptr<zrd::ZRDx> index;
    std::shared_ptr<Element> group;
    // Folder of the index file. Copied photos go below it, and it holds the scan files unless a
    // TIMMS import finds a point cloud folder.
    QString indexFolder;
};

// Index and group are non-null after true. After false the target may be partly filled, so callers
// give up at once. Both parsers call this only when they create scans, so counting works without
// an open project.
bool importTarget(ImportTarget &target)
{
    if (!ProjectImportProvider::isInstalled()) {
        qWarning().noquote() << "Camera import: no project to import into";
        return false;
    }
    target.project = ProjectImportProvider::current();
    target.index = target.project.scanIndex();
    target.group = target.project.virtualScans();
    if (!target.index || !target.group) {
        qWarning().noquote() << "Camera import: the project has no scan index or no group for virtual scans";
        return false;
    }
    target.indexFolder = QFileInfo(target.index->getFilePath()).absolutePath();
    return true;
}

// The two status bits are the pair PanoTask tests for a virtual scan still to be rendered. Null
// when the factory's element is not an ElementScan; callers then end their loop and keep what they
// have imported so far.
std::shared_ptr<ElementScan> newVirtualScan()
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    if (scan) {
        scan->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    }
    return scan;
}

// The values of a number-list element in row order; finite tells whether
// all of them are finite numbers.
std::vector<double> listValues(const QDomElement &element, bool &finite)
{
    std::vector<double> values;
    finite = true;
    // Empty text is no error: the list stays empty with finite still true, which framePose takes
    // as a quaternion without a stated rotation.
    if (element.text().trimmed().isEmpty()) {
        return values;
    }
    const cv::Mat_<double> m = qvdefs::parseMat(element, &finite);
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            values.push_back(m(r, c));
        }
    }
    return values;
}

// The pose of one ImageFrame; false (with the reason) for a frame that
// cannot be placed.
bool framePose(const QDomElement &frame, cv::Mat_<double> &pose, QString &why)
{
    // Starting from the identity gives the last row 0 0 0 1; the translation goes into the fourth
    // column and the rotation is written afterwards.
    pose = cv::Mat_<double>::eye(4, 4);
    const QDomElement translation = frame.firstChildElement(QStringLiteral("Translation"));
    bool finite = true;
    const cv::Mat_<double> t = translation.isNull() ? cv::Mat_<double>() : qvdefs::parseMat(translation, &finite);
    // A missing Translation leaves an empty matrix with 0 columns and fails here too. Three
    // numbers in one row are refused, while rows after the third are ignored.
    if (t.cols != 1 || t.rows < 3) {
        why = QStringLiteral("Translation needs three values in one column");
        return false;
    }
    // "nan" and "inf" convert as numbers but place nothing.
    if (!finite) {
        why = QStringLiteral("Translation holds a value that is not a finite number");
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        pose(i, 3) = t(i, 0);
    }
    const QDomElement quaternion = frame.firstChildElement(QStringLiteral("Quaternion"));
    const QDomElement rotation = frame.firstChildElement(QStringLiteral("Rotation"));
    // A Quaternion element wins over Rotation, even when it is empty. An empty one and a frame
    // with neither element both get the same half turn.
    if (!quaternion.isNull()) {
        const std::vector<double> q = listValues(quaternion, finite);
        if (!finite) {
            why = QStringLiteral("Quaternion holds a value that is not a finite number");
            return false;
        }
        if (q.empty()) {
            cv::rotRollPitchYaw(0.0, 0.0, M_PI, pose);
        } else if (q.size() < 4) {
            why = QStringLiteral("Quaternion needs four values");
            return false;
        } else if (!(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] > 0.0)) {
            // A zero quaternion is no rotation at all: its matrix would be
            // made of divisions by zero.
            why = QStringLiteral("Quaternion of length 0");
            return false;
        } else {
            // The new header shares its data with pose, so the elements Quaternion2Rot writes in
            // place land in the pose itself.
            cv::Mat block = pose;
            cv::Quaternion2Rot(q[0], q[1], q[2], q[3], block);
        }
    } else if (!rotation.isNull()) {
        // A text that is no number reads as 0 degrees; "nan" and "inf" are
        // numbers to toDouble but turn nothing.
        const double degrees = rotation.text().trimmed().toDouble();
        if (!std::isfinite(degrees)) {
            why = QStringLiteral("Rotation is not a finite number");
            return false;
        }
        // The angle is shifted by half a turn: 180 degrees give 0, 90 give -pi/2 and 0 gives -pi,
        // the same orientation as the +pi used for a frame without a rotation.
        cv::rotRollPitchYaw(0.0, 0.0, degrees * M_PI / 180.0 - M_PI, pose);
    } else {
        cv::rotRollPitchYaw(0.0, 0.0, M_PI, pose);
    }
    return true;
}

// The photo path of a frame: Windows separators become "/", a path starting
// with "." is taken relative to the camera file's folder, and the path is
// looked up as stored paths are.
QString framePhoto(const QDomElement &frame, const QString &cameraFile)
{
    QString path = frame.firstChildElement(QStringLiteral("Path")).text().trimmed();
    // This comes before the test for the leading dot because cleanPath has to see "/" separators.
    // With the camera file in /data/cam, "..\img\a.jpg" becomes "/data/img/a.jpg".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty()) {
        return path;
    }
    // A relative path without a leading dot, such as "img/a.jpg", is not joined to the camera
    // file's folder but handed on as it is.
    if (path.startsWith(QLatin1Char('.'))) {
        path = QDir::cleanPath(QFileInfo(cameraFile).absolutePath() + QLatin1Char('/') + path);
    }
    return qvplatform::resolveStoredPath(path);
}

void addToProject(const ImportTarget &target, const std::shared_ptr<ElementScan> &scan)
{
    // The order matters: the index entry has to exist before its group name can be set. When the
    // index does not list the scan after the update, the name is left out and the scan still stays
    // in the group.
    target.group->addChild(scan);
    PanoTask::updateZRDxEntry(scan, cv::Mat());
    // The entry names its group, so that a saved index brings the scan back
    // into "Virtual Scans" when the project is opened again.
    if (target.index->getScanIDs().contains(scan->getScanID())) {
        target.index->setScanCluster(scan->getScanID(), target.group->getName());
    }
}

} // namespace

// The file is checked as a whole before the project is touched, so a malformed file adds nothing.
// Frames are then handled one by one, and one that cannot be placed is skipped without ending the
// import.
int PanoTask::parseBrevaskPanoXML(const QString &fileName, bool addToProject, bool copyImages)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Error: Can not open XML file" << fileName;
        return 0;
    }
    QDomDocument document;
    // The conditions run in this order on purpose: the size stops a huge file from being parsed,
    // and doctype and root element can be asked only after setContent has filled the document.
    // Needed are a doctype and a root both called Camera, and a version attribute that is not
    // empty.
    if (file.size() > kMaxCameraFileBytes || !document.setContent(&file)
        || document.doctype().name() != QLatin1String("Camera")
        || document.documentElement().tagName() != QLatin1String("Camera")
        || document.documentElement().attribute(QStringLiteral("version")).isEmpty()) {
        qWarning().noquote() << "Error parsing the xml Panorama file" << fileName;
        return 0;
    }

    // Every ImageFrame at any depth, and the Name elements directly in them,
    // in document order.
    QList<QDomElement> frames;
    QStringList names;
    const QDomNodeList nodes = document.elementsByTagName(QStringLiteral("ImageFrame"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement frame = nodes.at(i).toElement();
        frames.append(frame);
        // Walks the direct children only; a Name deeper inside the frame is not collected. An
        // empty Name still adds an entry and so keeps the lists equally long.
        for (QDomElement name = frame.firstChildElement(QStringLiteral("Name")); !name.isNull();
             name = name.nextSiblingElement(QStringLiteral("Name"))) {
            names.append(name.text().trimmed());
        }
    }
    // The loop below reads names.at(i) for frames.at(i), so lists of different length would shift
    // names to other frames or run past the end.
    if (names.size() != frames.size()) {
        qWarning().noquote() << "Error: the camera file has" << frames.size() << "ImageFrame and" << names.size()
                             << "Name elements; nothing imported";
        return 0;
    }

    ImportTarget target;
    if (addToProject && !importTarget(target)) {
        return 0;
    }
    // Stays null when only counting; the loop then continues before it would use the namer.
    std::unique_ptr<camimport::ScanNamer> namer;
    if (addToProject) {
        namer = std::make_unique<camimport::ScanNamer>(target.index, target.indexFolder);
    }

    int count = 0;
    for (int i = 0; i < frames.size(); ++i) {
        qDebug().noquote() << "Generate panos" << i << " / " << frames.size() - 1;
        cv::Mat_<double> pose;
        QString why;
        if (!framePose(frames.at(i), pose, why)) {
            qDebug().noquote() << "Skip ImageFrame" << i << names.at(i) << ":" << why;
            continue;
        }
        // Counting comes after framePose, so a frame that would be skipped by an import is not
        // counted either.
        if (!addToProject) {
            ++count;
            continue;
        }
        const auto scan = newVirtualScan();
        if (!scan) {
            break;
        }
        target.project.initElement(scan);
        // The name has to be settled before the photo is copied, since copyToReferences is given
        // the scan's name.
        scan->setName(namer->take(names.at(i), QStringLiteral("V_Pano_%1").arg(scan->getScanID())));
        camimport::setScanFile(*scan, target.indexFolder);
        scan->setMotion(pose);
        QString photo = framePhoto(frames.at(i), fileName);
        if (copyImages) {
            // From here on the scan refers to the path the copy step returned, not to the one in
            // the camera file.
            photo = camimport::copyToReferences(photo, QFileInfo(fileName).absolutePath(), target.indexFolder,
                                                scan->getName());
        }
        qDebug().noquote() << "Set the background image path to: " << photo;
        scan->setBackgroundImage(photo);
        // No sheets are asked for, unlike the TIMMS import, which asks for reflectance and points.
        scan->setRenderTypes(0);
        scan->setSinglePointPatchSize(0.0);
        scan->setFillPatchSize(0.0);
        ::addToProject(target, scan);
        ++count;
    }
    qDebug().noquote() << "Applied Positions: " << count;
    return count;
}

// Works in three stages: the header up to the column titles, then the positions, then the photos
// of the folder matched to positions by number. The project is needed only from the third stage
// on.
int PanoTask::parseTIMMSPanoTXT(const QString &fileName, const QString &imageFolder, bool createScans,
                                bool copyImages)
{
    if (fileName.isEmpty() || imageFolder.isEmpty()) {
        return 0;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << "Open in text mode failed: " << fileName;
        return 0;
    }
    if (file.size() > kMaxCameraFileBytes) {
        qDebug().noquote() << "Camera import: position file too large:" << fileName;
        return 0;
    }
    QTextStream in(&file);

    // Header lines up to and including the column titles.
    static const char *const keys[] = {"Project Name:", "Processing Path:", "Camera Name:", "Time:",
                                       "Datum:",        "Grid:",            "Zone:",        "HeightDatum:"};
    static const char *const titles[] = {"Photo", "Time", "East", "North", "Height",
                                         "Roll",  "Pitch", "Heading", "Lat", "Long"};
    QMap<QString, QString> header;
    bool titlesFound = false;
    while (!in.atEnd() && !titlesFound) {
        const QString line = in.readLine();
        // Starts as true and is cleared by the first title the line lacks, so the titles may stand
        // in any order but must all be on one line. If no line has them all, the position loop
        // does not run and the result is 0.
        titlesFound = true;
        for (const char *title : titles) {
            titlesFound = titlesFound && line.contains(QLatin1String(title));
        }
        for (const char *key : keys) {
            if (line.startsWith(QLatin1String(key))) {
                // Only lines with exactly one colon are kept: "Zone: LV95" is stored as Zone and
                // LV95, while a path with a drive letter splits into three parts and is left out.
                // Of the stored values only the zone is used later, apart from the log.
                const QStringList parts = line.split(QLatin1Char(':'));
                if (parts.size() == 2) {
                    header.insert(parts.at(0).trimmed(), parts.at(1).trimmed());
                }
                break;
            }
        }
    }
    qDebug().noquote() << "Header: " << header;

    // The comparison is exact, including case; with any other zone the convergence stays 0.
    const bool lv95 = header.value(QStringLiteral("Zone")) == QLatin1String("LV95");
    QList<qint64> numbers;
    QList<cv::Mat_<double>> poses;
    QHash<qint64, int> firstLine;
    while (titlesFound && !in.atEnd()) {
        const QString line = in.readLine();
        QString spaced = line;
        spaced.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // Tabs were turned into spaces and empty parts are dropped, so a run of both counts as one
        // separator. A blank line has no fields and is skipped by the check below.
        const QStringList fields = spaced.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 8) {
            qDebug().noquote() << "Skip Line: " << line;
            continue;
        }
        bool ok[7];
        // Field 0 is the photo number; "0012" reads as 12.
        const qint64 number = fields.at(0).toLongLong(&ok[0], 10);
        double v[6];
        for (int k = 0; k < 6; ++k) {
            // The offset of 2 steps over the number and the time, which is not read. Fields 2 to 7
            // are east, north, height, roll, pitch and heading, and their results go to ok[1] to
            // ok[6].
            v[k] = fields.at(k + 2).toDouble(&ok[k + 1]);
        }
        // toDouble takes "nan" and "inf" as numbers: such a line places
        // nothing and is skipped as an unreadable one.
        for (int k = 0; k < 6; ++k) {
            ok[k + 1] = ok[k + 1] && std::isfinite(v[k]);
        }
        if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4] && ok[5] && ok[6])) {
            qWarning().noquote() << "Skip Parse Error: " << line << ok[0] << ok[1] << ok[2] << ok[3] << ok[4] << ok[5]
                                 << ok[6];
            continue;
        }
        const double east = v[0], north = v[1], height = v[2], roll = v[3], pitch = v[4], heading = v[5];
        double gamma = 0.0;
        if (lv95) {
            gamma = camimport::lv95MeridianConvergence(east, north);
            qDebug().noquote() << "LV95 Meridian: " << gamma * 57.29577951308232 << "Pix: " << gamma * 8000.0 / (2.0 * M_PI);
        }
        qDebug().noquote() << number << qSetRealNumberPrecision(10) << "R/P/Y: " << roll << pitch << heading;
        const double toRad = M_PI / 180.0;
        // Numbers and poses grow together, so one index serves both lists. The angles of the file
        // are turned from degrees into radians for timmsPose; gamma is passed on unchanged.
        numbers.append(number);
        poses.append(camimport::timmsPose(east, north, height, roll * toRad, pitch * toRad, heading * toRad, gamma));
        // The first line wins when a number is repeated: with 17 at index 2 and again at index 5,
        // photos numbered 17 get the pose at index 2.
        if (!firstLine.contains(number)) {
            firstLine.insert(number, numbers.size() - 1);
        }
    }
    // Also the way out when the title line was not found. It comes before importTarget, so a file
    // without positions ends here whether or not a project is open.
    if (numbers.isEmpty()) {
        return 0;
    }
    qDebug().noquote() << "Import Positions: " << numbers.size();

    ImportTarget target;
    if (createScans && !importTarget(target)) {
        return 0;
    }
    std::unique_ptr<camimport::ScanNamer> namer;
    QString scanFolder;
    if (createScans) {
        // Scan files go to the project's point cloud folder if it has one. The namer gets the same
        // folder that setScanFile uses later, while copied photos still go by the index folder.
        scanFolder = target.project.pointCloudFolder();
        if (scanFolder.isEmpty()) {
            scanFolder = target.indexFolder;
        }
        namer = std::make_unique<camimport::ScanNamer>(target.index, scanFolder);
    }
    const auto config = ConfigFileHandler::getInstance();

    const QStringList patterns{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                               QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.bmp")};
    // Name filters match regardless of case; sorted by name so that the
    // import does not depend on the file system's order.
    const QFileInfoList images = QDir(imageFolder).entryInfoList(patterns, QDir::Files, QDir::Name);
    int count = 0;
    for (const QFileInfo &image : images) {
        // The limit applies to photos that matched a position; files without a number or with an
        // unlisted one do not use it up.
        if (count == kMaxTimmsImages) {
            qDebug().noquote() << "TIMMS import: at most" << kMaxTimmsImages << "photos; the rest is left out";
            break;
        }
        const qint64 number = camimport::photoNumber(image.fileName());
        // A negative result stands for a file name without a usable photo number; such a file is
        // passed over without a log line.
        if (number < 0) {
            continue;
        }
        // Several photos may carry the same number, for instance a .jpg and a .png of one shot;
        // each becomes a scan of its own at the same position.
        const auto line = firstLine.constFind(number);
        if (line == firstLine.constEnd()) {
            qWarning().noquote() << "TIMMS Number not exists: " << number;
            continue;
        }
        if (createScans) {
            const auto scan = newVirtualScan();
            if (!scan) {
                break;
            }
            scan->setPointSize(0.0);
            scan->setRangeMin(config->getDouble(QStringLiteral("PanoramaMinScanPointDistance"), 0.0));
            scan->setRangeMax(config->getDouble(QStringLiteral("PanoramaMaxScanPointDistance"), 200.0));
            target.project.initElement(scan);
            scan->setName(namer->take(image.completeBaseName(), QStringLiteral("V_Pano_%1").arg(scan->getScanID())));
            camimport::setScanFile(*scan, scanFolder);
            // Copying a matrix header shares its data, and photos with the same number use the
            // same list entry. The clone gives each scan its own motion, so that moving one does
            // not move another.
            scan->setMotion(poses.at(*line).clone());
            QString photo = image.absoluteFilePath();
            if (copyImages) {
                photo = camimport::copyToReferences(photo, imageFolder, target.indexFolder, scan->getName());
            }
            qDebug().noquote() << "Set the background image path to: " << photo;
            scan->setBackgroundImage(photo);
            scan->setRenderTypes(qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOPOINTS);
            addToProject(target, scan);
        }
        // Reached in both modes, so a count beforehand gives the number an import would create, as
        // long as the scans can be made.
        ++count;
    }
    qDebug().noquote() << "Applied Positions: " << count;
    return count;
}
