#pragma once

#include <QVariant>

// The residual colours of the feature table: a residual is green at or below
// the accuracy of its feature type, red at or above ten times that, and
// turns through yellow in between.
struct FeatureAccuracies {
    double point = 0.0025;   // natural points (TYPE_POINT), metres
    double geodetic = 0.001; // geodetic control points (TYPE_GEODETIC)
    double target = 0.001;   // targets (TYPE_TARGET)
    double sphere = 0.001;   // spheres (TYPE_SPHERE)
};

// The accuracy of a feature type in metres; 0 for any other type.
double residualAccuracy(int featureType, const FeatureAccuracies &accuracies);

// The cell background (a QBrush, alpha 64) for a residual in metres; an
// invalid value for a type without accuracy or an accuracy of 0.
QVariant residualBackground(int featureType, double residual, const FeatureAccuracies &accuracies);
