/*
 * Writes matrices, scalars, strings and poses as text to Qt's debug stream and formats type names
 * and bit buffers as strings. The matrix stream operator first checks that the element type has a
 * text form, then prints by rows or, above two dimensions, by blocks. printMatrix adds a header
 * and passes the types it does not format itself on to that operator. A temporary qDebug() object
 * emits its message when it is destroyed, so each such statement is a separate log entry.
 */
#include "matrix/MatPrint.h"

#include <cmath>

namespace {

// One element of a 2-D matrix in the text form of its type.
template <typename T>
void printScalar(QDebug &dbg, const uchar *p)
{
    dbg << *reinterpret_cast<const T *>(p) << " ";
}

// Prints the N channels of one element as, for example, "(1,2,3) ". The pointer must address an
// element whose channels really are of type T; the type switch in printRows ensures that.
template <typename T, int N>
void printTuple(QDebug &dbg, const uchar *p)
{
    const T *v = reinterpret_cast<const T *>(p);
    dbg << "(";
    for (int k = 0; k < N; ++k) {
        if (k > 0) {
            dbg << ",";
        }
        // Bytes print as numbers, not characters.
        if constexpr (sizeof(T) == 1) {
            dbg << int(v[k]);
        } else {
            dbg << v[k];
        }
    }
    dbg << ") ";
}

void printRows(QDebug &dbg, const cv::Mat &m)
{
    const int type = m.type();
    const size_t elemSize = m.elemSize();
    for (int r = 0; r < m.rows; ++r) {
        if (r > 0) {
            dbg << "\n";
        }
        dbg << "[ ";
        // Asking for each row's address keeps this correct for views whose rows are not adjacent
        // in memory.
        const uchar *row = m.ptr(r);
        for (int c = 0; c < m.cols; ++c) {
            // elemSize covers all channels: in a CV_32FC3 row an element takes 12 bytes, so column
            // 2 starts at byte 24.
            const uchar *p = row + c * elemSize;
            switch (type) {
            case CV_8UC1:
                dbg << int(*p) << " ";
                break;
            case CV_32SC1:
                printScalar<int>(dbg, p);
                break;
            case CV_32FC1:
                printScalar<float>(dbg, p);
                break;
            case CV_64FC1:
                printScalar<double>(dbg, p);
                break;
            // This type alone also shows its position: the pair (7, 9) at row 1, column 2 prints
            // as "[1,2] (7,9) ".
            case CV_32SC2: {
                const int *v = reinterpret_cast<const int *>(p);
                dbg << "[" << r << "," << c << "] (" << v[0] << "," << v[1] << ") ";
                break;
            }
            case CV_32FC2:
                printTuple<float, 2>(dbg, p);
                break;
            case CV_64FC2:
                printTuple<double, 2>(dbg, p);
                break;
            case CV_8UC3:
                printTuple<uchar, 3>(dbg, p);
                break;
            case CV_32SC3:
                printTuple<int, 3>(dbg, p);
                break;
            case CV_32FC3:
                printTuple<float, 3>(dbg, p);
                break;
            case CV_64FC3:
                printTuple<double, 3>(dbg, p);
                break;
            case CV_8UC4:
                printTuple<uchar, 4>(dbg, p);
                break;
            default:
                break;
            }
        }
        dbg << " ]";
    }
}

// Uses the first three sizes of m and advances a single pointer through the data, so m must be
// continuous and its elements of type T.
template <typename T>
void printMultiDim(QDebug &dbg, const cv::Mat &m)
{
    const int n0 = m.size[0], n1 = m.size[1], n2 = m.size[2];
    dbg << "MultiDim " << n0 << " " << n1 << " " << n2 << "\n";
    const T *v = reinterpret_cast<const T *>(m.data);
    for (int i = 0; i < n0; ++i) {
        dbg << "{";
        for (int j = 0; j < n1; ++j) {
            if (j > 0) {
                dbg << "\n";
            }
            dbg << "[ ";
            for (int k = 0; k < n2; ++k) {
                dbg << *v++ << " ";
            }
            dbg << " ]";
        }
        dbg << "}" << "\n";
    }
}

// Gate for the stream operator. The list has to match the cases of printRows: a type accepted here
// but absent there would print empty brackets.
bool hasTextForm(int type)
{
    switch (type) {
    case CV_8UC1:
    case CV_32SC1:
    case CV_32FC1:
    case CV_64FC1:
    case CV_32SC2:
    case CV_32FC2:
    case CV_64FC2:
    case CV_8UC3:
    case CV_32SC3:
    case CV_32FC3:
    case CV_64FC3:
    case CV_8UC4:
        return true;
    default:
        return false;
    }
}

} // namespace

