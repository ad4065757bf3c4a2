/*
 * Keeps a photograph aligned with a sheet: four pixel corners paired with four sheet corners give
 * a 3x3 homography, and a second image derived from the loaded photo carries the colour and alpha
 * adjustments. Reading a node fills the settings, the photo and then both corner sets; the
 * homography and the drawn image are worked out last because they depend on those. The brightness
 * step has to start every refresh, since it replaces the drawn image and with it the alpha that a
 * cut or fade left there. Sheet corners are held in the sheet frame in memory but in project
 * coordinates in the node, so writing and reading apply opposite transforms.
 */
#include "elements/product/ElementPhotoMatch.h"
#include "defs/ExportTypes.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/ElementDomHelpers.h"
#include "elements/annotation/SheetFrame.h"
#include "elements/product/PhotoAdjust.h"
#include "files/FileSystemHelpers.h"
#include "files/XmlFiles.h"
#include "geometry/Conics.h"
#include "geometry/Motions.h"
#include "matrix/MatPrint.h"
#include "platform/StoredPaths.h"
#include "util/Timing.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>

namespace {

// Export switch codes (indexes of the file format list).

struct CornerTag {
    // Key into both handles and imageCorners. The two names are the children of "Geometry" that
    // hold the sheet point and the pixel point of this corner.
    int key;
    const char *sheet;
    const char *image;
};
// The order of the file and of the homography: left upper, right upper,
// right bottom, left bottom.
const CornerTag kCorners[] = {
    {ElementPhotoMatch::LEFT_UPPER, "LeftUpper", "LeftUpperImage"},
    {ElementPhotoMatch::RIGHT_UPPER, "RightUpper", "RightUpperImage"},
    {ElementPhotoMatch::RIGHT_BOTTOM, "RightBottom", "RightBottomImage"},
    {ElementPhotoMatch::LEFT_BOTTOM, "LeftBottom", "LeftBottomImage"},
};

// The number of the attribute (unreadable: 0) within lo..hi; a value that
// is not a number becomes lo.
double clampedAttribute(const QDomElement &node, const char *name, const char *def, double lo, double hi)
{
    // With the range -1 to 1, "abc" gives 0, "7" gives 1 and "nan" gives -1. A missing attribute
    // is read from def and so does not count as unreadable.
    bool ok = false;
    double value = node.attribute(QString::fromLatin1(name), QString::fromLatin1(def)).toDouble(&ok);
    if (!ok) {
        value = 0.0;
    }
    // NaN compares false with both bounds, so without its own test it would pass the two
    // comparisons and be returned.
    if (std::isnan(value) || value < lo) {
        return lo;
    }
    return value > hi ? hi : value;
}

} // namespace

// Gives a new element an identity homography and a 100 x 100 pixel square as image corners. No
// sheet corners are set here, so updateHomography has nothing to solve until they are supplied.
ElementPhotoMatch::ElementPhotoMatch()
{
    m_homography = cv::Mat::eye(3, 3, CV_64F);
    imageCorners.insert(RIGHT_UPPER, QPointF(100, 0));
    imageCorners.insert(LEFT_UPPER, QPointF(0, 0));
    imageCorners.insert(RIGHT_BOTTOM, QPointF(100, 100));
    imageCorners.insert(LEFT_BOTTOM, QPointF(0, 100));
    setFlags(getFlags() | DUPLICATEABLE);
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    // Without a configuration the member defaults stand, and the export switches below are not
    // touched.
    if (!config) {
        return;
    }
    setCadUnit(qvdefs::QString2Unit(config->getQString(QStringLiteral("DXFUnit"), QStringLiteral("meter"))));
    m_imageExt = qvdefs::QString2ImageFormat(config->getQString(QStringLiteral("ImageType"), QStringLiteral("png")));
    setExportType(qvdefs::EXPORT_DXF, config->getBool(QStringLiteral("WriteDXF"), true));
    setExportType(qvdefs::EXPORT_DWG, config->getBool(QStringLiteral("WriteDWG"), true));
    setExportType(qvdefs::EXPORT_COLLADA, config->getBool(QStringLiteral("WriteCollada"), true));
    setExportType(qvdefs::EXPORT_DIRECTX, config->getBool(QStringLiteral("WriteXFile"), false));
    setExportType(qvdefs::EXPORT_3DS, config->getBool(QStringLiteral("Write3DS"), false));
}

