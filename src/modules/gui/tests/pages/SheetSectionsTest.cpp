/*
 * Tests the functions the sheet pages share: lists that turn an item index into a stored value and
 * back, rules that keep background and image format compatible, and the process group of widgets.
 * Expected resolutions come from the external units program, so they do not rest on the table
 * under test. The process group is built on a bare widget, written to a sheet one sending widget
 * at a time and then filled again from that sheet.
 */
#include "pages/SheetSections.h"

#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"

#include <QComboBox>
#include <QGridLayout>
#include <QProcess>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_pages_SheetSectionsTest {

namespace {

// Makes a sheet that belongs to no project; the result is null if the created element is not a
// section.
std::shared_ptr<ElementBaseSection> newSheet()
{
    return std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
}

// GNU units' value of a length text in metres.
double unitsMetres(const QString &text)
{
    QProcess p;
    // The arguments go to the program without a shell, so brackets and spaces in the text need no
    // quoting. With -t it prints the bare number; output that is no number becomes 0.
    p.start(QStringLiteral("units"), {QStringLiteral("-t"), text, QStringLiteral("m")});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

// Names for buildProcessGroup(); the test reaches the widgets through the returned fields and not
// by these names.
const sheetpages::ProcessLabelNames layoutNames = {
    {"label_13", "label_14", "label_33", "label_29"},
    {"label_8", "label_9", "label_34", "label_27"},
    {"horizontalLayout", "horizontalLayout_2", "horizontalLayout_6", "horizontalLayout_5"},
    "horizontalLayout_3",
    "label_3",
};

} // namespace

// Every item stores the size its text names, and item and size are inverse.
TEST(SheetSections, ResolutionItemsStoreTheSizeTheirTextNames)
{
    if (QStandardPaths::findExecutable("units").isEmpty())
        GTEST_SKIP() << "GNU units not installed";
    const QStringList items = sheetpages::resolutionItems();
    ASSERT_EQ(items.size(), 25);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].toStdString());
        // units reads "1/10 inch" as one over ten inches.
        QString text = items[i];
        // The closing bracket goes in at the space: "1/10 inch" becomes "(1/10) inch".
        if (text.contains('/'))
            text = '(' + text.replace(' ', ") ");
        const double want = unitsMetres(text);
        // The tolerance is relative, so small and large sizes are held to the same precision.
        EXPECT_NEAR(sheetpages::resolutionOfItem(i), want, want * 1e-12);
        EXPECT_EQ(sheetpages::itemOfResolution(sheetpages::resolutionOfItem(i)), i);
    }
    // A stored size without an item shows none.
    EXPECT_EQ(sheetpages::itemOfResolution(0.1016), -1);
    // The 25 items have indices 0 to 24, so 25 is one past the end and gives 0.
    EXPECT_EQ(sheetpages::resolutionOfItem(25), 0.0);
}

TEST(SheetSections, RadiusAndBackgroundLists)
{
    EXPECT_EQ(sheetpages::radiusItems().first(), "0 m");
    EXPECT_EQ(sheetpages::radiusItems().last(), "10000 m");
    for (int i = 0; i < sheetpages::radiusItems().size(); ++i)
        EXPECT_EQ(sheetpages::itemOfRadius(sheetpages::radiusOfItem(i)), i);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sheetpages::itemOfBackground(sheetpages::backgroundOfItem(i)), i);
    EXPECT_EQ(sheetpages::backgroundOfItem(2), QColor(255, 255, 255, 0));
    EXPECT_EQ(sheetpages::itemOfBackground(QColor(10, 20, 30)), -1);
    // Rounds to the nearest fifth decimal: 1.000006 is 100000.6 steps and goes up to 100001, while
    // -2.000004 is -200000.4 steps and goes to -200000.
    EXPECT_DOUBLE_EQ(sheetpages::roundTo5(1.000006), 1.00001);
    EXPECT_DOUBLE_EQ(sheetpages::roundTo5(-2.000004), -2.0);
}

