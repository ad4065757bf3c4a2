// The element and crash records of the usage statistics: which kinds of
// element were made and with which settings, and whether a new crash dump
// appeared.
#include "StatisticsHandler.h"

#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/ExportTypes.h"
#include "defs/Units.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementMerger.h"
#include "elements/product/ElementWeb.h"
#include "files/XMLFileHandler.h"

#include <QFileInfo>
#include <QMap>
#include <QUuid>

namespace {

// parseStoredTime takes the stored text apart at the dots and reads the fields in this order, so
// the two must change together. Milliseconds are not kept, which recordCrash has to allow for when
// it compares times.
const QString kTimeFormat = QStringLiteral("yyyy.MM.dd.hh.mm.ss");
const QString kCrashDump = QStringLiteral("Quarvind64.dmp");

// The name at an index of a fixed list; empty outside it.
QString nameAt(const QStringList &names, int index)
{
    // Codes below zero or past the end give an empty name, and the callers then leave the detail
    // out instead of counting it under a wrong name.
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

// Export-format name of an export code: the format's statistics name, else
// its extension.
QString exportName(int code)
{
    // A code without a format yields an empty name, which recordExport skips.
    const qvdefs::ExportFormat *format = qvdefs::exportFormat(code);
    if (!format) {
        return QString();
    }
    return QLatin1String(format->statisticsName ? format->statisticsName : format->extension);
}

// "yyyy.MM.dd.hh.mm.ss" as a local time; invalid unless it has six parts
// that form a date and a time.
QDateTime parseStoredTime(const QString &text)
{
    // Five parts such as "2024.03.05.14.07" are refused; parts after the sixth are ignored.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 6) {
        return QDateTime();
    }
    int v[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // The base is fixed at 10, so a padded "08" reads as 8 and not as a faulty octal number.
        v[i] = parts.at(i).toInt(&ok, 10);
        if (!ok) {
            return QDateTime();
        }
    }
    const QDate date(v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5], 0);
    // Numbers alone are not enough: month 13 or hour 25 passes toInt and is stopped here.
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace

// Finds the child that holds one group of details, such as "Units", below the element type's own
// node, so that each type keeps its own figures. The result is a null element when createXPath
// returns no node.
QDomElement StatisticsHandler::detailNode(QDomElement typeNode, const QString &name)
{
    const QList<QDomNode> nodes = monthDocument->createXPath(typeNode, QLatin1Char('/') + name);
    return nodes.isEmpty() ? QDomElement() : nodes.first().toElement();
}

// Counts one element under its type and then the settings that matter for that type. The queue
// holds a pointer to the element, so the settings are read when the pair is applied, not when it
// was queued. The pointer must not be null.
void StatisticsHandler::recordElement(std::shared_ptr<Element> element, QString xpath)
{
    const int type = element->getType();
    // Types outside countedTypes leave the document untouched.
    if (!countedTypes.contains(type)) {
        return;
    }
    // The name becomes an XML tag and a step of the XPath, where a space is not allowed: "A B" is
    // recorded as "A_B".
    QString name = element->typeName().replace(QLatin1Char(' '), QLatin1Char('_'));
    // Only the name changes here. The type stays TYPE_SECTION, so a layout gets the same details
    // as a section, but below its own node.
    if (type == qvdefs::TYPE_SECTION && element->getProjection() != qvdefs::PROJECTION_TOP) {
        name = QStringLiteral("Layout");
    }
    const QList<QDomNode> nodes = monthDocument->getXPathDom(xpath + QLatin1Char('/') + name);
    if (nodes.isEmpty()) {
        return;
    }
    // A QDomElement is a handle on shared data, so changes made through this copy land in the
    // month's document.
    QDomElement node = nodes.first().toElement();
    // Counted before the details, so an element whose cast fails below still appears in the total
    // of its type.
    addCount(node, kCount, 1);

    switch (type) {
    case qvdefs::TYPE_SECTION:
    case qvdefs::TYPE_CYLINDRICALSECTION:
    case qvdefs::TYPE_POLYSECTION:
    case qvdefs::TYPE_CURVESECTION:
        recordUnits(node, element);
        recordExport(node, element);
        recordImageResolution(node, element);
        recordImageFileFormat(node, element);
        break;
    case qvdefs::TYPE_MESH:
        recordUnits(node, element);
        recordExport(node, element);
        break;
    case qvdefs::TYPE_MERGER:
        recordUnits(node, element);
        recordExport(node, element);
        if (const auto merger = std::dynamic_pointer_cast<ElementMerger>(element)) {
            addCount(detailNode(node, QStringLiteral("ImageFileFormat")),
                     qvdefs::imageFormat2Suffix(merger->getImgExt()), 1);
        }
        break;
    case qvdefs::TYPE_WEB:
        if (const auto web = std::dynamic_pointer_cast<ElementWeb>(element)) {
            static const QStringList panoramaKinds = {QStringLiteral("none"), QStringLiteral("planar"),
                                                      QStringLiteral("bubble"), QStringLiteral("pointcloud")};
            // The position in the list is the code's meaning: 2 gives "bubble", 4 gives an empty
            // name and no Panorama entry. A new kind must go at the position of its code.
            const QString kind = nameAt(panoramaKinds, web->getPanoViewType());
            if (!kind.isEmpty()) {
                addCount(detailNode(node, QStringLiteral("Panorama")), kind, 1);
            }
            // Adds the number of files, not 1: a web element with three custom files raises the
            // count by 3.
            addCount(detailNode(node, QStringLiteral("ExternFiles")), kCount, web->getCustomFiles().size());
        }
        recordExport(node, element);
        break;
    case qvdefs::TYPE_REGISTRATION: {
        QList<std::shared_ptr<ElementScan>> scans;
        for (const auto &child : element->getChildren(qvdefs::TYPE_SCAN, true)) {
            if (auto scan = std::dynamic_pointer_cast<ElementScan>(child)) {
                scans.append(scan);
            }
        }
        int activeScans = 0;
        for (const auto &scan : scans) {
            // Either flag alone is enough to leave a scan out; it counts only when both bits are
            // clear.
            if ((scan->getRegStatus() & (ElementScan::REG_DISABLED | ElementScan::REG_VIRTUAL)) == 0) {
                ++activeScans;
            }
        }
        addCount(detailNode(node, QStringLiteral("Scans")), kCount, activeScans);
        break;
    }
    case qvdefs::TYPE_CLOUDEXPORT:
        if (const auto cloud = std::dynamic_pointer_cast<ElementCloudExport>(element)) {
            static const QStringList filters = {QStringLiteral("scanpoints"), QStringLiteral("octree"),
                                                QStringLiteral("elevation"), QStringLiteral("separatescans")};
            const QString filter = nameAt(filters, cloud->getFilterType());
            if (!filter.isEmpty()) {
                addCount(detailNode(node, QStringLiteral("Filter")), filter, 1);
            }
        }
        recordExport(node, element);
        break;
    case qvdefs::TYPE_FEATUREFIND:
        if (const auto find = std::dynamic_pointer_cast<ElementFeatureFind>(element)) {
            // The three searches are independent, so one element can raise Spheres, Targets and
            // Planes together.
            if (find->isSearchSpheres()) {
                addCount(detailNode(node, QStringLiteral("Spheres")), kCount, 1);
            }
            if (find->isSearchTargets()) {
                addCount(detailNode(node, QStringLiteral("Targets")), kCount, 1);
            }
            if (find->isSearchPlanes()) {
                addCount(detailNode(node, QStringLiteral("Planes")), kCount, 1);
            }
        }
        break;
    case qvdefs::TYPE_VECTORIZERGROUP:
        recordLines(node, element);
        recordCurves(node, element);
        recordPoints(node, element);
        recordUnits(node, element);
        recordExport(node, element);
        break;
    case qvdefs::TYPE_PROFILELINES:
        recordLines(node, element);
        recordCurves(node, element);
        recordPoints(node, element);
        break;
    // Any other counted type has no details and keeps just its count.
    default:
        break;
    }
}

void StatisticsHandler::recordUnits(QDomElement node, std::shared_ptr<Element> element)
{
    // The plain pointer is enough because the shared pointer in the parameter keeps the element
    // alive for the whole call.
    const auto *job = dynamic_cast<const ElementProcessable *>(element.get());
    if (!job) {
        return;
    }
    const QString symbol = qvdefs::unit2shortQString(static_cast<qvdefs::UNITS>(job->getCadUnit()), 1);
    // The conversion's codes beyond the length units (degree, radian) are
    // no output unit; they count as metres like every unknown code.
    const int unit = job->getCadUnit();
    // This range test relies on the order of the enum: a new length unit has to lie between these
    // two values, or it is counted as metres.
    const bool lengthUnit = unit >= qvdefs::UNIT_METER && unit <= qvdefs::UNIT_USFEET;
    addCount(detailNode(node, QStringLiteral("Units")), lengthUnit ? symbol : QStringLiteral("m"), 1);
}

void StatisticsHandler::recordExport(QDomElement node, std::shared_ptr<Element> element)
{
    const auto *job = dynamic_cast<const ElementProcessable *>(element.get());
    if (!job) {
        return;
    }
    // Each code in the list counts by itself, so an element exported to two formats raises two
    // attributes by 1.
    for (int code : job->getExportTypes()) {
        const QString name = exportName(code);
        if (!name.isEmpty()) {
            addCount(detailNode(node, QStringLiteral("Export")), name, 1);
        }
    }
}

void StatisticsHandler::recordImageResolution(QDomElement node, std::shared_ptr<Element> element)
{
    const auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
    if (!section) {
        return;
    }
    // As printf's "%g" in the C locale: 6 significant digits, no trailing zeros.
    const QString name = QStringLiteral("m%1").arg(QString::number(section->getTileRes(), 'g', 6));
    // The resolution is an attribute name, and XML names cannot start with a digit, hence the
    // leading "m": 0.005 is counted as "m0.005".
    addCount(detailNode(node, QStringLiteral("ImageResolution")), name, 1);
}

void StatisticsHandler::recordImageFileFormat(QDomElement node, std::shared_ptr<Element> element)
{
    const auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
    if (!section) {
        return;
    }
    addCount(detailNode(node, QStringLiteral("ImageFileFormat")), qvdefs::imageFormat2Suffix(section->getImgExt()),
             1);
}

void StatisticsHandler::recordLines(QDomElement node, std::shared_ptr<Element> element)
{
    // Adds up the lines of all recorded elements; how many elements there were is in the count of
    // the type's node.
    addCount(detailNode(node, QStringLiteral("Lines")), kCount, element->getChildren(qvdefs::TYPE_VECLINE).size());
}

void StatisticsHandler::recordCurves(QDomElement node, std::shared_ptr<Element> element)
{
    addCount(detailNode(node, QStringLiteral("Curves")), kCount, element->getChildren(qvdefs::TYPE_VECCURVE).size());
}

void StatisticsHandler::recordPoints(QDomElement node, std::shared_ptr<Element> element)
{
    // Neighbouring lines can share a point. Keyed by UUID it counts once: lines a-b and b-c visit
    // four points but leave three entries, so 3 is added.
    QMap<QUuid, std::shared_ptr<Element>> points;
    for (const auto &line : element->getChildren(qvdefs::TYPE_VECLINE)) {
        for (const auto &point : line->getChildren(qvdefs::TYPE_VECPOINT)) {
            points.insert(point->getUuid(), point);
        }
    }
    addCount(detailNode(node, QStringLiteral("Points")), kCount, points.size());
}

// Detects a crash by comparing the dump file's modification time with the time kept in LastCrash.
// Several dumps written between two checks count as one, since only the latest time can be seen.
void StatisticsHandler::recordCrash(QString xpath)
{
    // Invalid when there is no dump file; both branches below handle that case.
    const QDateTime dumpTime = QFileInfo(env.dataPath + kCrashDump).lastModified();
    const QList<QDomNode> nodes = monthDocument->getXPathDom(xpath + QStringLiteral("/LastCrash"));
    if (nodes.isEmpty()) {
        return;
    }
    QDomElement lastCrash = nodes.first().toElement();
    QDomDocument document = monthDocument->getDom();
    const QString stored = lastCrash.text();
    if (!stored.isEmpty()) {
        const QDateTime storedTime = parseStoredTime(stored);
        // Stored time minus dump time, so a newer dump gives a negative number: 7 s newer gives
        // -7. The division cuts towards zero, so a dump at 05.400 against a stored 05 gives -400 /
        // 1000 = 0 and is not counted again for its lost milliseconds. If either time is invalid
        // the result is 0 and nothing changes.
        const qint64 seconds =
            dumpTime.isValid() && storedTime.isValid() ? dumpTime.msecsTo(storedTime) / 1000 : 0;
        if (seconds < 0) {
            const QDomText text = document.createTextNode(dumpTime.toString(kTimeFormat));
            // The stored text is not empty here, so there is a first child to replace. Without the
            // new time the same dump would count again at the next check.
            lastCrash.replaceChild(text, lastCrash.firstChild());
            // The count belongs to the crash node itself, the parent of LastCrash.
            addCount(lastCrash.parentNode().toElement(), kCount, 1);
        }
        return;
    }
    // First check for this document: it only sets the time to compare with and counts nothing,
    // even if a dump exists. Without a dump the current time is stored, so that a dump written
    // later is newer and counts.
    const QDateTime time = dumpTime.isValid() ? dumpTime : currentDateTime();
    lastCrash.appendChild(document.createTextNode(time.toString(kTimeFormat)));
}
