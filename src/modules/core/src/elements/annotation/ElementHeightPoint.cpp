/*
 * Keeps a numbered project point with its options and carries it through a binary record, XML and
 * copies. The constructor takes its defaults from the configuration and registers a layer colour
 * there. serialize and deserialize mirror each other field by field and cover all members of the
 * class. The XML methods here handle only number, position, origin and interpolation state, so
 * reading XML leaves the other members as they were. applyMotion replaces the stored position
 * itself.
 */
#include "elements/annotation/ElementHeightPoint.h"

#include "config/ConfigFileHandler.h"
#include "elements/annotation/SheetFrame.h"
#include "files/XmlFiles.h"
#include "io/MatrixStream.h"
#include "matrix/MatPrint.h"
#include "matrix/MatText.h"

#include <QDebug>

#include <iterator>

namespace {

// Flag bit the height point adds to its defaults (no name in the flag text).
constexpr int kHeightPointFlag = 1024;
// Key of the entry that the constructor adds to the configuration's map of layer colours, with the
// colour below as its value.
const char *const kDefaultLayer = "QuarvindHeightPoint";
const char *const kDefaultLayerColor = "#408080FF";

// Indexed by the Interpolation values, so the order has to follow the enum: 2 gives "nearest".
// fromDomElement compares against the same words, and a change here has to be made there too.
const char *const kInterpolationNames[] = {"none", "invalid", "nearest", "mean"};

// (first, second, third value, 1) of the matrix node, or empty when the node
// is missing or holds fewer than three values.
cv::Mat_<double> readPosition(const QDomElement &node)
{
    if (node.isNull()) {
        return cv::Mat_<double>();
    }
    const cv::Mat_<double> values = qvdefs::parseMat(node);
    if (values.total() < 3) {
        return cv::Mat_<double>();
    }
    // Values after the third are ignored and the fourth is set to 1, so a node holding 1, 2, 3, 5
    // is read as (1, 2, 3, 1).
    return (cv::Mat_<double>(4, 1) << values(0), values(1), values(2), 1.0);
}

QString positionText(const cv::Mat_<double> &point)
{
    return point.empty() ? QString() : cv::mat2QString(point);
}

} // namespace

ElementHeightPoint::ElementHeightPoint()
{
    // Starts at the origin and not empty, because applyMotion refuses a point without a position.
    m_point3d = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
    int flags = getFlags() | DUPLICATEABLE | kHeightPointFlag;
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    // Without a configuration the defaults given at the members hold.
    if (config) {
        m_interpolationArea = config->getDouble(QStringLiteral("Sketch_PointInterpolation"), 0.0);
        m_textVisible = config->getBool(QStringLiteral("Sketch_PointTextVisible"), true);
        if (config->getBool(QStringLiteral("Sketch_PointMultiView"), false)) {
            flags |= MULTIVIEWABLE;
        }
        const QString key = QStringLiteral("GeneralLayers2Colors");
        QMap<QString, QVariant> colors = config->getQVariantMap(key, QMap<QString, QVariant>());
        const QString layer = QString::fromLatin1(kDefaultLayer);
        // An entry that is already there is left alone, so a colour set earlier survives. The map
        // is written back only when the entry was added.
        if (!colors.contains(layer)) {
            colors.insert(layer, QString::fromLatin1(kDefaultLayerColor));
            config->setQVariantMap(key, colors);
        }
    }
    setFlags(flags);
    setName(QStringLiteral("New Heightpoint"));
}

ElementHeightPoint::~ElementHeightPoint() = default;

qint64 ElementHeightPoint::serialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::serialize(stream);
    // The stream carries no field names, so the order and the widths here must match deserialize
    // exactly. The casts fix the widths whatever the type of the member.
    stream << qint32(m_interpolation);
    stream << cv::Mat(m_point3d) << cv::Mat(m_origin3d) << cv::Mat(m_normal);
    stream << qint64(m_number);
    stream << m_writePointNumber << m_writeIdentifier;
    stream << m_interpolationArea;
    stream << m_textVisible;
    stream << m_sheetRect.x() << m_sheetRect.y() << m_sheetRect.width() << m_sheetRect.height();
    // The size of the record is the distance the device position has moved, base part included;
    // without a device it is 0.
    return device ? device->pos() - start : 0;
}

