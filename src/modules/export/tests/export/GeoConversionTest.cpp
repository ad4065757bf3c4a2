/*
 * Checks the conversion of planar points to WGS84 positions in two ways: against cs2cs, run as a
 * child process on the same points, and against values known beforehand. The comparison is skipped
 * where cs2cs is not installed; the second test needs no such tool. Input is x then y while a
 * result names latitude and longitude, so exchanged axes show up in both tests. A failing
 * conversion has to return false and leave no positions.
 */
#include "export/GeoConversion.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>

namespace kvt_export_GeoConversionTest {

using namespace qvdefs;

namespace {

// cs2cs of PROJ's command-line tools as the reference: "lat lon" per line
// for EPSG:4326 in its authority order.
bool cs2cs(const QString &from, const QVector<PlanarPoint> &points, QVector<GeoPosition> &out)
{
    QProcess p;
    p.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.12f"), from, QStringLiteral("EPSG:4326")});
    if (!p.waitForStarted()) {
        return false;
    }
    for (const PlanarPoint &point : points) {
        p.write(QStringLiteral("%1 %2\n").arg(point.x, 0, 'f', 6).arg(point.y, 0, 'f', 6).toLatin1());
    }
    // cs2cs reads until its input ends; with the channel left open it would go on waiting and the
    // call below would time out.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return false;
    }
    const QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // The words are separated by tabs and blanks, which simplified() turns into single blanks;
        // a height after the first two is ignored.
        const QStringList words = line.simplified().split(' ');
        if (words.size() < 2) {
            return false;
        }
        out.append(GeoPosition{words[0].toDouble(), words[1].toDouble()});
    }
    // out is appended to and not cleared, so the caller has to pass it empty for this count to
    // hold.
    return out.size() == points.size();
}

} // namespace

TEST(GeoConversion, Utm32PointsAgreeWithCs2cs)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cs2cs")).isEmpty()) {
        GTEST_SKIP() << "cs2cs missing (package proj-bin)";
    }
    // Munich, the zone's central meridian on the equator side, and a point
    // far west of the central meridian.
    const QVector<PlanarPoint> points{{691607.493, 5334760.537}, {500000.0, 100.0}, {166021.443, 6000000.0}};
    QVector<GeoPosition> ours;
    QString error;
    ASSERT_TRUE(convertToWgs84(QStringLiteral("EPSG:25832"), points, ours, &error)) << error.toStdString();
    QVector<GeoPosition> reference;
    ASSERT_TRUE(cs2cs(QStringLiteral("EPSG:25832"), points, reference));
    ASSERT_EQ(ours.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // 1e-9 degrees of latitude is about 0.1 mm on the ground.
        EXPECT_NEAR(ours[i].latitude, reference[i].latitude, 1e-9) << i;
        EXPECT_NEAR(ours[i].longitude, reference[i].longitude, 1e-9) << i;
    }
    // The zone's central meridian is 9 degrees east.
    EXPECT_NEAR(ours[1].longitude, 9.0, 1e-9);
    EXPECT_NEAR(ours[0].latitude, 48.137, 1e-3);
    EXPECT_NEAR(ours[0].longitude, 11.575, 1e-3);
}

TEST(GeoConversion, DefinitionsAndRefusals)
{
    QVector<GeoPosition> out;
    QString error;
    // A PROJ string and a geographic system (longitude, latitude in).
    ASSERT_TRUE(convertToWgs84(QStringLiteral("+proj=utm +zone=32 +ellps=GRS80 +units=m +no_defs +type=crs"),
                               {{500000.0, 0.0}}, out, &error))
        << error.toStdString();
    // UTM adds 500000 m to eastings, so this x lies on the central meridian of zone 32.
    EXPECT_NEAR(out[0].longitude, 9.0, 1e-9);
    EXPECT_NEAR(out[0].latitude, 0.0, 1e-9);
    ASSERT_TRUE(convertToWgs84(QStringLiteral("EPSG:4326"), {{13.4, 52.5}}, out, &error));
    EXPECT_NEAR(out[0].latitude, 52.5, 1e-12);
    EXPECT_NEAR(out[0].longitude, 13.4, 1e-12);

    const QString refused[] = {QString(), QStringLiteral("   "), QStringLiteral("EPSG:999999"),
                               QStringLiteral("not a system")};
    for (const QString &definition : refused) {
        error.clear();
        EXPECT_FALSE(isReferenceSystemUsable(definition, &error)) << definition.toStdString();
        EXPECT_FALSE(error.isEmpty()) << definition.toStdString();
        EXPECT_FALSE(convertToWgs84(definition, {{1.0, 2.0}}, out, &error));
        // In the first round out still holds the Berlin-side position from above, so an empty list
        // shows that a failure clears it.
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_TRUE(isReferenceSystemUsable(QStringLiteral("EPSG:25832")));

    // A point PROJ cannot convert (infinite) fails without positions.
    EXPECT_FALSE(convertToWgs84(QStringLiteral("EPSG:25832"), {{500000.0, 0.0}, {HUGE_VAL, 0.0}}, out, &error));
    EXPECT_TRUE(out.isEmpty());
}

} // namespace kvt_export_GeoConversionTest
