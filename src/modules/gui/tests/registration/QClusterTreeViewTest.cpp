#include "registration/QClusterTreeView.h"
#include "registration/QClusterViewModel.h"

#include "jobeditor/PropertyBase.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "elements/ElementTransform.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"

#include "../messages/MessageTestSupport.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "../project/ReleaseProject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardItem>
#include <QVBoxLayout>

#include <functional>

namespace kvt_registration_QClusterTreeViewTest {

inline namespace local {

std::shared_ptr<ElementScan> asScan(const std::shared_ptr<Element> &element)
{
    return std::dynamic_pointer_cast<ElementScan>(element);
}

// The tree as text: "cluster: scan scan | cluster: ..." in row order.
QString listing(const QStandardItemModel &model)
{
    QStringList clusters;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QStandardItem *cluster = model.item(row);
        QStringList scans;
        for (int child = 0; child < cluster->rowCount(); ++child) {
            scans << cluster->child(child)->text();
        }
        clusters << cluster->text() + ":" + (scans.isEmpty() ? QString() : " " + scans.join(' '));
    }
    return clusters.join(" | ");
}

QStandardItem *rowOf(const QStandardItemModel &model, const QString &text)
{
    const QList<QStandardItem *> found = model.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

// A project "Site" with a scan index of four scans in two clusters, North
// (Alpha, Bravo) and South (Charlie, Delta), read into the manager's model;
// scans are coloured by cluster.
class ClusterTreeTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ConfigFileHandler::getInstance()->setQString("ScanColorizeMethod", "cluster");
        dir = kvtest::makeTempDir("clustertree");
        auto qvp = std::make_shared<QvpFileHandler>(dir + "/Site.qvp");
        qvp->setProjectType(QvpFileHandler::PROJECT_TERRESTRIAL);
        QDir().mkpath(qvp->getOrthoFolder());
        cloudDir = dir + "/Site_PointClouds";
        QDir().mkpath(cloudDir);
        QByteArray scans;
        const char *const names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
        for (int id = 0; id < 4; ++id) {
            const QByteArray name(names[id]);
            writeFile(cloudDir + "/" + name + ".zrd", "ZRD");
            scans += "<Scan id=\"" + QByteArray::number(id) + "\" cluster=\"" + (id < 2 ? "North" : "South")
                     + "\"><FilePath type=\"zrd\">" + name + ".zrd</FilePath><Name>" + name + "</Name></Scan>";
        }
        writeFile(cloudDir + "/Site.zrdx", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n"
                                           "<ZRDX version=\"1.0\">\n<Scans>"
                                               + scans + "</Scans>\n</ZRDX>\n");
        index = std::make_shared<zrd::ZRDx>(cloudDir + "/Site.zrdx");
        manager()->setQvpFile(qvp);
        manager()->setScanIndex(index);
        model = manager()->requestNewModel();
        ASSERT_TRUE(manager()->importScansTag(index));
        registration = manager()->getRegistrationElement();
        for (const auto &element : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            byName[element->getName()] = asScan(element);
        }
        ASSERT_EQ(byName.size(), 4);
    }

    void TearDown() override
    {
        ConfigFileHandler::getInstance()->setQString("ScanColorizeMethod", "height");
        kvtest::releaseProject();
    }

    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    static void writeFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // What the import dock does with the project's elements: every scan
    // group and every scan.
    void fill(QClusterViewModel &clusters)
    {
        for (const auto &group : registration->getChildren(qvdefs::TYPE_TRANSFORM, false)) {
            clusters.updateElement(group);
        }
        for (const auto &scan : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            clusters.updateElement(scan);
        }
    }

    QString clusterOf(const QString &scan) const { return byName.value(scan)->getParent()->getName(); }

    QString dir;
    QString cloudDir;
    std::shared_ptr<zrd::ZRDx> index;
    MVCModelBase *model = nullptr;
    std::shared_ptr<ElementRegistration> registration;
    QMap<QString, std::shared_ptr<ElementScan>> byName;
};

class ClusterTreeViewTest : public ClusterTreeTest
{
protected:
    void SetUp() override
    {
        ClusterTreeTest::SetUp();
        view = std::make_unique<QClusterTreeView>();
        clusters = qobject_cast<QClusterViewModel *>(view->model());
        ASSERT_NE(clusters, nullptr);
        fill(*clusters);
        view->resize(300, 300);
        view->expandAll();
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        ClusterTreeTest::TearDown();
    }