ElementPhotoMatch::~ElementPhotoMatch() = default;

std::shared_ptr<QImage> ElementPhotoMatch::loadImage(const QString &path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    // A failed decode still returns a valid pointer, to an empty image. A null rawImage therefore
    // means that no photo was loaded, not that loading went wrong.
    if (image.isNull()) {
        qWarning().nospace().noquote() << "ElementPhotoMatch: cannot decode " << path << ": " << reader.errorString();
        return std::make_shared<QImage>();
    }
    // The cut and the fade write the alpha byte later, so the format must have one whatever the
    // file delivered.
    return std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32));
}

// Solves for the matrix that carries the pixel corners onto the sheet corners. Changing handles or
// imageCorners does not trigger it, so call it after either map has changed. The member is
// assigned at the very end, which is why an early return leaves the previous matrix intact.
void ElementPhotoMatch::updateHomography()
{
    cv::Mat source[4];
    cv::Mat target[4];
    for (int i = 0; i < 4; ++i) {
        const int key = kCorners[i].key;
        const cv::Mat corner = handles.value(key);
        // A key without an entry yields an empty matrix with total 0 and is caught here. The
        // channel test makes sure that one element is one number before the values are read as
        // doubles.
        if (corner.total() < 2 || corner.channels() != 1) {
            qDebug().nospace().noquote() << "ElementPhotoMatch::updateHomography: sheet corner " << key
                                         << " missing, homography kept";
            return;
        }
        // x and y: the first two values, whatever the corner's shape.
        cv::Mat_<double> values;
        // The conversion allows corners stored in another number type. Iterating instead of
        // indexing works for a row as well as a column: (5, 7, 0, 1) gives x = 5 and y = 7 in both
        // shapes.
        corner.convertTo(values, CV_64F);
        auto it = values.begin();
        const double x = *it;
        const double y = *++it;
        const QPointF pixel = imageCorners.value(key);
        // Both points are homogeneous with a third value of 1. The z of the sheet corner is
        // dropped because the mapping runs from plane to plane.
        source[i] = (cv::Mat_<double>(3, 1) << pixel.x(), pixel.y(), 1.0);
        target[i] = (cv::Mat_<double>(3, 1) << x, y, 1.0);
    }
    // Index i means the same corner in both arrays because one loop over kCorners filled them.
    // Reordering one side alone would pair pixels with the wrong sheet points.
    const cv::Mat h = cv::homographyFromCorners(source[0], source[1], source[2], source[3], target[0], target[1],
                                                target[2], target[3], true);
    if (h.rows != 3 || h.cols != 3) {
        qDebug().nospace().noquote() << "ElementPhotoMatch::updateHomography: degenerate corners, homography kept";
        return;
    }
    setHomography(h);
}

// The values are absolute, not increments: 0.2 followed by 0.3 gives the picture for 0.3. They are
// not stored in m_brightness and m_contrast, so the next refreshImage goes back to the stored
// values.
void ElementPhotoMatch::updateBrightnessContrast(double brightness, double contrast)
{
    TicTocHelper timer(QStringLiteral("Update Bri/Cont %1 / %2").arg(brightness).arg(contrast));
    if (!rawImage) {
        return;
    }
    // The result goes into a new image, so a holder of the previous drawImage pointer keeps an
    // unchanged picture. The cut and fade steps, in contrast, modify the current drawImage in
    // place.
    auto image = std::make_shared<QImage>(photoadjust::adjustedCopy(*rawImage, brightness, contrast));
    drawImage = image;
}

