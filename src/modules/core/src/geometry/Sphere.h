#pragma once

#include <QList>
#include <opencv2/core.hpp>

// Directions on a sphere: a subdivided icosahedron and a regular grid of
// azimuth and polar angle. Points are 4 x 1 (or columns of 4 x M) CV_64F
// homogeneous (x, y, z, 1).
namespace cv {

// Subdivides the regular icosahedron (edge length 2) n times into four
// triangles each, midpoints staying on the flat faces; vertices come in the
// order of first use, faces (3 x 1 CV_32S vertex indices, counter-clockwise
// seen from outside) in subdivision order. normalise puts every vertex on
// the unit sphere. Both lists are cleared first. n <= 0 gives the base body.
void isoSphere(QList<cv::Mat> &vertices, QList<cv::Mat> &faces, int n, bool normalise);

// Points of a sphere of the given radius at azimuths 0, da, 2da, ... < 2 pi
// and polar angles 0, dp, ... < pi (the top pole repeats per azimuth, the
// bottom pole is not sampled): 4 x (nA * nP), column j * nP + k. Steps that
// are not positive and finite, or too many points, give a 4 x 0 matrix.
cv::Mat sphereSamples(double radius, double azimuthStep, double polarStep);

} // namespace cv
