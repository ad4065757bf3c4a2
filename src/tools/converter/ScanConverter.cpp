#include "ScanConverter.h"

#include "RemoveOnThrow.h"
#include "ScannerPlace.h"
#include "StandardLayouts.h"

#include "block/ScanLineBlock.h"
#include "container/ZrdTypes.h"
#include "crypto/PasswordCipher.h"
#include "index/ZRDx.h"
#include "matrix/MatText.h"
#include "plugins/pointlist/PointListSource.h"
#include "ptx/PtxSource.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"
#include "writer/ZRDWriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <system_error>

namespace {

// The point-list reader of the test plug-ins, compiled in.
class PointListReader : public PointListSource
{
public:
    bool isReader() override { return true; }
    QString getDescription() override { return QStringLiteral("Point List Files"); }
    QStringList getExtensions() override { return {QStringLiteral("ptl")}; }
};

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A scan name usable as a file name in the target folder.
QString fileNameFor(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QStringLiteral("scan");
    }
    return name;
}

// The first "<name>.zrd", "<name>_1.zrd", ... that neither exists nor is
// taken by this run.
QString freeContainerPath(const QString &folder, const QString &name, const QSet<QString> &taken)
{
    QString path = folder + QLatin1Char('/') + name + QStringLiteral(".zrd");
    for (int n = 1; exists(path) || taken.contains(path); ++n) {
        path = folder + QLatin1Char('/') + name + QStringLiteral("_%1.zrd").arg(n);
    }
    return path;
}

} // namespace

struct ScanConverter::Entry
{
    QString name;
    QString container;
    cv::Mat motion;
    int rows = 0;
    int cols = 0;
    qint64 points = 0;
    bool reflection = false;
    bool color = false;
    // How the scan was placed when its points did not lie around the
    // scanner's place in its file.
    Placement placement;
};

std::shared_ptr<ScanSource> ScanConverter::createReader(const QString &suffix)
{
    if (suffix == QLatin1String("ptx")) {
        return std::make_shared<PtxSource>();
    }
    if (suffix == QLatin1String("ptl")) {
        return std::make_shared<PointListReader>();
    }
    return nullptr;
}

bool ScanConverter::open(const QStringList &inputs, std::shared_ptr<ScanSourceProperties> props)
{
    source.reset();
    openedInputs.clear();
    properties = std::move(props);
    if (inputs.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: no input file");
        return false;
    }
    const QString suffix = QFileInfo(inputs.first()).suffix().toLower();
    std::shared_ptr<ScanSource> reader = createReader(suffix);
    if (!reader) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: no reader for files of type \"%1\"").arg(suffix);
        return false;
    }
    int status = ScanSource::OPEN_OK;
    m_openError.clear();
    // The reader starts its first block's parse as it opens the files: what
    // that cannot have (memory, a thread) fails the open saying so.
    try {
        reader->setProperties(properties);
        if (auto ptx = std::dynamic_pointer_cast<PtxSource>(reader)) {
            // Every scan opened here is read: its first block is parsed while
            // the file's lines are counted.
            ptx->setFirstBlockAtOpen(true);
        }
        reader->start();
        status = reader->openFiles(inputs);
    } catch (...) {
        const QString why = resourceShortage();
        if (why.isEmpty()) {
            throw;
        }
        // Said once, by the caller, which knows how its run ends.
        m_openError = QStringLiteral("%1 while opening %2").arg(why, QDir::toNativeSeparators(inputs.first()));
        return false;
    }
    if (status != ScanSource::OPEN_OK) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: the input files do not open (status %1)").arg(status);
        return false;
    }
    source = reader;
    openedInputs = inputs;
    return true;
}

QString ScanConverter::resourceShortage()
{
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return QStringLiteral("out of memory");
    } catch (const cv::Exception &e) {
        return e.code == cv::Error::StsNoMem ? QStringLiteral("out of memory") : QString();
    } catch (const std::system_error &e) {
        // What the system answers when it has no thread (or no memory for
        // one's stack) left.
        return e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory
                   ? QStringLiteral("cannot start a thread")
                   : QString();
    } catch (...) {
        return QString();
    }
}

