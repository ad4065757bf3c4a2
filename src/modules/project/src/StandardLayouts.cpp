#include "StandardLayouts.h"

#include "QvpFileHandler.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "geometry/Boxes.h"
#include "index/ZRDx.h"
#include "layout/KvoFileHandler.h"
#include "block/ScanLineBlock.h"
#include "matrix/MatText.h"
#include "platform/FileStamp.h"
#include "reader/ZRDReader.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QUuid>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace standardlayouts {

namespace {

struct StandardLayout {
    int projection;
    const char *fileName;
};

// In this order: top, front, left.
const StandardLayout kStandardLayouts[] = {
    {1, "Standard_Top.kvo"},
    {16, "Standard_Front.kvo"},
    {4, "Standard_Left.kvo"},
};

// The projection of the first sheet of the layout file at path, 0 when the
// file is missing or unreadable. Opening a project asks this of the same
// files once for every view it opens, so answers are kept while the file
// stays the same one (qvplatform::fileStamp).
int firstSheetProjection(const QString &path)
{
    struct Known {
        QByteArray stamp;
        int projection;
    };
    static QMutex mutex;
    static QHash<QString, Known> known;
    const QByteArray stamp = qvplatform::fileStamp(path);
    if (stamp.isEmpty()) {
        return 0;
    }
    {
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(path);
        if (it != known.constEnd() && it->stamp == stamp) {
            return it->projection;
        }
    }
    KvoFileHandler layout;
    const int projection = layout.readKVOXMLFile(path) && layout.setActiveSheet(0) ? layout.getProjection() : 0;
    QMutexLocker lock(&mutex);
    known.insert(path, Known{stamp, projection});
    return projection;
}

// The sheet kinds of the settings a render of the layout file at path was
// made with ("<base>_info/layout.xml" beside it, written by the layout
// renderer); 0 when there are none or they do not read.
quint64 madeSheets(const QString &path)
{
    if (path.isEmpty()) {
        return 0;
    }
    const QFileInfo info(path);
    QFile file(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_info/layout.xml"));
    // Settings are a few kilobytes; anything far larger is not such a file.
    constexpr qint64 kLargestSettings = 16 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestSettings) {
        return 0;
    }
    QDomDocument doc;
    if (!doc.setContent(&file)) {
        return 0;
    }
    const QDomElement sheets =
        doc.documentElement().firstChildElement(QStringLiteral("Process")).firstChildElement(QStringLiteral("Sheets"));
    quint64 kinds = 0;
    for (QDomElement sheet = sheets.firstChildElement(QStringLiteral("Sheet")); !sheet.isNull();
         sheet = sheet.nextSiblingElement(QStringLiteral("Sheet"))) {
        kinds |= qvdefs::QString2LayerType(sheet.attribute(QStringLiteral("type")));
    }
    return kinds;
}

// Points sampled from a scan for its extent.
constexpr qint64 kExtentSamples = 200000;

cv::Mat_<double> translation(const cv::Vec3d &t)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    for (int k = 0; k < 3; ++k) {
        m(k, 3) = t[k];
    }
    return m;
}

QString metres(double v)
{
    return QString::number(v, 'f', std::abs(v) < 10 ? 1 : 0);
}

QString position(const cv::Vec3d &p)
{
    return QStringLiteral("%1, %2, %3").arg(metres(p[0]), metres(p[1]), metres(p[2]));
}

// Tiles of a grid over width x height at tile width w, one more each way
// for where the grid's edge falls.
double gridTiles(double width, double height, double w)
{
    return (std::ceil(width / w) + 1) * (std::ceil(height / w) + 1);
}