    // Drops the encoded rows onto the view at the middle of the target row,
    // as a drag that enters the view and ends there (the application hands
    // a drop only to the widget that took the drag's entry).
    bool dropOnRow(QMimeData *data, QStandardItem *target)
    {
        const QPoint at = view->visualRect(target->index()).center();
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<QClusterTreeView> view;
    QClusterViewModel *clusters = nullptr;
};

} // namespace

TEST_F(ClusterTreeViewTest, DroppingAScanOnTheOtherClusterMovesItThere)
{
    EXPECT_EQ(listing(*clusters), "North: Alpha Bravo | South: Charlie Delta");
    EXPECT_EQ(clusters->invisibleRootItem()->text(), "InvisibleRoot");
    const QColor south = byName["Charlie"]->getScanColor();
    ASSERT_NE(byName["Bravo"]->getScanColor(), south);

    std::unique_ptr<QMimeData> data(clusters->mimeData({rowOf(*clusters, "Bravo")->index()}));
    ASSERT_TRUE(dropOnRow(data.get(), rowOf(*clusters, "South")));

    EXPECT_EQ(clusterOf("Bravo"), "South");
    EXPECT_EQ(registration->getChildren(qvdefs::TYPE_TRANSFORM, false).size(), 2);
    // Recoloured by its new cluster, in the tree too.
    EXPECT_EQ(byName["Bravo"]->getScanColor(), south);
    EXPECT_EQ(rowOf(*clusters, "Bravo")->index().data(Qt::BackgroundRole).value<QBrush>().color(), south);
    // One row, under its new cluster, still holding the same scan.
    EXPECT_EQ(listing(*clusters), "North: Alpha | South: Bravo Charlie Delta");
    EXPECT_EQ(QClusterViewModel::elementOf(rowOf(*clusters, "Bravo")), byName["Bravo"]);
    // The tree and the project agree.
    EXPECT_TRUE(clusters->isUpToDate(model->getElementsOfType(qvdefs::TYPE_SCAN)));
}

TEST_F(ClusterTreeViewTest, TwoScansDroppedTogetherBothMove)
{
    std::unique_ptr<QMimeData> data(
        clusters->mimeData({rowOf(*clusters, "Charlie")->index(), rowOf(*clusters, "Delta")->index()}));
    ASSERT_TRUE(clusters->dropMimeData(data.get(), Qt::MoveAction, 0, 0, rowOf(*clusters, "North")->index()));
    EXPECT_EQ(clusterOf("Charlie"), "North");
    EXPECT_EQ(clusterOf("Delta"), "North");
    EXPECT_EQ(listing(*clusters), "North: Alpha Bravo Charlie Delta | South:");
}