int ScanConverter::scanCount() const
{
    return source ? source->getScanCount() : 0;
}

bool ScanConverter::convertScan(int position, const QString &container, const QString &shownName, Entry &entry)
{
    // The scan is written as its file gives it. When its points turn out
    // not to lie around the scanner's place in the file, it is written
    // again in the scanner's frame, the pose taking up the difference.
    std::vector<scannerplace::GridPoint> sample;
    if (!writeScan(position, container, shownName, nullptr, &sample, entry)) {
        return false;
    }
    const cv::Matx44d header(cv::Mat_<double>(entry.motion));
    Placement placement;
    if (!placeScan(sample, header, placement)) {
        return true;
    }
    sample = std::vector<scannerplace::GridPoint>();
    if (!writeScan(position, container, shownName, &placement, nullptr, entry)) {
        return false;
    }
    entry.motion = cv::Mat(cv::Mat_<double>(placement.pose));
    entry.placement = placement;
    return true;
}

bool ScanConverter::placeScan(const std::vector<scannerplace::GridPoint> &sample, const cv::Matx44d &header,
                              Placement &placement)
{
    // Far strays (a point kilometres off) are left out of finding the
    // place, and named.
    std::vector<cv::Vec3d> strays;
    const std::vector<scannerplace::GridPoint> kept = scannerplace::withoutFarStrays(sample, &strays);
    if (kept.empty()) {
        return false;
    }
    // The median per axis: where most points lie (a scanner's points crowd
    // around it), whatever a few far returns do.
    cv::Vec3d median;
    std::vector<double> axis(kept.size());
    for (int a = 0; a < 3; ++a) {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            axis[i] = kept[i].p[a];
        }
        std::nth_element(axis.begin(), axis.begin() + std::ptrdiff_t(axis.size() / 2), axis.end());
        median[a] = axis[axis.size() / 2];
    }
    const auto within = [](const cv::Vec3d &a, const cv::Vec3d &b) {
        return std::abs(a[0] - b[0]) < kScannerReach && std::abs(a[1] - b[1]) < kScannerReach &&
               std::abs(a[2] - b[2]) < kScannerReach;
    };
    if (!std::isfinite(median[0]) || !std::isfinite(median[1]) || !std::isfinite(median[2]) ||
        within(median, cv::Vec3d(0.0, 0.0, 0.0))) {
        return false;
    }
    // Where the scanner stood in the file's coordinates; where the grid
    // does not show that place, the median.
    cv::Vec3d place = median;
    if (!scannerplace::estimate(kept, place)) {
        qDebug().noquote() << QStringLiteral("ZrdConverter: the grid does not show where the scanner stood; the "
                                             "median of its points is taken");
        place = median;
    }
    const cv::Vec3d headerPlace(header(0, 3), header(1, 3), header(2, 3));
    if (headerPlace != cv::Vec3d(0.0, 0.0, 0.0) && within(place, headerPlace)) {
        // The points lie around the place the header gives the scanner: the
        // file holds them already transformed by the header, and they go
        // back into the scanner's frame under it.
        placement.kind = Placement::WorldUnderHeader;
        placement.pose = header;
        placement.toContainer = header.inv(cv::DECOMP_SVD);
        placement.place = headerPlace;
        return true;
    }
    // The scan is placed where its scanner stood, to the millimetre: points
    // p - c under the pose M T(c) keep their places.
    cv::Vec3d c;
    for (int a = 0; a < 3; ++a) {
        c[a] = std::round(place[a] * 1000.0) / 1000.0;
    }
    placement.kind = Placement::AroundPoints;
    placement.filePlace = headerPlace;
    placement.strays = strays;
    placement.centre = median;
    placement.toContainer = cv::Matx44d(1, 0, 0, -c[0], 0, 1, 0, -c[1], 0, 0, 1, -c[2], 0, 0, 0, 1);
    placement.pose = header * cv::Matx44d(1, 0, 0, c[0], 0, 1, 0, c[1], 0, 0, 1, c[2], 0, 0, 0, 1);
    placement.place = c;
    return true;
}