// Where every point of a scan lies: the least and greatest coordinates and
// the kOutermost points farthest out on each side of each axis.
class Outermost
{
public:
    void add(const cv::Vec3d &p)
    {
        for (int k = 0; k < 3; ++k) {
            m_least[k] = std::min(m_least[k], p[k]);
            m_most[k] = std::max(m_most[k], p[k]);
            keep(m_sides[2 * k], p, k, -1.0);
            keep(m_sides[2 * k + 1], p, k, 1.0);
        }
        m_any = true;
    }
    // Into extent's least, most and outermost; false when no point came.
    bool fill(PointExtent &extent) const
    {
        if (!m_any) {
            return false;
        }
        extent.least = m_least;
        extent.most = m_most;
        for (int s = 0; s < 6; ++s) {
            extent.outermost[s] = m_sides[s];
        }
        return true;
    }

private:
    // The side's points, farthest out (greatest sign * coordinate k) first.
    static void keep(std::vector<cv::Vec3d> &side, const cv::Vec3d &p, int k, double sign)
    {
        const double out = sign * p[k];
        if (side.size() == std::size_t(kOutermost) && !(out > sign * side.back()[k])) {
            return;
        }
        auto at = side.begin();
        while (at != side.end() && sign * (*at)[k] >= out) {
            ++at;
        }
        side.insert(at, p);
        if (side.size() > std::size_t(kOutermost)) {
            side.pop_back();
        }
    }

    cv::Vec3d m_least{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity()};
    cv::Vec3d m_most{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};
    std::vector<cv::Vec3d> m_sides[6];
    bool m_any = false;
};

// Every stride-th valid point of the reader's blocks within rows x cols,
// placed by the 4 x 4 matrix place, appended to sample; every valid point
// into outermost.
void samplePlacedPoints(zrd::ZRDReader &reader, int rows, int cols, qint64 stride, const cv::Mat_<double> &place,
                        std::vector<cv::Vec3d> &sample, Outermost &outermost)
{
    qint64 seen = 0;
    for (int col = 0; col < cols;) {
        int lastEndCol = col;
        for (int row = 0; row < rows;) {
            const std::shared_ptr<zrd::ScanLineBlock> block = reader.getZRDBlock(row, col);
            if (!block) {
                break;
            }
            lastEndCol = std::max(lastEndCol, block->endCol);
            row = block->endRow + 1;
            const cv::Mat_<double> &X = block->X;
            const cv::Mat_<double> &Y = block->Y;
            const cv::Mat_<double> &Z = block->Z;
            const cv::Mat_<uchar> &valid = block->valid;
            if (X.empty() || X.size() != Y.size() || X.size() != Z.size() || X.size() != valid.size()) {
                continue;
            }
            for (int r = 0; r < X.rows; ++r) {
                for (int c = 0; c < X.cols; ++c) {
                    if (!valid(r, c)) {
                        continue;
                    }
                    const double x = X(r, c), y = Y(r, c), z = Z(r, c);
                    const cv::Vec3d p(place(0, 0) * x + place(0, 1) * y + place(0, 2) * z + place(0, 3),
                                      place(1, 0) * x + place(1, 1) * y + place(1, 2) * z + place(1, 3),
                                      place(2, 0) * x + place(2, 1) * y + place(2, 2) * z + place(2, 3));
                    outermost.add(p);
                    if (seen++ % stride == 0) {
                        sample.push_back(p);
                    }
                }
            }
        }
        col = lastEndCol + 1;
    }
}

} // namespace

bool robustExtent(std::vector<cv::Vec3d> sample, PointExtent &extent)
{
    if (sample.empty()) {
        return false;
    }
    Outermost outermost;
    for (const cv::Vec3d &p : sample) {
        outermost.add(p);
    }
    outermost.fill(extent);
    const std::size_t n = sample.size();
    // The quantiles lie at least kOutermost points in from either end of a
    // sample of a few thousand points or fewer (a sparse survey), so that
    // fewer than kOutermost far points on a side, which are strays, never
    // carry the extent out to them; a sample too small for that keeps the
    // plain quantiles.
    const std::size_t inner = n >= 4 * std::size_t(kOutermost) ? std::size_t(kOutermost) : 0;
    const std::size_t low = std::max(std::size_t(std::floor(0.005 * double(n - 1))), inner);
    const std::size_t high = std::min(std::size_t(std::ceil(0.995 * double(n - 1))), n - 1 - inner);
    std::vector<double> axis(n);
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            axis[i] = sample[i][k];
        }
        const auto [least, most] = std::minmax_element(axis.begin(), axis.end());
        const double min = *least;
        const double max = *most;
        std::nth_element(axis.begin(), axis.begin() + std::ptrdiff_t(low), axis.end());
        const double qLow = axis[low];
        std::nth_element(axis.begin(), axis.begin() + std::ptrdiff_t(high), axis.end());
        const double qHigh = axis[high];
        const double widen = 0.1 * (qHigh - qLow) + 1.0;
        extent.lo[k] = std::max(min, qLow - widen);
        extent.hi[k] = std::min(max, qHigh + widen);
    }
    return true;
}

