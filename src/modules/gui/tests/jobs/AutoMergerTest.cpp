#include "jobs/AutoMerger.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementMerger.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kvt_jobs_AutoMergerTest {

namespace {

// A layout file whose layout sheet has two 10 x 10 tiles side by side,
// shifted by (100, 200): the tiles cover x 100..120, y 200..210.
const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
 <Sheet id="0" type="layout" projection="top" unit="m">
  <Size u="2" v="1"/>
  <ProjectionMatrix rows="4" cols="4" type="double">1 0 0 100 0 1 0 200 0 0 1 0 0 0 0 1</ProjectionMatrix>
  <TileGeometry width="10" resolution="0.005" minvalue="0" maxvalue="1"/>
  <Tile id="0">
   <CornerLeftBottom>0 0 0</CornerLeftBottom><CornerRightBottom>10 0 0</CornerRightBottom>
   <CornerLeftUpper>0 10 0</CornerLeftUpper><CornerRightUpper>10 10 0</CornerRightUpper>
  </Tile>
  <Tile id="1">
   <CornerLeftBottom>10 0 0</CornerLeftBottom><CornerRightBottom>20 0 0</CornerRightBottom>
   <CornerLeftUpper>10 10 0</CornerLeftUpper><CornerRightUpper>20 10 0</CornerRightUpper>
  </Tile>
 </Sheet>
</KVO>
)";

std::shared_ptr<ElementMerger> merger()
{
    return std::dynamic_pointer_cast<ElementMerger>(ElementFactory::getInstance()->createElement(1019));
}

} // namespace

TEST(AutoMergerTest, TheMergerCoversTheLayoutSheet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString layoutFile = dir.filePath(QStringLiteral("Ground Floor.kvo"));
    QFile file(layoutFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kLayout);
    file.close();

    auto section = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    section->setOutputFile(layoutFile);
    section->setViewProjection(1);
    auto product = merger();
    product->setOutputFile(dir.filePath(QStringLiteral("merger/Merger 3.png")));
    product->setImgExt(1); // jpg
    product->setSelected(true);
    product->setActive(true);
    product->setImgCut(true);

    ASSERT_TRUE(automerger::shape(*product, section, QStringLiteral("_AutoMerger"), nullptr));
    const QPolygonF outline = product->getPolygon();
    const QPolygonF expected{QVector<QPointF>{{100, 200}, {100, 210}, {120, 210}, {120, 200}, {100, 200}}};
    ASSERT_EQ(outline.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(outline.at(i).x(), expected.at(i).x(), 1e-9) << i;
        EXPECT_NEAR(outline.at(i).y(), expected.at(i).y(), 1e-9) << i;
    }
    EXPECT_EQ(product->getOutputFile(), dir.filePath(QStringLiteral("merger/Ground Floor_AutoMerger.jpg")));
    EXPECT_EQ(product->getProjection(), 1);
    EXPECT_FALSE(product->isSelected());
    EXPECT_FALSE(product->isActive());
    EXPECT_FALSE(product->getImgCut());
    EXPECT_TRUE(section->getChildList().contains(product));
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
        EXPECT_EQ(product->getOutputFile(), dir.filePath(QStringLiteral("m.png")));
        EXPECT_TRUE(section->getChildList().isEmpty());
    }
    // Without a project model no merger is made at all.
    EXPECT_EQ(automerger::createFor(section, true), nullptr);
}

} // namespace kvt_jobs_AutoMergerTest
