#include "tables/ResidualColour.h"

#include "defs/ElementTypes.h"
#include "defs/ValueColors.h"

#include <QBrush>
#include <QColor>

double residualAccuracy(int featureType, const FeatureAccuracies &accuracies)
{
    switch (featureType) {
    case qvdefs::TYPE_SPHERE:
        return accuracies.sphere;
    case qvdefs::TYPE_GEODETIC:
        return accuracies.geodetic;
    case qvdefs::TYPE_TARGET:
        return accuracies.target;
    case qvdefs::TYPE_POINT:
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