bool ScanConverter::writeScan(int position, const QString &container, const QString &shownName,
                              const Placement *placement, std::vector<scannerplace::GridPoint> *sample,
                              Entry &entry)
{
    const ScanSourceProperties &p = *properties;
    const double version = p.value(QStringLiteral("ssp_zrdcompression")).toDouble();
    const double maxError = p.value(QStringLiteral("ssp_maxerror")).toDouble();
    const double multiplier = p.value(QStringLiteral("ssp_unitMultiplier")).toDouble();
    const bool useColor = p.value(QStringLiteral("ssp_useColor"), true).toBool();
    const QString crypto = p.value(QStringLiteral("ssp_zrdcrypto")).toString().trimmed();
    const bool enciphered = !crypto.isEmpty() && crypto.toLower() != QLatin1String(zrd::cryptTypeNone());

    zrd::ZRDWriter writer(float(version), 9);
    writer.setQuanti(2.0 * maxError);
    if (enciphered) {
        writer.setCryptType(crypto);
        writer.setPassword(p.value(QStringLiteral("ssp_zrdEncrPWD")).toString());
    }
    if (!writer.createNewZRDFile(container, false)) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: can not write %1").arg(shownName);
        return false;
    }
    const int opened = source->openScan(position);
    if (opened == ScanSource::OPEN_SCAN_NO_MEMORY) {
        throw std::bad_alloc(); // said as out of memory, as any other shortage
    }
    if (opened == ScanSource::OPEN_SCAN_SKIP) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: scan %1 does not open (status %2)").arg(position).arg(opened);
        return false;
    }
    source->getScanSize(position, entry.rows, entry.cols);
    cv::Mat motion;
    source->getScanMotion(position, motion);
    if (motion.rows != 4 || motion.cols != 4) {
        motion = cv::Mat::eye(4, 4, CV_64F);
    }
    motion.convertTo(entry.motion, CV_64F);
    for (int r = 0; r < 3; ++r) {
        entry.motion.at<double>(r, 3) *= multiplier;
    }
    entry.points = 0;
    entry.reflection = false;
    entry.color = false;
    // The valid points of every stride-th row and column: at most about
    // kSamplePoints, each row and column of them with a few hundred.
    const double cells = double(std::max(entry.rows, 0)) * double(std::max(entry.cols, 0));
    const int stride = std::max(1, int(std::ceil(std::sqrt(cells / double(kSamplePoints)))));

    bool ok = true;
    for (;;) {
        if (m_stop && m_stop->load()) {
            ok = false;
            break;
        }
        auto block = std::make_shared<zrd::ScanLineBlock>();
        const int status = source->readBlock(position, block);
        if (!block) {
            if (status == ScanSource::READ_NO_MEMORY) {
                throw std::bad_alloc(); // said as out of memory, as any other shortage
            }
            if (status != ScanSource::READ_END) {
                qWarning().noquote() << QStringLiteral("ZrdConverter: scan %1 could not be read (status %2)")
                                            .arg(position)
                                            .arg(status);
                ok = false;
            }
            break;
        }
        if (status == ScanSource::READ_END) {
            break;
        }
        if (status != 0 || block->startRow < 0 || block->startCol < 0 || block->endRow >= entry.rows ||
            block->endCol >= entry.cols || block->X.empty()) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: scan %1 gave a block outside its grid").arg(position);
            ok = false;
            break;
        }
        if (multiplier != 1.0) {
            block->X *= multiplier;
            block->Y *= multiplier;
            block->Z *= multiplier;
        }
        // A reader that gives no validity: a sample at exactly (0, 0, 0)
        // holds no point, as the container writer takes it.
        if (block->valid.empty() && block->X.size() == block->Y.size() && block->X.size() == block->Z.size()) {
            cv::Mat_<uchar> valid = (block->X != 0.0) | (block->Y != 0.0) | (block->Z != 0.0);
            block->valid = valid / 255;
        }
        // Only the valid samples move: the others keep the coordinates the
        // file gave them, so that a block's range stays that of its points.
        // A translation first, then the turn: the digits of world
        // coordinates go before the products are taken.
        if (placement && block->X.size() == block->valid.size() && block->Y.size() == block->valid.size() &&
            block->Z.size() == block->valid.size()) {
            // The scanner's place goes to the container's origin.
            const cv::Matx44d &m = placement->toContainer;
            const cv::Vec3d &at = placement->place;
            for (int r = 0; r < block->valid.rows; ++r) {
                double *x = block->X[r], *y = block->Y[r], *z = block->Z[r];
                const uchar *v = block->valid[r];
                for (int c = 0; c < block->valid.cols; ++c) {
                    if (!v[c]) {
                        continue;
                    }
                    const double dx = x[c] - at[0], dy = y[c] - at[1], dz = z[c] - at[2];
                    x[c] = m(0, 0) * dx + m(0, 1) * dy + m(0, 2) * dz;
                    y[c] = m(1, 0) * dx + m(1, 1) * dy + m(1, 2) * dz;
                    z[c] = m(2, 0) * dx + m(2, 1) * dy + m(2, 2) * dz;
                }
            }
        }
        if (sample && block->X.size() == block->valid.size() && block->Y.size() == block->valid.size() &&
            block->Z.size() == block->valid.size()) {
            for (int r = 0; r < block->valid.rows; ++r) {
                const int row = block->startRow + r;
                if (row % stride != 0) {
                    continue;
                }
                for (int c = 0; c < block->valid.cols; ++c) {
                    const int col = block->startCol + c;
                    if (block->valid(r, c) && col % stride == 0) {
                        sample->push_back({row, col, cv::Vec3d(block->X(r, c), block->Y(r, c), block->Z(r, c))});
                    }
                }
            }
        }
        if (!useColor) {
            block->color.release();
        }
        entry.reflection = entry.reflection || !block->refl.empty();
        entry.color = entry.color || !block->color.empty();
        if (writer.writeScanLineBlock(block) < 0) {
            if (writer.outOfMemory()) {
                // Ends the run as out of memory (run() says so).
                source->endRead();
                source->closeScan(position);
                throw std::bad_alloc();
            }
            qWarning().noquote() << QStringLiteral("ZrdConverter: can not write %1").arg(shownName);
            ok = false;
            break;
        }
        entry.points += cv::countNonZero(block->valid);
    }
    source->endRead();
    source->closeScan(position);
    if (!ok) {
        return false;
    }
    if (!writer.close()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: can not write %1").arg(shownName);
        return false;
    }
    return true;
}

