// Saving panorama images and (re)writing a panorama scan's scan-index entry.
#include "task/PanoTask.h"

#include "config/ConfigFileHandler.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "io/ImageFiles.h"
#include "util/Timing.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

namespace {

// Writes panorama images to files and brings a scan's entry in the scan index up to date. savePano
// takes the colour view, or the reflectance view if there is none, and halves it until the writer
// accepts it or it is no more than 1024 columns wide. updateZRDxEntry edits the index's XML tree
// on two paths: a scan without the virtual flag keeps its entry and gets a new name, motion and
// status, while a virtual one has its entry removed and rebuilt, with an optional preview image.
constexpr int kMinHalvedCols = 1024;

// The returned handle refers to the node now in the tree, so the caller can still set attributes
// on it, as is done for FilePath.
QDomElement appendText(QDomDocument &document, QDomElement parent, const QString &tag, const QString &text)
{
    QDomElement child = document.createElement(tag);
    child.appendChild(document.createTextNode(text));
    parent.appendChild(child);
    return child;
}

} // namespace

// A false result is what makes savePano try again with a smaller image.
bool PanoTask::writeImage(const QString &path, const cv::Mat &image)
{
    // The writer takes continuous matrices only; a cropped panorama is a
    // region of a larger one.
    return cv::imwriteUni(path, image.isContinuous() ? image : image.clone(), false);
}

bool PanoTask::savePano(const QString &file, QMap<quint64, cv::Mat> &views)
{
    TicTocHelper timer(QStringLiteral("Save Pano"));
    if (file.isEmpty()) {
        return false;
    }
    // operator[] adds an empty matrix for a missing key, so the caller's map can gain empty colour
    // and reflectance entries.
    cv::Mat image = views[qvdefs::SHEET_PANOCOLOR];
    if (image.empty()) {
        image = views[qvdefs::SHEET_PANOREFLECTION];
    }
    if (image.empty()) {
        qWarning().noquote() << "PanoTask::savePano: no colour or reflectance panorama for" << file;
        return false;
    }
    image = inWriterOrder(image);
    bool written = writeImage(file, image);
    // An image 5000 columns wide that keeps failing is tried at 2500, 1250 and 625 columns; 625 is
    // not above the limit, so the loop ends and the result is false.
    while (!written && image.cols > kMinHalvedCols) {
        qDebug().noquote() << "Because we can not write image (too large), reduce resultion by 2: " << image.rows
                           << "x" << image.cols;
        QList<cv::Mat> list{image};
        // The list stays unchanged when half the height is 0, as for a single row, or when the
        // matrix type is not supported. The size comparison below detects this.
        reshapePanos(list, image.rows / 2, image.cols / 2);
        if (list.first().size() == image.size()) {
            // An image the halving cannot change is not tried again.
            break;
        }
        image = list.first();
        written = writeImage(file, image);
    }
    return written;
}