void ElementPhotoMatch::updateCut(bool cut)
{
    if (!drawImage) {
        return;
    }
    // Switching the cut off makes the image opaque, which also wipes out a fade applied earlier;
    // updateFade has to run again afterwards if one is wanted.
    if (!cut) {
        photoadjust::setOpaque(*drawImage);
        return;
    }
    QPolygonF polygon;
    for (const CornerTag &c : kCorners) {
        polygon << imageCorners.value(c.key);
    }
    // The table order already runs round the outline, so the edges do not cross, and repeating the
    // first corner closes it. The initial corners give (0,0), (100,0), (100,100), (0,100), (0,0).
    polygon << imageCorners.value(LEFT_UPPER);
    photoadjust::setAlphaFromPolygon(*drawImage, polygon);
}

void ElementPhotoMatch::updateFade(double fade)
{
    if (!drawImage) {
        return;
    }
    // Only an exact zero takes this short way; a small fade such as 0.001 still goes through the
    // mask.
    if (fade == 0.0) {
        photoadjust::setOpaque(*drawImage);
        return;
    }
    photoadjust::setAlphaFromFadeMask(*drawImage, photoadjust::fadeMask(fade));
}

void ElementPhotoMatch::refreshImage()
{
    updateBrightnessContrast(m_brightness, m_contrast);
    updateCut(m_cut);
    // Cut and fade both write the alpha channel. A fade after a cut would replace the cut outline,
    // and a fade of 0 would make the whole photo opaque again.
    if (!m_cut) {
        updateFade(m_fade);
    }
}

void ElementPhotoMatch::print(bool full)
{
    if (full) {
        Element::print(full);
        ElementProcessable::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "ImagePath   : " << m_imagePath;
    qDebug().nospace().noquote() << "Transparency: " << m_transparency;
    qDebug().nospace().noquote() << "Fade        : " << m_fade;
    qDebug().nospace().noquote() << "Brightness  : " << m_brightness;
    qDebug().nospace().noquote() << "Contrast    : " << m_contrast;
    qDebug().nospace().noquote() << "HandelMode  : " << m_handleMode;
    qDebug().nospace().noquote() << "ImageExt    : " << m_imageExt;
    if (rawImage) {
        qDebug().nospace().noquote() << "Raw ImageSize   : " << rawImage->width() << " x " << rawImage->height();
    }
    if (drawImage) {
        qDebug().nospace().noquote() << "Draw ImageSize   : " << drawImage->width() << " x " << drawImage->height();
    }
    // The numbers follow the order of kCorners, not the corner keys: N1 and I1 are the left upper
    // corner, whose key is 3, and the centre is not listed.
    const char *const sheetLabels[] = {"N1          : ", "N2          : ", "N3          : ", "N4          : "};
    const char *const imageLabels[] = {"I1          : ", "I2          : ", "I3          : ", "I4          : "};
    for (int i = 0; i < 4; ++i) {
        qDebug().nospace().noquote() << sheetLabels[i] << handles.value(kCorners[i].key);
    }
    for (int i = 0; i < 4; ++i) {
        qDebug().nospace().noquote() << imageLabels[i] << imageCorners.value(kCorners[i].key);
    }
    qDebug().nospace().noquote() << "HomoGraphy  : " << m_homography;
}

void ElementPhotoMatch::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    ElementProcessable::clone(target);
    // The base parts are copied before this test, so a target of another class still receives them
    // and misses just the photo part.
    auto *photo = dynamic_cast<ElementPhotoMatch *>(target.get());
    if (!photo) {
        return;
    }
    photo->setImagePath(m_imagePath);
    photo->setCut(m_cut);
    photo->setTransparency(m_transparency);
    photo->setFade(m_fade);
    photo->setBrightness(m_brightness);
    photo->setContrast(m_contrast);
    photo->setHandleMode(m_handleMode);
    // Assigning a cv::Mat shares its data; the deep copy keeps a later write to one matrix out of
    // the other element.
    photo->setHomography(m_homography.clone());
    photo->setImageExt(m_imageExt);
    // Copying the pointers alone would let an in-place cut or fade of one element show up in the
    // other.
    photo->rawImage = rawImage ? std::make_shared<QImage>(rawImage->copy()) : nullptr;
    photo->drawImage = drawImage ? std::make_shared<QImage>(drawImage->copy()) : nullptr;
    // The conversion writes into a fresh matrix, so it serves as a deep copy and leaves the target
    // with doubles. Entries are added or replaced by key; a key that exists only in the target is
    // not removed by this loop.
    for (auto it = handles.constBegin(); it != handles.constEnd(); ++it) {
        cv::Mat copy;
        it.value().convertTo(copy, CV_64F);
        photo->handles.insert(it.key(), copy);
    }
    for (auto it = imageCorners.constBegin(); it != imageCorners.constEnd(); ++it) {
        photo->imageCorners.insert(it.key(), it.value());
    }
}

