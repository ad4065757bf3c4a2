/*
 * Turns height points into single-line text files that another program reads, and posts a window
 * message after each one. writeElement stores a detached snapshot of the point and its parent in
 * the queue; run takes the entries out again, rebuilds the point, has the virtual getFileString
 * format the line and passes it to handOver. A subclass can therefore change the format and keep
 * the transport. One file is reused for every point, so the file must be complete before the
 * message goes out, and run leaves a gap before the next point replaces it.
 */
#include "plugins/PlugInExportQuintel.h"

#include "platform/WindowMessages.h"
#include "plugins/ExportRetry.h"

#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "files/AtomicFile.h"
#include "geometry/Motions.h"
#include "platform/AppFolders.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Counts retries after the first attempt: handOver tries up to 51 times with 50 pauses between.
constexpr int kRetries = 50;
// Gives the receiving program time to read one point before the next.
constexpr int kPacingMs = 250;
// How far along the box frame's third axis the second point of a layout
// point lies, in metres.
constexpr double kSightDistance = 1000.0;

// A detached copy of what the line needs of the parent: the whole scan or
// layout, of any other parent only its type.
std::shared_ptr<Element> parentCopy(const std::shared_ptr<Element> &parent)
{
    const int type = parent->getType();
    if (type == qvdefs::TYPE_SCAN || type == qvdefs::TYPE_SECTION) {
        std::shared_ptr<Element> copy = ElementFactory::getInstance()->createElement(type);
        if (copy) {
            parent->clone(copy);
            return copy;
        }
    }
    // Also reached for a scan or layout when the factory returns nothing. The casts in
    // getFileString fail on such a plain element, which makes it fall back to the identity matrix.
    auto stand = std::make_shared<Element>();
    stand->setType(type);
    return stand;
}

// Guards the element access and the 4x4 products in getFileString; an empty matrix fails the test
// too.
bool isMotion(const cv::Mat_<double> &m)
{
    return m.rows == 4 && m.cols == 4;
}

} // namespace

const char *const PlugInExportQuintel::FILE_NAME = "flexijet.tmp";
const char *const PlugInExportQuintel::MESSAGE_NAME = "WM_FLEXIJET_TO_EXTAPP_MESSAGE";
const char *const PlugInExportQuintel::REPLY_MESSAGE_NAME = "WM_EXTAPP_TO_FLEXIJET_MESSAGE";

std::shared_ptr<PlugInExportQuintel> PlugInExportQuintel::getInstance()
{
    static std::shared_ptr<PlugInExportQuintel> instance;
    if (!instance) {
        instance = makeConnector<PlugInExportQuintel>();
    }
    return instance;
}

PlugInExportQuintel::PlugInExportQuintel()
{
    const QString folder = handOverFolder();
    // Without a folder the path stays empty, which handOver treats as a failed write, instead of
    // becoming "/flexijet.tmp" in the root.
    setFilePath(folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(FILE_NAME));
    messageId = qvplatform::registerWindowMessage(QLatin1String(MESSAGE_NAME));
    if (messageId != 0) {
        qDebug().noquote() << "Register FLEXIJET MESSAGE: " << messageId;
    } else {
        qWarning().noquote() << "Failed to register FLEXIJET MESSAGE";
    }
    if (qvplatform::registerWindowMessage(QLatin1String(REPLY_MESSAGE_NAME)) == 0) {
        qWarning().noquote() << "Failed to register FLEXIJET MESSAGE";
    }
}

void PlugInExportQuintel::writeElement(std::shared_ptr<Element> element)
{
    // The cast also yields null for a null element, so this one test covers missing elements and
    // other types.
    const auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
    if (!point || point->getPoint3d().empty()) {
        return;
    }
    Entry entry;
    entry.type = point->getType();
    entry.xml = snapshotXml(point);
    entry.id = point->getUuid().toString();
    // A point without a parent is still queued; it ends later, when getFileString returns an empty
    // line and run skips it.
    if (const std::shared_ptr<Element> parent = point->getParent()) {
        entry.parent = parentCopy(parent);
    } else {
        qDebug().noquote() << "PlugInExportQuintel::writeElement" << " No Parent";
    }
    enqueue(std::move(entry));
}

void PlugInExportQuintel::removeElement(std::shared_ptr<Element> element)
{
    Q_UNUSED(element);
}

QString PlugInExportQuintel::number(double value)
{
    // The comparison also holds for negative zero, which is replaced by plain zero. 1.23456
    // becomes "1.2346".
    return QString::number(value == 0.0 ? 0.0 : value, 'f', 4);
}

