#include "tables/FeatureTableModel.h"
#include "defs/ElementTypes.h"
#include "tables/PlaneTableModel.h"

#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>

#include <cmath>

namespace kvt_tables_FeatureTableModelTest {

namespace {

template <class T>
std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

cv::Mat_<double> col(double x, double y, double z, double w)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, w);
}

QColor background(const QAbstractItemModel &m, int row, int column)
{
    const QVariant value = m.data(m.index(row, column), Qt::BackgroundRole);
    return value.isValid() ? value.value<QBrush>().color() : QColor();
}

// A scan 10 m along x, turned by 90 degrees about z.
std::shared_ptr<ElementScan> posedScan()
{
    auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
    scan->setName("Scan 1");
    scan->setMotion((cv::Mat_<double>(4, 4) << 0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    return scan;
}

} // namespace

TEST(FeatureTableModelTest, RowsShowFeaturesOfTheirScans)
{
    FeatureTableModel table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto scan = posedScan();
    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setName("S1");
    sphere->setRadius(0.05);
    sphere->setPosition(col(1, 2, 3, 1));
    sphere->setResidual(col(0.0006, 0.0008, 0, 0)); // 1 mm
    scan->addChild(sphere);
    auto point = make<ElementFeature>(qvdefs::TYPE_POINT);
    point->setName("P2");
    point->setResidual(col(0.03, 0, 0, 0)); // 30 mm
    auto target = make<ElementFeature>(qvdefs::TYPE_TARGET);
    target->setName("T3");
    target->setResidual(cv::Mat_<double>());
    for (const auto &f : {std::static_pointer_cast<Element>(sphere), std::static_pointer_cast<Element>(point),
                          std::static_pointer_cast<Element>(target)}) {
        table.updateElement(f);
    }
    table.updateElement(sphere); // already shown: replaced in its row
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.columnCount(), 15);

    auto text = [&](int row, int column) { return table.data(table.index(row, column)).toString(); };
    EXPECT_EQ(text(0, 0), "S1");
    EXPECT_EQ(text(0, 1), "Sphere");
    EXPECT_EQ(text(0, 2), "Scan 1");
    EXPECT_NEAR(table.data(table.index(0, 3)).toDouble(), 1.0, 1e-9);
    EXPECT_NEAR(table.data(table.index(0, 13)).toDouble(), 100.0, 1e-9);
    EXPECT_EQ(text(1, 2), "-");
    EXPECT_EQ(text(1, 13), "-");
    EXPECT_EQ(text(2, 3), ""); // no residuals
    // Residual colours: 1 mm of a sphere (accuracy 1 mm) is green, 30 mm of
    // a natural point (2.5 mm) red.
    EXPECT_EQ(background(table, 0, 3), QColor(0, 255, 0, 64));
    EXPECT_EQ(background(table, 1, 3), QColor(255, 0, 0, 64));
    EXPECT_FALSE(background(table, 2, 3).isValid());

    // Local and global positions.
    EXPECT_EQ(table.headerData(7, Qt::Horizontal).toString(), "X* [m]");
    EXPECT_DOUBLE_EQ(table.data(table.index(0, 7)).toDouble(), 1.0);
    table.setGlobalCoordinates(true);
    EXPECT_EQ(table.headerData(7, Qt::Horizontal).toString(), "X [m]");
    EXPECT_DOUBLE_EQ(table.data(table.index(0, 7)).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(table.data(table.index(0, 8)).toDouble(), 1.0);

    // Renaming marks the feature as manually set; the offset is edited in place.
    EXPECT_TRUE(table.setData(table.index(0, 0), QStringLiteral("S9"), Qt::EditRole));
    EXPECT_EQ(sphere->getName(), "S9");
    EXPECT_TRUE(sphere->getStatus() & ElementFeature::STATUS_MANUALLY);
    EXPECT_EQ(background(table, 0, 1), QColor(255, 255, 0, 64));
    EXPECT_EQ(background(table, 0, 2), QColor(255, 255, 0, 64));
    EXPECT_TRUE(table.setData(table.index(0, 11), 0.25, Qt::EditRole));
    EXPECT_EQ(sphere->getOffset()(1), 0.25);
    EXPECT_FALSE(table.setData(table.index(0, 11), 0.5, Qt::DisplayRole));

    // Name colours by status.
    const struct {
        int status;
        QColor colour;
    } statuses[] = {{2 | 1, QColor(160, 160, 164, 64)}, {4, QColor()}, {1 | 8, QColor(255, 165, 0, 64)},
                    {1, QColor(0, 0, 255, 64)}, {0, QColor()}};
    for (const auto &s : statuses) {
        point->setStatus(s.status);
        EXPECT_EQ(background(table, 1, 0), s.colour) << s.status;
    }

    table.removeElement(point);
    table.removeElement(point); // not shown: nothing happens
    EXPECT_EQ(table.rowCount(), 2);
    scan->clearRelations();
}

TEST(FeatureTableModelTest, PlaneRowsShowTheirParameters)
{
    PlaneTableModel table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto scan = posedScan();
    auto plane = make<ElementPlaneFeature>(qvdefs::TYPE_PLANE);
    ASSERT_TRUE(plane);
    plane->setName("A1");
    plane->setPosition(col(1, 0, 0, -5)); // x = 5 in the scan
    scan->addChild(plane);
    auto bare = make<ElementPlaneFeature>(qvdefs::TYPE_PLANE);
    bare->setName("A2");
    table.updateElement(plane);
    table.updateElement(bare);
    // Another feature type never shows in the plane table.
    table.updateElement(make<Element>(qvdefs::TYPE_POINT));
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.columnCount(), 7);
    EXPECT_FALSE(table.data(table.index(2, 0)).isValid());

    EXPECT_EQ(table.data(table.index(0, 1)).toString(), "Scan 1");
    EXPECT_EQ(table.headerData(5, Qt::Horizontal).toString(), "D*");
    EXPECT_DOUBLE_EQ(table.data(table.index(0, 2)).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(table.data(table.index(1, 5)).toDouble(), 0.0); // empty plane: zeros
    // Global mode: transpose(pose) times the parameters.
    table.setGlobalCoordinates(true);
    EXPECT_EQ(table.headerData(5, Qt::Horizontal).toString(), "D");
    const cv::Mat_<double> pose = scan->getMotion();
    const cv::Mat_<double> expected = pose.t() * col(1, 0, 0, -5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(table.data(table.index(0, 2 + i)).toDouble(), expected(i)) << i;
    }

    EXPECT_TRUE(table.setData(table.index(0, 0), QStringLiteral("Wall"), Qt::EditRole));
    EXPECT_EQ(plane->getName(), "Wall");
    EXPECT_EQ(background(table, 0, 1), QColor(255, 255, 0, 64));
    plane->setStatus(1 | 8);
    EXPECT_EQ(background(table, 0, 0), QColor(0, 0, 255, 64)); // no orange for planes
    scan->clearRelations();
}

} // namespace kvt_tables_FeatureTableModelTest
