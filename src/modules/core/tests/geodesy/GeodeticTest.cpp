/*
 * Tests the conversion from ECEF coordinates to latitude, longitude and height, the WGS84
 * constants and the ellipsoid catalogue, mostly against PROJ. ProjCart turns chosen geodetic
 * positions into ECEF points; PROJ and the code under test then convert the same points back, and
 * the two results are compared. Longitudes need lonDifference, because the code under test gives 0
 * to 360 degrees while PROJ gives negative values in the west. Special points are checked against
 * fixed numbers instead.
 */
#include "geodesy/Ellipsoid.h"
#include "geodesy/Geodetic.h"
#include "geodesy/Wgs84.h"

#include <gtest/gtest.h>

#include <proj.h>

#include <cmath>
#include <cstring>
#include <string>

namespace kvt_geodesy_GeodeticTest {

namespace {

// PROJ's geocentric <-> geographic conversion on WGS84, the reference for the
// conversions under test.
class ProjCart
{
public:
    // proj_create returns null when it can't build the operation, so a test has to check ok()
    // before it converts anything.
    ProjCart()
    {
        m_ctx = proj_context_create();
        m_pj = proj_create(m_ctx, "+proj=cart +ellps=WGS84");
    }
    ~ProjCart()
    {
        // The operation was created in the context and has to go before it.
        proj_destroy(m_pj);
        proj_context_destroy(m_ctx);
    }
    bool ok() const { return m_pj != nullptr; }

    // Geodetic degrees and metres to ECEF metres.
    PJ_XYZ toEcef(double latDeg, double lonDeg, double h) const
    {
        // PROJ takes longitude first and both angles in radians, the reverse of this method's
        // argument order.
        PJ_COORD c = proj_coord(proj_torad(lonDeg), proj_torad(latDeg), h, 0);
        return proj_trans(m_pj, PJ_FWD, c).xyz;
    }
    // ECEF metres to (lat deg, lon deg, h m).
    PJ_LPZ toGeodetic(double x, double y, double z) const
    {
        PJ_COORD c = proj_coord(x, y, z, 0);
        const PJ_LPZ g = proj_trans(m_pj, PJ_INV, c).lpz;
        PJ_LPZ deg;
        deg.lam = proj_todeg(g.lam);
        deg.phi = proj_todeg(g.phi);
        deg.z = g.z;
        return deg;
    }

private:
    // Both handles belong to this object and are released in its destructor, so an instance must
    // not be copied.
    PJ_CONTEXT *m_ctx = nullptr;
    PJ *m_pj = nullptr;
};

// Difference of two longitudes in degrees, folded into -180 to 180. For 239.75 and -120.25 the raw
// difference is 360, which folds to 0. For 0.1 and 359.9 it is -359.8, which becomes 0.2.
double lonDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d < -180.0) {
        d += 360.0;
    }
    return d;
}

// Latitude and longitude in degrees, height in metres.
struct Geo {
    double lat, lon, h;
};

Geo ours(double x, double y, double z)
{
    Geo g{};
    ECEF2Geodetic(x, y, z, &g.lat, &g.lon, &g.h);
    return g;
}

TEST(Wgs84, WorkingConstants)
{
    const wgs84::WorkingSet &w = wgs84::constants();
    EXPECT_EQ(w.a, 6378137.0);
    EXPECT_EQ(w.b, 6356752.314245179);
    // The working set holds the flattening recomputed from a and b, which
    // differs from the stored one in the last digits.
    EXPECT_EQ(w.f, 0.003352810664747463);
    // The two differ by about 2e-17, so swapping one for the other changes results in the last
    // digits.
    EXPECT_NE(w.f, wgs84::kFlattening);
    EXPECT_EQ(wgs84::kFlattening, 0.0033528106647474805);
    EXPECT_NEAR(w.e2, 0.00669437999014133, 1e-17);
    EXPECT_NEAR(w.e, 0.08181919084262157, 1e-16);
}