QString PlugInExportQuintel::getFileString(std::shared_ptr<ElementHeightPoint> point)
{
    if (!point) {
        return QString();
    }
    const cv::Mat_<double> position = point->getPoint3d();
    if (position.empty() || position.total() < 3) {
        return QString();
    }
    // The fourth value 1 makes the translation part of the 4x4 box matrix act on the point.
    const cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << position(0), position(1), position(2), 1.0);
    const std::shared_ptr<Element> parent = point->getParent();
    const int parentType = parent ? parent->getType() : 0;
    double second[3] = {0.0, 0.0, 0.0};
    if (parentType == qvdefs::TYPE_SCAN) {
        qDebug().noquote() << "Parent is a scan";
        const auto scan = std::dynamic_pointer_cast<ElementScan>(parent);
        cv::Mat_<double> motion = scan ? scan->getMotion() : cv::Mat_<double>();
        if (!isMotion(motion)) {
            motion = cv::Mat_<double>::eye(4, 4);
        }
        for (int i = 0; i < 3; ++i) {
            // The last column of the pose is its translation, the scanner position. With the
            // identity as fallback the second point is the origin.
            second[i] = motion(i, 3);
        }
    } else if (parentType == qvdefs::TYPE_SECTION) {
        qDebug().noquote() << "Parent is a layout";
        const auto layout = std::dynamic_pointer_cast<ElementBaseSection>(parent);
        cv::Mat_<double> box = layout ? layout->getBoxProjectionM() : cv::Mat_<double>();
        if (!isMotion(box)) {
            box = cv::Mat_<double>::eye(4, 4);
        }
        // Into the box frame, along its third axis, and back by the inverse. With an identity box
        // the point (1, 2, 3) becomes (1, 2, 1003).
        cv::Mat_<double> q = box * p;
        q(2) += kSightDistance;
        const cv::Mat_<double> s = cv::getInverseMotion(box, false) * q;
        for (int i = 0; i < 3; ++i) {
            second[i] = s(i);
        }
    } else {
        qDebug().noquote() << "PlugInExportQuintel::getFileString" << " No Valid Parent";
        return QString();
    }
    // The six-argument form fills all places in one step, so the order of the numbers here is the
    // order in the line.
    return QStringLiteral("X=%1 Y=%2 Z=%3 X=%4 Y=%5 Z=%6")
        .arg(number(p(0)), number(p(1)), number(p(2)), number(second[0]), number(second[1]), number(second[2]));
}

void PlugInExportQuintel::run()
{
    runStarted();
    Entry entry;
    while (takeEntry(entry)) {
        const auto point = std::dynamic_pointer_cast<ElementHeightPoint>(rebuild(entry));
        const QString line = point ? getFileString(point) : QString();
        // Nothing was posted for such an entry, so no reader needs time and the next one is taken
        // at once.
        if (line.isEmpty() || !handOver(line)) {
            continue;
        }
        if (aborting()) {
            // The program ends: the points still queued are not handed over.
            endRun();
            return;
        }
        if (hasQueued()) {
            pause(kPacingMs);
        }
    }
}

bool PlugInExportQuintel::handOver(const QString &line)
{
    const QString path = getFilePath();
    // One line, UTF-8, no terminator; replaced whole, never written through
    // a link planted at the path.
    const QByteArray bytes = line.toUtf8();
    bool written = false;
    for (int left = kRetries;; --left) {
        QString error;
        // The order matters: an empty path stops before the folder is touched, and the folder must
        // exist before the file is written into it.
        if (!path.isEmpty() && qvplatform::ensurePrivateFolder(QFileInfo(path).absolutePath(), &error)
            && AtomicFile::writeFile(path, bytes, &error)) {
            written = true;
            break;
        }
        // An abort ends the retries early, so that closing the program does not wait for the
        // remaining pauses.
        if (left == 0 || aborting()) {
            break;
        }
        qWarning().noquote() << left << "Flexi File can not be opened: " << path << error;
        pause(kRetryPauseMs);
    }
    if (!written) {
        qWarning().noquote() << "Flexi File can not be written: " << path;
        emit emitError(ERROR_FILE);
        return false;
    }
    // Posted only after the file is complete, so the receiver finds the new line when it reacts.
    const int posted = qvplatform::postWindowMessage(messageId, 10, 0);
    qDebug().noquote() << "Transfer Flexi: " << line << posted << messageId;
    return true;
}
