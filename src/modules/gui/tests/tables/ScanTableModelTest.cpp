#include "tables/ScanTableModel.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"

#include "../widgets/WidgetScreenshots.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QHeaderView>
#include <QTableView>

namespace kvt_tables_ScanTableModelTest {

inline namespace local {

class ScanTableTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    }
};

} // namespace

TEST_F(ScanTableTest, HeadersNameTheGlobalUnitWhileValuesStayMetres)
{
    ScanTableModel table;
    const auto config = ConfigFileHandler::getInstance();
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("millimeter"));
    EXPECT_EQ(table.headerData(4, Qt::Horizontal).toString(), "X mm");
    EXPECT_EQ(table.headerData(5, Qt::Horizontal).toString(), "Y mm");
    EXPECT_EQ(table.headerData(6, Qt::Horizontal).toString(), "Z mm");
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    EXPECT_EQ(table.headerData(4, Qt::Horizontal).toString(), "X m");
    EXPECT_EQ(table.headerData(7, Qt::Horizontal).toString(), QString::fromUtf8("Omega [\u00b0]"));
    EXPECT_EQ(table.headerData(11, Qt::Horizontal).toString(), QString::fromUtf8("\u03c3X [mm]"));
    EXPECT_EQ(table.headerData(16, Qt::Horizontal).toString(), QString::fromUtf8("\u03c3Kappa [\u00b0]"));
    EXPECT_EQ(table.headerData(17, Qt::Horizontal).toString(), QString::fromUtf8("Omega Inc[\u00b0]"));
    EXPECT_FALSE(table.headerData(20, Qt::Horizontal).isValid());
    EXPECT_EQ(table.columnCount(), 21);
}

TEST_F(ScanTableTest, NonScanElementsGiveEmptyRows)
{
    ScanTableModel table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto other = ElementFactory::getInstance()->createElement(1005);
    table.updateElement(other);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_FALSE(table.index(0, 0).data().isValid());
    EXPECT_TRUE(table.removeRows(0, 1));
}

TEST_F(ScanTableTest, ScanRows)
{
    ScanTableModel table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto cluster = ElementFactory::getInstance()->createElement(1021);
    cluster->setName("Hall");
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    ASSERT_TRUE(scan);
    scan->setName("Scan_1");
    cluster->addChild(scan);
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 3) = 12.5;
    scan->setMotion(pose);
    scan->setGroupNumber(1);
    table.updateElement(scan);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.index(0, 0).data().toString(), "Scan_1");
    EXPECT_EQ(table.index(0, 1).data().toString(), "Hall");
    EXPECT_EQ(table.index(0, 2).data().toString(), "1");
    EXPECT_DOUBLE_EQ(table.index(0, 4).data().toDouble(), 12.5);

    // Group 2: no pose values.
    scan->setGroupNumber(2);
    table.updateElement(scan);
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_FALSE(table.index(0, 4).data().isValid());
    EXPECT_EQ(table.index(0, 0).data().toString(), "Scan_1");

    // Disabled: "-" in the group column.
    scan->setRegStatus(scan->getRegStatus() | 0x01);
    EXPECT_EQ(table.index(0, 2).data().toString(), "-");

    table.removeElement(scan);
    EXPECT_EQ(table.rowCount(), 0);
}

// A scan with a panorama carries its tiles (six of them here) and may carry
// a transformation: neither is a feature. The column counts and colours
// the sphere, target, point and plane features only.
TEST_F(ScanTableTest, FeatureColumnCountsFeaturesOnly)
{
    ScanTableModel table;
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    ASSERT_TRUE(scan);
    scan->setRegStatus(ElementScan::REG_REGISTERED);
    for (int i = 0; i < 6; ++i) {
        scan->addChild(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TILE));
    }
    scan->addChild(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TRANSFORM));
    table.updateElement(scan);
    const auto background = [&](int column) {
        return table.index(0, column).data(Qt::BackgroundRole).value<QBrush>().color();
    };
    const struct {
        int features;
        QColor colour;
    } cases[] = {
        {0, QColor(255, 0, 0, 64)},
        {2, QColor(255, 0, 0, 64)},
        {4, QColor(255, 255, 0, 64)},
        {5, QColor(0, 255, 0, 64)},
    };
    const int kinds[] = {qvdefs::TYPE_SPHERE, qvdefs::TYPE_TARGET, qvdefs::TYPE_POINT, qvdefs::TYPE_PLANE};
    int added = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.features);
        while (added < c.features) {
            scan->addChild(ElementFactory::getInstance()->createElement(kinds[added++ % 4]));
        }
        EXPECT_EQ(table.index(0, 3).data().toInt(), c.features);
        EXPECT_EQ(background(3), c.colour);
        EXPECT_EQ(background(0), QColor(0, 255, 0, 64));
        EXPECT_FALSE(table.index(0, 4).data(Qt::BackgroundRole).isValid());
    }
    // A disabled scan is grey in every column, the feature column included.
    scan->setRegStatus(ElementScan::REG_DISABLED | ElementScan::REG_ORIGIN);
    for (int column : {0, 3, 4, 12}) {
        EXPECT_EQ(background(column), QColor(160, 160, 164, 64)) << column;
    }
}

TEST_F(ScanTableTest, DISABLED_Screenshot)
{
    ScanTableModel table;
    auto cluster = ElementFactory::getInstance()->createElement(1021);
    cluster->setName("Hall");
    struct Row {
        const char *name;
        int status;
        int features;
        int group;
    } rows[] = {
        {"Origin", ElementScan::REG_ORIGIN, 6, 1},  {"Scan_2", ElementScan::REG_REGISTERED, 4, 1},
        {"Scan_3", ElementScan::REG_EXTERN, 2, 1},  {"Scan_4", ElementScan::REG_DISABLED, 5, 2},
        {"Scan_5", 0, 0, -1},
    };
    int i = 0;
    for (const auto &r : rows) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
        scan->setName(r.name);
        scan->setRegStatus(r.status);
        scan->setGroupNumber(r.group);
        cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
        pose(0, 3) = 3.5 * i;
        pose(1, 3) = -1.25 * i++;
        scan->setMotion(pose);
        for (int f = 0; f < r.features; ++f) {
            scan->addChild(ElementFactory::getInstance()->createElement(1005));
        }
        cluster->addChild(scan);
        table.updateElement(scan);
    }
    QTableView view;
    view.setModel(&table);
    view.resize(900, 220);
    view.horizontalHeader()->setDefaultSectionSize(70);
    widgettest::saveScreenshot(view, QStringLiteral("scan-table"));
}

} // namespace kvt_tables_ScanTableModelTest