TEST(Geodetic, SpecialPointsAndRadius)
{
    const double a = 6378137.0, b = 6356752.314245179;
    // These rows also fix conventions. Longitude runs from 0 to 360, so the negative y axis is 270
    // and not -90. On the polar axis longitude is 0. The Earth's centre counts as lying under the
    // north pole, at latitude 90 and height -b.
    const struct {
        double x, y, z;
        double lat, lon, h;
    } cases[] = {
        {a, 0, 0, 0, 0, 0},
        {0, a, 0, 0, 90, 0},
        {0, -a, 0, 0, 270, 0},
        {-a, 0, 0, 0, 180, 0},
        {0, 0, b, 90, 0, 0},
        {0, 0, -b, -90, 0, 0},
        {0, 0, 0, 90, 0, -b},
        {0, 0, b + 500, 90, 0, 500},
        {4000000, 3000000, 4000000, 38.8466966130, 36.8698976458, 33357.9524},
    };
    for (const auto &c : cases) {
        const Geo g = ours(c.x, c.y, c.z);
        EXPECT_NEAR(g.lat, c.lat, 1e-10) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(g.lon, c.lon, 1e-10) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(g.h, c.h, 1e-4) << c.x << " " << c.y << " " << c.z;
    }
    // Takes the latitude in degrees: the semi-major axis at the equator, the semi-minor axis at
    // both poles.
    EXPECT_NEAR(ellipsoidRadius(0), a, 1e-8);
    EXPECT_NEAR(ellipsoidRadius(90), b, 1e-8);
    EXPECT_NEAR(ellipsoidRadius(-90), b, 1e-8);
}

TEST(Geodetic, AgreesWithProj)
{
    ProjCart proj;
    ASSERT_TRUE(proj.ok());
    const double lats[] = {-89.99, -60, -45.5, -10, 0, 0.001, 30, 52.5, 75, 89.9, 89.999};
    const double lons[] = {0, 13.4, 179.99, -120.25, -0.5};
    const double heights[] = {-100, 0, 1234.5, 10000};
    for (double lat : lats) {
        for (double lon : lons) {
            for (double h : heights) {
                const PJ_XYZ p = proj.toEcef(lat, lon, h);
                // Both inverses start from the same ECEF point, so rounding in the forward
                // conversion doesn't count against the code under test.
                const PJ_LPZ ref = proj.toGeodetic(p.x, p.y, p.z);
                const Geo g = ours(p.x, p.y, p.z);
                EXPECT_NEAR(g.lat, ref.phi, 1e-9) << lat << " " << lon << " " << h;
                EXPECT_NEAR(lonDifference(g.lon, ref.lam), 0.0, 1e-9) << lat << " " << lon << " " << h;
                EXPECT_NEAR(g.h, ref.z, 1e-4) << lat << " " << lon << " " << h;
                EXPECT_GE(g.lon, 0.0);
                // 360 itself is excluded; a tiny negative angle must not round up to it.
                EXPECT_LT(g.lon, 360.0);
            }
        }
    }
    // The poles, 10 km above the north pole, and a point off the table.
    for (const double z : {6356752.314245179, -6356752.314245179, 6366752.314245179}) {
        // Longitude is left out here, since it has no meaning on the polar axis.
        const PJ_LPZ ref = proj.toGeodetic(0, 0, z);
        const Geo g = ours(0, 0, z);
        EXPECT_NEAR(g.lat, ref.phi, 1e-9);
        EXPECT_NEAR(g.h, ref.z, 1e-4);
    }
    const PJ_LPZ ref = proj.toGeodetic(4000000, 3000000, 4000000);
    const Geo g = ours(4000000, 3000000, 4000000);
    EXPECT_NEAR(g.lat, ref.phi, 1e-9);
    EXPECT_NEAR(g.lon, ref.lam, 1e-9);
    EXPECT_NEAR(g.h, ref.z, 1e-4);
}

TEST(Geodetic, HeightStaysExactNextToThePoles)
{
    // A point 1 mm from the polar axis, 10 m above the ellipsoid.
    ProjCart proj;
    ASSERT_TRUE(proj.ok());
    // An arc of 1 mm on a radius of 6399593.6 m is 1.56e-10 radians, so the latitude is about 9e-9
    // degrees short of 90.
    const double lat = 90.0 - 1e-3 / 6399593.6 * 57.29577951308232;
    const PJ_XYZ p = proj.toEcef(lat, 20, 10);
    const Geo g = ours(p.x, p.y, p.z);
    // A height computed as distance from the axis divided by cos(lat), less the radius of
    // curvature, fails here: the cosine is about 1.56e-10, and an error of 1e-16 in it moves the
    // height by some 4 m.
    EXPECT_NEAR(g.h, 10.0, 1e-6);
    // The tolerance is smaller than the 9e-9 degrees to the pole, so an answer of exactly 90 would
    // fail.
    EXPECT_NEAR(g.lat, lat, 1e-9);
}