QDomElement ElementPhotoMatch::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("photomatch"));

    QDomElement process = toDomProcess(document, path);
    process.setAttribute(QStringLiteral("cut"), qvdefs::bool2QString(m_cut));
    process.setAttribute(QStringLiteral("scaler"), qvdefs::bool2QString(m_scaler));
    node.appendChild(process);

    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    geometry.setAttribute(QStringLiteral("transparency"), m_transparency);
    geometry.setAttribute(QStringLiteral("fade"), m_fade);
    geometry.setAttribute(QStringLiteral("brightness"), m_brightness);
    geometry.setAttribute(QStringLiteral("contrast"), m_contrast);
    if (!m_imagePath.isEmpty()) {
        QString file = m_imagePath;
        if (!isAbsolutePath()) {
            // The stored path is relative to the folder of the project file, so both can be moved
            // together: with the file /p/site.xml, the photo /p/img/a.jpg is written as img/a.jpg.
            file = QDir(QFileInfo(path).absolutePath()).relativeFilePath(m_imagePath);
        }
        QDomElement filePath = document.createElement(QStringLiteral("FilePath"));
        filePath.appendChild(document.createTextNode(file));
        geometry.appendChild(filePath);
    }
    // The file holds project coordinates.
    const cv::Mat_<double> toProject = cv::getInverseMotion(sheetframe::projection(*this), false);
    // Multiplying by the inverse motion undoes the projection that fromDomElement applies. A
    // corner that gives no usable column is left out, and an element written that way cannot be
    // read back completely, since reading needs all four.
    for (const CornerTag &c : kCorners) {
        const cv::Mat_<double> corner = sheetframe::asColumn4(handles.value(c.key));
        if (corner.empty()) {
            continue;
        }
        geometry.appendChild(writeMatToDom(document, QString::fromLatin1(c.sheet), cv::Mat(toProject * corner)));
    }
    // Pixel positions do not depend on the sheet, so no transform is applied. A key missing from
    // the map is written as (0, 0).
    for (const CornerTag &c : kCorners) {
        const QPointF p = imageCorners.value(c.key);
        geometry.appendChild(writeHomPoint2dToDom(document, QString::fromLatin1(c.image), p.x(), p.y()));
    }
    node.appendChild(geometry);

    QDomElement exports = toDomExport(document);
    exports.setAttribute(QStringLiteral("unit"), qvdefs::unit2QString(qvdefs::UNITS(getCadUnit()), 1));
    exports.setAttribute(QStringLiteral("extension"), qvdefs::imageFormat2Suffix(m_imageExt));
    exports.setAttribute(QStringLiteral("extra"), qvdefs::forceProjectionName(getForceProjection()));
    node.appendChild(exports);
    return node;
}

