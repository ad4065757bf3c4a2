#pragma once

#include <QList>
#include <QPair>

#include <opencv2/core.hpp>

#include <memory>
#include <utility>
#include <vector>

class ElementFeature;
class ElementGHMCorresRelative12;
class ElementScan;

// The adjustment of two sets of corresponding 3D points to each other: an
// iterated Gauss-Helmert adjustment in which both sets are observations with
// their own covariances, and the solver of its normal equations. Static
// operations only; they keep no state and run on the caller's thread.
class RegistrationTask
{
public:
    using FeaturePair = QPair<std::shared_ptr<ElementFeature>, std::shared_ptr<ElementFeature>>;
    // A pair of features the caller holds alive itself.
    using FeaturePointers = std::pair<const ElementFeature *, const ElementFeature *>;

    RegistrationTask() = delete;

    // Solves N x = n for poses (six unknowns each, first group) and points
    // (three each, second group). With N12, N22 and n2 all non-empty the
    // points are eliminated through the Schur complement (only the 3x3
    // diagonal blocks of N22 are used) and found again by back-substitution;
    // otherwise N11 x = n1 is solved by LU. The result is the column of
    // rows(N11) + rows(N22) unknowns, or empty when the system is singular
    // or its sizes do not fit (poses not a multiple of 6, points not a
    // multiple of 3, blocks of mismatching sizes; logged).
    static cv::Mat_<double> solveSchur(cv::Mat_<double> &N11, cv::Mat_<double> &n1, const cv::Mat_<double> &N12,
                                       const cv::Mat_<double> &N22, const cv::Mat_<double> &n2);

    // The rigid motion that maps the first point set onto the second (4 x N
    // homogeneous columns; column i of one corresponds to column i of the
    // other). The covariance lists hold one 3x3 matrix per point, or are
    // empty for unit covariances. residuals becomes 6 x N: zeros, and after
    // a successful adjustment the corrections of each correspondence (rows
    // 0-2 the first point, 3-5 the second, in the centred frames).
    // Result: z and p the pose of the motion in the input coordinates,
    // Czz = Cpp = Sig0 * N^-1 of the centred problem, Sig0 the variance
    // factor; null when the sets do not fit together (column counts differ
    // or fewer than three, a covariance list of the wrong length, values
    // that are not finite) or the normal matrix is singular.
    static std::shared_ptr<ElementGHMCorresRelative12> computeCorresRelative(const cv::Mat_<double> &X1,
                                                                            const cv::Mat_<double> &X2,
                                                                            cv::Mat_<double> &residuals,
                                                                            QList<cv::Mat_<double>> cov1,
                                                                            QList<cv::Mat_<double>> cov2);

    // As above for a similarity motion: z and p carry the scale as seventh
    // value, Czz and Cpp are 7x7.
    static std::shared_ptr<ElementGHMCorresRelative12> computeCorresRelativeScale(const cv::Mat_<double> &X1,
                                                                                 const cv::Mat_<double> &X2,
                                                                                 cv::Mat_<double> &residuals,
                                                                                 QList<cv::Mat_<double>> cov1,
                                                                                 QList<cv::Mat_<double>> cov2);

    // The rigid motion of the target scan's frame relative to the reference
    // scan's (it maps reference points onto target points) from pairs of
    // corresponding features. Only sphere, target and point features take
    // part, and only pairs with exactly one feature directly below the
    // reference scan; other pairs are skipped. Null with fewer than three
    // usable pairs. The result carries the scans, the usable pairs, the
    // redundancy 3n - 6 and, in Czz and Cpp, the covariance of z itself.
    static std::shared_ptr<ElementGHMCorresRelative12> computeCorresRelative(std::shared_ptr<ElementScan> reference,
                                                                            std::shared_ptr<ElementScan> target,
                                                                            QList<FeaturePair> pairs);

    // As above for pairs of plain pointers (the scan-pair rating asks this
    // for every pair of scans): the same result, except that FeaturePairs
    // stays empty; usedPairs receives the number of usable pairs, and
    // notConverged, when given, whether a null result comes from an
    // iteration that found no solution.
    static std::shared_ptr<ElementGHMCorresRelative12> computeCorresRelative(std::shared_ptr<ElementScan> reference,
                                                                            std::shared_ptr<ElementScan> target,
                                                                            const std::vector<FeaturePointers> &pairs,
                                                                            int &usedPairs,
                                                                            bool *notConverged = nullptr);
};
