/*
 * Implements the scan record: defaults from the configuration, copying to another scan, status
 * text and colour, a debug dump, and the conversion of render types to and from text. The status
 * bits in m_regStatus drive most decisions, from the registered test to the count of active scans.
 * resetRenderSettings serves both the constructor and cleanProcessed, so a cleaned scan gets the
 * same render types and distance window as a new one. Two free functions at the end count scans
 * and write a byte array to disk.
 */
#include "elements/ElementScan.h"

#include "defs/ElementTypes.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "files/AtomicFile.h"
#include "geometry/Poses.h"

#include <QDebug>
#include <QFile>

ElementScan::ElementScan()
{
    // Adds to the flags set by the base constructor instead of replacing them.
    setFlags(getFlags() | MULTIVIEWABLE);
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    // Without a configuration the member initialisers from the class stay in force, among them
    // render types 0x100000 instead of the configured set.
    if (config) {
        resetRenderSettings();
        m_panoCols = config->getLong(QStringLiteral("PanoramaMaxColumns"), 8000);
        m_panoRows = config->getLong(QStringLiteral("PanoramaMaxRows"), 4000);
        m_pointSize = config->getDouble(QStringLiteral("PanoramaPointSize"), 0.01);
        m_backgroundImage = config->getQString(QStringLiteral("PanoramaBackgroundImage"), QString());
        m_openPlanar = config->getBool(QStringLiteral("PanoramaOpenPlanar"), true);
        m_singlePointPatchSize = config->getDouble(QStringLiteral("PanoramaSinglePointPatchSize"), 0.02);
        m_fillPatchSize = config->getDouble(QStringLiteral("PanoramaFillPatchSize"), 0.02);
    }
    // A scan is not a processing job.
    setProcessable(false);
    m_sourceType = 12;
}

ElementScan::~ElementScan() = default;

void ElementScan::resetRenderSettings()
{
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return;
    }
    // The setting is stored as words, so the fallback goes through text and back: 0x1300000 is
    // 0x100000, 0x200000 and 0x1000000 together, the three bits that renderTypesFromString can
    // return.
    m_renderTypes = renderTypesFromString(
        config->getQString(QStringLiteral("PanoramaRenderTypes"), renderTypesToString(0x1300000)));
    setRangeMin(config->getDouble(QStringLiteral("PanoramaMinScanPointDistance"), 0.0));
    setRangeMax(config->getDouble(QStringLiteral("PanoramaMaxScanPointDistance"), 200.0));
}

void ElementScan::clone(std::shared_ptr<Element> target)
{
    // The base parts are copied before the cast, so a target that is not a scan still receives
    // them; a null target or the scan itself ends at the check below.
    Element::clone(target);
    ElementProcessable::clone(target);
    auto *other = dynamic_cast<ElementScan *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setScanID(getScanID());
    other->setPointAccuracy(getPointAccuracy());
    // Copying a cv::Mat shares its data, so each matrix is cloned; otherwise an in-place change to
    // one scan's pose or angle map would show up in the other.
    other->setMotion(m_motion.clone());
    other->setMotionCovariance(m_motionCovariance.clone());
    other->setInclinometer(m_inclinometer.clone());
    other->setPositionDeviation(m_positionDeviation.clone());
    other->setRectLinear(isRectLinear());
    other->setPanoRows(getPanoRows());
    other->setPanoCols(getPanoCols());
    other->setUpright(isUpright());
    other->setScanColor(getScanColor());
    other->setViewAngle(getViewAngle());
    other->setRegStatus(getRegStatus());
    other->setGPSPosition(m_gpsPosition.clone());
    other->setPhiMap(m_phiMap.clone());
    other->setThetaMap(m_thetaMap.clone());
    other->setRenderTypes(getRenderTypes());
    other->setOpenPlanar(isOpenPlanar());
    other->setMaxVisCols(getMaxVisCols());
    other->setMaxVisRows(getMaxVisRows());
    other->setPreviewFile(getPreviewFile());
    other->setPointSize(getPointSize());
    other->setSinglePointPatchSize(getSinglePointPatchSize());
    other->setFillPatchSize(getFillPatchSize());
    other->setBackgroundImage(getBackgroundImage());
    other->setSourceType(getSourceType());
    other->setSourceFile(getSourceFile());
    other->setSourceIndex(getSourceIndex());
    other->setLODEnabled(isLODEnabled());
}