TEST(Geodetic, MatrixForm)
{
    const cv::Mat xyz = (cv::Mat_<double>(4, 1) << 4000000, 3000000, 4000000, 1);
    const cv::Mat g = cv::ECEF2Geodetic(xyz);
    ASSERT_EQ(g.rows, 3);
    ASSERT_EQ(g.cols, 1);
    ASSERT_EQ(g.type(), CV_64F);
    const Geo s = ours(4000000, 3000000, 4000000);
    // Exact equality: the matrix form has to give the same bits as the scalar one, in the order
    // latitude, longitude, height.
    EXPECT_EQ(g.at<double>(0), s.lat);
    EXPECT_EQ(g.at<double>(1), s.lon);
    EXPECT_EQ(g.at<double>(2), s.h);
    // Input with too few rows gives an empty matrix instead of an exception.
    EXPECT_TRUE(cv::ECEF2Geodetic(cv::Mat(2, 1, CV_64F, cv::Scalar(1))).empty());
}

TEST(Ellipsoid, CatalogueMatchesProj)
{
    // Catalogue name -> PROJ ellipsoid id; nullptr where PROJ holds no
    // ellipsoid with the published values of that name (its "clrk80" is the
    // modified Clarke 1880 with 1/f = 293.4663).
    const struct {
        const char *name;
        // Two names may share one id, as AustralianNational and SouthAmerican1969 do.
        const char *projId;
    } expected[] = {
        {"Airy1830", "airy"},
        {"AiryModified", "mod_airy"},
        {"AustralianNational", "aust_SA"},
        {"Bessel1841Namibia", "bess_nam"},
        {"Bessel1841", "bessel"},
        {"Clarke1866", "clrk66"},
        {"Clarke1880", nullptr},
        {"EverestIndia1830", "evrst30"},
        {"EverestSabahSarawak", "evrstSS"},
        {"EverestIndia1956", "evrst56"},
        {"EverestMalaysia1969", "evrst69"},
        {"EverestMalay_Sing", "evrst48"},
        {"EverestPakistan", nullptr},
        {"Fischer1960Modified", "fschr60m"},
        {"Helmert1906", "helmert"},
        {"Hough1960", "hough"},
        {"Indonesian1974", nullptr},
        {"International1924", "intl"},
        {"Krassovsky1940", "krass"},
        {"GRS80", "GRS80"},
        {"SouthAmerican1969", "aust_SA"},
        {"WGS72", "WGS72"},
        {"WGS84", "WGS84"},
    };
    const std::vector<Ellipsoid> &cat = ellipsoidCatalogue();
    // The table follows the catalogue's order and is indexed in step with it, so the sizes must
    // agree before the loop. A new ellipsoid needs a row at the same position.
    ASSERT_EQ(cat.size(), std::size(expected));
    for (size_t i = 0; i < cat.size(); ++i) {
        const Ellipsoid &e = cat[i];
        EXPECT_STREQ(e.name, expected[i].name);
        if (!expected[i].projId) {
            continue;
        }
        // PROJ's list ends with an entry whose id is null; the ASSERT after the search stops the
        // test if an id was not found.
        const PJ_ELLPS *p = proj_list_ellps();
        while (p->id && std::strcmp(p->id, expected[i].projId) != 0) {
            ++p;
        }
        ASSERT_NE(p->id, nullptr) << expected[i].projId;
        ASSERT_EQ(std::strncmp(p->major, "a=", 2), 0);
        const double a = std::stod(p->major + 2);
        EXPECT_EQ(e.semiMajorAxis, a) << e.name;
        const double b = a * std::sqrt(1.0 - e.eccentricitySquared);
        if (std::strncmp(p->ell, "rf=", 3) == 0) {
            // PROJ gives the inverse flattening here, the catalogue the squared eccentricity. For
            // 1/f = 298.257223563, f is 0.00335281 and 2f - f*f is 0.00669438.
            const double f = 1.0 / std::stod(p->ell + 3);
            EXPECT_NEAR(e.eccentricitySquared, 2 * f - f * f, 1e-15) << e.name;
        } else {
            // Defined by its semi-minor axis; the published b and 1/f of the
            // modified Airy ellipsoid differ by 2 mm.
            ASSERT_EQ(std::strncmp(p->ell, "b=", 2), 0);
            EXPECT_NEAR(b, std::stod(p->ell + 2), 5e-3) << e.name;
        }
    }
    // Relies on WGS84 being the last catalogue entry.
    EXPECT_NEAR(cat.back().eccentricitySquared, wgs84::constants().e2, 1e-16);
}

} // namespace

} // namespace kvt_geodesy_GeodeticTest
