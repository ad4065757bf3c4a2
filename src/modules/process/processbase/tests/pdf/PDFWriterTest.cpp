/*
 * Tests the PDF writer by letting it write into a temporary directory and looking at what arrives
 * there. The writer's output reaches its target path when the document is finished, which happens
 * when the writer is destroyed or opens another file, so the tests control its lifetime with care.
 * The full page test then hands the file to the command line tools pdfinfo, pdffonts and pdftoppm
 * and checks their text and the rendered pixels. The other tests query the writer directly for
 * fonts, pens, fallback images and failed opens.
 */
#include "pdf/PDFWriter.h"

#include "FileFaults.h"
#include "TestEnv.h"
#include "defs/Styles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/stat.h>

namespace kvt_pdf_PDFWriterTest {

inline namespace local {

// Returns the standard output of a program, or a null string if it can't start, takes longer than
// 30 seconds, crashes or exits with a code other than 0. Callers need no separate error check, as
// their tests of the output then fail.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Allows a difference of 2 per channel, so red may be 84 to 88, because rendering can shift a
// colour slightly.
bool isRuleBlue(QRgb c)
{
    return std::abs(qRed(c) - 86) <= 2 && std::abs(qGreen(c) - 139) <= 2 && std::abs(qBlue(c) - 183) <= 2;
}

// SetUp runs before each test, so a test starts with its own directory and can compare the
// complete list of entries in it.
class PDFWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir(QStringLiteral("pdf"));
    }
    QString dir;
};

} // namespace

TEST_F(PDFWriterTest, ReportFontsAndScales)
{
    PDFWriter writer;
    ASSERT_TRUE(writer.openPDF(dir + QStringLiteral("/fonts.pdf"), QPageLayout::Portrait));
    EXPECT_DOUBLE_EQ(writer.getPageScale(), 4.000000000000001);
    // EXPECT_DOUBLE_EQ tolerates 4 units in the last place and would accept exactly 4.0 as well;
    // this line demands that the scale is really above it.
    EXPECT_GT(writer.getPageScale(), 4.0);
    EXPECT_LT(writer.getUnitFactor(), 1.0);
    // Font levels count from 1, so level n has the size at index n - 1: level 4 is 7 points.
    const int sizes[8] = {24, 12, 12, 7, 4, 2, 7, 7};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const QFont f = writer.reportFont(i + 1);
        EXPECT_EQ(f.pointSize(), sizes[i]);
        // QFont reports the family that was asked for, not the one the system puts in its place.
        EXPECT_EQ(f.family(), QStringLiteral("Arial"));
        EXPECT_TRUE(f.bold());
        EXPECT_FALSE(f.italic());
    }
}