bool scanPointExtent(zrd::ZRDx &index, qint64 id, const QString &password, PointExtent &extent, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    const cv::Mat_<double> pose = index.getScanMotion(id, index.getProjectMotion());
    if (pose.rows != 4 || pose.cols != 4) {
        return fail(QStringLiteral("it has no pose"));
    }
    const QString path = index.getScanFilePath(id);
    zrd::ZRDReader reader;
    reader.setPassword(password);
    if (!reader.open(path)) {
        return fail(QStringLiteral("its container %1 cannot be read").arg(QDir::toNativeSeparators(path)));
    }
    int rows = 0;
    int cols = 0;
    index.getRowColCount(id, rows, cols);
    int storedRows = 0;
    int storedCols = 0;
    reader.getBlockExtent(storedRows, storedCols);
    rows = std::min(rows, storedRows);
    cols = std::min(cols, storedCols);
    const qint64 stride = std::max<qint64>(1, index.getPointCount(id) / kExtentSamples);
    std::vector<cv::Vec3d> sample;
    Outermost outermost;
    samplePlacedPoints(reader, rows, cols, stride, pose, sample, outermost);
    reader.close();
    if (!robustExtent(std::move(sample), extent)) {
        return fail(QStringLiteral("it holds no valid point"));
    }
    // Where every point lies, not only the sample's.
    outermost.fill(extent);
    return true;
}

KeptBox keptBox(const PointExtent &extent)
{
    KeptBox box;
    box.lo = extent.least;
    box.hi = extent.most;
    double side = 0.0;
    for (int k = 0; k < 3; ++k) {
        side = std::max(side, extent.hi[k] - extent.lo[k]);
    }
    const double far = std::max(side, kStrayDistance);
    // The limits beyond which a point is a stray, per side of each axis; a
    // side where kOutermost points lie beyond has none (its points are not
    // a few strays).
    double limit[6];
    for (int k = 0; k < 3; ++k) {
        limit[2 * k] = extent.lo[k] - far;
        limit[2 * k + 1] = extent.hi[k] + far;
    }
    for (int s = 0; s < 6; ++s) {
        const int k = s / 2;
        const double sign = s % 2 ? 1.0 : -1.0;
        int beyond = 0;
        for (const cv::Vec3d &p : extent.outermost[s]) {
            beyond += sign * p[k] > sign * limit[s];
        }
        if (beyond >= kOutermost || beyond == int(extent.outermost[s].size())) {
            limit[s] = sign * std::numeric_limits<double>::infinity();
        }
    }
    const auto stray = [&limit](const cv::Vec3d &p) {
        for (int k = 0; k < 3; ++k) {
            if (p[k] < limit[2 * k] || p[k] > limit[2 * k + 1]) {
                return true;
            }
        }
        return false;
    };
    // Each side's box edge: its outermost point that is no stray. Every
    // point not among the side's outermost lies within that one.
    for (int s = 0; s < 6; ++s) {
        const int k = s / 2;
        for (const cv::Vec3d &p : extent.outermost[s]) {
            if (stray(p)) {
                if (std::find(box.strays.begin(), box.strays.end(), p) == box.strays.end()) {
                    box.strays.push_back(p);
                }
                continue;
            }
            if (s % 2) {
                box.hi[k] = p[k];
            } else {
                box.lo[k] = p[k];
            }
            break;
        }
    }
    return box;
}