TEST_F(ClusterTreeViewTest, RefusedDropsChangeNothing)
{
    // A scan the project does not hold: its reference reads back as nothing.
    auto stranger = asScan(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    stranger->setName("Stranger");
    QStandardItemModel other;
    auto *strangerRow = new QStandardItem("Stranger");
    strangerRow->setData(QVariant::fromValue(std::shared_ptr<Element>(stranger)), QClusterViewModel::ElementRole);
    other.appendRow(strangerRow);
    // A cluster row dragged as if it were a scan.
    QMimeData text;
    text.setText("Bravo");

    const QModelIndex north = rowOf(*clusters, "North")->index();
    const QModelIndex south = rowOf(*clusters, "South")->index();
    const QModelIndex bravo = rowOf(*clusters, "Bravo")->index();
    const QModelIndex alpha = rowOf(*clusters, "Alpha")->index();
    struct Case {
        const char *what;
        QMimeData *data;
        Qt::DropAction action;
        QModelIndex parent;
    };
    std::unique_ptr<QMimeData> bravoData(clusters->mimeData({bravo}));
    std::unique_ptr<QMimeData> clusterData(clusters->mimeData({north}));
    std::unique_ptr<QMimeData> strangerData(other.mimeData({strangerRow->index()}));
    const Case cases[] = {
        {"on the root", bravoData.get(), Qt::MoveAction, QModelIndex()},
        {"copy", bravoData.get(), Qt::CopyAction, south},
        {"foreign format", &text, Qt::MoveAction, south},
        {"onto a scan row", bravoData.get(), Qt::MoveAction, alpha},
        {"a cluster row", clusterData.get(), Qt::MoveAction, south},
        {"unknown element", strangerData.get(), Qt::MoveAction, south},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(clusters->dropMimeData(c.data, c.action, -1, 0, c.parent));
        EXPECT_EQ(listing(*clusters), "North: Alpha Bravo | South: Charlie Delta");
        EXPECT_EQ(clusterOf("Bravo"), "North");
    }

    // The view takes drags of its own rows only, and only as moves.
    QDragEnterEvent foreign(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    QDragEnterEvent own(QPoint(5, 5), Qt::MoveAction, bravoData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &own);
    EXPECT_TRUE(own.isAccepted());
    EXPECT_EQ(own.dropAction(), Qt::MoveAction);
    // No drag of this view is running: the move is not taken.
    const QPoint overSouth = view->visualRect(south).center();
    QDragMoveEvent move(overSouth, Qt::MoveAction, bravoData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
    EXPECT_FALSE(dropOnRow(&text, rowOf(*clusters, "South")));
    EXPECT_EQ(clusterOf("Bravo"), "North");
}

TEST_F(ClusterTreeViewTest, RenamingScansAndClusters)
{
    QStandardItem *bravo = rowOf(*clusters, "Bravo");
    // A name the index already holds: refused, the old name comes back.
    {
        kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });
        bravo->setText("Charlie");
        EXPECT_EQ(answering.runs, 1);
        EXPECT_TRUE(answering.last.text.contains("The scan can not be renamed.")) << answering.last.text.toStdString();
    }
    EXPECT_EQ(bravo->text(), "Bravo");
    EXPECT_EQ(byName["Bravo"]->getName(), "Bravo");
    EXPECT_TRUE(QFileInfo::exists(cloudDir + "/Bravo.zrd"));

    // A free name: the container beside the index is renamed with it.
    {
        kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });
        bravo->setText("  Bravo Two ");
        EXPECT_EQ(answering.runs, 0);
    }
    EXPECT_EQ(byName["Bravo"]->getName(), "Bravo Two");
    EXPECT_FALSE(QFileInfo::exists(cloudDir + "/Bravo.zrd"));
    EXPECT_TRUE(QFileInfo::exists(cloudDir + "/Bravo Two.zrd"));
    EXPECT_EQ(zrd::ZRDx(cloudDir + "/Site.zrdx").getScanName(1), "Bravo Two");
    EXPECT_EQ(clusterOf("Bravo"), "North");

    // Clusters: blanks are no name; another name is taken as it is.
    QStandardItem *north = rowOf(*clusters, "North");
    north->setText("   ");
    EXPECT_EQ(clusterOf("Alpha"), "North");
    EXPECT_EQ(north->text(), "North");
    north->setText(" East ");
    EXPECT_EQ(clusterOf("Alpha"), "East");
    EXPECT_EQ(clusterOf("Bravo"), "East");
}

