/*
 * Writes registration reports into temporary folders and inspects the finished PDFs from outside:
 * pdfinfo gives page size and count, pdftotext the text, and pdftoppm images whose pixels are
 * sampled. A typical test builds a Fixture, changes one thing on it, calls write() and reads the
 * file only afterwards, because write() also closes the PDF. Page texts are indexed from 0 while
 * renderPage counts from 1, so pages[4] and page 5 are the same sheet. Expected pixel positions
 * are worked out from Geometry in 300 dpi units. Settings live in the shared ConfigFileHandler, so
 * TearDown puts back the ones the tests change.
 */
#include "export/RegistrationReportWriter.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMHelmert.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "geometry/Poses.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace kvt_export_RegistrationReportWriterTest {

// Being inline, the namespace lets the tests below use these helpers without a qualifier.
inline namespace local {

using Mat = cv::Mat_<double>;

// Runs a command line tool and returns its standard output. A tool that cannot start, takes longer
// than 60 seconds, crashes or exits with a non-zero code yields an empty string, so callers see a
// failure as missing text and not as an error.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the number after "Pages:" in the pdfinfo output. If the tool failed or the line is absent
// the result is -1, which can never equal an expected count.
int pageCount(const QString &pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of every page, in page order.
QStringList pageTexts(const QString &pdf)
{
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // A form feed ends each page in the pdftotext output, so the split leaves an empty last entry:
    // "a\fb\f" gives "a", "b" and "". Only that one entry is dropped. Failed output splits into a
    // single empty string, which is dropped too, so the list is then empty.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// Renders one page, counted from 1, to a PNG beside the PDF and loads it. Page and resolution are
// part of the file name, so page 5 at 50 dpi becomes page5_50.png and does not overwrite another
// rendering. If no file was produced the image is null, which callers should check before reading
// pixels.
QImage renderPage(const QString &pdf, int page, int dpi)
{
    const QString prefix = QFileInfo(pdf).absolutePath() + QStringLiteral("/page%1_%2").arg(page).arg(dpi);
    // With -singlefile pdftoppm adds no page number to the name, so the path loaded below is known
    // in advance.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                     QString::number(page), QStringLiteral("-l"), QString::number(page),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Asks the factory for an element and casts it to T. The type constant must fit T: a mismatch
// gives a null pointer, and the callers dereference the result without a check.
template <class T>
std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

// Packs a pose as a 6x1 column: position in metres first, then the three angles in radians. The
// parameter vector built in Fixture relies on this order and length.
Mat pose(double x, double y, double z, double omega, double phi, double kappa)
{
    return (Mat(6, 1) << x, y, z, omega, phi, kappa);
}

// Creates a scan with a pose and a covariance. An empty p skips both, which is how a test obtains
// a scan without motion.
std::shared_ptr<ElementScan> makeScan(const QString &name, const Mat &p, int status = ElementScan::REG_REGISTERED)
{
    auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
    scan->setName(name);
    scan->setRegStatus(status);
    if (!p.empty()) {
        scan->setMotion(Mat(cv::Pose2Motion(p, false)));
        // A variance of 1e-6 is a standard deviation of 0.001 m, which the final registration page
        // prints as 1.0 mm.
        scan->setMotionCovariance(Mat::eye(6, 6) * 1e-6);
    }
    return scan;
}

// Creates a feature and hangs it under parent; a null parent leaves it free-standing, as the
// geodetic points are. Position is taken as is, so for a feature of a scan the caller passes local
// coordinates.
std::shared_ptr<ElementFeature> addFeature(const std::shared_ptr<Element> &parent, int type, const QString &name,
                                           const Mat &position, int status = ElementFeature::STATUS_USED)
{
    auto feature = make<ElementFeature>(type);
    feature->setName(name);
    feature->setStatus(status);
    // Copying a cv::Mat shares its data, so the clone gives the feature a buffer that the caller's
    // matrix cannot change later.
    feature->setPosition(position.clone());
    if (parent) {
        parent->addChild(feature);
    }
    return feature;
}

// Homogeneous coordinates: the trailing 1 lets a 4x4 motion matrix apply its translation as well
// as its rotation.
Mat point(double x, double y, double z)
{
    return (Mat(4, 1) << x, y, z, 1);
}

// The local coordinates in a scan of a global point.
Mat localOf(const ElementScan &scan, double x, double y, double z)
{
    // The motion maps local to global, so its inverse is needed here. Each scan then holds
    // different local numbers for S1, yet all of them map back to (5, 5, 1). Alpha has the
    // identity pose, so its local and global coordinates agree.
    return Mat(scan.getMotion().inv() * point(x, y, z));
}

// Clears the relations between elements, descendants before their root, because they are reached
// through the root and could no longer be listed once its own relations are gone.
void release(const QList<std::shared_ptr<Element>> &roots)
{
    for (const auto &root : roots) {
        for (const auto &element : root->getChildren(Element::TYPE_ABSTRACT, true)) {
            element->clearRelations();
        }
        root->clearRelations();
    }
}

// Compares each colour channel on its own within the tolerance, which absorbs rounding when
// translucent colours are blended and rendered. With the default of 6, a red of 127 accepts 121 to
// 133.
bool near(QRgb c, int r, int g, int b, int tolerance = 6)
{
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance;
}

// Three registered scans with sphere, target, point and plane features and
// two geodetic points; the same sphere "S1" is seen from all three scans.
struct Fixture {
    QString dir;
    QString pdf;
    std::shared_ptr<ElementRegistration> registration;
    QList<std::shared_ptr<ElementScan>> scans;
    QList<std::shared_ptr<Element>> geodetics;

    // With adjusted set to false the registration gets no parameters, covariance or variance
    // values, while the scans keep their poses and the features their residuals. That is the case
    // in which the report has to print "not computed".
    explicit Fixture(bool adjusted)
    {
        dir = kvtest::makeTempDir(QStringLiteral("report"));
        pdf = dir + QStringLiteral("/RegistrationReport_0.pdf");
        registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
        registration->setOutputFile(pdf);
        const Mat poses[3] = {pose(0, 0, 0, 0, 0, 0), pose(10, 0, 0.5, 0.01, -0.02, 0.5),
                              pose(0, 10, 0.2, 0, 0, -1.0)};
        const char *names[3] = {"Alpha", "Bravo", "Charlie"};
        for (int i = 0; i < 3; ++i) {
            scans << makeScan(QString::fromLatin1(names[i]), poses[i]);
            registration->assignScanToGroup(QStringLiteral("Base"), scans.last());
        }
        for (const auto &scan : scans) {
            // S1 is placed in all three scans, T1 in Alpha and Bravo, and P1 in Bravo and Charlie.
            // The pair Alpha and Bravo therefore shares two names, which the quality tests expect
            // as its count.
            auto s1 = addFeature(scan, qvdefs::TYPE_SPHERE, QStringLiteral("S1"), localOf(*scan, 5, 5, 1));
            // Residuals are in metres and the report prints millimetres, so these appear as
            // 1.0000, -2.0000 and 0.5000.
            s1->setResidual((Mat(4, 1) << 0.001, -0.002, 0.0005, 0));
        }
        addFeature(scans[0], qvdefs::TYPE_TARGET, QStringLiteral("T1"), localOf(*scans[0], 3, 6, 1));
        addFeature(scans[1], qvdefs::TYPE_TARGET, QStringLiteral("T1"), localOf(*scans[1], 3, 6, 1));
        auto p1 = addFeature(scans[1], qvdefs::TYPE_POINT, QStringLiteral("P1"), localOf(*scans[1], 8, 8, 0));
        // An empty residual differs from one that was not computed: the row for Bravo's P1 keeps
        // blank cells even when the other rows say "not computed".
        p1->setResidual(Mat());
        addFeature(scans[2], qvdefs::TYPE_POINT, QStringLiteral("P1"), localOf(*scans[2], 8, 8, 0));
        addFeature(scans[2], qvdefs::TYPE_SPHERE, QStringLiteral("S9"), localOf(*scans[2], 2, 9, 0),
                   ElementFeature::STATUS_USED | ElementFeature::STATUS_DISABLED);
        // For a plane the four values are its normal and distance, so they are passed directly and
        // not through localOf, and the last one is not the homogeneous 1.
        addFeature(scans[0], qvdefs::TYPE_PLANE, QStringLiteral("E1"), (Mat(4, 1) << 0, 0, 1, -2.5));
        for (int i = 0; i < 2; ++i) {
            // The two points come out as G1 at (1, 2, 0.3) and G2 at (8, 8, 0.3).
            auto g = addFeature(nullptr, qvdefs::TYPE_GEODETIC, QStringLiteral("G%1").arg(i + 1),
                                point(1 + 7 * i, 2 + 6 * i, 0.3));
            g->setStatus(ElementFeature::STATUS_USED | ElementFeature::STATUS_MANUALLY);
            // The length is sqrt(0.3² + 0.4²) = 0.5 mm, the value expected in G2's row.
            g->setResidual((Mat(4, 1) << 0.0003, 0.0004, 0, 0));
            geodetics << g;
        }
        if (adjusted) {
            Mat x(18, 1);
            for (int i = 0; i < 3; ++i) {
                // Each scan takes six consecutive rows in the order of the scans list, so Bravo (i
                // = 1) fills rows 6 to 11. rowRange returns a view, which makes copyTo write into
                // x itself.
                poses[i].copyTo(x.rowRange(6 * i, 6 * i + 6));
            }
            Mat cxx = Mat::eye(18, 18) * 4e-6;
            // The first scan is the datum: the others correlate with it a little.
            registration->setParameters(x);
            registration->setParameterCovariance(cxx);
            registration->setVarianceFactor(1.21);
            registration->VarianceComponents.insert(qvdefs::TYPE_GHM_POINT, 1.0);
            registration->VarianceComponents.insert(qvdefs::TYPE_TARGET, 4.0);
            // NaN stands for a component that could not be estimated. The info page has to show
            // "-" for it, and the text "nan" must not appear on any page.
            registration->VarianceComponents.insert(qvdefs::TYPE_SPHERE, std::nan(""));
        }
    }
    // Registration, scans and geodetic points are separate roots, so all of them have to be handed
    // to release. A scan that a test took out of the list is not reached through it.
    ~Fixture()
    {
        QList<std::shared_ptr<Element>> roots{registration};
        for (const auto &scan : scans) {
            roots << scan;
        }
        roots << geodetics;
        release(roots);
    }

    // Uses a fresh writer on every call. closePDF runs only if writing succeeded, and the result
    // is true only if both did, so a test may read the file after a true result.
    bool write()
    {
        RegistrationReportWriter writer;
        return writer.writeRegistration(registration, scans, geodetics) && writer.closePDF();
    }
};

// Page geometry of the report at 300 dpi.
struct Geometry {
    double left = 0.05 * 2480;
    double top = 0.15 * 3508;
    double width = 0.9 * 2480;
    double height = 0.75 * 3508;
};

class RegistrationReportWriterTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT as well, so a test that stops early cannot pass its unit or page
    // setting on to the next one.
    void TearDown() override
    {
        auto config = ConfigFileHandler::getInstance();
        config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
        config->setLong(QStringLiteral("RegisterPDFQualityPerPage"), 30);
    }
};

} // namespace

TEST_F(RegistrationReportWriterTest, FullReportHasEverySectionOnA4Pages)
{
    Fixture f(true);
    ASSERT_TRUE(f.write());
    const QString info = run(QStringLiteral("pdfinfo"), {f.pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts"))))
        << info.toStdString();
    // Front, info, graph, final registration, one quality page (three
    // names), features, planes, geodetic points.
    EXPECT_EQ(pageCount(f.pdf), 8);
    const QStringList pages = pageTexts(f.pdf);
    ASSERT_EQ(pages.size(), 8);
    const char *titles[8] = {"Registration protocol", "Registration Info",  "Feature Connection Graph",
                             "Final Registration",    "Relative Quality",   "Feature Residuals",
                             "Plane Feature Residuals", "Geodetic Point Residuals"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(pages.at(i).contains(QString::fromLatin1(titles[i]))) << i << pages.at(i).toStdString();
    }
    const QString all = pages.join(QLatin1Char('\f'));
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\bnan\\b"),
                                                 QRegularExpression::CaseInsensitiveOption)));
    EXPECT_FALSE(all.contains(QStringLiteral("not computed"))) << all.toStdString();
    // The info page: sqrt(1.21), components 1.00, 2.00 and "-" for NaN.
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Estimated variance factor:\\s+1\\.10"))))
        << pages[1].toStdString();
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Geodetics:\\s+1\\s+\\[mm\\]\\s+1\\.00"))));
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Targets:\\s+1\\s+\\[mm\\]\\s+2\\.00"))));
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Spheres:\\s+1\\s+\\[mm\\]\\s+-"))));
    // The trailing \s keeps a longer number such as 30 from matching.
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Scans:\\s+3\\s"))));
    // Final registration: names in order, numbered from 0, pose of Bravo
    // (kappa 0.5 rad = 28.6479 degrees), sigma 1 mm.
    EXPECT_TRUE(pages[3].contains(QRegularExpression(QStringLiteral("1\\s+Bravo\\s+10\\.0000\\s+1\\.0\\s+0\\.0000"))))
        << pages[3].toStdString();
    EXPECT_TRUE(pages[3].contains(QStringLiteral("28.6479")));
    // Residuals in millimetres: |(1, -2, 0.5)| = 2.2913.
    EXPECT_TRUE(pages[5].contains(QRegularExpression(QStringLiteral("2\\.2913\\s+1\\.0000\\s+-2\\.0000\\s+0\\.5000"))))
        << pages[5].toStdString();
    EXPECT_TRUE(pages[6].contains(QRegularExpression(QStringLiteral("E1\\s+Alpha\\s+0\\.0000\\s+0\\.0000\\s+1\\.0000\\s+-2\\.5000"))))
        << pages[6].toStdString();
    EXPECT_TRUE(pages[7].contains(QRegularExpression(QStringLiteral("G2\\s+8\\.0000\\s+8\\.0000\\s+0\\.3000\\s+0\\.5000"))))
        << pages[7].toStdString();

    // Every page renders.
    const QString prefix = f.dir + QStringLiteral("/low");
    // Without a page range pdftoppm writes one PNG per page, so the number of files shows whether
    // all pages rendered.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), f.pdf, prefix});
    const QStringList rendered = QDir(f.dir).entryList({QStringLiteral("low*.png")}, QDir::Files);
    EXPECT_EQ(rendered.size(), 8);

    // A diagonal cell has the colour of 0 (0, 0, 144) at half opacity over
    // white; an off-diagonal one another colour of the ramp.
    const QImage quality = renderPage(f.pdf, 5, 50);
    ASSERT_FALSE(quality.isNull());
    const Geometry g;
    const double C = 0.1 * g.width;
    const double s = (g.width - C) / 3;
    // Centre of a matrix cell in 50 dpi pixels. A tenth of the width is reserved for labels at the
    // left and top, and three scans share the rest: C = 223.2 and s = 669.6, so cell (0, 0) is
    // centred at x = (124 + 223.2 + 334.8) / 6, or pixel 113.
    const auto cellCentre = [&](int column, int row) {
        return QPoint(int((g.left + C + (column + 0.5) * s) / 6), int((g.top + C + (row + 0.5) * s) / 6));
    };
    for (int i = 0; i < 3; ++i) {
        const QRgb c = quality.pixel(cellCentre(i, i));
        EXPECT_TRUE(near(c, 127, 127, 199)) << i << " " << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    }
    const QRgb off = quality.pixel(cellCentre(1, 0));
    EXPECT_FALSE(near(off, 127, 127, 199));
    EXPECT_FALSE(near(off, 255, 255, 255));
    // The quality of a pair does not depend on its order, so the mirrored cell must match exactly,
    // without a tolerance.
    EXPECT_EQ(off, quality.pixel(cellCentre(0, 1)));
}

TEST_F(RegistrationReportWriterTest, WithoutAdjustmentResultNothingMadeUpIsShown)
{
    Fixture f(false);
    // Clearing one scan's covariance on top of the missing adjustment checks that sigma cells
    // depend on the scan and not on the adjustment: Alpha and Bravo keep theirs.
    f.scans[2]->setMotionCovariance(Mat());
    ASSERT_TRUE(f.write());
    const QStringList pages = pageTexts(f.pdf);
    ASSERT_EQ(pages.size(), 8);
    const QString all = pages.join(QLatin1Char('\f'));
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\bnan\\b"),
                                                 QRegularExpression::CaseInsensitiveOption)));
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Estimated variance factor:\\s+not computed"))))
        << pages[1].toStdString();
    EXPECT_EQ(pages[1].count(QStringLiteral("not computed")), 6);
    EXPECT_TRUE(pages[4].contains(QStringLiteral("not computed"))) << pages[4].toStdString();
    // Without qualities there is no scale, so the legend must not print any millimetre labels.
    EXPECT_FALSE(pages[4].contains(QStringLiteral(" mm")));
    // Residuals belong to an adjustment: not computed either (Bravo's P1
    // has none at all and keeps its cells empty).
    EXPECT_TRUE(pages[5].contains(QRegularExpression(QStringLiteral("S1\\s+Alpha(\\s+-?\\d+\\.\\d{4}){3}(\\s+not computed){4}"))))
        << pages[5].toStdString();
    EXPECT_FALSE(pages[5].contains(QStringLiteral("2.2913")));
    EXPECT_TRUE(pages[5].contains(QRegularExpression(QStringLiteral("P1\\s+Bravo(\\s+-?\\d+\\.\\d{4}){3}\\s*\\n"))))
        << pages[5].toStdString();
    EXPECT_TRUE(pages[7].contains(QRegularExpression(QStringLiteral("G2(\\s+-?\\d+\\.\\d{4}){3}(\\s+not computed){4}"))));
    // Charlie has no covariance: its six sigma cells say so, its pose stays.
    EXPECT_TRUE(pages[3].contains(QRegularExpression(QStringLiteral("Charlie\\s+0\\.0000\\s+not computed\\s+10\\.0000"))))
        << pages[3].toStdString();

    // Uncoloured cells, but the counts stay: Alpha and Bravo share S1 and T1.
    const QImage quality = renderPage(f.pdf, 5, 50);
    const Geometry g;
    const double C = 0.1 * g.width;
    const double s = (g.width - C) / 3;
    // The same spot, the first diagonal cell, is blue in an adjusted report. White here shows that
    // a missing quality is not coloured as if it were 0.
    EXPECT_EQ(quality.pixel(int((g.left + C + 0.5 * s) / 6), int((g.top + C + 0.5 * s) / 6)), qRgb(255, 255, 255));
    EXPECT_TRUE(pages[4].contains(QRegularExpression(QStringLiteral("\\b2\\b"))));
}