// A transparent background needs PNG or TIFF; JPG and the others fall back.
TEST(SheetSections, BackgroundAndFormatStayCompatible)
{
    auto sheet = newSheet();
    ASSERT_TRUE(sheet);
    sheet->setImgExt(1); // JPG
    // The value written last wins: a transparent background moves the format off JPG, and writing
    // JPG further down makes the background opaque white.
    sheetpages::writeBackground(*sheet, 2, false);
    EXPECT_EQ(sheet->getImgExt(), 0);
    EXPECT_EQ(sheet->getBackground(), QColor(255, 255, 255, 0));
    sheetpages::writeImageFormat(*sheet, 2); // TIFF keeps transparency
    EXPECT_EQ(sheet->getBackground().alpha(), 0);
    sheetpages::writeImageFormat(*sheet, 1);
    EXPECT_EQ(sheet->getImgExt(), 1);
    EXPECT_EQ(sheet->getBackground(), QColor(255, 255, 255, 255));

    sheetpages::writeBackground(*sheet, 3, true);
    // With true the PDF background is written, which the qualified call reads. There the
    // transparent item 2 becomes opaque white.
    EXPECT_EQ(sheet->ElementPDFAdapter::getBackground(), QColor(0, 0, 0, 255));
    sheetpages::writeBackground(*sheet, 2, true);
    EXPECT_EQ(sheet->ElementPDFAdapter::getBackground(), QColor(255, 255, 255, 255));
}

TEST(SheetSections, ProcessGroupWritesWeightsAndSheetKinds)
{
    QWidget parent;
    auto *grid = new QGridLayout(&parent);
    const sheetpages::ProcessFields f = sheetpages::buildProcessGroup(grid, &parent, layoutNames);
    sheetpages::disableZeroRadius(f.radius);
    auto *items = qobject_cast<QStandardItemModel *>(f.radius->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(0)->isEnabled());
    EXPECT_EQ(f.elevation->currentIndex(), 2);

    auto sheet = newSheet();
    // The slider counts hundredths, so 1 is a weight of 0.01. A weight above zero switches the
    // sheet kind on, and zero switches it off again.
    f.mixSlider[0]->setValue(1);
    EXPECT_TRUE(sheetpages::writeProcessGroup(f, f.mixSlider[0], &parent, *sheet));
    EXPECT_DOUBLE_EQ(sheet->getMixRefl(), 0.01);
    EXPECT_TRUE(sheet->getSheetTypes() & qvdefs::SHEET_REFLECTIVITY);
    f.mixSpin[0]->setValue(0);
    EXPECT_TRUE(sheetpages::writeProcessGroup(f, f.mixSpin[0], &parent, *sheet));
    EXPECT_FALSE(sheet->getSheetTypes() & qvdefs::SHEET_REFLECTIVITY);

    f.resolution->setCurrentIndex(8); // "5 cm"
    EXPECT_TRUE(sheetpages::writeProcessGroup(f, f.resolution, &parent, *sheet));
    EXPECT_DOUBLE_EQ(sheet->getTileRes(), 0.05);

    f.radius->setCurrentIndex(9);
    EXPECT_TRUE(sheetpages::writeProcessGroup(f, f.radius, &parent, *sheet));
    EXPECT_EQ(sheet->getRangeMax(), 100.0);
    // The second argument names the widget that changed; one outside the group gives false.
    EXPECT_FALSE(sheetpages::writeProcessGroup(f, &parent, &parent, *sheet));

    // The refill shows what was written; without a scan container the radius
    // cannot be chosen.
    sheetpages::fillProcessGroup(f, *sheet);
    EXPECT_EQ(f.resolution->currentIndex(), 8);
    EXPECT_EQ(f.radius->currentIndex(), 9);
    EXPECT_FALSE(f.radius->isEnabled());
    // No item has this size, so the refill must clear the choice instead of leaving item 8 on
    // show.
    sheet->setTileRes(0.1016);
    sheetpages::fillProcessGroup(f, *sheet);
    EXPECT_EQ(f.resolution->currentIndex(), -1);
}

} // namespace kvt_pages_SheetSectionsTest
