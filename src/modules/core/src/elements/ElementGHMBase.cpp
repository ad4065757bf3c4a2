#include "elements/ElementGHMBase.h"

#include "matrix/MatAssembly.h"
#include "matrix/MatPrint.h"

#include <QDebug>

ElementGHMBase::ElementGHMBase()
{
    setName(QStringLiteral("GHM Abstract"));
}

ElementGHMBase::~ElementGHMBase() = default;

cv::Mat_<double> ElementGHMBase::inverse(const cv::Mat_<double> &m)
{
    if (m.empty()) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> out;
    if (m.rows != m.cols || cv::invert(m, out, cv::DECOMP_LU) == 0) {
        return cv::Mat_<double>::zeros(m.cols, m.rows);
    }
    return out;
}

cv::Mat_<double> ElementGHMBase::block(const cv::Mat_<double> &X, int start, int n)
{
    const cv::Mat_<double> flat = X.reshape(1, static_cast<int>(X.total()));
    return flat.rowRange(start, start + n).clone();
}

cv::Mat_<double> ElementGHMBase::corrected() const
{
    if (!v.empty() && v.size() == z.size()) {
        return cv::Mat_<double>(z + v);
    }
    return z.clone();
}

void ElementGHMBase::computeCorrections(cv::Mat_<double> step)
{
    if (!isEnabled()) {
        return;
    }
    v = -Czz * JB.t() * Wgg * (JA * step - cg);
}

void ElementGHMBase::extractParameterCovariance(cv::Mat &Cxx)
{
    const int a = JA.empty() ? Cxx.rows : JA.cols;
    cv::Mat out(a, a, CV_64F, cv::Scalar(0));
    cv::setSubMatrix(Cxx, Sub, Sub, a, a, 0, 0, out);
    Cpp = out;
}

void ElementGHMBase::computeRedundanceParts()
{
    if (Cpp.empty()) {
        qDebug().noquote() << "ElementGHMBase::computeRedundanceParts"
                           << "No Cpp set ... Redunace Parts ... failed";
        return;
    }
    cv::Mat_<double> A;
    if (!JB.empty()) {
        A = Czz * JB.t() * Wgg;
    } else {
        A = Wgg.empty() ? Czz.clone() : cv::Mat_<double>(Czz * Wgg);
    }
    const cv::Mat_<double> B = JB.empty() ? Czz.clone() : cv::Mat_<double>(JB * Czz);
    cv::Mat_<double> Qvv;
    if (!JA.empty()) {
        Qvv = A * B - A * JA * Cpp * JA.t() * Wgg * B;
    } else if (!Wgg.empty()) {
        Qvv = A * B - A * Cpp * Wgg * B;
    } else {
        Qvv = A * B - A * Cpp * B;
    }
    Rzz = Qvv * inverse(Czz);
}

double ElementGHMBase::getWeightedSquareSum()
{
    const cv::Mat_<double> e = JB * v;
    const cv::Mat_<double> s = e.t() * Wgg * e;
    return s(0, 0);
}

void ElementGHMBase::print(bool)
{
    auto shape = [](const char *label, const cv::Mat &m, const char *separator) {
        qDebug().nospace().noquote() << label << m.rows << separator << m.cols;
    };
    qDebug().nospace().noquote() << "Enable : " << isEnabled();
    shape("Czz    : ", Czz, " x ");
    shape("z      : ", z, " x ");
    shape("v      : ", v, " x ");
    shape("cg     : ", cg, " x ");
    shape("JA     : ", JA, " x ");
    shape("JB     : ", JB, " x ");
    shape("W      : ", W, " x ");
    qDebug().nospace().noquote() << "Influ  : " << Influ;
    shape("p      : ", p, " ");
    shape("Cpp    : ", Cpp, " ");
    shape("dp     : ", dp, " ");
    qDebug().nospace().noquote() << "Sig0   : " << Sig0;
    qDebug().nospace().noquote() << "Red    : " << Red;
}