TEST_F(RegistrationReportWriterTest, ScanWithoutMotionShowsNotComputedPose)
{
    Fixture f(true);
    // A 3x3 matrix is no valid 4x4 motion, so the pose cannot be derived. The covariance is left
    // in place, which is why the sigma cells must still read 1.0 next to the "not computed" pose.
    f.scans[1]->setMotion(Mat(3, 3, 0.0));
    ASSERT_TRUE(f.write());
    const QStringList pages = pageTexts(f.pdf);
    ASSERT_GE(pages.size(), 4);
    EXPECT_TRUE(pages[3].contains(QRegularExpression(QStringLiteral("Bravo\\s+not computed\\s+1\\.0\\s+not computed"))))
        << pages[3].toStdString();
}

TEST_F(RegistrationReportWriterTest, NothingIsWrittenWithoutAWritablePath)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("nopath"));
    // Covers an empty path and one whose parent folders do not exist. The writer has to report
    // failure for both and, as the last check shows, must not create the missing folders.
    for (const QString &path : {QString(), dir + QStringLiteral("/missing/folder/r.pdf")}) {
        auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
        registration->setOutputFile(path);
        RegistrationReportWriter writer;
        EXPECT_FALSE(writer.writeRegistration(registration, {makeScan(QStringLiteral("A"), pose(0, 0, 0, 0, 0, 0))},
                                              {}));
    }
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(RegistrationReportWriterTest, QualityPagesSplitIntoBlocks)
{
    // Each pair is the first index of a block in both directions. A block that would hold only one
    // diagonal cell is left out, since it compares no two scans: 31 scans at 30 per page lack {30,
    // 30}, while 32 scans have it because scans 30 and 31 form a pair.
    const struct {
        int count;
        int perPage;
        QList<QPair<int, int>> blocks;
    } cases[] = {
        {0, 30, {}},
        {1, 30, {}},
        {2, 30, {{0, 0}}},
        {31, 30, {{0, 0}, {0, 30}, {30, 0}}},
        {32, 30, {{0, 0}, {0, 30}, {30, 0}, {30, 30}}},
        {5, 2, {{0, 0}, {0, 2}, {0, 4}, {2, 0}, {2, 2}, {2, 4}, {4, 0}, {4, 2}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RegistrationReportWriter::qualityBlocks(c.count, c.perPage), c.blocks) << c.count << "/" << c.perPage;
    }

    // 31 reported scans (and a disabled one, which gets no row) at 30 per
    // page: three quality pages. A setting below 1 reads as 30.
    for (const int perPage : {30, 0}) {
        SCOPED_TRACE(perPage);
        ConfigFileHandler::getInstance()->setLong(QStringLiteral("RegisterPDFQualityPerPage"), perPage);
        const QString dir = kvtest::makeTempDir(QStringLiteral("many"));
        auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
        registration->setOutputFile(dir + QStringLiteral("/r.pdf"));
        QList<std::shared_ptr<ElementScan>> scans;
        for (int i = 0; i < 31; ++i) {
            scans << makeScan(QStringLiteral("Scan%1").arg(i, 2, 10, QLatin1Char('0')), pose(i, 0, 0, 0, 0, 0));
        }
        scans << makeScan(QStringLiteral("Off"), pose(0, 5, 0, 0, 0, 0), ElementScan::REG_DISABLED);
        kvtest::LogCapture log;
        RegistrationReportWriter writer;
        ASSERT_TRUE(writer.writeRegistration(registration, scans, {}));
        ASSERT_TRUE(writer.closePDF());
        const QStringList pages = pageTexts(dir + QStringLiteral("/r.pdf"));
        QStringList quality = pages.filter(QStringLiteral("Relative Quality"));
        EXPECT_EQ(quality.size(), 3);
        EXPECT_FALSE(pages.join(QString()).contains(QStringLiteral("Off")));
        // The setting must be named in the log exactly when it was replaced: 0 is reported, a
        // valid 30 stays silent.
        EXPECT_EQ(log.contains(QStringLiteral("RegisterPDFQualityPerPage")), perPage == 0);
        for (const auto &scan : scans) {
            scan->clearRelations();
        }
    }
}

TEST_F(RegistrationReportWriterTest, LegendLabelsTheLargestQualityInWholeMillimetres)
{
    // Two scans; the covariance scaled so that the largest quality is
    // 0.0124 m (the propagation is linear in the covariance).
    Fixture f(true);
    f.scans.removeLast();
    // Two scans with six parameters each remain, so parameters and covariance are cut to 12 to
    // match the shortened list.
    Mat x = f.registration->getParameters().rowRange(0, 12).clone();
    Mat cxx = Mat::eye(12, 12) * 1e-6;
    f.registration->setParameters(x);
    f.registration->setParameterCovariance(cxx);
    cv::Mat_<double> q;
    cv::Mat_<int> n;
    QStringList names;
    {
        RegistrationReportWriter probe;
        ASSERT_TRUE(probe.writeRegistration(f.registration, f.scans, {}));
        probe.computeQualityMatrix(f.registration, f.scans, q, n, names);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
    ASSERT_GT(q(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(q(0, 1), q(1, 0));
    EXPECT_EQ(n(0, 1), 2); // S1 and T1
    EXPECT_EQ(q(0, 0), 0.0);
    // Quality is a standard deviation, so it grows with the square root of the covariance. Scaling
    // the covariance by k² scales the quality by k and brings it to 0.0124 m. The legend then ends
    // at 12 mm, with 6 mm in the middle.
    const double k = 0.0124 / q(0, 1);
    f.registration->setParameterCovariance(cxx * k * k);
    ASSERT_TRUE(f.write());
    const QStringList pages = pageTexts(f.pdf);
    const QStringList quality = pages.filter(QStringLiteral("Relative Quality"));
    ASSERT_EQ(quality.size(), 1);
    EXPECT_TRUE(quality[0].contains(QRegularExpression(QStringLiteral("0 mm\\s+6 mm\\s+12 mm")))) << quality[0].toStdString();
}

TEST_F(RegistrationReportWriterTest, GlobalUnitSetsCaptionsAndDecimals)
{
    const struct {
        // Both values are G2's X of 8 m. The unit changes the factor and the decimals together:
        // four places in metres, one in millimetres.
        const char *unit;
        const char *caption;
        const char *value;
    } cases[] = {
        {"meter", "X [m]", "8.0000"},
        {"millimeter", "X [mm]", "8000.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QString::fromLatin1(c.unit));
        Fixture f(true);
        ASSERT_TRUE(f.write());
        const QStringList pages = pageTexts(f.pdf);
        ASSERT_EQ(pages.size(), 8);
        // Index 5 is the feature table and index 7 the geodetic table.
        for (const int page : {5, 7}) {
            EXPECT_TRUE(pages[page].contains(QString::fromLatin1(c.caption))) << pages[page].toStdString();
        }
        EXPECT_TRUE(pages[7].contains(QRegularExpression(QStringLiteral("G2\\s+%1\\s").arg(QString::fromLatin1(c.value)))))
            << pages[7].toStdString();
    }
}

TEST_F(RegistrationReportWriterTest, LongTableRepeatsItsHeaderOnEveryPage)
{
    Fixture f(true);
    for (int i = 0; i < 120; ++i) {
        // Alpha's pose is the identity, so these points need no conversion to local coordinates.
        addFeature(f.scans[0], qvdefs::TYPE_POINT, QStringLiteral("Q%1").arg(i), point(i * 0.01, 1, 0));
    }
    ASSERT_TRUE(f.write());
    const QStringList pages = pageTexts(f.pdf);
    QStringList features;
    for (const QString &page : pages) {
        // "Plane Feature Residuals" contains the title searched for, so pages that mention "Plane"
        // have to be excluded.
        if (page.contains(QStringLiteral("Feature Residuals")) && !page.contains(QStringLiteral("Plane"))) {
            features << page;
        }
    }
    ASSERT_GE(features.size(), 3);
    for (const QString &page : features) {
        EXPECT_TRUE(page.contains(QStringLiteral("Scan Name")) && page.contains(QStringLiteral("R_Z (mm)")));
    }
    // Every row once over the table's pages, none lost at a page break.
    const QString table = features.join(QString());
    // The digits after Q make each row count once, so a row lost or printed twice at a page break
    // changes the total of 120.
    EXPECT_EQ(table.count(QRegularExpression(QStringLiteral("\\bQ\\d+\\b"))), 120);
    for (const char *name : {"Q0", "Q41", "Q42", "Q119", "P1"}) {
        EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(name))))) << name;
    }
}

TEST_F(RegistrationReportWriterTest, RowShadingFollowsTheFeatureStatus)
{
    // Geodetic rows: used (blue), disabled and used (black), neither (none).
    Fixture f(true);
    f.geodetics[0]->setName(QStringLiteral("G1"));
    // Disabled has to win over used: with both flags set the row must turn grey, not blue.
    std::dynamic_pointer_cast<ElementFeature>(f.geodetics[1])
        ->setStatus(ElementFeature::STATUS_USED | ElementFeature::STATUS_DISABLED);
    auto none = addFeature(nullptr, qvdefs::TYPE_GEODETIC, QStringLiteral("G3"), point(0, 0, 0), 0);
    f.geodetics << none;
    ASSERT_TRUE(f.write());
    ASSERT_EQ(pageCount(f.pdf), 8);
    const QImage page = renderPage(f.pdf, 8, 300);
    ASSERT_FALSE(page.isNull());
    RegistrationReportWriter metrics;
    // A second writer is opened only to measure the table font on the same kind of device. It gets
    // its own file so that the report being checked is not overwritten.
    ASSERT_TRUE(metrics.openPDF(f.dir + QStringLiteral("/metrics.pdf"), QPageLayout::Portrait));
    const double fh = QFontMetricsF(metrics.reportFont(4), metrics.device()).height();
    const Geometry g;
    // A spot inside the "X" cell's left part, clear of the right-aligned number.
    const int x = int(g.left + 0.31 * g.width);
    // These are blue and black at an opacity of 32/255 over white, as 255 - 32 = 223, followed by
    // plain white for the row without a status.
    const QRgb expected[3] = {qRgb(223, 223, 255), qRgb(223, 223, 223), qRgb(255, 255, 255)};
    for (int k = 0; k < 3; ++k) {
        // Header and rows are each 1.8 font heights tall, so row k starts at 1.8 * fh * (k + 1)
        // below the top. The extra 0.6 * fh moves the sample well inside the row.
        const int y = int(g.top + 1.8 * fh * (k + 1) + 0.6 * fh);
        const QRgb c = page.pixel(x, y);
        EXPECT_TRUE(near(c, qRed(expected[k]), qGreen(expected[k]), qBlue(expected[k]), 3))
            << k << ": " << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    }
}

TEST_F(RegistrationReportWriterTest, VarianceFactorAboveNineTurnsRed)
{
    const struct {
        double factor;
        bool red;
    } cases[] = {{9.0, false}, {9.0001, true}};
    // Exactly 9 must stay uncoloured. Both factors have a root that prints as 3.00, so the text
    // cannot tell the cases apart and the page has to be searched for red pixels.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.factor);
        Fixture f(true);
        f.registration->setVarianceFactor(c.factor);
        ASSERT_TRUE(f.write());
        EXPECT_TRUE(pageTexts(f.pdf).value(1).contains(QStringLiteral("3.00")));
        const QImage page = renderPage(f.pdf, 2, 100);
        int red = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                // The limits accept only strong red, so black text, grey edges and pale tints are
                // not counted.
                red += (qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90) ? 1 : 0;
            }
        }
        EXPECT_EQ(red > 0, c.red) << red;
    }
}