// A false return rolls nothing back: whatever was read up to that point stays in the element.
bool ElementPhotoMatch::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    const QDomElement process = element.firstChildElement(QStringLiteral("Process"));
    const QDomElement geometry = element.firstChildElement(QStringLiteral("Geometry"));
    if (process.isNull() || geometry.isNull()) {
        return false;
    }
    // Status and output file (a path outside the project is refused there);
    // a photo match counts only "done" as done.
    fromDomProcess(process, path);
    // Has to follow fromDomProcess, whose status it replaces. The comparison ignores case, and
    // other text or a missing attribute gives 0.
    setProcessStatus(process.attribute(QStringLiteral("status")).toLower() == QLatin1String("done") ? JOB_DONE : 0);
    setScaler(qvdefs::QString2Bool(process.attribute(QStringLiteral("scaler"), QStringLiteral("false"))));
    setCut(qvdefs::QString2Bool(process.attribute(QStringLiteral("cut"), QStringLiteral("false"))));

    setTransparency(clampedAttribute(geometry, "transparency", "0.5", 0.0, 1.0));
    setFade(clampedAttribute(geometry, "fade", "0.0", 0.0, 1.0));
    setBrightness(clampedAttribute(geometry, "brightness", "0.0", -1.0, 1.0));
    setContrast(clampedAttribute(geometry, "contrast", "0.0", -1.0, 1.0));

    // Records that a photo file was found, not that it could be decoded. After a failed decode the
    // refresh still runs, so drawImage is derived from the new rawImage and does not show an
    // earlier photo.
    bool photoLoaded = false;
    const QDomElement filePath = geometry.firstChildElement(QStringLiteral("FilePath"));
    if (!filePath.isNull()) {
        // The path may have been written on Windows.
        const QString p = qvplatform::resolveStoredPath(qvdefs::absoluteFilePath(path, filePath.text().trimmed()));
        // A missing file or a folder leaves the path and both images as they were, and reading
        // goes on with the corners.
        if (QFileInfo(p).isFile()) {
            setImagePath(p);
            rawImage = loadImage(p);
            photoLoaded = true;
        }
        qDebug().nospace().noquote() << " Parse ImagePath: " << p;
    }

    const cv::Mat_<double> projection = sheetframe::projection(*this);
    bool cornersComplete = true;
    cv::Mat_<double> sum = cv::Mat_<double>::zeros(4, 1);
    for (const CornerTag &c : kCorners) {
        const cv::Mat_<double> read =
            sheetframe::asColumn4(qvdefs::parseMat(geometry.firstChildElement(QString::fromLatin1(c.sheet))));
        // The handle is removed so that no stale corner from an earlier state survives. The loop
        // goes on, which still loads the remaining corners before the element is rejected.
        if (read.empty()) {
            handles.remove(c.key);
            cornersComplete = false;
            continue;
        }
        const cv::Mat_<double> corner = projection * read;
        handles.insert(c.key, corner);
        sum += corner;
    }
    // Leaves before the centre, the image corners, the homography and the export settings are
    // touched; a photo loaded above is not refreshed either.
    if (!cornersComplete) {
        qWarning().nospace().noquote() << "ElementPhotoMatch::fromDomElement: a sheet corner is missing";
        return false;
    }
    // The mean of the four columns is again a homogeneous point, because the fourth values add up
    // to 4 and become 1. Corners at (0,0), (10,0), (10,6) and (0,6) give the centre (5,3).
    handles.insert(CENTER, cv::Mat(sum / 4.0));

    for (const CornerTag &c : kCorners) {
        const QDomElement corner = geometry.firstChildElement(QString::fromLatin1(c.image));
        const cv::Mat_<double> m = qvdefs::parseMat(corner);
        // A missing or short node keeps the corner as it is.
        if (m.total() >= 2) {
            imageCorners.insert(c.key, QPointF(m(0), m(1)));
        }
    }
    // Must wait until both corner sets are in place; an earlier call would pair new sheet corners
    // with old pixel positions.
    updateHomography();
    if (photoLoaded) {
        refreshImage();
    }

    // Without an "Export" node the unit, image format and switches keep their values, but the
    // projection is still set, from the name "none".
    const QDomElement exports = element.firstChildElement(QStringLiteral("Export"));
    QString extra = QStringLiteral("none");
    if (!exports.isNull()) {
        fromDomExport(exports);
        setCadUnit(qvdefs::QString2Unit(exports.attribute(QStringLiteral("unit"), QStringLiteral("meter"))));
        setImageExt(qvdefs::QString2ImageFormat(exports.attribute(QStringLiteral("extension"), QStringLiteral("png"))));
        extra = exports.attribute(QStringLiteral("extra"), QStringLiteral("none"));
    }
    // An unknown name reads as the first entry, so the projection is always
    // one the writer can name.
    setForceProjection(std::max(0, int(qvdefs::ForceProjectionNames.indexOf(extra))));
    return true;
}
