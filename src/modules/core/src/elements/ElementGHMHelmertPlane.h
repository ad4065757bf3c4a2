#pragma once

#include "elements/ElementGHMHelmert.h"

// A scan plane tied to a global plane through the scan pose. Planes have one
// redundant degree of freedom: the group works with three reduced
// corrections of the observed plane, three reduced parameters of the global
// plane (at SubX) and three of the six proportionality conditions.
// initialiseEstimates must run before the first computeMisclosure.
class ElementGHMHelmertPlane : public ElementGHMHelmert
{
public:
    ElementGHMHelmertPlane();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;

    // The state a zero step gives: PlaneGlobal the normalised plane, both
    // null spaces, PlaneLocal = z. The plane must not be zero.
    void initialiseEstimates(const cv::Mat_<double> &planeGlobal);
    // Moves the global plane by the reduced step at SubX, the local plane to
    // z plus the reduced corrections, and rebuilds both null spaces.
    void updateEstimates(const cv::Mat_<double> &dX);

    // The 6 x 4 join matrix of a plane: P(X) * Y = 0 when X and Y are
    // proportional.
    static cv::Mat_<double> joinMatrix(const cv::Mat_<double> &X);
    // The selected conditions at pose p with the given planes (3 x 1).
    cv::Mat_<double> conditions(const cv::Mat_<double> &pose, const cv::Mat_<double> &planeGlobal,
                                const cv::Mat_<double> &planeLocal) const;

    cv::Mat_<double> NullLocal;
    cv::Mat_<double> NullGlobal;
    cv::Mat_<double> PlaneGlobal;
    cv::Mat_<double> PlaneLocal;
    int RowSel[3] = {-1, -1, -1};
};
