/*
 * Turns a matrix into one line of blank-separated numbers and back. The writer picks a loop by
 * element type, while the reader produces CV_64F whatever type was written and needs rows and cols
 * from the caller. Both sides use the C locale, so the decimal point agrees on every system.
 */
#include "matrix/MatText.h"

#include <QLocale>
#include <QStringList>
#include <QTextStream>

namespace cv {

namespace {

size_t printableCount(const cv::Mat &m)
{
    if (m.dims <= 0)
        return 0;
    size_t n = 1;
    for (int d = 0; d < m.dims; ++d)
        n *= static_cast<size_t>(m.size[d]);
    return n;
}

template <typename T>
void writeElements(QTextStream &out, const cv::Mat &m, size_t n)
{
    const T *p = reinterpret_cast<const T *>(m.data);
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out << ' ';
        out << p[i];
    }
}

} // namespace

QString mat2QString(cv::Mat m, int precision)
{
    const size_t n = printableCount(m);
    if (m.data == nullptr || n == 0)
        return QString();

    QString text;
    QTextStream out(&text);
    out.setLocale(QLocale::c());
    out.setRealNumberNotation(QTextStream::FixedNotation);

    switch (m.type()) {
    case CV_64FC1:
        // With 16 fixed digits a tiny value such as 1e-20 is written as zero.
        out.setRealNumberPrecision(precision < 0 ? 16 : precision);
        writeElements<double>(out, m, n);
        break;
    case CV_32FC1:
        out.setRealNumberPrecision(precision < 0 ? 7 : precision);
        writeElements<float>(out, m, n);
        break;
    case CV_32SC1:
        writeElements<int>(out, m, n);
        break;
    case CV_8UC1: {
        const uchar *p = m.data;
        for (size_t i = 0; i < n; ++i) {
            if (i)
                out << ' ';
            // The cast makes the stream write the byte as a number rather than as a character.
            out << static_cast<unsigned>(p[i]);
        }
        break;
    }
    default:
        break;
    }
    out.flush();
    return text;
}

cv::Mat QString2Mat(QString text, int rows, int cols)
{
    const QStringList pieces = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The product is taken in 64 bits, since 65536 x 65536 would overflow int and could match a
    // wrong count.
    if (rows < 0 || cols < 0 || static_cast<qint64>(pieces.size()) != static_cast<qint64>(rows) * cols)
        return cv::Mat(0, 0, CV_64F);

    cv::Mat m(rows, cols, CV_64F);
    const QLocale c = QLocale::c();
    double *p = m.ptr<double>();
    for (int i = 0; i < pieces.size(); ++i) {
        bool ok = false;
        const double v = c.toDouble(pieces[i], &ok);
        p[i] = ok ? v : 0.0;
    }
    return m;
}

} // namespace cv