qint64 ElementHeightPoint::deserialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::deserialize(stream);
    // Everything is read into locals first, so a record that breaks off halfway cannot leave the
    // members of this class half replaced.
    qint32 interpolation = 0;
    cv::Mat point3d;
    cv::Mat origin3d;
    cv::Mat normal;
    qint64 number = 0;
    bool writePointNumber = false;
    bool writeIdentifier = false;
    double interpolationArea = 0.0;
    bool textVisible = false;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    stream >> interpolation;
    stream >> point3d >> origin3d >> normal;
    stream >> number;
    stream >> writePointNumber >> writeIdentifier;
    stream >> interpolationArea;
    stream >> textVisible;
    stream >> x >> y >> width >> height;
    // An empty matrix is valid, since origin and normal may be unset. Any other has to hold
    // doubles like the members; a float matrix would otherwise be converted on assignment without
    // notice.
    const bool real = [&] {
        for (const cv::Mat *m : {&point3d, &origin3d, &normal}) {
            if (!m->empty() && m->type() != CV_64F) {
                return false;
            }
        }
        return true;
    }();
    if (stream.status() != QDataStream::Ok || !real) {
        if (stream.status() == QDataStream::Ok) {
            // A matrix of the wrong type leaves the stream status at Ok, so it is set here for the
            // caller to see the failure.
            stream.setStatus(QDataStream::ReadCorruptData);
        }
        qWarning().nospace().noquote() << "ElementHeightPoint::deserialize: record incomplete or corrupt, point "
                                       << getName() << " kept as it was";
        return device ? device->pos() - start : 0;
    }
    m_interpolation = interpolation;
    m_point3d = point3d;
    m_origin3d = origin3d;
    m_normal = normal;
    m_number = number;
    m_writePointNumber = writePointNumber;
    m_writeIdentifier = writeIdentifier;
    m_interpolationArea = interpolationArea;
    m_textVisible = textVisible;
    m_sheetRect = QRectF(x, y, width, height);
    return device ? device->pos() - start : 0;
}

void ElementHeightPoint::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "PointNum: " << m_number;
    qDebug().nospace().noquote() << "XYZ: " << cv::Mat(m_point3d);
}

void ElementHeightPoint::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto *point = dynamic_cast<ElementHeightPoint *>(target.get());
    if (!point) {
        return;
    }
    point->setInterpolation(INTERPOLATION_INVALID);
    // The matrices are cloned because the setters would otherwise leave both points sharing the
    // same data.
    point->setPoint3d(m_point3d.clone());
    point->setOrigin3d(m_origin3d.clone());
    point->setNormal(m_normal.clone());
    point->setNumber(m_number);
    point->setWritePointNumber(m_writePointNumber);
    point->setWriteIdentifier(m_writeIdentifier);
    point->setInterpolationArea(m_interpolationArea);
    point->setTextVisible(m_textVisible);
    point->setSheetRect(m_sheetRect);
}

QDomElement ElementHeightPoint::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("point"));
    node.setAttribute(QStringLiteral("number"), QString::number(m_number));
    QDomElement point = document.createElement(QStringLiteral("Point3d"));
    point.appendChild(document.createTextNode(positionText(m_point3d)));
    node.appendChild(point);
    QDomElement origin = document.createElement(QStringLiteral("Origin3d"));
    // An unset origin still gets its node, with empty text.
    origin.appendChild(document.createTextNode(positionText(m_origin3d)));
    node.appendChild(origin);
    // The state is a plain int, so it is checked before it indexes the names. A value outside 0 to
    // 3 writes no attribute and therefore reads back as none.
    if (m_interpolation >= 0 && m_interpolation < int(std::size(kInterpolationNames))) {
        node.setAttribute(QStringLiteral("interpolation"), QString::fromLatin1(kInterpolationNames[m_interpolation]));
    }
    return node;
}

bool ElementHeightPoint::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    bool ok = false;
    // 64-bit: numbers of 2^31 and above come back as written.
    const qint64 number = element.attribute(QStringLiteral("number"), QStringLiteral("0")).toLongLong(&ok);
    // Text that is not a whole number gives 0, the same as a missing attribute.
    setNumber(ok ? number : 0);
    const QString interpolation = element.attribute(QStringLiteral("interpolation"), QStringLiteral("none")).trimmed();
    const cv::Mat_<double> point = readPosition(element.firstChildElement(QStringLiteral("Point3d")));
    // A missing or too short node leaves the present position, which for a new point is the
    // origin.
    if (!point.empty()) {
        setPoint3d(point);
    }
    const cv::Mat_<double> origin = readPosition(element.firstChildElement(QStringLiteral("Origin3d")));
    if (!origin.empty()) {
        setOrigin3d(origin);
    }
    // An absent or unknown word ends up as none. The comparison is case sensitive, so "Mean"
    // counts as unknown.
    int state = INTERPOLATION_NONE;
    if (interpolation == QLatin1String("invalid")) {
        state = INTERPOLATION_INVALID;
    } else if (interpolation == QLatin1String("nearest")) {
        state = INTERPOLATION_NEAREST;
    } else if (interpolation == QLatin1String("mean")) {
        state = INTERPOLATION_MEAN;
    }
    setInterpolation(state);
    return true;
}

bool ElementHeightPoint::applyMotion(cv::Mat_<double> motion)
{
    const cv::Mat_<double> position = sheetframe::asColumn4(m_point3d);
    if (motion.rows != 4 || motion.cols != 4 || position.empty()) {
        qWarning().nospace().noquote() << "ElementHeightPoint::applyMotion: motion is not 4x4 or no position, nothing moved";
        return false;
    }
    // The result becomes the stored position, so successive motions add up: two shifts by 1 in X
    // move the point by 2. The product is a new matrix, and data shared with a caller stays
    // unchanged.
    setPoint3d(cv::Mat_<double>(motion * position));
    return true;
}