QString farStraysNote(const QString &scan, const std::vector<cv::Vec3d> &strays, const cv::Vec3d &centre,
                      const QString &leftOutOf)
{
    if (strays.empty()) {
        return QString();
    }
    cv::Vec3d farthest = strays.front();
    for (const cv::Vec3d &p : strays) {
        if (cv::norm(p - centre) > cv::norm(farthest - centre)) {
            farthest = p;
        }
    }
    const int n = int(strays.size());
    return n == 1 ? QStringLiteral("Scan %1: 1 point lies far from the others (as far as (%2)) and is left out of %3")
                        .arg(scan, position(farthest), leftOutOf)
                  : QStringLiteral("Scan %1: %2 points lie far from the others (as far as (%3)) and are left out of %4")
                        .arg(scan)
                        .arg(n)
                        .arg(position(farthest), leftOutOf);
}

QString lodIndexPath(const QString &scanIndexPath, const QUuid &uuid)
{
    const QString id = uuid.toString();
    return QFileInfo(scanIndexPath).absolutePath() + QLatin1Char('/') + qvdefs::LevelOfDetailFolder + id +
           QLatin1Char('/') + id + QStringLiteral(".zrdx");
}

bool lodPointExtent(const QString &lodIndex, const cv::Mat_<double> &pose, PointExtent &extent, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (pose.rows != 4 || pose.cols != 4) {
        return fail(QStringLiteral("it has no pose"));
    }
    QFile file(lodIndex);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("it has no level-of-detail data"));
    }
    // The coarsest block: the entry of level 0 (the builder lists exactly
    // one). The index of a large scan lists thousands of blocks in no
    // order, megabytes of text: the entry is found by its level as the
    // builder writes it and only that entry is parsed. An index written
    // otherwise is parsed from its start up to the entry.
    struct Entry {
        QString file;
        bool relative = true;
        QString motion;
        int level = -1;
        qint64 points = 0;
    } top;
    // The children of the "Scan" element just read.
    const auto readEntry = [](QXmlStreamReader &xml) {
        Entry entry;
        while (xml.readNextStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("FilePath")) {
                entry.relative = xml.attributes().value(QLatin1String("relative")) != QLatin1String("false");
                entry.file = xml.readElementText().trimmed();
            } else if (name == QLatin1String("Motion")) {
                entry.motion = xml.readElementText();
            } else if (name == QLatin1String("LevelOfDetail")) {
                bool ok = false;
                const int level = xml.readElementText().trimmed().toInt(&ok);
                entry.level = ok ? level : -1;
            } else if (name == QLatin1String("PointCount")) {
                entry.points = std::max<qint64>(0, xml.readElementText().trimmed().toLongLong());
            } else {
                xml.skipCurrentElement();
            }
        }
        return entry;
    };
    bool found = false;
    const qint64 size = file.size();
    const uchar *mapped = size > 0 && size < std::numeric_limits<int>::max() ? file.map(0, size) : nullptr;
    if (mapped) {
        const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(size));
        const int at = text.indexOf(QByteArrayLiteral("<LevelOfDetail>0</LevelOfDetail>"));
        const int from = at < 0 ? -1 : std::max(text.lastIndexOf("<Scan ", at), text.lastIndexOf("<Scan>", at));
        const int end = at < 0 ? -1 : text.indexOf("</Scan>", at);
        if (from >= 0 && end > at) {
            QXmlStreamReader one(QByteArray::fromRawData(text.constData() + from, end + 7 - from));
            if (one.readNextStartElement() && one.name() == QLatin1String("Scan")) {
                const Entry entry = readEntry(one);
                if (entry.level == 0 && !one.hasError()) {
                    top = entry;
                    found = true;
                }
            }
        }
        file.unmap(const_cast<uchar *>(mapped));
    }
    QXmlStreamReader xml(&file);
    while (!found && !xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Scan")) {
            const Entry entry = readEntry(xml);
            if (entry.level == 0) {
                top = entry;
                found = true;
            }
        }
    }
    if (!found) {
        return fail(xml.hasError() ? QStringLiteral("its level-of-detail index %1 cannot be read: %2")
                                         .arg(QDir::toNativeSeparators(lodIndex), xml.errorString())
                                   : QStringLiteral("its level-of-detail index lists no coarsest block"));
    }
    file.close();
    cv::Mat_<double> origin;
    cv::QString2Mat(top.motion, 4, 4).convertTo(origin, CV_64F);
    if (origin.rows != 4 || origin.cols != 4 || top.file.isEmpty()) {
        return fail(QStringLiteral("the coarsest block of its level-of-detail data has no place or file"));
    }
    // Block points are relative to the block's origin, in scan coordinates.
    const cv::Mat_<double> place = pose * origin;
    const QString path = top.relative && QFileInfo(top.file).isRelative()
                             ? QFileInfo(lodIndex).absolutePath() + QLatin1Char('/') + top.file
                             : top.file;
    zrd::ZRDReader reader;
    reader.setDecodeOnRequest(true); // a small file read once
    if (!reader.open(path)) {
        return fail(QStringLiteral("its level-of-detail block %1 cannot be read").arg(QDir::toNativeSeparators(path)));
    }
    int rows = 0;
    int cols = 0;
    reader.getBlockExtent(rows, cols);
    const qint64 stride = std::max<qint64>(1, top.points / kExtentSamples);
    std::vector<cv::Vec3d> sample;
    Outermost outermost;
    samplePlacedPoints(reader, rows, cols, stride, place, sample, outermost);
    reader.close();
    if (!robustExtent(std::move(sample), extent)) {
        return fail(QStringLiteral("its level-of-detail data holds no point"));
    }
    return true;
}

