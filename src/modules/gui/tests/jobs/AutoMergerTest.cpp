/*
 * Checks how a merger is shaped to cover the sheet of a layout section. The section points at a
 * two-tile layout file written into a temporary folder, and automerger::shape() takes the outline
 * from that file, names the output and adds the merger to the section's children. Further tests
 * send the merger through project XML and back, and confirm that a layout that cannot be read
 * leaves merger and section unchanged.
 */
#include "jobs/AutoMerger.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementMerger.h"

#include "TwoTileLayout.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QTemporaryDir>

namespace kvt_jobs_AutoMergerTest {

namespace {

std::shared_ptr<ElementMerger> merger()
{
    return std::dynamic_pointer_cast<ElementMerger>(ElementFactory::getInstance()->createElement(1019));
}

// A layout section whose layout file is the two-tile sheet.
std::shared_ptr<ElementBaseSection> sectionWithLayout(const QTemporaryDir &dir)
{
    const QString layoutFile = dir.filePath(QStringLiteral("Ground Floor.kvo"));
    // Null tells the test that the layout could not be written, and each caller stops on it.
    if (!kvtest::writeTwoTileLayout(layoutFile)) {
        return nullptr;
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    section->setOutputFile(layoutFile);
    section->setViewProjection(1);
    return section;
}

} // namespace

TEST(AutoMergerTest, TheMergerCoversTheLayoutSheet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto section = sectionWithLayout(dir);
    ASSERT_TRUE(section);
    auto product = merger();
    // Folder, format and flags start out different from what is expected below, so the checks show
    // that shape() really sets them.
    product->setOutputFile(dir.filePath(QStringLiteral("merger/Merger 3.png")));
    product->setImgExt(1); // jpg
    product->setSelected(true);
    product->setActive(true);
    product->setImgCut(true);

    ASSERT_TRUE(automerger::shape(*product, section, QStringLiteral("_AutoMerger"), nullptr));
    const QPolygonF outline = product->getPolygon();
    // The sheet is 20 wide and 10 high from (100, 200). The outline is closed, so the first corner
    // comes again as the fifth point.
    const QPolygonF expected{QVector<QPointF>{{100, 200}, {100, 210}, {120, 210}, {120, 200}, {100, 200}}};
    ASSERT_EQ(outline.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(outline.at(i).x(), expected.at(i).x(), 1e-9) << i;
        EXPECT_NEAR(outline.at(i).y(), expected.at(i).y(), 1e-9) << i;
    }
    // The folder is that of the merger's earlier output file, the name is the layout's base name
    // plus the suffix, and the ending follows the image format, here jpg in place of png.
    EXPECT_EQ(product->getOutputFile(), dir.filePath(QStringLiteral("merger/Ground Floor_AutoMerger.jpg")));
    EXPECT_EQ(product->getProjection(), 1);
    EXPECT_FALSE(product->isSelected());
    EXPECT_FALSE(product->isActive());
    EXPECT_FALSE(product->getImgCut());
    EXPECT_TRUE(section->getChildList().contains(product));
}

// The reference point is the sheet's lower corner, also after the merger
// was written to the project and read back.
TEST(AutoMergerTest, TheMergerKeepsItsReferencePointThroughSaveAndReload)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto section = sectionWithLayout(dir);
    ASSERT_TRUE(section);
    auto product = merger();
    product->setOutputFile(dir.filePath(QStringLiteral("merger/Merger 3.png")));
    ASSERT_TRUE(automerger::shape(*product, section, QStringLiteral("_AutoMerger"), nullptr));
    EXPECT_EQ(product->getCursorPoint(), QPointF(100, 200));

    QDomDocument document;
    const QString projectFile = dir.filePath(QStringLiteral("project.qvp"));
    const QDomElement node = product->toDomElement(document, projectFile);
    auto reloaded = merger();
    // The view matrix is set before reading, so the reloaded merger lies in the same plane as the
    // section when its points are restored.
    reloaded->setLivesProjM(section->getViewMatrix());
    ASSERT_TRUE(reloaded->fromDomElement(document, node, projectFile));
    EXPECT_EQ(reloaded->getCursorPoint(), QPointF(100, 200));
    EXPECT_EQ(reloaded->getPolygon(), product->getPolygon());
}

TEST(AutoMergerTest, AnUnreadableLayoutMakesNoMerger)
{
    QTemporaryDir dir;
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    for (const QString &layoutFile : {QString(), dir.filePath(QStringLiteral("missing.kvo"))}) {
        section->setOutputFile(layoutFile);
        auto product = merger();
        product->setOutputFile(dir.filePath(QStringLiteral("m.png")));
        EXPECT_FALSE(automerger::shape(*product, section, QStringLiteral("_AutoMerger"), nullptr));
        // A failed call must not leave a half-shaped merger: the output name is kept and the
        // section gets no child.
        EXPECT_EQ(product->getOutputFile(), dir.filePath(QStringLiteral("m.png")));
        EXPECT_TRUE(section->getChildList().isEmpty());
    }
    // Without a project model no merger is made at all.
    EXPECT_EQ(automerger::createFor(section, true), nullptr);
}

} // namespace kvt_jobs_AutoMergerTest