ScanConverter::Result ScanConverter::convert(const QList<int> &positions, const QString &indexPath,
                                             const std::function<void(int, int, const QString &, const QString &)> &progress)
{
    QList<Target> targets;
    for (const int position : positions) {
        Target t;
        t.position = position;
        t.id = position;
        targets << t;
    }
    return run(targets, indexPath, progress);
}

ScanConverter::Result ScanConverter::convert(const QList<Item> &items, const QString &indexPath,
                                             const std::function<void(int, int, const QString &, const QString &)> &progress)
{
    const QString folder = QFileInfo(indexPath).absolutePath();
    QList<Target> targets;
    for (int i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        const QFileInfo output(item.output);
        // Containers go beside the index and nowhere else.
        if (item.input.isEmpty() || !output.isAbsolute() || output.absolutePath() != folder ||
            !output.fileName().endsWith(QLatin1String(".zrd")) || output.completeBaseName().isEmpty()) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: output %1 is no container beside the scan index")
                                        .arg(item.output.left(260));
            return Result();
        }
        Target t;
        t.input = item.input;
        t.position = item.position;
        t.requested = item.output;
        t.id = i;
        targets << t;
    }
    return run(targets, indexPath, progress);
}

ScanConverter::Result ScanConverter::run(const QList<Target> &targets, const QString &indexPath,
                                         const std::function<void(int, int, const QString &, const QString &)> &progress)
{
    Result result;
    if (!source || !properties) {
        return result;
    }
    const ScanSourceProperties &p = *properties;
    const double maxError = p.value(QStringLiteral("ssp_maxerror")).toDouble();
    const double multiplier = p.value(QStringLiteral("ssp_unitMultiplier")).toDouble();
    const QString crypto = p.value(QStringLiteral("ssp_zrdcrypto")).toString().trimmed();
    const bool enciphered = !crypto.isEmpty() && crypto.toLower() != QLatin1String(zrd::cryptTypeNone());
    QString password = p.value(QStringLiteral("ssp_zrdEncrPWD")).toString();
    if (!std::isfinite(maxError) || maxError <= 0.0) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: ssp_maxerror must be a positive number");
        return result;
    }
    if (!std::isfinite(multiplier) || multiplier <= 0.0) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: ssp_unitMultiplier must be a positive number");
        return result;
    }
    if (enciphered && password.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: enciphered containers need a password");
        return result;
    }
    // Each item's input is opened alone when the items move on to it.
    auto openFor = [this](const Target &t) {
        if (t.input.isEmpty() || openedInputs == QStringList{t.input}) {
            return true;
        }
        return open({t.input}, properties);
    };
    QSet<QPair<QString, int>> seen;
    for (const Target &t : targets) {
        if (!openFor(t)) {
            return result;
        }
        const int count = source->getScanCount();
        if (t.position < 0 || t.position >= count) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: scan position %1 is not among the %2 scans of the input")
                                        .arg(t.position)
                                        .arg(count);
            return result;
        }
        if (seen.contains({t.input, t.position})) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: scan position %1 is listed twice").arg(t.position);
            return result;
        }
        seen.insert({t.input, t.position});
    }

    const QString folder = QFileInfo(indexPath).absolutePath();
    QSet<QString> taken;
    QList<Entry> entries;
    auto removeWritten = [&]() {
        for (const QString &path : qAsConst(result.containers)) {
            QFile::remove(path);
        }
        result.containers.clear();
    };
    // An exception out of the run (memory, in writing the index) takes the
    // containers with it too.
    const RemoveOnThrow removeOnThrow(removeWritten);
    int done = 0;
    for (const Target &t : targets) {
        if (!openFor(t)) {
            removeWritten();
            password.fill(QChar(0));
            return result;
        }
        const int position = t.position;
        Entry entry;
        entry.name = source->getScanName(position);
        const QString baseName =
            t.requested.isEmpty() ? fileNameFor(entry.name) : QFileInfo(t.requested).completeBaseName();
        // Written under a name the import's folder watch does not count,
        // then renamed: a container appears complete or not at all.
        QString target = freeContainerPath(folder, baseName, taken);
        const QString part = folder + QStringLiteral("/.%1.%2.part")
                                          .arg(QFileInfo(target).fileName())
                                          .arg(QCoreApplication::applicationPid());
        // Out of memory, or a thread the system refuses, ends the run like
        // any failed scan, saying so: the part file and the containers
        // written so far go.
        bool converted = false;
        if (m_beforeWrite && (!m_beforeWrite(part) || !m_beforeWrite(target))) {
            removeWritten();
            password.fill(QChar(0));
            return result;
        }
        try {
            converted = convertScan(position, part, target, entry);
        } catch (...) {
            const QString why = resourceShortage();
            if (why.isEmpty()) {
                QFile::remove(part);
                throw;
            }
            // Said once, by the caller, which knows how its run ends.
            result.error = QStringLiteral("%1 while converting scan %2").arg(why, entry.name);
        }
        bool placed = false;
        for (int attempt = 0; converted && !placed && attempt < 100; ++attempt) {
            if (m_beforePlace && !m_beforePlace(part, target)) {
                break;
            }
            placed = QFile::rename(part, target);
            if (!placed) {
                if (!exists(target)) {
                    qWarning().noquote() << QStringLiteral("ZrdConverter: can not write %1").arg(target);
                    break;
                }
                taken.insert(target);
                target = freeContainerPath(folder, baseName, taken);
                if (m_beforeWrite && !m_beforeWrite(target)) {
                    break;
                }
            }
        }
        QFile::remove(part);
        if (!placed) {
            removeWritten();
            password.fill(QChar(0));
            return result;
        }
        taken.insert(target);
        result.containers << target;
        entry.container = target;
        if (entry.placement.kind != Placement::AsGiven) {
            const auto xyz = [](const cv::Vec3d &p) {
                return QStringLiteral("%1, %2, %3").arg(p[0], 0, 'f', 3).arg(p[1], 0, 'f', 3).arg(p[2], 0, 'f', 3);
            };
            const QString at = xyz(entry.placement.place);
            result.notes << (entry.placement.kind == Placement::AroundPoints
                                 ? QStringLiteral("Scan %1: its points do not lie around where its file places the "
                                                  "scanner, (%2); the scan is placed where they show it stood, (%3) "
                                                  "in the file's coordinates")
                                       .arg(entry.name, xyz(entry.placement.filePlace), at)
                                 : QStringLiteral("Scan %1: its points lie around the place its file's header gives "
                                                  "the scanner, (%2): they are taken as given in those coordinates, "
                                                  "the header not applied to them again")
                                       .arg(entry.name, at));
            if (!entry.placement.strays.empty()) {
                result.notes << standardlayouts::farStraysNote(entry.name, entry.placement.strays,
                                                               entry.placement.centre,
                                                               QStringLiteral("finding where the scanner stood"));
            }
        }
        entries << entry;
        ++done;
        if (progress) {
            progress(done, int(targets.size()), entry.name, target);
        }
    }

    // The partial index: one entry per container, id = position.
    zrd::ZRDx index;
    index.create(indexPath);
    const float version = float(p.value(QStringLiteral("ssp_zrdcompression")).toDouble());
    const QString hash = enciphered ? QString::fromStdString(cv::buildPasswordHash(password.toUtf8().toStdString()))
                                    : QString();
    password.fill(QChar(0));
    QDomDocument doc;
    auto textElement = [&doc](QDomElement parent, const QString &tag, const QString &text) {
        QDomElement e = doc.createElement(tag);
        e.appendChild(doc.createTextNode(text));
        parent.appendChild(e);
        return e;
    };
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        const qint64 id = targets[i].id;
        QDomElement scan = index.getScanElement(id);
        doc = scan.ownerDocument();
        QDomElement path = textElement(scan, QStringLiteral("FilePath"), QFileInfo(e.container).fileName());
        path.setAttribute(QStringLiteral("relative"), QStringLiteral("true"));
        path.setAttribute(QStringLiteral("type"), QStringLiteral("zrd"));
        textElement(scan, QStringLiteral("Name"), e.name);
        textElement(scan, QStringLiteral("Motion"), cv::mat2QString(e.motion));
        textElement(scan, QStringLiteral("PointCount"), QString::number(e.points));
        textElement(scan, QStringLiteral("RowCount"), QString::number(e.rows));
        textElement(scan, QStringLiteral("ColCount"), QString::number(e.cols));
        QDomElement cryptoElement = doc.createElement(QStringLiteral("Crypto"));
        cryptoElement.setAttribute(QStringLiteral("type"), enciphered ? crypto : QString::fromLatin1(zrd::cryptTypeNone()));
        if (enciphered) {
            cryptoElement.setAttribute(QStringLiteral("hash"), hash);
        }
        scan.appendChild(cryptoElement);
        index.setDataTypes(id, zrd::LAYER_X);
        if (e.reflection) {
            index.setDataTypes(id, zrd::LAYER_REFL);
        }
        if (e.color) {
            index.setDataTypes(id, zrd::LAYER_COLOR);
        }
        index.setDataTypes(id, zrd::LAYER_VALID);
        index.setCompression(id, version);
    }
    // An empty file at the index path is the import's placeholder, not an
    // index worth a backup.
    const QFileInfo indexInfo(indexPath);
    if (indexInfo.isFile() && indexInfo.size() == 0) {
        QFile::remove(indexPath);
    }
    if (!index.saveZRDxXMLFile(indexPath)) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: can not write the scan index %1").arg(indexPath);
        removeWritten();
        return result;
    }
    result.ok = true;
    return result;
}