TEST_F(PDFWriterTest, PageWithHeaderFooterAndBlackBackground)
{
    const QString path = dir + QStringLiteral("/report.pdf");
    {
        // The block ends the writer's life before the file is examined, as its destruction
        // finishes the document.
        PDFWriter writer;
        ASSERT_TRUE(writer.openPDF(path, QPageLayout::Portrait));
        // The background has to be set before newPage, which switches the pen to white for a black
        // page. With false it stays on the current page, hence the single page expected below.
        writer.setBackgroundColor(Qt::black);
        writer.newPage(false);
        EXPECT_EQ(writer.painter()->pen().color(), QColor(Qt::white));
        writer.drawHeader(QStringLiteral("Registration"), dir + QStringLiteral("/missing.png"));
        writer.drawFooter();
        // Nothing is at the target before the document is finished.
        EXPECT_FALSE(QFile::exists(path));
    }
    ASSERT_TRUE(QFile::exists(path));
    // The finished report must be the only entry, with no temporary file left beside it.
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{QStringLiteral("report.pdf")});

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    // A4 is 595.28 x 841.89 pt; Qt 5's PDF engine writes the page box in
    // whole points.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts \\(A4\\)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 595.28, 0.5);
    EXPECT_NEAR(size.captured(2).toDouble(), 841.89, 0.5);
    EXPECT_TRUE(info.contains(QStringLiteral("Report"))) << info.toStdString();

    const QString fonts = run(QStringLiteral("pdffonts"), {path});
    bool embeddedSubstitute = false;
    for (const QString &line : fonts.split(QLatin1Char('\n'))) {
        // pdffonts prints one row per font, so both texts have to be found in the same line.
        if (line.contains(QStringLiteral("Liberation")) && line.contains(QStringLiteral(" yes "))) {
            embeddedSubstitute = true;
        }
    }
    EXPECT_TRUE(embeddedSubstitute) << fonts.toStdString();

    const QString prefix = dir + QStringLiteral("/page");
    // With -singlefile the image is named prefix.png without a page number. The result of run is
    // not needed, since a failed conversion leaves no image to load.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), path, prefix});
    QImage page(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // In this format pixel() returns full alpha, so its values can be compared with qRgb()
    // directly.
    page = page.convertToFormat(QImage::Format_RGB32);
    const int w = page.width();
    const int h = page.height();
    // A4 is 210 x 297 mm, which at 300 dots per inch gives 2480 x 3508 pixels.
    EXPECT_NEAR(w, 2480, 1);
    EXPECT_NEAR(h, 3508, 1);
    // The header and footer rules lie at 10 % and 95 % of the height and span 5 % to 95 % of the
    // width. For 2480 x 3508 pixels these are rows 351 and 3333, from about x = 124 to 2356.
    // Rounding the ends inwards keeps partly covered edge pixels out of the count.
    for (double rowFraction : {0.10, 0.95}) {
        SCOPED_TRACE(rowFraction);
        const int y = qRound(rowFraction * h);
        const int x0 = int(std::ceil(0.05 * w));
        const int x1 = int(std::floor(0.95 * w));
        int wrong = 0;
        for (int x = x0; x <= x1; ++x) {
            wrong += isRuleBlue(page.pixel(x, y)) ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0);
        // Beyond the side margins (and the square caps) the page is black.
        EXPECT_EQ(page.pixel(x0 - 20, y), qRgb(0, 0, 0));
        EXPECT_EQ(page.pixel(x1 + 20, y), qRgb(0, 0, 0));
    }
    EXPECT_EQ(page.pixel(w / 2, h / 2), qRgb(0, 0, 0));
    // The header image (the logo for a missing file) sits top right.
    int nonBlack = 0;
    // The area ends at 9 % of the height, above the rule at 10 %, so the rule's pixels can't be
    // counted as part of the image.
    for (int y = int(0.01 * h); y < int(0.09 * h); ++y) {
        for (int x = int(0.66 * w); x < int(0.95 * w); ++x) {
            nonBlack += page.pixel(x, y) != qRgb(0, 0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(nonBlack, 100);
}

TEST_F(PDFWriterTest, MissingHeaderImageFallsBackToTheLogo)
{
    const QImage logo(qvdefs::ReportHeaderLogo);
    // Without this check two null images would compare equal and the fallback tests would pass
    // with no logo at all.
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(PDFWriter::headerImage(dir + QStringLiteral("/none.png")), logo);
    EXPECT_EQ(PDFWriter::headerImage(QString()), logo);
    QImage own(4, 2, QImage::Format_RGB32);
    own.fill(Qt::red);
    ASSERT_TRUE(own.save(dir + QStringLiteral("/own.png")));
    EXPECT_EQ(PDFWriter::headerImage(dir + QStringLiteral("/own.png")).size(), QSize(4, 2));
    EXPECT_TRUE(PDFWriter::creditLine().contains(QStringLiteral("https://kelvane.example.org/")));
}

TEST_F(PDFWriterTest, WhiteBackgroundDrawsNothing)
{
    PDFWriter writer;
    ASSERT_TRUE(writer.openPDF(dir + QStringLiteral("/white.pdf"), QPageLayout::Landscape));
    EXPECT_EQ(writer.getBackgroundColor(), QColor(Qt::white));
    // A red pen set beforehand shows that newPage leaves the pen alone on a white background,
    // unlike on a black one.
    writer.painter()->setPen(QPen(Qt::red));
    writer.newPage(false);
    EXPECT_EQ(writer.painter()->pen().color(), QColor(Qt::red));
    writer.newPage(true);
    // The orientation given to openPDF must still hold after a page break.
    EXPECT_EQ(writer.device()->pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(PDFWriterTest, UnwritablePathFailsAndLeavesNoFile)
{
    PDFWriter writer;
    const QString missingFolder = dir + QStringLiteral("/no/such/folder/r.pdf");
    EXPECT_FALSE(writer.openPDF(missingFolder, QPageLayout::Portrait));
    EXPECT_EQ(writer.painter(), nullptr);
    EXPECT_FALSE(QFile::exists(missingFolder));
    EXPECT_TRUE(kvtest::entriesOf(dir).isEmpty());

    // Root may write regardless of the permission bits, so the read-only case can be tested only
    // as another user. Mode 0500 still allows the directory to be listed.
    if (geteuid() != 0) {
        const QString ro = dir + QStringLiteral("/ro");
        ASSERT_TRUE(QDir().mkpath(ro));
        chmod(ro.toLocal8Bit().constData(), 0500);
        EXPECT_FALSE(writer.openPDF(ro + QStringLiteral("/r.pdf"), QPageLayout::Portrait));
        EXPECT_TRUE(kvtest::entriesOf(ro).isEmpty());
        chmod(ro.toLocal8Bit().constData(), 0700);
    }
    // Opening again after a failure works.
    EXPECT_TRUE(writer.openPDF(dir + QStringLiteral("/ok.pdf"), QPageLayout::Portrait));
}

TEST_F(PDFWriterTest, OpeningAgainFinishesTheFirstDocument)
{
    PDFWriter writer;
    ASSERT_TRUE(writer.openPDF(dir + QStringLiteral("/a.pdf"), QPageLayout::Portrait));
    writer.drawFooter();
    ASSERT_TRUE(writer.openPDF(dir + QStringLiteral("/b.pdf"), QPageLayout::Portrait));
    // The writer is still alive and busy with b.pdf, so a.pdf can be here only if the second
    // openPDF finished the first document.
    EXPECT_TRUE(kvtest::readAll(dir + QStringLiteral("/a.pdf")).startsWith("%PDF"));
}

// The label is a child of inner and not of form, so the font has to reach nested widgets as well.
// The size is set in pixels, not in points.
TEST_F(PDFWriterTest, ChildFontsBecomeTahomaAtThePixelSize)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *inner = new QWidget(&form);
    layout->addWidget(inner);
    auto *label = new QLabel(QStringLiteral("x"), inner);
    PDFWriter::setChildFonts(&form, 13);
    // The cast gives both entries the same pointer type, which the braced list needs to deduce its
    // element type.
    for (QWidget *w : {inner, static_cast<QWidget *>(label)}) {
        EXPECT_EQ(w->font().family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(w->font().pixelSize(), 13);
    }
}

} // namespace kvt_pdf_PDFWriterTest