// Swaps the first and third channel, so it must be applied exactly once: a second call would
// restore the old order. Images of other types are returned as they are, sharing their data.
cv::Mat PanoTask::inWriterOrder(const cv::Mat &image)
{
    if (image.type() != CV_8UC3) {
        return image;
    }
    cv::Mat rgb;
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// Replaces the list entries in place. False means only that the target size is below 1; entries
// that were skipped still give true.
bool PanoTask::reshapePanos(QList<cv::Mat> &images, int rows, int cols)
{
    if (rows < 1 || cols < 1) {
        return false;
    }
    TicTocHelper timer(QStringLiteral("Reshape Panos to (%1x%2)").arg(rows).arg(cols));
    for (cv::Mat &image : images) {
        if (image.empty()) {
            continue;
        }
        // Only an image smaller in both directions is left alone. For a target of 500 x 1000, one
        // of 400 rows and 3000 columns is resized to exactly that, which stretches its rows and
        // shrinks its columns.
        if (image.rows < rows && image.cols < cols) {
            continue;
        }
        if (image.type() != CV_8UC1 && image.type() != CV_8UC3) {
            qDebug() << "PanoTask::reshapePanos" << " Not supported yet";
            continue;
        }
        cv::Mat resized;
        // cv::Size takes the width first, the reverse of this method's parameters.
        cv::resize(image, resized, cv::Size(cols, rows), 0, 0, cv::INTER_LINEAR);
        image = resized;
    }
    return true;
}

// The preview is used for virtual scans only and is written without a channel swap, so it has to
// arrive in writer order; it may be empty.
void PanoTask::updateZRDxEntry(std::shared_ptr<ElementScan> scan, const cv::Mat &preview)
{
    if (!scan) {
        return;
    }
    const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
    if (!index) {
        qDebug().noquote() << "PanoTask::updateZRDxEntry: no scan index for" << scan->getName();
        return;
    }
    const qint64 id = scan->getScanID();
    const int status = scan->getRegStatus();
    const cv::Mat_<double> pose = scan->getMotion();
    // Without a 4 x 4 matrix a scanned scan keeps its stored motion and a virtual one gets no
    // Motion element.
    const bool poseValid = pose.rows == 4 && pose.cols == 4;
    QDomDocument document = index->getDocument();

    if (!(status & ElementScan::REG_VIRTUAL)) {
        // A scanned scan keeps its entry (file, sizes, protection, uuid);
        // only what the user edits changes.
        QDomElement element = index->getScanElement(id);
        QDomElement name = element.firstChildElement(QStringLiteral("Name"));
        if (name.isNull()) {
            appendText(document, element, QStringLiteral("Name"), scan->getName());
        } else {
            // Removes all old children so that the new text does not end up beside the old one;
            // the Name element keeps its attributes.
            while (name.hasChildNodes()) {
                name.removeChild(name.firstChild());
            }
            name.appendChild(document.createTextNode(scan->getName()));
        }
        if (poseValid) {
            // The Motion element is put in place before setScanMotion is called; the virtual path
            // below keeps the same order.
            if (element.firstChildElement(QStringLiteral("Motion")).isNull()) {
                element.appendChild(document.createElement(QStringLiteral("Motion")));
            }
            index->setScanMotion(id, pose);
        }
        index->setStatus(id, status);
        return;
    }

    // The old entry has to go first, because the steps below append their elements without looking
    // for existing ones and would double them.
    index->removeScan(id, false);
    QDomElement element = index->getScanElement(id);
    index->setStatus(id, status);
    element.setAttribute(QStringLiteral("id"), id);
    element.setAttribute(QStringLiteral("datatype"), QStringLiteral("rectlinear"));

    const QString folder = QFileInfo(index->getFilePath()).absolutePath();
    // The path is stored relative to the index file's folder: with the index in /p, an output file
    // /p/scans/a.zrd becomes scans/a.zrd.
    QDomElement filePath =
        appendText(document, element, QStringLiteral("FilePath"), QDir(folder).relativeFilePath(scan->getOutputFile()));
    filePath.setAttribute(QStringLiteral("type"), QStringLiteral("zrd"));
    appendText(document, element, QStringLiteral("Name"), scan->getName());
    if (poseValid) {
        // Stored relative to the project motion, as the index keeps motions.
        element.appendChild(document.createElement(QStringLiteral("Motion")));
        index->setScanMotion(id, pose);
    }
    appendText(document, element, QStringLiteral("ColCount"), QString::number(scan->getPanoCols()));
    appendText(document, element, QStringLiteral("RowCount"), QString::number(scan->getPanoRows()));
    const auto config = ConfigFileHandler::getInstance();
    index->setCompression(id, float(config->getDouble(QStringLiteral("Import_ZRDCompression"), 1.0)));
    element.appendChild(document.createElement(QStringLiteral("Crypto")))
        .toElement()
        .setAttribute(QStringLiteral("type"), QStringLiteral("none"));
    QDomElement dataTypes = document.createElement(QStringLiteral("DataTypes"));
    const quint64 types = scan->getRenderTypes();
    const struct {
        quint64 bit;
        const char *word;
    } kinds[] = {{qvdefs::SHEET_PANOREFLECTION, "reflection"},
                 {qvdefs::SHEET_PANOCOLOR, "color"},
                 {qvdefs::SHEET_PANOPOINTS, "points"}};
    // A scan rendered with colour alone lists color and valid; the valid entry is added below
    // whatever the bits are.
    for (const auto &kind : kinds) {
        if (types & kind.bit) {
            QDomElement data = document.createElement(QStringLiteral("Data"));
            data.setAttribute(QStringLiteral("type"), QLatin1String(kind.word));
            dataTypes.appendChild(data);
        }
    }
    QDomElement valid = document.createElement(QStringLiteral("Data"));
    valid.setAttribute(QStringLiteral("type"), QStringLiteral("valid"));
    dataTypes.appendChild(valid);
    element.appendChild(dataTypes);
    index->addReference(id, scan->getBackgroundImage().trimmed(), zrd::ZRDxBase::REFERENCE_IMAGE, true);

    if (!preview.empty()) {
        const QString previews = folder + QStringLiteral("/Previews");
        const QString path = previews + QLatin1Char('/') + scan->getName() + QStringLiteral(".png");
        // The name comes from the project; the preview stays in the index's
        // folder whatever it holds.
        if (!QDir().mkpath(previews) || !zrd::ZRDxBase::isInsideFolder(previews, path)) {
            qDebug().noquote() << "PanoTask::updateZRDxEntry: no preview outside" << previews << "for"
                               << scan->getName();
        } else if (cv::imwriteUni(path, preview.isContinuous() ? preview : preview.clone(), false)) {
            // Reached only after the image was written, so the index is not given a preview whose
            // writing failed. The rest of the entry stands either way.
            index->setPreview(id, path, true);
        }
    }
}