TEST_F(ClusterTreeTest, IsUpToDateComparesNamesAndClusterSizes)
{
    struct Case {
        const char *what;
        std::function<void(ClusterTreeTest &, QClusterViewModel &)> change;
        bool upToDate;
        QStringList reasons;
    };
    const Case cases[] = {
        {"unchanged", [](ClusterTreeTest &, QClusterViewModel &) {}, true, {}},
        {"empty tree", [](ClusterTreeTest &, QClusterViewModel &m) { m.clear(); }, false, {"NUpToDate 1"}},
        {"scan moved in the project",
         [](ClusterTreeTest &t, QClusterViewModel &) { t.registration->assignScanToGroup("South", t.byName["Bravo"]); },
         false,
         {"NUpToDate 4", "NUpToDate 5"}},
        {"all scans of a cluster moved",
         [](ClusterTreeTest &t, QClusterViewModel &) {
             t.registration->assignScanToGroup("West", t.byName["Alpha"]);
             t.registration->assignScanToGroup("West", t.byName["Bravo"]);
         },
         false,
         {"NUpToDate 4", "NUpToDate 5"}},
        {"scan renamed in the project",
         [](ClusterTreeTest &t, QClusterViewModel &) { t.byName["Delta"]->setName("Echo"); }, false,
         {"NUpToDate 6"}},
        {"scan added to the project",
         [](ClusterTreeTest &t, QClusterViewModel &) {
             auto scan = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN);
             scan->setName("Foxtrot");
             t.registration->assignScanToGroup("South", scan);
             t.model->updateElement(scan, false);
         },
         false,
         {"NUpToDate 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        QClusterViewModel clusters;
        fill(clusters);
        // An empty cluster row takes no part.
        auto empty = registration->assignScanToGroup("Empty_1", nullptr);
        clusters.updateElement(empty);
        c.change(*this, clusters);
        kvtest::LogCapture log;
        EXPECT_EQ(clusters.isUpToDate(model->getElementsOfType(qvdefs::TYPE_SCAN)), c.upToDate);
        bool reasonFound = c.reasons.isEmpty();
        for (const QString &reason : c.reasons) {
            reasonFound = reasonFound || log.contains(reason);
        }
        EXPECT_TRUE(reasonFound) << log.text().toStdString();
    }
}

TEST_F(ClusterTreeTest, ActivatedScansAndTheirClustersAreChecked)
{
    QClusterViewModel clusters;
    fill(clusters);
    clusters.updateElement(registration->assignScanToGroup("Empty_1", nullptr));
    clusters.setCheckable(true);
    EXPECT_TRUE(rowOf(clusters, "Alpha")->isCheckable());
    EXPECT_TRUE(rowOf(clusters, "North")->isCheckable());
    rowOf(clusters, "Bravo")->setCheckState(Qt::Checked);

    kvtest::LogCapture log;
    // Alpha, Charlie, Delta and an id no row shows.
    clusters.setActivated({0, 99, 2, 3});
    EXPECT_TRUE(log.contains(" Ups ..."));
    const struct {
        const char *row;
        Qt::CheckState state;
    } expected[] = {{"Alpha", Qt::Checked},   {"Bravo", Qt::Unchecked},           {"Charlie", Qt::Checked},
                    {"Delta", Qt::Checked},   {"North", Qt::PartiallyChecked},    {"South", Qt::Checked},
                    {"Empty_1", Qt::Checked}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(rowOf(clusters, e.row)->checkState(), e.state);
    }
    clusters.setActivated({});
    EXPECT_EQ(rowOf(clusters, "Alpha")->checkState(), Qt::Unchecked);
    EXPECT_EQ(rowOf(clusters, "South")->checkState(), Qt::Unchecked);

    clusters.setCheckable(false);
    EXPECT_FALSE(rowOf(clusters, "Alpha")->isCheckable());
}

TEST_F(ClusterTreeTest, UpdateAndRemoveKeepOneRowPerScan)
{
    QClusterViewModel clusters;
    // The cluster row comes first, and a second update adds nothing.
    clusters.updateElement(byName["Charlie"]);
    clusters.updateElement(byName["Charlie"]);
    EXPECT_EQ(listing(clusters), "South: Charlie");
    EXPECT_TRUE(rowOf(clusters, "South")->flags() & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(rowOf(clusters, "South")->flags() & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(rowOf(clusters, "Charlie")->flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(rowOf(clusters, "Charlie")->flags() & Qt::ItemIsDropEnabled);

    // Moved in the project: the row follows.
    registration->assignScanToGroup("North", byName["Charlie"]);
    clusters.updateElement(byName["Charlie"]);
    EXPECT_EQ(listing(clusters), "North: Charlie | South:");

    // Two scans of one name in different clusters each keep their row;
    // removing one leaves the other.
    byName["Delta"]->setName("Charlie");
    clusters.updateElement(byName["Delta"]);
    clusters.updateElement(byName["Charlie"]);
    EXPECT_EQ(listing(clusters), "North: Charlie | South: Charlie");
    clusters.removeElement(byName["Charlie"]);
    EXPECT_EQ(listing(clusters), "North: | South: Charlie");
    EXPECT_EQ(QClusterViewModel::elementOf(clusters.item(1)->child(0)), byName["Delta"]);
    // A cluster row goes with its cluster.
    clusters.removeElement(byName["Delta"]->getParent());
    EXPECT_EQ(listing(clusters), "North:");

    // No row for a scan outside a cluster; other elements are ignored.
    kvtest::LogCapture log;
    auto loose = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN);
    loose->setName("Loose");
    clusters.updateElement(loose);
    auto section = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
    section->addChild(loose);
    clusters.updateElement(loose);
    clusters.updateElement(section);
    EXPECT_EQ(listing(clusters), "North:");
    EXPECT_TRUE(log.contains("Scan has no Transformation Cluster"));
    EXPECT_TRUE(log.contains("not a Cluster Element"));
}

TEST_F(ClusterTreeTest, BackgroundsFollowTheScanStatus)
{
    QClusterViewModel clusters;
    fill(clusters);
    auto alpha = byName["Alpha"];
    auto bravo = byName["Bravo"];
    const auto brush = [&clusters](const char *row) {
        return rowOf(clusters, row)->index().data(Qt::BackgroundRole).value<QBrush>();
    };
    EXPECT_EQ(brush("Alpha").color(), alpha->getScanColor());
    alpha->setRegStatus(ElementScan::REG_DISABLED);
    EXPECT_EQ(brush("Alpha").color(), alpha->getRegStatusColor(-1));
    EXPECT_EQ(brush("Alpha").style(), Qt::SolidPattern);

    clusters.updateElement(alpha->getParent());
    EXPECT_EQ(brush("North").color(), QColor(Qt::white));
    bravo->setRegStatus(ElementScan::REG_DISABLED | ElementScan::REG_ORIGIN);
    clusters.updateElement(alpha->getParent());
    EXPECT_EQ(brush("North").color(), QColor(160, 160, 164, 64));
    EXPECT_EQ(brush("North").style(), Qt::SolidPattern);
}

inline namespace local {

// A property page with a cluster tree, as the scan-based job pages have.
class TreePage : public PropertyBase
{
public:
    TreePage()
    {
        auto *contents = new QWidget(this);
        auto *layout = new QVBoxLayout(contents);
        tree = new QClusterTreeView(contents);
        tree->setDragEnabled(true);
        layout->addWidget(tree);
        setWidget(contents);
    }
    void updateView(std::shared_ptr<Element> element) override { updateScanSelection(element); }
    QClusterTreeView *tree = nullptr;
};

} // namespace

TEST_F(ClusterTreeTest, PropertyPageShowsTheJobsScansAsACheckList)
{
    TreePage page;
    auto *clusters = qobject_cast<QClusterViewModel *>(page.tree->model());
    auto job = ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND);
    auto *processable = dynamic_cast<ElementProcessable *>(job.get());
    ASSERT_NE(processable, nullptr);
    processable->getUsedScans() = {1, 2};

    page.updateView(job);
    EXPECT_EQ(listing(*clusters), "North: Alpha Bravo | South: Charlie Delta");
    EXPECT_FALSE(page.tree->dragEnabled());
    EXPECT_FALSE(page.tree->acceptDrops());
    EXPECT_EQ(page.tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(rowOf(*clusters, "Alpha")->isCheckable());
    EXPECT_EQ(rowOf(*clusters, "Alpha")->checkState(), Qt::Unchecked);
    EXPECT_EQ(rowOf(*clusters, "Bravo")->checkState(), Qt::Checked);
    EXPECT_EQ(rowOf(*clusters, "North")->checkState(), Qt::PartiallyChecked);

    // Checking a row reaches the page's handler (the job uses the scan),
    // and changing a text renames nothing.
    rowOf(*clusters, "Delta")->setCheckState(Qt::Checked);
    EXPECT_EQ(rowOf(*clusters, "South")->checkState(), Qt::Checked);
    rowOf(*clusters, "Delta")->setText("Zulu");
    EXPECT_EQ(byName["Delta"]->getName(), "Delta");
    EXPECT_TRUE(QFileInfo::exists(cloudDir + "/Delta.zrd"));

    // A tree that still shows the project keeps its rows; a stale one is
    // filled again. A finished job's rows cannot be checked.
    rowOf(*clusters, "Zulu")->setText("Delta");
    QStandardItem *alphaRow = rowOf(*clusters, "Alpha");
    page.updateView(job);
    EXPECT_EQ(rowOf(*clusters, "Alpha"), alphaRow);
    registration->assignScanToGroup("North", byName["Charlie"]);
    processable->setProcessStatus(int(qvdefs::JOB_DONE));
    page.updateView(job);
    EXPECT_EQ(listing(*clusters), "North: Alpha Bravo Charlie | South: Delta");
    EXPECT_FALSE(rowOf(*clusters, "Charlie")->isCheckable());
    EXPECT_EQ(rowOf(*clusters, "Charlie")->checkState(), Qt::Checked);
    EXPECT_EQ(rowOf(*clusters, "North")->checkState(), Qt::PartiallyChecked);
}

} // namespace kvt_registration_QClusterTreeViewTest
