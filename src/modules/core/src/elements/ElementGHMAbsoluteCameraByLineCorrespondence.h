#pragma once

#include "elements/ElementGHMBase.h"

// A camera pose (X[0..5]) tied to one line: the two 3-D line points
// (z 0..5), projected with the camera matrix, lie on the image line through
// the two image points (z 6..9). Two conditions.
class ElementGHMAbsoluteCameraByLineCorrespondence : public ElementGHMBase
{
public:
    ElementGHMAbsoluteCameraByLineCorrespondence();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;

    // The line conditions g(pose, l) (2 x 1).
    cv::Mat_<double> conditions(const cv::Mat_<double> &pose, const cv::Mat_<double> &l) const;

    // The 3 x 3 camera matrix K.
    cv::Mat_<double> CameraMatrix;
};