TEST_F(RegistrationReportWriterTest, GraphLinksEachScanToTheFeaturesItUses)
{
    // Scans at (0, 0), (10, 0) and (0, 10); S1 at (5, 5) seen from all
    // three; S9 (disabled) from the third at (2, 9); nothing else widens
    // the plan beyond 0..10 m.
    Fixture f(true);
    for (const auto &child : f.scans[0]->getChildren(qvdefs::TYPE_PLANE)) {
        f.scans[0]->removeChild(child);
    }
    ASSERT_TRUE(f.write());
    const QStringList pages = pageTexts(f.pdf);
    // One symbol and label per feature name, even though three scans see S1.
    EXPECT_EQ(pages.value(2).count(QStringLiteral("S1")), 1) << pages.value(2).toStdString();
    const QImage page = renderPage(f.pdf, 3, 300);
    ASSERT_FALSE(page.isNull());
    const Geometry g;
    // Ten metres across 2232 pixels is about 0.0045 m per pixel. The height of 2631 pixels would
    // hold nearly 11.8 m at that scale, so the width sets the limit.
    const double scale = 10.0 / g.width; // metres per pixel: the width is filling
    const auto at = [&](double x, double y) {
        // Image rows grow downwards while the plan's Y axis points up, hence the subtraction from
        // the bottom edge.
        return QPointF(g.left + x / scale, g.top + g.height - y / scale);
    };
    // Searches a 7x7 window because the line is thin and the computed position is cut to whole
    // pixels.
    const auto magentaNear = [&](const QPointF &p) {
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const QRgb c = page.pixel(int(p.x()) + dx, int(p.y()) + dy);
                if (qRed(c) > 200 && qBlue(c) > 200 && qGreen(c) < 200) {
                    return true;
                }
            }
        }
        return false;
    };
    const QPointF s1 = at(5, 5);
    for (const QPointF &scan : {at(0, 0), at(10, 0), at(0, 10)}) {
        EXPECT_TRUE(magentaNear((scan + s1) / 2)) << scan.x() << "," << scan.y();
    }
    // The disabled sphere keeps its symbol but gets no line.
    EXPECT_FALSE(magentaNear((at(0, 10) + at(2, 9)) / 2));
    // The scan circles carry the scans' display colour (green at alpha 128).
    EXPECT_TRUE(near(page.pixel(at(10, 0).toPoint() + QPoint(0, 8)), 127, 255, 127, 8));
}