QDebug operator<<(QDebug dbg, const cv::Mat &m)
{
    dbg.nospace();
    // The precision stays set on the caller's stream after this operator returns, while automatic
    // spacing is switched on again at the end.
    dbg << qSetRealNumberPrecision(15);
    const int type = m.type();
    if (!hasTextForm(type)) {
        dbg << "Matrix type output not defined (" << type << ")";
    } else if (m.dims > 2) {
        // A continuous block is walked from its start; only real matrices
        // have a text form with more than two dimensions.
        const cv::Mat c = m.isContinuous() ? m : m.clone();
        if (type == CV_32FC1) {
            printMultiDim<float>(dbg, c);
        } else if (type == CV_64FC1) {
            printMultiDim<double>(dbg, c);
        }
    } else {
        printRows(dbg, m);
    }
    dbg.space();
    return dbg;
}

QDebug operator<<(QDebug dbg, const cv::Scalar &s)
{
    dbg.nospace() << s[0];
    dbg.space();
    return dbg;
}

QDebug operator<<(QDebug dbg, const std::string &s)
{
    // Passing the length keeps embedded zero bytes, which would otherwise end the text.
    dbg.nospace() << QString::fromLatin1(s.data(), static_cast<int>(s.size()));
    dbg.space();
    return dbg;
}

