#include "tables/ResidualColour.h"

#include "defs/ValueColors.h"

#include <QBrush>
#include <QColor>

double residualAccuracy(int featureType, const FeatureAccuracies &accuracies)
{
    switch (featureType) {
    case 1032:
        return accuracies.sphere;
    case 1037:
        return accuracies.geodetic;
    case 1033:
        return accuracies.target;
    case 1034:
        return accuracies.point;
    default:
        return 0.0;
    }
}

QVariant residualBackground(int featureType, double residual, const FeatureAccuracies &accuracies)
{
    const double m = residualAccuracy(featureType, accuracies);
    if (m == 0.0) {
        return QVariant();
    }
    unsigned char rgb[3] = {0, 0, 0};
    qvdefs::value2GreenRed(residual, m, 10.0 * m, rgb);
    return QBrush(QColor(rgb[0], rgb[1], rgb[2], 64));
}
