/*
 * Checks the built-in icons, logos and style sheets, and how widgets look under them. The theme
 * tests render real widgets with grab() and compare single pixels, so they judge the drawn result
 * and not the text of the sheet. The style sheet belongs to the whole application, so each test
 * that sets it clears it again. Resources are registered first, because pictures and sheets are
 * opened from them.
 */
#include "defs/Styles.h"
#include "KelvaneResources.h"
#include "pages/PageSections.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QSvgRenderer>

namespace kvt_ResourcesTest {

// Outside any namespace: the macro declares the resource's init function.
static void initResources()
{
    initKelvaneResources();
}

namespace {

QStringList fullPaths()
{
    // Builds 29 paths: 15 complete ones, then 7 file names under each of the 2 icon folders.
    QStringList paths{qvdefs::ShareLogo,        qvdefs::ReportHeaderLogo,       qvdefs::ReportFooterLogo,
                      qvdefs::IconPlay,         qvdefs::IconStop,               qvdefs::IconSectionGreen,
                      qvdefs::IconSectionBlue,  qvdefs::IconPanorama,           qvdefs::IconUnfoldEllipse,
                      qvdefs::IconUnfoldPolygon, qvdefs::IconUnfoldCurve,       qvdefs::IconRegistrationEditor,
                      qvdefs::IconAdvancedImporter, qvdefs::IconTransformationCalculator, qvdefs::IconMesh};
    for (const QString &folder : {qvdefs::IconFolderDark, qvdefs::IconFolderLight}) {
        for (const QString &name : {qvdefs::IconVisibility, qvdefs::IconPano2D, qvdefs::IconPano3D, qvdefs::IconLayer,
                                    qvdefs::IconJobEditor, qvdefs::IconOverlap, qvdefs::IconQuality}) {
            paths << folder + name; // IconJobEditor gives "//", which must resolve too
        }
    }
    return paths;
}

// The program's three style sheets.
QStringList themeSheets()
{
    return {QStringLiteral(":/img/kelvane.qss"), QStringLiteral(":/img/quarvinddark.qss"),
            QStringLiteral(":/img/quarvind.qss")};
}

// Returns false when the sheet cannot be opened, so callers stop there instead of testing an
// unstyled application.
bool applyTheme(const QString &sheet)
{
    QFile qss(sheet);
    if (!qss.open(QIODevice::ReadOnly)) {
        return false;
    }
    qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
    return true;
}

} // namespace

TEST(ResourcesTest, EveryIconAndLogoPathIsAValidPicture)
{
    initResources();
    for (const QString &path : fullPaths()) {
        // Existence is asserted first, so that a wrong path is reported as such and not as an
        // invalid picture.
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        QSvgRenderer svg(path);
        EXPECT_TRUE(svg.isValid()) << path.toStdString();
    }
}

TEST(ResourcesTest, StyleSheetParsesWithoutWarnings)
{
    initResources();
    QFile qss(QStringLiteral(":/img/kelvane.qss"));
    ASSERT_TRUE(qss.open(QIODevice::ReadOnly));
    // The capture starts before the sheet is set, since Qt reports a sheet it cannot parse as a
    // warning.
    kvtest::LogCapture warnings(kvtest::LogCapture::SkipDebug);
    qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
    QLabel label(QStringLiteral("styled"));
    // Polishing applies the sheet to a widget, which can bring out complaints that setting it
    // alone does not.
    label.ensurePolished();
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(warnings.empty()) << warnings.text().toStdString();
}

// An empty field out of use must not look like one waiting for input: under
// every theme it is drawn in another colour than an enabled empty field.
TEST(ResourcesTest, DisabledFieldsLookDifferentFromEnabledOnes)
{
    initResources();
    for (const QString &sheet : themeSheets()) {
        ASSERT_TRUE(applyTheme(sheet)) << sheet.toStdString();
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *enabled = new QLineEdit(&form);
        auto *disabled = new QLineEdit(&form);
        disabled->setEnabled(false);
        layout->addWidget(enabled);
        layout->addWidget(disabled);
        form.resize(200, 80);
        form.ensurePolished();
        const QImage shot = form.grab().toImage();
        // Both fields are empty, so the centre pixel is background and not part of a letter.
        // geometry() is relative to the form and so fits the form's picture.
        const auto inside = [&shot](QLineEdit *field) {
            return shot.pixelColor(field->geometry().center());
        };
        EXPECT_NE(inside(enabled), inside(disabled)) << sheet.toStdString();
        qApp->setStyleSheet(QString());
    }
}

TEST(ResourcesTest, ViewIconsByTypeAndTheme)
{
    // Types are matched as whole numbers, not bit by bit: 3 is 1 and 2 combined, yet gives the
    // mesh icon, as do 0 and 4. The types 8 and 16 share one icon.
    const struct
    {
        int type;
        QString icon;
    } cases[] = {
        {1, qvdefs::IconSectionGreen},     {2, qvdefs::IconSectionBlue},       {8, qvdefs::IconPanorama},
        {16, qvdefs::IconPanorama},        {32, qvdefs::IconUnfoldEllipse},    {64, qvdefs::IconUnfoldPolygon},
        {128, qvdefs::IconUnfoldCurve},    {256, qvdefs::IconRegistrationEditor},
        {8192, qvdefs::IconAdvancedImporter}, {0x8000, qvdefs::IconTransformationCalculator},
        {0, qvdefs::IconMesh},             {4, qvdefs::IconMesh},              {3, qvdefs::IconMesh},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qvdefs::viewIcon(c.type), c.icon) << c.type;
    }
    EXPECT_EQ(qvdefs::iconFolder(QStringLiteral("dark")), qvdefs::IconFolderDark);
    EXPECT_EQ(qvdefs::iconFolder(QStringLiteral("light")), qvdefs::IconFolderLight);
    // The theme name is case-sensitive: Dark is not dark and falls to the light folder.
    EXPECT_EQ(qvdefs::iconFolder(QStringLiteral("Dark")), qvdefs::IconFolderLight);
}

// A page's colour button shows the element's colour under every theme: the
// themes' button background must not cover it, and a new colour shows at
// once.
TEST(ResourcesTest, ColourButtonsShowTheirColourUnderEveryTheme)
{
    initResources();
    for (const QString &sheet : themeSheets()) {
        ASSERT_TRUE(applyTheme(sheet)) << sheet.toStdString();
        QWidget form;
        auto *grid = new QGridLayout(&form);
        QPushButton *button = nullptr;
        QSpinBox *opacity = nullptr;
        // Fills button and opacity, which are passed by reference and are null until then.
        pagepattern::addColourRow(grid, 0, &form, "pb_color", "sp_opacity", button, opacity);
        form.resize(300, 60);
        form.ensurePolished();
        // The second colour goes onto the same button, so a look left over from the first would be
        // noticed.
        for (const QColor &colour : {QColor(200, 30, 40), QColor(20, 60, 210)}) {
            pagepattern::fillColour(button, opacity, colour, pagepattern::OpacityShown::Rounded);
            const QImage shot = button->grab().toImage();
            // Left of the label, inside the border.
            const QColor shown = shot.pixelColor(4, shot.height() / 2);
            // rgb() treats both colours as opaque, so only red, green and blue are compared.
            EXPECT_EQ(shown.rgb(), colour.rgb()) << sheet.toStdString() << " " << shown.name().toStdString()
                                                 << " for " << colour.name().toStdString();
            EXPECT_EQ(pagepattern::shownColour(button).rgb(), colour.rgb());
        }
        qApp->setStyleSheet(QString());
    }
}

} // namespace kvt_ResourcesTest
