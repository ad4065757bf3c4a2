/*
 * Moves pixels between OpenCV matrices and QImage, and reads and writes image files through Qt.
 * imreadUni decodes a file, brings some formats into a form the matrix can hold and passes the
 * image to QImage2Mat. imwriteUni does not use Mat2QImage: it wraps the matrix memory in an image
 * without copying, then converts and saves it. Failures are logged in most cases and reported as a
 * null image, an empty matrix or false.
 */
#include "io/ImageFiles.h"

#include "defs/ValueColors.h"
#include "files/AtomicFile.h"
#include "matrix/MatImage.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace {

// Copies rows of rowBytes bytes from the matrix into the image's scan lines.
void copyRows(const cv::Mat &m, QImage &image, size_t rowBytes)
{
    // Rows are copied one at a time because QImage pads scan lines to four bytes, while a matrix
    // has its own step. A grey row of 5 pixels fills 5 bytes of an 8-byte line.
    for (int r = 0; r < m.rows; ++r)
        std::memcpy(image.scanLine(r), m.ptr(r), rowBytes);
}

QImage indexedGrey(const cv::Mat &grey)
{
    QImage image(grey.cols, grey.rows, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    copyRows(grey, image, size_t(grey.cols));
    image.setColorTable(qvdefs::grayColorTable());
    return image;
}

} // namespace