namespace cv {

QString matType2QString(int type)
{
    // Indexed by OpenCV's depth code; a null entry marks a depth without a name here, such as the
    // 16-bit integers.
    static const char *const names[] = {
        "uchar", "char", nullptr, nullptr, "int", "float", "double", nullptr,
    };
    // The type code packs depth and channel count: CV_32FC3 is 21, which splits into depth 5 and 3
    // channels and yields "float[3]".
    const int t = type & CV_MAT_TYPE_MASK;
    const int depth = CV_MAT_DEPTH(t);
    const int channels = CV_MAT_CN(t);
    if (!names[depth] || channels > 4) {
        return QStringLiteral("unknown");
    }
    const QString base = QLatin1String(names[depth]);
    return channels == 1 ? base : QStringLiteral("%1[%2]").arg(base).arg(channels);
}

// Without a positive precision only the header is logged. A matrix with more than two dimensions
// shows "(-1 x -1)" there, since OpenCV sets rows and cols to -1 for it.
void printMatrix(const cv::Mat &m, const QString &name, int precision)
{
    qDebug();
    QString header = name + QStringLiteral("  Mat<") + matType2QString(m.type()) + QStringLiteral("> ")
                     + QStringLiteral("(%1 x %2)").arg(m.rows).arg(m.cols);
    if (precision > 0) {
        header += QStringLiteral(" P[%1]").arg(precision);
    }
    qDebug() << header << "\n";
    if (precision <= 0) {
        return;
    }
    const int type = m.type();
    // These matrices go through the stream operator, which prints with its own 15 digits; the
    // requested precision then appears in the header only.
    if (m.dims > 2 || !(type == CV_64FC1 || type == CV_64FC2 || type == CV_64FC3 || type == CV_32FC1)) {
        qDebug() << m << "\n";
        return;
    }
    for (int r = 0; r < m.rows; ++r) {
        qDebug() << "[";
        for (int c = 0; c < m.cols; ++c) {
            switch (type) {
            case CV_64FC1:
                qDebug() << qSetRealNumberPrecision(precision) << m.at<double>(r, c);
                break;
            case CV_32FC1:
                qDebug() << qSetRealNumberPrecision(precision) << m.at<float>(r, c);
                break;
            case CV_64FC2: {
                const cv::Vec2d &v = m.at<cv::Vec2d>(r, c);
                qDebug() << qSetRealNumberPrecision(precision) << "(" << v[0] << "," << v[1] << ")";
                break;
            }
            case CV_64FC3: {
                const cv::Vec3d &v = m.at<cv::Vec3d>(r, c);
                qDebug() << qSetRealNumberPrecision(precision) << "(" << v[0] << "," << v[1] << ","
                         << v[2] << ")";
                break;
            }
            default:
                break;
            }
        }
        qDebug() << "]" << "\n";
    }
}

// Reads the poses from column 0 in groups of six rows, three translations followed by three angles
// in radians. Rows after the last full group are ignored: 13 rows give 2 scans.
void printPose(const cv::Mat_<double> &pose, const QString &name, const cv::Mat_<double> &covariance)
{
    if (pose.empty() || pose.total() < 6) {
        qDebug() << "Empty Pose";
        return;
    }
    const QString label = name.isEmpty() ? QStringLiteral("Motion") : name;
    const int n = pose.rows / 6;
    const bool withCov = !covariance.empty();
    constexpr double toDeg = 180.0 / CV_PI;
    static const char *const axisNames[] = {"X: ", "Y: ", "Z: ", "O: ", "P: ", "K: "};
    qDebug();
    for (int s = 0; s < n; ++s) {
        double v[6];
        for (int k = 0; k < 6; ++k) {
            v[k] = pose(6 * s + k, 0);
        }
        // The scan's own block of the covariance; a covariance too small for
        // this scan counts as missing so that nothing reads past its end.
        const bool cov = withCov && covariance.rows >= 6 * s + 6 && covariance.cols >= 6 * s + 6;
        // Standard deviation from the diagonal: scan 1, k = 2 reads element (8, 8). Call it only
        // when cov is true, as it does no range check of its own.
        auto sigma = [&](int k) { return std::sqrt(covariance(6 * s + k, 6 * s + k)); };

        qDebug() << label << " Scan " << s << "\n";
        for (int k = 0; k < 6; ++k) {
            const bool angle = k >= 3;
            {
                // The enclosing block destroys this object, and so emits the line, before the
                // matching sigma message is created.
                QDebug line = qDebug();
                if (k > 0) {
                    line << "\n";
                }
                line << axisNames[k] << qSetRealNumberPrecision(15)
                     << (angle ? v[k] * toDeg : v[k]) << (angle ? "  [deg]" : "  [m]");
            }
            if (withCov) {
                // A scan not covered by the given covariance is shown with 0, so a printed 0 does
                // not prove a known, exact value.
                const double sd = cov ? sigma(k) : 0.0;
                qDebug() << "   sig: " << (angle ? sd * toDeg : sd) << (angle ? "  [deg]" : "  m");
            }
        }
        qDebug() << "\n";
    }
    qDebug() << "\n";
}

// The buffer must hold at least (bitCount + 7) / 8 bytes; a null buffer gives an empty string. The
// bytes 5 and 3 with bitCount 10 give "10100000 11".
QString bits2QString(const char *buffer, int bitCount)
{
    QString out;
    if (!buffer) {
        return out;
    }
    // Room for the digits plus at most one blank per eight bits, so appending needs no
    // reallocation.
    out.reserve(bitCount + bitCount / 8);
    for (int i = 0; i < bitCount; ++i) {
        if (i > 0 && i % 8 == 0) {
            out += QLatin1Char(' ');
        }
        const unsigned char byte = static_cast<unsigned char>(buffer[i / 8]);
        out += (byte >> (i % 8)) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    }
    return out;
}

} // namespace cv