TEST_F(RegistrationReportWriterTest, GraphWithoutExtentOrWithoutScans)
{
    // One scan without features: 1 m across the width, centred.
    {
        const QString dir = kvtest::makeTempDir(QStringLiteral("single"));
        auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
        registration->setOutputFile(dir + QStringLiteral("/r.pdf"));
        // A single position has no extent to scale by, and its large coordinates show that the
        // plan is moved to the scan and does not start at the origin.
        auto scan = makeScan(QStringLiteral("Lonely"), pose(123, 456, 0, 0, 0, 0));
        RegistrationReportWriter writer;
        ASSERT_TRUE(writer.writeRegistration(registration, {scan}, {}));
        ASSERT_TRUE(writer.closePDF());
        const QImage page = renderPage(dir + QStringLiteral("/r.pdf"), 3, 300);
        const Geometry g;
        EXPECT_TRUE(near(page.pixel(int(g.left + g.width / 2), int(g.top + g.height / 2) + 8), 127, 255, 127, 8));
    }
    // Only disabled, virtual or motionless scans: header and footer only.
    {
        const QString dir = kvtest::makeTempDir(QStringLiteral("noscan"));
        auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
        registration->setOutputFile(dir + QStringLiteral("/r.pdf"));
        QList<std::shared_ptr<ElementScan>> scans{
            makeScan(QStringLiteral("Dis"), pose(0, 0, 0, 0, 0, 0), ElementScan::REG_DISABLED),
            makeScan(QStringLiteral("Vir"), pose(1, 0, 0, 0, 0, 0), ElementScan::REG_VIRTUAL),
            makeScan(QStringLiteral("Still"), Mat())};
        RegistrationReportWriter writer;
        ASSERT_TRUE(writer.writeRegistration(registration, scans, {}));
        ASSERT_TRUE(writer.closePDF());
        const QStringList pages = pageTexts(dir + QStringLiteral("/r.pdf"));
        ASSERT_GE(pages.size(), 4);
        EXPECT_FALSE(pages[2].contains(QStringLiteral("Dis")) || pages[2].contains(QStringLiteral("Vir")) ||
                     pages[2].contains(QStringLiteral("Still")))
            << pages[2].toStdString();
        // "Still" is reported: the final registration lists it, not computed.
        EXPECT_TRUE(pages[3].contains(QRegularExpression(QStringLiteral("Still\\s+not computed"))));
    }
}