double fitRange(zrd::ZRDx &index)
{
    return viewRange(ConfigFileHandler::getInstance()->getDouble(QStringLiteral("ScanRange"), 30),
                     index.getScanCubeSizes());
}

bool aroundPose(const PointExtent &extent, const cv::Mat_<double> &pose, double range)
{
    for (int k = 0; k < 3; ++k) {
        if (!(extent.lo[k] >= pose(k, 3) - range && extent.hi[k] <= pose(k, 3) + range)) {
            return false;
        }
    }
    return true;
}

QHash<qint64, PointExtent> scanPointExtents(zrd::ZRDx &index, const QList<qint64> &ids, const QString &password,
                                            const std::function<bool()> &stopped)
{
    QHash<qint64, PointExtent> extents;
    for (qint64 id : ids) {
        if (stopped && stopped()) {
            break;
        }
        // The views leave these scans out: their points need not be read.
        if (index.getStatus(id) & (zrd::ZRDxBase::STATUS_DISABLED | zrd::ZRDxBase::STATUS_VIRTUAL)) {
            continue;
        }
        PointExtent extent;
        QString why;
        if (scanPointExtent(index, id, password, extent, &why)) {
            extents.insert(id, extent);
        } else {
            qWarning().noquote() << QStringLiteral("Standard views: where the points of scan %1 lie is unknown: %2")
                                        .arg(index.getScanName(id), why);
        }
    }
    return extents;
}

bool ExtentCache::find(const QString &scan, const QByteArray &fingerprint, PointExtent &extent) const
{
    const auto found = m_entries.constFind(scan);
    if (found == m_entries.constEnd() || found->fingerprint != fingerprint) {
        return false;
    }
    extent = found->extent;
    return true;
}

void ExtentCache::insert(const QString &scan, const QByteArray &fingerprint, const PointExtent &extent)
{
    m_entries.insert(scan, Entry{fingerprint, extent});
}

