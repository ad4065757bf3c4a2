#pragma once

// Conversion of project coordinates in a geodetic reference system to WGS84
// latitude and longitude through PROJ. The reference system is a PROJ
// definition: an authority code ("EPSG:25832"), a PROJ string or WKT.
// Input points are (easting, northing) for a projected system and
// (longitude, latitude) in degrees for a geographic one, whatever axis order
// the authority defines.

#include <QString>
#include <QVector>

namespace qvdefs {

struct GeoPosition {
    double latitude = 0.0;  // degrees, north positive
    double longitude = 0.0; // degrees, east positive
};

struct PlanarPoint {
    double x = 0.0;
    double y = 0.0;
};

// Whether PROJ knows the reference system and can transform it to WGS84;
// when not, error (if given) says why.
bool isReferenceSystemUsable(const QString &referenceSystem, QString *error = nullptr);

// Converts every point; false (positions left empty, error set) when the
// reference system is unusable or a point lies outside what it can convert.
bool convertToWgs84(const QString &referenceSystem, const QVector<PlanarPoint> &points,
                    QVector<GeoPosition> &positions, QString *error = nullptr);

} // namespace qvdefs