TEST_F(RegistrationReportWriterTest, ReportFromAWorkerThreadRaisesNoWarning)
{
    Fixture f(true);
    // Created after the fixture, so messages from building the elements are not captured, and
    // debug output is ignored.
    kvtest::LogCapture warnings(kvtest::LogCapture::SkipDebug);
    bool ok = false;
    // The writer is created inside f.write(), so it is built, used and destroyed on the worker
    // thread. wait() must return before ok is read, since the worker sets it by reference.
    std::unique_ptr<QThread> thread(QThread::create([&] { ok = f.write(); }));
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(warnings.empty()) << warnings.text().toStdString();
    EXPECT_EQ(pageCount(f.pdf), 8);
}

TEST_F(RegistrationReportWriterTest, SecondReportOnOneWriterStartsFromEmptyMaps)
{
    Fixture first(true);
    Fixture second(true);
    // Alpha leaves only the list. It was already assigned to the second registration's group, so
    // the report has to follow the scans it is given.
    second.scans.removeFirst();
    RegistrationReportWriter writer;
    ASSERT_TRUE(writer.writeRegistration(first.registration, first.scans, {}));
    // The second report starts without closePDF in between, on a writer that still holds the first
    // report's state. Any scan entry carried over would bring Alpha back into the table.
    ASSERT_TRUE(writer.writeRegistration(second.registration, second.scans, {}));
    ASSERT_TRUE(writer.closePDF());
    const QStringList pages = pageTexts(second.pdf);
    ASSERT_GE(pages.size(), 4);
    EXPECT_FALSE(pages[3].contains(QStringLiteral("Alpha"))) << pages[3].toStdString();
    EXPECT_TRUE(pages[3].contains(QStringLiteral("Bravo")));
}

} // namespace kvt_export_RegistrationReportWriterTest