QHash<qint64, PointExtent> viewPointExtents(zrd::ZRDx &index, const QList<qint64> &ids, const QString &password,
                                            ExtentCache *cache)
{
    QHash<qint64, PointExtent> extents;
    const double range = fitRange(index);
    const cv::Mat_<double> projectMotion = index.getProjectMotion();
    for (qint64 id : ids) {
        if (index.getStatus(id) & (zrd::ZRDxBase::STATUS_DISABLED | zrd::ZRDxBase::STATUS_VIRTUAL)) {
            continue;
        }
        const cv::Mat_<double> pose = index.getScanMotion(id, projectMotion);
        const QString container = QFileInfo(index.getScanFilePath(id)).absoluteFilePath();
        // The attribute itself: getUuid would give a scan without one a new one.
        const QUuid uuid(index.getScanElement(id).attribute(QStringLiteral("uuid")));
        const QString lodIndex = uuid.isNull() ? QString() : lodIndexPath(index.getFilePath(), uuid);
        PointExtent extent;
        QByteArray fingerprint;
        if (cache && pose.rows == 4 && pose.cols == 4) {
            const auto stamp = [&fingerprint](const QString &path) {
                const QByteArray file = qvplatform::fileStamp(path);
                fingerprint += path.toUtf8() + ' ' + (file.isEmpty() ? QByteArray("-") : file) + '\n';
            };
            stamp(container);
            stamp(lodIndex);
            int rows = 0;
            int cols = 0;
            index.getRowColCount(id, rows, cols);
            fingerprint += QByteArray::number(index.getPointCount(id)) + ' ' + QByteArray::number(rows) + ' ' +
                           QByteArray::number(cols) + ' ' + QByteArray::number(range, 'g', 17);
            for (int k = 0; k < 16; ++k) {
                fingerprint += ' ' + QByteArray::number(pose(k / 4, k % 4), 'g', 17);
            }
            if (cache->find(container, fingerprint, extent)) {
                extents.insert(id, extent);
                continue;
            }
        }
        QString why;
        bool found = !lodIndex.isEmpty() && lodPointExtent(lodIndex, pose, extent, nullptr) &&
                     aroundPose(extent, pose, range);
        if (!found) {
            found = scanPointExtent(index, id, password, extent, &why);
        }
        if (!found) {
            qWarning().noquote() << QStringLiteral("Standard views: where the points of scan %1 lie is unknown: %2")
                                        .arg(index.getScanName(id), why);
            continue;
        }
        extents.insert(id, extent);
        if (cache && !fingerprint.isEmpty()) {
            cache->insert(container, fingerprint, extent);
        }
    }
    return extents;
}

double boundedResolution(const cv::Vec3d &extent, double resolution, double tilePixels)
{
    const auto fits = [&](double r) {
        const double w = r * tilePixels;
        return gridTiles(extent[0], extent[1], w) <= kMaxViewTiles &&
               gridTiles(extent[0], extent[2], w) <= kMaxViewTiles &&
               gridTiles(extent[1], extent[2], w) <= kMaxViewTiles;
    };
    if (!(resolution > 0) || !(tilePixels > 0) || fits(resolution)) {
        return resolution;
    }
    for (int exponent = int(std::floor(std::log10(resolution))); exponent < 300; ++exponent) {
        for (double step : {1.0, 2.0, 5.0}) {
            const double r = step * std::pow(10.0, exponent);
            if (r > resolution && fits(r)) {
                return r;
            }
        }
    }
    return resolution;
}

double viewRange(double scanRange, const QList<double> &cubeSizes)
{
    double largest = 0;
    for (double size : cubeSizes) {
        largest = std::max(largest, size);
    }
    return std::max(scanRange, std::sqrt(3.0) * largest);
}

double tileResolution(int projectType)
{
    auto config = ConfigFileHandler::getInstance();
    double resolution = config->getDouble(QStringLiteral("TileResolution"), 0.005);
    switch (projectType) {
    case 0:
        resolution = config->getDouble(QStringLiteral("TileResolutionHandheld"), 0.001);
        break;
    case 2:
        resolution = config->getDouble(QStringLiteral("TileResolutionMobil"), 0.1);
        break;
    case 3:
        resolution = config->getDouble(QStringLiteral("TileResolutionAirborne"), 1.0);
        break;
    case 4:
        resolution = config->getDouble(QStringLiteral("TileResolutionBrevask"), 0.02);
        break;
    case 5:
        resolution = config->getDouble(QStringLiteral("TileResolutionNavvis"), 0.01);
        break;
    default:
        break;
    }
    return resolution;
}