bool ElementScan::cleanProcessed()
{
    if (isVirtual()) {
        // Sets the bit and keeps the others: 0x84 (Virtual, Registered) becomes 0x86. Scans that
        // are not virtual keep their status.
        m_regStatus |= REG_UNIMPORTED;
    }
    resetRenderSettings();
    return false;
}

QDomElement ElementScan::toDomElement(QDomDocument &document, const QString &path)
{
    qDebug().noquote() << "#####" << "ElementScan::toDomElement";
    return Element::toDomElement(document, path);
}

bool ElementScan::fromDomElement(QDomDocument &, const QDomElement &, const QString &)
{
    qDebug().noquote() << "#####" << "ElementScan::fromDomElement";
    return true;
}

QString ElementScan::getRegStatusText() const
{
    // Only status 0 gives "None"; a status of REG_UNNAMED alone has no entry in the table and
    // gives an empty text.
    if (m_regStatus == 0) {
        return QStringLiteral("None");
    }
    static const struct {
        int bit;
        const char *text;
    } words[] = {
        {REG_DISABLED, "Disabled "}, {REG_REGISTERED, "Registered "}, {REG_EXTERN, "Extern "},
        {REG_GPS, "GPS "},           {REG_ORIGIN, "Origin "},         {REG_VIRTUAL, "Virtual "},
        {REG_UNIMPORTED, "Unimported "},
    };
    QString text;
    for (const auto &word : words) {
        if (m_regStatus & word.bit) {
            text += QLatin1String(word.text);
        }
    }
    // Each word carries a trailing blank as separator, and trimming removes the last one: 0x44
    // gives "Registered Origin".
    return text.trimmed();
}

QColor ElementScan::getRegStatusColor(int featureCount) const
{
    // With a count the status is ignored, so even a disabled scan with five features is green.
    if (featureCount >= 0) {
        if (featureCount >= 5) {
            return QColor(0, 255, 0, 64);
        }
        if (featureCount >= 3) {
            return QColor(255, 255, 0, 64);
        }
        return QColor(255, 0, 0, 64);
    }
    // The order of the tests sets the priority when several bits are set: 0x45 is grey because
    // Disabled is tested before Origin and Registered.
    if (m_regStatus & REG_DISABLED) {
        return QColor(160, 160, 164, 64);
    }
    if (m_regStatus & REG_ORIGIN) {
        return QColor(255, 0, 255, 64);
    }
    if (m_regStatus & (REG_REGISTERED | REG_EXTERN)) {
        return QColor(0, 255, 0, 64);
    }
    if (m_regStatus & REG_UNNAMED) {
        // Qt reads eight hex digits as alpha first, so the alpha here is 0x64, which is 100, not
        // the decimal 64 of the other colours.
        return QColor(QStringLiteral("#64FFA500"));
    }
    return QColor(255, 0, 0, 0);
}

bool ElementScan::isRegistered() const
{
    if (!m_rectLinear) {
        return true;
    }
    // A pose alone is not enough, and neither is the GPS bit: status 0x20 with a pose still counts
    // as unregistered.
    return !m_motion.empty() && (m_regStatus & (REG_REGISTERED | REG_EXTERN | REG_ORIGIN | REG_VIRTUAL)) != 0;
}