namespace cv {

QImage Mat2QImage(cv::Mat matrix)
{
    QImage image;
    try {
        switch (matrix.type()) {
        case CV_8UC1:
            image = indexedGrey(matrix);
            break;
        // Channels are not swapped: channel 0 becomes red. In the four-channel case below, ARGB32
        // is a 32-bit word, so on little-endian machines channel 0 is blue and channel 3 alpha.
        case CV_8UC3:
            image = QImage(matrix.cols, matrix.rows, QImage::Format_RGB888);
            if (!image.isNull())
                copyRows(matrix, image, size_t(matrix.cols) * 3);
            break;
        case CV_8UC4:
            image = QImage(matrix.cols, matrix.rows, QImage::Format_ARGB32);
            if (!image.isNull())
                copyRows(matrix, image, size_t(matrix.cols) * 4);
            break;
        case CV_32FC1:
        case CV_64FC1:
            image = indexedGrey(cv::matrix2Gray(matrix, 0, 0));
            break;
        default:
            qDebug() << "cv::Mat2QImage" << " Type not suported yet";
            break;
        }
    } catch (const std::exception &e) {
        qWarning() << "cv::Mat2QImage" << " ERROR" << e.what();
    }
    return image;
}

cv::Mat QImage2Mat(QImage &image, int type)
{
    if (image.isNull()) {
        qDebug() << "cv::QImage2Mat" << " Empty Image";
        return cv::Mat();
    }
    QImage source;
    // A negative type keeps the pixel format and derives the matrix type from it; a given type
    // converts the image first.
    if (type < 0) {
        source = image;
        switch (image.format()) {
        // The bytes are copied as they are; the colour table of an indexed image is not consulted.
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
            type = CV_8UC1;
            break;
        case QImage::Format_RGB888:
            type = CV_8UC3;
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            type = CV_8UC4;
            break;
        default:
            qDebug() << "cv::QImage2Mat" << " Image File format not supported" << image.format();
            return cv::Mat();
        }
    } else if (type == CV_8UC1) {
        source = image.convertToFormat(QImage::Format_Grayscale8);
    } else if (type == CV_8UC3) {
        // The explicit colour types yield bytes in the order red, green, blue and, for four
        // channels, alpha.
        source = image.convertToFormat(QImage::Format_RGB888);
    } else if (type == CV_8UC4) {
        source = image.convertToFormat(QImage::Format_RGBA8888);
    } else {
        qDebug() << "cv::QImage2Mat" << " Image File format not supported" << type;
        return cv::Mat();
    }
    if (source.isNull())
        return cv::Mat();
    cv::Mat m(source.height(), source.width(), type);
    // Counts pixel bytes only, which leaves out the padding at the end of the image's scan lines.
    const size_t rowBytes = size_t(source.width()) * m.elemSize();
    for (int r = 0; r < m.rows; ++r)
        std::memcpy(m.ptr(r), source.constScanLine(r), rowBytes);
    return m;
}

bool imreadUni(const QString &path, cv::Mat &matrix)
{
    if (!QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "Image can not be read: " << path << reader.errorString();
        return false;
    }
    // RGB32 carries no alpha, so it becomes a three-channel matrix instead of one with a constant
    // fourth channel.
    if (image.format() == QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB888);
    // Qt's TIFF reader hands out colour with alpha premultiplied; the matrix
    // form holds straight alpha, as the PNG reader gives it.
    else if (image.format() == QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32);
    cv::Mat m = QImage2Mat(image, -1);
    if (m.empty()) {
        qWarning() << "Image 2 Mat not possible: " << path;
        return false;
    }
    // Assigned only after success, so a failed read leaves the caller's matrix as it was.
    matrix = m;
    return true;
}

bool imwriteUni(const QString &path, const cv::Mat &matrix, bool indexed)
{
    // The wrapped images below assume that rows follow each other without gaps; a view into a
    // wider matrix would come out sheared.
    if (!matrix.isContinuous() || matrix.empty() || matrix.dims > 2) {
        qWarning() << " Not a continues matrix or empty " << matrix.isContinuous() << matrix.empty();
        return false;
    }
    try {
        // The image wraps the matrix's memory (or the converted copy below),
        // which stays alive until the image is saved.
        cv::Mat pixels = matrix;
        QImage image;
        const int cols = matrix.cols;
        const int rows = matrix.rows;
        switch (matrix.type()) {
        case CV_8UC1:
            // The line length is passed explicitly because matrix rows lack the four-byte
            // alignment QImage assumes by default: 5 RGB pixels take 15 bytes, not 16.
            image = QImage(pixels.data, cols, rows, cols, QImage::Format_Indexed8);
            image.setColorTable(qvdefs::grayColorTable());
            break;
        case CV_8UC3:
            image = QImage(pixels.data, cols, rows, cols * 3, QImage::Format_RGB888);
            break;
        case CV_8UC4:
            image = QImage(pixels.data, cols, rows, cols * 4, QImage::Format_ARGB32);
            break;
        // Each integer is read as one packed pixel with red, green and blue in its lower three
        // bytes; the top byte is ignored.
        case CV_32SC1:
            image = QImage(pixels.data, cols, rows, cols * 4, QImage::Format_RGB32);
            break;
        case CV_32FC1:
        case CV_64FC1:
            // Storing the result in pixels keeps its memory alive; a temporary would be gone
            // before the image is saved.
            pixels = cv::matrix2Gray(matrix, 0, 0);
            image = QImage(pixels.data, cols, rows, cols, QImage::Format_Indexed8);
            break;
        case CV_32FC3:
        case CV_64FC3:
            pixels = cv::matrix2Color(matrix, 0, 0, false);
            image = QImage(pixels.data, cols, rows, cols * 3, QImage::Format_RGB888);
            break;
        default:
            qDebug() << matrix.type() << " Format not supported";
            break;
        }
        if (indexed && !image.isNull()
            && (matrix.type() == CV_8UC3 || matrix.type() == CV_8UC4 || matrix.type() == CV_32SC1))
            image = image.convertToFormat(QImage::Format_Indexed8);
        if (image.isNull()) {
            qWarning() << "cv::imwriteUni" << rows << "x" << cols << " Null QImage or invalid format";
            qWarning() << "Failed to write Image: " << path;
            return false;
        }
        // Here the suffix counts in any letter case. BMP is written as 24-bit colour without
        // alpha, and JP2 with an alpha channel.
        const QString lower = path.toLower();
        if (lower.endsWith(QLatin1String(".bmp")))
            image = image.convertToFormat(QImage::Format_RGB888);
        else if (lower.endsWith(QLatin1String(".jp2")))
            image = image.convertToFormat(QImage::Format_ARGB32);

        // The quality is set only for these suffixes in exactly this letter
        // case; otherwise the format follows the suffix at Qt's default quality.
        QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
        int quality = -1;
        // "a.jpg" is saved with quality 95, while "a.JPG" matches no entry and keeps the
        // lower-case format "jpg" with quality -1, Qt's default.
        for (const char *named : {"webp", "jp2", "dds", "jpg"}) {
            if (path.endsWith(QLatin1Char('.') + QLatin1String(named))) {
                format = named;
                quality = 95;
                break;
            }
        }

        // The order matters: commit runs only after the image was saved completely, and a failure
        // in any of the three steps ends in discard.
        AtomicFile out(path);
        if (!out.open() || !image.save(&out.device(), format.isEmpty() ? nullptr : format.constData(), quality)
            || !out.commit()) {
            out.discard();
            qWarning() << "Failed to write Image: " << path << out.errorString();
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        qWarning() << " Exception ..." << e.what();
        return false;
    }
}

} // namespace cv