QStringList viewFiles(const QvpFileHandler &qvp)
{
    QString folder = qvp.getOrthoFolder();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    const QString prefix = ConfigFileHandler::getInstance()->getBool(QStringLiteral("Section_NamePrefix"), false)
                               ? QFileInfo(qvp.getPath()).completeBaseName() + QLatin1Char('_')
                               : QString();
    // Each standard reference's file is read once for the view its first
    // sheet shows; the first reference showing a view is that view's file.
    QStringList refNames;
    QStringList refPaths;
    QList<bool> refStandard;
    qvp.getLayoutReferences(refNames, refPaths, refStandard, 0, true);
    QList<int> refProjections;
    for (const QString &path : refPaths) {
        refProjections << firstSheetProjection(path);
    }
    QStringList files;
    for (const StandardLayout &standard : kStandardLayouts) {
        const int found = refProjections.indexOf(standard.projection);
        files << (found >= 0 ? refPaths.at(found) : folder + prefix + QLatin1String(standard.fileName));
    }
    return files;
}

QList<std::shared_ptr<ElementBaseSection>> build(zrd::ZRDx &index, const QvpFileHandler &qvp,
                                                 const QHash<qint64, PointExtent> *pointExtents, QStringList *notes)
{
    QList<std::shared_ptr<ElementBaseSection>> jobs;
    auto config = ConfigFileHandler::getInstance();

    const QStringList inputFiles{index.getFilePath()};
    const QList<qint64> ids = index.getScanIDs();
    const cv::Mat_<double> projectMotion = index.getProjectMotion();
    const QList<cv::Mat_<double>> motions = index.getScanMotions(projectMotion);
    const QStringList names = index.getScanNames();
    const double range = fitRange(index);

    const auto note = [notes](const QString &line) {
        if (notes) {
            *notes << line;
        }
    };
    QList<qint64> used;
    // The positions the views are fitted around: each scan's pose, or the
    // corners of where its points lie when those are not around its pose.
    // (Disabled and virtual scans keep their place in the box, as the
    // views' extent has always had them.)
    QList<cv::Mat_<double>> placed;
    for (int i = 0; i < motions.size() && i < ids.size(); ++i) {
        const int status = index.getStatus(ids[i]);
        if (status & (zrd::ZRDxBase::STATUS_DISABLED | zrd::ZRDxBase::STATUS_VIRTUAL)) {
            placed << motions[i];
            note(QStringLiteral("Scan %1 is not in the standard views: it is %2")
                     .arg(names.value(i), (status & zrd::ZRDxBase::STATUS_DISABLED) ? QStringLiteral("disabled")
                                                                                    : QStringLiteral("virtual")));
            continue;
        }
        if (motions[i].empty()) {
            qDebug().noquote() << names.value(i) << " motion empty";
            note(QStringLiteral("Scan %1 is not in the standard views: it has no pose").arg(names.value(i)));
            continue;
        }
        used << ids[i];
        const cv::Mat_<double> &pose = motions[i];
        const auto found = pointExtents ? pointExtents->constFind(ids[i]) : QHash<qint64, PointExtent>::const_iterator();
        const PointExtent *extent = pointExtents && found != pointExtents->constEnd() ? &found.value() : nullptr;
        if (extent && !aroundPose(*extent, pose, range)) {
            const cv::Vec3d at(pose(0, 3), pose(1, 3), pose(2, 3));
            // Every point is in the views but a few far strays, which are
            // named: the robust extent alone would cut off the top of a
            // sparse scan (a mast above a terrain survey). Where the points
            // lie is the centre of those the views hold: the robust extent
            // reaches out towards a stray.
            const KeptBox kept = keptBox(*extent);
            const cv::Vec3d centre = 0.5 * (kept.lo + kept.hi);
            // The pose is where the scan is placed in the project, which is
            // not always where its file placed the scanner (a converter that
            // found the points elsewhere placed it by them, a registration
            // moved it).
            note(QStringLiteral("Scan %1: its points lie around (%2), %3 m from where the scan is placed (%4); the "
                                "standard views are fitted to its points")
                     .arg(names.value(i), position(centre), metres(cv::norm(centre - at)), position(at)));
            if (!kept.strays.empty()) {
                note(farStraysNote(names.value(i), kept.strays, centre, QStringLiteral("the standard views")));
            }
            placed << translation(kept.lo) << translation(kept.hi);
            continue;
        }
        placed << pose;
    }
    if (placed.isEmpty()) {
        placed = motions; // no pose at all: the box stays around the origin
    }

    const QStringList files = viewFiles(qvp);
    for (int v = 0; v < files.size(); ++v) {
        const StandardLayout &standard = kStandardLayouts[v];
        const QString &path = files[v];
        std::shared_ptr<ElementBaseSection> layout = QvpFileHandler::getLayoutSettings(
            inputFiles, qvp.getPath(), used, placed, names, path, standard.projection, range);
        if (!layout) {
            qWarning().noquote() << "standardlayouts::build" << " No layout for "
                                 << qvdefs::projection2QString(standard.projection);
            return {};
        }
        jobs << layout;
    }

    // Each refers to a neighbour: the top to the front, the others to the top.
    const QString references[] = {jobs[1]->getOutputFile(), jobs[0]->getOutputFile(), jobs[0]->getOutputFile()};
    for (int i = 0; i < jobs.size(); ++i) {
        jobs[i]->setStandardView(true);
        jobs[i]->setTime(i);
        jobs[i]->setReferenceLayout(references[i]);
    }

    bool anyReflection = true;
    bool anyColor = true;
    {
        qint64 points = 0;
        bool rectlinear = false;
        bool cube = false;
        bool inclinometer = false;
        index.getContentInfo(points, rectlinear, cube, anyReflection, anyColor, inclinometer);
    }
    // Every sheet the renderer makes of the scans (layout, elevation, and
    // reflectivity and colour where the scans have them), as the converter
    // makes the views, and every sheet the view was made with before: a
    // view computed again never loses a sheet it had.
    const quint64 viewSheets = qvdefs::renderedSheets(~quint64(0), anyReflection, anyColor);
    const double configured = tileResolution(qvp.getProjectType());
    const double tilePixels = double(config->getLong(QStringLiteral("TilePixel"), 1000)); // pixels
    // Scans far apart would give views of millions of tiles at the
    // configured pixel size: the pixels grow instead.
    QList<cv::Mat> corners;
    for (const cv::Mat_<double> &p : qAsConst(placed)) {
        corners << p;
    }
    const cv::Mat_<double> box = cv::getBoundingBox(corners, range);
    const cv::Vec3d extent = box.cols == 8 ? cv::Vec3d(box(0, 6) - box(0, 0), box(1, 6) - box(1, 0), box(2, 6) - box(2, 0))
                                           : cv::Vec3d(0, 0, 0);
    const double resolution = boundedResolution(extent, configured, tilePixels);
    if (resolution != configured) {
        note(QStringLiteral("The standard views span %1 m x %2 m x %3 m: their pixel size is %4 mm instead of %5 mm, "
                            "so that no view has more than %6 tiles")
                 .arg(metres(extent[0]), metres(extent[1]), metres(extent[2]))
                 .arg(resolution * 1000)
                 .arg(configured * 1000)
                 .arg(kMaxViewTiles));
    }
    for (const std::shared_ptr<ElementBaseSection> &layout : jobs) {
        layout->setTileRes(resolution);
        layout->setImgTileSize(resolution * tilePixels);
        layout->setFlags(layout->getFlags() & ~Element::RENAMEABLE);
        layout->setSheetTypes(viewSheets | madeSheets(layout->getOutputFile()));
        if (!anyReflection) {
            layout->setMixRefl(0);
        }
        if (!anyColor) {
            layout->setMixColor(0);
        }
    }
    return jobs;
}

} // namespace standardlayouts