void ElementScan::print(bool full)
{
    if (full) {
        Element::print(full);
        ElementProcessable::print(full);
        ElementViewAble::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "ScanID: " << m_scanId;
    qDebug().nospace().noquote() << "RegStatus: " << getRegStatusText();
    if (!m_motion.empty()) {
        const cv::Mat pose = cv::Motion2Pose(m_motion, false);
        QString text;
        // Guards the six reads below; a shorter pose leaves the text empty.
        if (pose.total() >= 6) {
            const cv::Mat_<double> p = cv::Mat_<double>(pose).reshape(1, 1);
            const double *v = p[0];
            // The first three values are printed unchanged, the last three converted from radians
            // to degrees: 1.5708 prints as about 90.
            text = QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(v[0]).arg(v[1]).arg(v[2])
                       .arg(v[3] * 57.29577951308232).arg(v[4] * 57.29577951308232).arg(v[5] * 57.29577951308232);
        }
        qDebug().nospace().noquote() << "Pos3D:         " << text;
    } else {
        qDebug().nospace().noquote() << "Pos3D:         Not set";
    }
    if (m_gpsPosition.total() >= 3) {
        // Reshaping to one row needs continuous data, which the clone guarantees even for a view
        // into a larger matrix; row and column vectors then read alike.
        const cv::Mat_<double> flat = m_gpsPosition.clone().reshape(1, 1);
        const double *g = flat[0];
        qDebug().nospace().noquote() << "PosGPS:         " << g[0] << " " << g[1] << " " << g[2];
    } else {
        qDebug().nospace().noquote() << "PosGPS:         Not set";
    }
    qDebug().nospace().noquote() << "Spheres   : " << getChildren(qvdefs::TYPE_SPHERE).size();
    qDebug().nospace().noquote() << "Targets   : " << getChildren(qvdefs::TYPE_TARGET).size();
    qDebug().nospace().noquote() << "Nat feat  : " << getChildren(qvdefs::TYPE_POINT).size();
    qDebug().nospace().noquote() << "Plane feat  : " << getChildren(qvdefs::TYPE_PLANE).size();
    qDebug().nospace().noquote() << "Pano_Types: ";
    static const char *const typeNames[] = {"Intensity ", "Color ", "Depth ", "Valid ", "Points ",
                                            "Points X",   "Points Y", "Points Z", "Normals ", "Spherical "};
    // Name i belongs to bit 20 + i, so the table order must follow the bits: i = 4 tests
    // 0x1000000, "Points".
    for (int i = 0; i < 10; ++i) {
        if (m_renderTypes & (quint64(0x100000) << i)) {
            qDebug().nospace().noquote() << typeNames[i];
        }
    }
    qDebug().nospace().noquote() << "";
    qDebug().nospace().noquote() << "Pano_Planar: " << m_openPlanar;
    qDebug().nospace().noquote() << "Pano_MaxVisCol: " << m_maxVisCols;
    qDebug().nospace().noquote() << "Pano_MaxVisRow: " << m_maxVisRows;
    qDebug().nospace().noquote() << "Pano_PointSize: " << m_pointSize;
    qDebug().nospace().noquote() << "Pano_BackG: " << m_backgroundImage;
}

QString ElementScan::renderTypesToString(int renderTypes)
{
    return qvdefs::scanRenderTypes2QString(renderTypes);
}

quint64 ElementScan::renderTypesFromString(const QString &text)
{
    // Plain substring tests, so order and separators do not matter: "points,color" gives
    // 0x1200000, and text without a known word gives 0.
    quint64 bits = 0;
    if (text.contains(QLatin1String("reflection")))
        bits |= 0x100000;
    if (text.contains(QLatin1String("color")))
        bits |= 0x200000;
    if (text.contains(QLatin1String("points")))
        bits |= 0x1000000;
    return bits;
}

int countActiveScans(const QList<std::shared_ptr<ElementScan>> &scans)
{
    int count = 0;
    for (const auto &scan : scans) {
        // Null entries are skipped; a scan with status 0 or Unimported counts, one with either
        // masked bit does not.
        if (scan && (scan->getRegStatus() & (ElementScan::REG_DISABLED | ElementScan::REG_VIRTUAL)) == 0) {
            ++count;
        }
    }
    return count;
}

bool writeByteArrayFile(const QString &path, const QByteArray &data)
{
    QString error;
    // The reason for a failure goes only to the log; the caller just gets false.
    if (!AtomicFile::writeFile(path, data, &error)) {
        qWarning().noquote() << "Cannot write" << path << ":" << error;
        return false;
    }
    return true;
}
