/*
 * Reads a small project of four scans in two clusters into the manager's model and checks what the
 * import dock shows and what its context menus change. No menu really opens: MenuPick takes the
 * place of the menu runner, records the entries and returns the chosen one, and Replies answers
 * the message boxes that follow. Results are read from the elements, from the dock's lists and
 * tables, and from the files beside the index. The view is registered with the model in SetUp and
 * has to be unregistered before it is destroyed. The last test does without this fixture and saves
 * panoramas of scans it makes itself.
 */
#include "import/MVCImportView.h"
#include "import/ScanRepresentationWidget.h"

#include "../messages/MessageTestSupport.h"
#include "../project/ReleaseProject.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "index/ZRDx.h"
#include "messages/ModalAnswer.h"
#include "mvc/MVCModelBase.h"
#include "registration/QClusterTreeView.h"
#include "registration/QClusterViewModel.h"
#include "tables/FeatureTableModel.h"
#include "tables/PlaneTableModel.h"
#include "tables/ScanTableModel.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "ScanFixture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

namespace kvt_import_MVCImportViewMenusTest {

// The import dock following the project model, and its context menus.

inline namespace local {

// Entries of a menu and its sub-menus as "Sub/Entry" paths, "-" marking
// disabled ones.
QStringList describe(const QMenu &menu, const QString &prefix = QString())
{
    // Sub-menus are walked by recursion with their title as prefix, so the entry "Disable scans"
    // under "All scans" becomes "All scans/Disable scans". The dash stands before the whole path,
    // as in "-Use features/Use targets".
    QStringList out;
    for (QAction *a : menu.actions()) {
        if (a->isSeparator()) {
            continue;
        }
        const QString path = prefix + a->text();
        // A sub-menu is not listed itself, only through its entries, so an empty one leaves no
        // trace in the result.
        if (a->menu()) {
            out << describe(*a->menu(), path + "/");
        } else {
            out << (a->isEnabled() ? path : "-" + path);
        }
    }
    return out;
}

// Takes a path as describe gives it, without the dash, and goes down one level per call by cutting
// at the first slash. The result is null if nothing matches. A disabled action is returned as
// well, so check offered to learn whether an entry was enabled.
QAction *find(const QMenu &menu, const QString &path)
{
    const int slash = path.indexOf('/');
    for (QAction *a : menu.actions()) {
        // A sub-menu title alone is no match: only an entry that can be triggered is returned.
        if (slash < 0 && a->text() == path && !a->menu()) {
            return a;
        }
        if (slash >= 0 && a->menu() && a->text() == path.left(slash)) {
            return find(*a->menu(), path.mid(slash + 1));
        }
    }
    return nullptr;
}

// Runs the dock's menus: records what they offered and picks an entry by
// path (empty: closes the menu).
struct MenuPick {
    MenuPick()
    {
        // The runner is static and serves every dock, so only one MenuPick should be alive at a
        // time.
        MVCImportView::setMenuRunner([this](QMenu &menu) -> QAction * {
            shown = true;
            offered = describe(menu);
            // A null result means that nothing was chosen. A misspelt path ends the same way, so a
            // test has to check the effect of its pick.
            return pick.isEmpty() ? nullptr : find(menu, pick);
        });
    }
    // Takes the runner out, because it holds a pointer to this object.
    ~MenuPick() { MVCImportView::setMenuRunner({}); }
    // Stays set until it is changed: each further menu request triggers the same entry again.
    QString pick;
    // Never reset here, so a test that wants to see a second menu open has to set it to false
    // first.
    bool shown = false;
    // The entries of the last menu shown; a request that opens no menu leaves the older list in
    // place.
    QStringList offered;
};

// Answers message boxes: yes/no questions get the queued replies (Yes when
// none is left); records the texts.
struct Replies {
    Replies()
        : answering([this](QDialog &dialog) {
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            if (!box) {
                dialog.reject();
                return;
            }
            texts << box->text();
            if (box->button(QMessageBox::Yes)) {
                // A question takes one reply and falls back to Yes when the queue is empty, so
                // {No} means No to the first question and Yes to the later ones.
                box->button(queue.isEmpty() ? QMessageBox::Yes : queue.takeFirst())->click();
            } else {
                box->accept();
            }
        })
    {
    }
    QList<QMessageBox::StandardButton> queue;
    QStringList texts;
    // Last member, so that the queue and the texts it works on are built before it and destroyed
    // after it.
    kvtest::Answering answering;
};

// The assertion leaves only this function: the caller goes on after a failed open, with the
// failure on record.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A project "Site": Alpha, Bravo in cluster North, Charlie, Delta in South,
// read into the manager's model with the import dock as a view.
class ImportDockModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir("importdockmodel");
        auto qvp = std::make_shared<QvpFileHandler>(dir + "/Site.qvp");
        cloud = dir + "/Site_PointClouds";
        QByteArray scans;
        const char *const names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
        // The ids run 10, 9, 8, 7 against the alphabet, so sorting by id and sorting by name give
        // opposite orders. The first two scans go to North, the others to South.
        for (int id = 0; id < 4; ++id) {
            const QByteArray name(names[id]);
            // The containers are short texts, not real scans; the tests of this fixture only look
            // at whether the files exist.
            writeFile(cloud + "/" + name + ".zrd", "ZRD " + name);
            scans += "<Scan id=\"" + QByteArray::number(10 - id) + "\" cluster=\"" + (id < 2 ? "North" : "South") +
                     "\"><FilePath type=\"zrd\">" + name + ".zrd</FilePath><Name>" + name +
                     "</Name><RowCount>4</RowCount><ColCount>8</ColCount></Scan>";
        }
        writeFile(cloud + "/Site.zrdx", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n"
                                        "<ZRDX version=\"1.0\">\n<Scans>" +
                                            scans + "</Scans>\n</ZRDX>\n");
        index = std::make_shared<zrd::ZRDx>(cloud + "/Site.zrdx");
        // The project file and the index are given to the manager before the model is requested
        // and the scans are imported into it.
        manager()->setQvpFile(qvp);
        manager()->setScanIndex(index);
        model = manager()->requestNewModel();
        ASSERT_TRUE(manager()->importScansTag(index));
        for (const auto &element : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(element);
            scan->setZRDx(index);
            scan->setRectLinear(true);
            byName[element->getName()] = scan;
        }
        // The map is keyed by name, so this also fails if two scans had come in under one name.
        ASSERT_EQ(byName.size(), 4);
        registration = manager()->getRegistrationElement();
        ASSERT_TRUE(registration);
        view = std::make_unique<MVCImportView>();
        view->setModel(model);
        model->registerView(view.get());
        // The scans were in the model before the view was registered, so the view is brought up to
        // date once by hand.
        model->updateView(view.get(), {});
    }
    void TearDown() override
    {
        ModalAnswer::setAnswerer({});
        // The model knows the view by a raw pointer, so it has to forget it before the view is
        // destroyed. The project is released last.
        model->unregisterView(view.get());
        view.reset();
        kvtest::releaseProject();
    }
    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    QStringList cardNames() const
    {
        QStringList names;
        for (const ScanRepresentationWidget *card : view->cards()) {
            names << card->scanElement->getName();
        }
        return names;
    }
    // The row is a place in the current order, not a scan: cardPoint(0) is Alpha at first, but
    // Delta once the cards are sorted by id.
    QPoint cardPoint(int row) const
    {
        return view->ui.lw_scans->visualItemRect(view->ui.lw_scans->item(row)).center();
    }
    // Gives the first cluster of that name, or null if there is none, for instance after it was
    // removed.
    std::shared_ptr<ElementTransform> cluster(const QString &name) const
    {
        for (const auto &e : registration->getChildren(qvdefs::TYPE_TRANSFORM, true)) {
            if (e->getName() == name) {
                return std::dynamic_pointer_cast<ElementTransform>(e);
            }
        }
        return nullptr;
    }
    QStringList clusterNames() const
    {
        QStringList names;
        for (const auto &e : registration->getChildren(qvdefs::TYPE_TRANSFORM, true)) {
            names << e->getName();
        }
        // Sorted so that the comparison does not depend on the order in which clusters were added.
        names.sort();
        return names;
    }
    // Selects the tree rows of the elements, the first current.
    void selectInTree(const QList<std::shared_ptr<Element>> &elements)
    {
        auto *tree = qobject_cast<QStandardItemModel *>(view->ui.tv_cluster->model());
        QItemSelectionModel *selection = view->ui.tv_cluster->selectionModel();
        selection->clear();
        bool first = true;
        for (const auto &element : elements) {
            // Searches the whole tree but stops at the first exact match, so elements selected
            // this way need names that are unique in the tree.
            const QModelIndexList found = tree->match(tree->index(0, 0), Qt::DisplayRole, element->getName(), 1,
                                                      Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << element->getName().toStdString();
            selection->select(found.first(), QItemSelectionModel::Select);
            if (first) {
                // NoUpdate moves the current row without touching the selection, which would
                // otherwise lose or gain rows here.
                selection->setCurrentIndex(found.first(), QItemSelectionModel::NoUpdate);
                first = false;
            }
        }
    }
    int jobCount() const { return registration->getChildren(qvdefs::TYPE_FEATUREFIND).size(); }
    std::shared_ptr<ElementFeature> addFeature(const std::shared_ptr<ElementScan> &scan, int type, const QString &name)
    {
        auto feature = std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(type));
        feature->setName(name);
        // Planes get a 4 x 4 covariance and the other features 3 x 3, the sizes the covariance
        // test compares with.
        feature->setDefaultCovariance(type == qvdefs::TYPE_PLANE ? 4 : 3);
        // Attached to its scan first and reported second, so that the views find the feature in
        // its place when they are told of it.
        scan->addChild(feature);
        model->updateElement(feature, false);
        return feature;
    }

    QString dir;
    QString cloud;
    std::shared_ptr<zrd::ZRDx> index;
    // Not deleted by the fixture; it comes from the manager and is used up to the unregistering in
    // TearDown.
    MVCModelBase *model = nullptr;
    std::shared_ptr<ElementRegistration> registration;
    std::unique_ptr<MVCImportView> view;
    // Scans by name as they were read in. The pointers keep a scan alive here even after a test
    // has removed it from the project.
    QMap<QString, std::shared_ptr<ElementScan>> byName;
};

} // namespace

TEST_F(ImportDockModelTest, ModelUpdatesMakeCardsNamesAndRows)
{
    EXPECT_EQ(cardNames(), (QStringList{"Alpha", "Bravo", "Charlie", "Delta"}));
    auto *names = view->getClusterNameModel();
    ASSERT_EQ(names->rowCount(), 2);
    EXPECT_EQ(names->item(0)->text(), "North");
    EXPECT_EQ(names->item(1)->text(), "South");
    EXPECT_EQ(view->getScanTableModel()->rowCount(), 4);
    EXPECT_EQ(view->ui.le_output->text(), dir + "/Site.qvp");

    // A virtual scan: a tree row, no card.
    auto ghost = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    ghost->setName("Ghost");
    ghost->setRegStatus(ElementScan::REG_VIRTUAL);
    cluster("North")->addChild(ghost);
    model->updateElement(ghost, false);
    // Still four: the update must not make a card for the virtual scan, although the tree shows
    // it.
    EXPECT_EQ(view->cards().size(), 4);
    auto *tree = qobject_cast<QStandardItemModel *>(view->ui.tv_cluster->model());
    EXPECT_EQ(tree->findItems("Ghost", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);

    // A second cluster of a known name adds no name.
    auto twin = std::dynamic_pointer_cast<ElementTransform>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_TRANSFORM));
    twin->setName("South");
    // Handed to the view directly and not added to the model, so this exercises only how the dock
    // treats a known name.
    view->updateElement(twin);
    EXPECT_EQ(names->rowCount(), 2);

    // Only the feature column opens the registration editor (which needs
    // the main window: without it the attempt is logged).
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    QSortFilterProxyModel *proxy = view->getScanProxyModel();
    view->onDoubleClicked(proxy->index(0, 0));
    view->onDoubleClicked(proxy->index(0, 2));
    // Has to come before the click on column 3: the capture keeps its content, so afterwards it
    // could no longer show that columns 0 and 2 did nothing.
    EXPECT_FALSE(log.contains("no project window for the registration editor"));
    view->onDoubleClicked(proxy->index(0, 3));
    EXPECT_TRUE(log.contains("no project window for the registration editor"));
}

// The cards share one list of cluster names. Filling or emptying that list
// shifts the cards' selected index; that must never move a scan, only a name
// the user picks does.
TEST_F(ImportDockModelTest, ClusterNameListChangesMoveNoScan)
{
    // Reads the cluster from the element tree and not from the cards, since the text a card shows
    // may change while the scan stays where it is.
    const auto parents = [this] {
        QStringList out;
        for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta"}) {
            out << byName[name]->getParent()->getName();
        }
        return out;
    };
    const QStringList start{"North", "North", "South", "South"};
    EXPECT_EQ(parents(), start);
    auto *names = view->getClusterNameModel();
    names->clear();
    for (const char *name : {"South", "North", "West"}) {
        names->appendRow(new QStandardItem(name));
        // Sorting after each row moves names under the cards' selected index: South, then North,
        // South, then North, South, West.
        names->sort(0);
    }
    // Removes North, the cluster of Alpha and Bravo, so the name their cards refer to is gone from
    // the list.
    names->removeRow(0);
    EXPECT_EQ(parents(), start);

    ScanRepresentationWidget *card = view->cards().value(1);
    ASSERT_TRUE(card);
    const int south = card->ui.cb_clusterName->findText("South");
    ASSERT_GE(south, 0);
    // Setting the index in code does not emit activated, which Qt keeps for a choice by the user.
    // Both lines together act out a user moving Bravo from North to South.
    card->ui.cb_clusterName->setCurrentIndex(south);
    emit card->ui.cb_clusterName->activated(south);
    EXPECT_EQ(card->scanElement->getParent()->getName(), "South");
}

TEST_F(ImportDockModelTest, RegistrationDeviationsReachDefaultCovariances)
{
    const auto alpha = byName["Alpha"];
    const auto target = addFeature(alpha, qvdefs::TYPE_TARGET, "T1");
    const auto plane = addFeature(alpha, qvdefs::TYPE_PLANE, "P1");
    const auto sphere = addFeature(alpha, qvdefs::TYPE_SPHERE, "K1");
    // A variance of 4e-8 is a deviation of 0.0002. It stands for a fitted value, which must
    // survive although the sphere deviation is set to 0.002, or 4e-6 as a variance.
    cv::Mat_<double> fitted = cv::Mat_<double>::eye(3, 3) * 4e-8;
    // A cv::Mat copy shares its data, so without the clone a change of the sphere's matrix would
    // change fitted too and the comparison would still hold.
    sphere->setPositionCovariance(fitted.clone());
    registration->setTargetStd(0.001);
    registration->setPointStd(0.025);
    registration->setSphereStd(0.002);
    view->applyRegistrationStd(registration);
    // The deviation is squared for the diagonal: 0.001 gives 1e-6.
    EXPECT_EQ(cv::norm(target->getPositionCovariance(), cv::Mat_<double>::eye(3, 3) * 1e-6, cv::NORM_INF), 0.0);
    ASSERT_EQ(plane->getPositionCovariance().rows, 4);
    // Planes follow the point deviation: 0.025 squared is 0.000625, on all four diagonal places.
    EXPECT_NEAR(cv::norm(plane->getPositionCovariance(), cv::Mat_<double>::eye(4, 4) * 0.000625, cv::NORM_INF), 0.0,
                1e-15);
    EXPECT_EQ(cv::norm(sphere->getPositionCovariance(), fitted, cv::NORM_INF), 0.0);
    // Still defaults: a later change of the deviations reaches them again.
    registration->setTargetStd(0.003);
    view->applyRegistrationStd(registration);
    EXPECT_NEAR(target->getPositionCovariance()(0, 0), 9e-6, 1e-15);
    // The target and the sphere share the feature table; the plane is listed in a table of its
    // own.
    EXPECT_EQ(view->getFeatureTableModel()->rowCount(), 2);
    EXPECT_EQ(view->getPlaneTableModel()->rowCount(), 1);
}

TEST_F(ImportDockModelTest, ScanListMenuEntriesFollowTheState)
{
    MenuPick menu;
    // No card under the cursor: no menu.
    view->onContextMenuListViewRequest(QPoint(5, 5000));
    EXPECT_FALSE(menu.shown);

    const struct {
        const char *what;
        int status;
        bool extraUnimported;
        QStringList expected;
    } cases[] = {
        {"registered scan", ElementScan::REG_REGISTERED, false,
         {"Open scan", "Sort by id", "Disable scan", "Remove scan"}},
        {"disabled scan", ElementScan::REG_DISABLED, false, {"Enable scan"}},
        {"unimported scan among the cards", ElementScan::REG_UNIMPORTED, true, {"-Open scan", "-Sort by id"}},
    };
    // Only the entries named in a case are looked for, so others may be offered too. A leading
    // dash asks for an entry that is present but disabled.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        byName["Alpha"]->setRegStatus(c.status);
        // Reset for each case, or the menu of the case before would satisfy the assertion.
        menu.shown = false;
        view->onContextMenuListViewRequest(cardPoint(0));
        ASSERT_TRUE(menu.shown);
        for (const QString &entry : c.expected) {
            EXPECT_TRUE(menu.offered.contains(entry)) << entry.toStdString() << " in "
                                                      << menu.offered.join(", ").toStdString();
        }
    }
    byName["Alpha"]->setRegStatus(ElementScan::REG_REGISTERED);
    // offered is still the menu of the last case, recorded while Alpha was not imported, so the
    // entries for all scans stay enabled even then.
    EXPECT_TRUE(menu.offered.contains("All scans/Transform Scans/Rotate scans +90"));
    EXPECT_TRUE(menu.offered.contains("All scans/Export registration"));
}

TEST_F(ImportDockModelTest, ScanListMenuActions)
{
    MenuPick menu;
    // Sorting twice restores the order: ids run backwards here.
    menu.pick = "Sort by id";
    view->onContextMenuListViewRequest(cardPoint(0));
    // Ascending ids: Delta 7, Charlie 8, Bravo 9, Alpha 10.
    EXPECT_EQ(cardNames(), (QStringList{"Delta", "Charlie", "Bravo", "Alpha"}));
    EXPECT_FALSE(view->isSortByName());
    // The entry changes its text with the order in use, so the way back needs this other name.
    menu.pick = "Sort by name";
    view->onContextMenuListViewRequest(cardPoint(0));
    EXPECT_EQ(cardNames(), (QStringList{"Alpha", "Bravo", "Charlie", "Delta"}));

    // "Disable scan" on the origin clears its origin bit, "Disable scans"
    // keeps it.
    const auto alpha = byName["Alpha"];
    alpha->setRegStatus(ElementScan::REG_ORIGIN);
    menu.pick = "Disable scan";
    view->onContextMenuListViewRequest(cardPoint(0));
    EXPECT_EQ(alpha->getRegStatus(), ElementScan::REG_DISABLED);
    // Sets the origin bit again, since the step before cleared it and the second entry has to
    // start from the same state.
    alpha->setRegStatus(ElementScan::REG_ORIGIN);
    menu.pick = "All scans/Disable scans";
    view->onContextMenuListViewRequest(cardPoint(0));
    EXPECT_EQ(alpha->getRegStatus(), ElementScan::REG_ORIGIN | ElementScan::REG_DISABLED);
    for (const auto &scan : byName) {
        EXPECT_TRUE(scan->getRegStatus() & ElementScan::REG_DISABLED);
    }

    // "Remove all features" keeps geodetic points.
    const auto geodetic = addFeature(byName["Bravo"], qvdefs::TYPE_GEODETIC, "G1");
    addFeature(byName["Bravo"], qvdefs::TYPE_SPHERE, "K1");
    addFeature(byName["Bravo"], qvdefs::TYPE_PLANE, "P1");
    menu.pick = "All scans/Remove all features";
    view->onContextMenuListViewRequest(cardPoint(0));
    EXPECT_EQ(byName["Bravo"]->getChildList(), (QList<std::shared_ptr<Element>>{geodetic}));

    // "Remove scan" asks first, defaulting to No; Yes removes the scan with
    // its container.
    Replies replies;
    // One No for two requests: the first keeps the scan, the second finds the queue empty and gets
    // Yes. Row 3 is Delta because the cards are sorted by name again.
    replies.queue = {QMessageBox::No};
    menu.pick = "Remove scan";
    view->onContextMenuListViewRequest(cardPoint(3));
    EXPECT_EQ(view->cards().size(), 4);
    view->onContextMenuListViewRequest(cardPoint(3));
    EXPECT_EQ(cardNames(), (QStringList{"Alpha", "Bravo", "Charlie"}));
    EXPECT_FALSE(QFileInfo::exists(cloud + "/Delta.zrd"));
    EXPECT_TRUE(QFileInfo::exists(cloud + "/Charlie.zrd"));
    // Read from the file, so the removal must have been saved and not only made in memory.
    EXPECT_EQ(zrd::ZRDx(cloud + "/Site.zrdx").getScanIDs().size(), 3);
}

// A removed scan whose scan index cannot be written (no file may grow past
// 16 bytes, as on a full disk) is named to the user with the index file;
// the index on disk is left as it was.
TEST_F(ImportDockModelTest, RemovedScanWithAnUnwritableIndexIsTold)
{
    MenuPick menu;
    Replies replies;
    const QByteArray before = kvtest::readAll(cloud + "/Site.zrdx");
    menu.pick = "Remove scan";
    {
        // Limited to this block, so that only the menu action runs under the limit and later
        // writing is not affected.
        kvtest::FileSizeLimit limit(16);
        view->onContextMenuListViewRequest(cardPoint(3));
    }
    // First the question whether to remove the scan, answered with Yes by default, then the
    // message about the index.
    ASSERT_EQ(replies.texts.size(), 2) << replies.texts.join('|').toStdString();
    EXPECT_TRUE(replies.texts.last().contains("could not be written")) << replies.texts.last().toStdString();
    EXPECT_TRUE(replies.texts.last().contains(cloud + "/Site.zrdx")) << replies.texts.last().toStdString();
    EXPECT_EQ(kvtest::readAll(cloud + "/Site.zrdx"), before);
}

TEST_F(ImportDockModelTest, ClusterTreeMenu)
{
    MenuPick menu;
    // A scan and a cluster selected: the scan entries only.
    selectInTree({byName["Alpha"], cluster("South")});
    // The tree menu goes by the selection: the same empty point is passed each time, and the
    // entries still differ.
    view->onContextMenuTreeViewRequest(QPoint());
    EXPECT_TRUE(menu.offered.contains("Set scan as origin"));
    EXPECT_FALSE(menu.offered.contains("Remove cluster"));
    selectInTree({byName["Alpha"], byName["Bravo"]});
    view->onContextMenuTreeViewRequest(QPoint());
    // An origin is a single scan, so the entry is gone once two are selected.
    EXPECT_FALSE(menu.offered.contains("Set scan as origin"));
    selectInTree({cluster("North")});
    view->onContextMenuTreeViewRequest(QPoint());
    EXPECT_TRUE(menu.offered.contains("-Use features/Use targets"));
    EXPECT_TRUE(menu.offered.contains("Use features/Use geodetics"));

    // New cluster: the first free "Empty_" number.
    registration->assignScanToGroup("Empty_1", nullptr);
    // Leaves a gap at 2. The new cluster must fill it and not take 4, the number after the
    // highest.
    registration->assignScanToGroup("Empty_3", nullptr);
    menu.pick = "New cluster";
    view->onContextMenuTreeViewRequest(QPoint());
    EXPECT_EQ(clusterNames(), (QStringList{"Empty_1", "Empty_2", "Empty_3", "North", "South"}));

    // Remove cluster for two clusters, No then Yes: only the second goes,
    // with its scans' containers.
    Replies replies;
    // One question per cluster, in the order of selection: No keeps North with Alpha and Bravo,
    // Yes removes South with Charlie and Delta.
    replies.queue = {QMessageBox::No, QMessageBox::Yes};
    selectInTree({cluster("North"), cluster("South")});
    menu.pick = "Remove cluster";
    view->onContextMenuTreeViewRequest(QPoint());
    EXPECT_EQ(replies.texts.size(), 2);
    EXPECT_EQ(clusterNames(), (QStringList{"Empty_1", "Empty_2", "Empty_3", "North"}));
    EXPECT_EQ(cardNames(), (QStringList{"Alpha", "Bravo"}));
    EXPECT_TRUE(QFileInfo::exists(cloud + "/Alpha.zrd"));
    EXPECT_FALSE(QFileInfo::exists(cloud + "/Charlie.zrd"));
    EXPECT_FALSE(QFileInfo::exists(cloud + "/Delta.zrd"));
    // The name also leaves the list shared by the cards, so no scan can be assigned to the removed
    // cluster from there.
    EXPECT_TRUE(view->getClusterNameModel()->findItems("South").isEmpty());
}

TEST_F(ImportDockModelTest, TableMenus)
{
    MenuPick menu;
    QTableView *table = view->ui.tw_scans;
    // The dock is never shown, so the table gets a fixed size; the point at y = 590 then lies
    // below its four rows.
    table->resize(800, 600);
    // Empty space: the row entries are disabled.
    QMetaObject::invokeMethod(table, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 590)));
    EXPECT_TRUE(menu.offered.contains("-Disable scan"));
    EXPECT_TRUE(menu.offered.contains("-Set scan as origin"));
    EXPECT_TRUE(menu.offered.contains("-Search features in scan"));
    EXPECT_TRUE(menu.offered.contains("Search features"));

    const QPoint firstRow = table->visualRect(view->getScanProxyModel()->index(0, 0)).center();
    // Row 0 of the proxy and element 0 of the table model are taken for the same scan, which holds
    // as long as the proxy keeps the order of its source.
    const auto first = std::dynamic_pointer_cast<ElementScan>(view->getScanTableModel()->getElements().value(0));
    registration->setSearchPlanes(true);
    registration->setSearchTargets(true);
    Replies replies;
    // A virtual scan: 369, no job.
    first->setRegStatus(ElementScan::REG_VIRTUAL);
    menu.pick = "Search features in scan";
    QMetaObject::invokeMethod(table, "customContextMenuRequested", Q_ARG(QPoint, firstRow));
    EXPECT_EQ(jobCount(), 0);
    ASSERT_EQ(replies.texts.size(), 1);
    EXPECT_TRUE(replies.texts.first().contains("virtual scans"));
    // A disabled scan: a job with the planes flag copied.
    first->setRegStatus(ElementScan::REG_DISABLED);
    // The pick is unchanged, so the same entry runs again and only the scan's status differs from
    // the request before.
    QMetaObject::invokeMethod(table, "customContextMenuRequested", Q_ARG(QPoint, firstRow));
    ASSERT_EQ(jobCount(), 1);
    auto job = std::dynamic_pointer_cast<ElementFeatureFind>(registration->getChildren(qvdefs::TYPE_FEATUREFIND).first());
    EXPECT_EQ(job->getScan(), first);
    EXPECT_TRUE(job->isSearchPlanes());
    EXPECT_TRUE(job->isSearchTargets());
    // All rows: the disabled one skipped, planes left off.
    menu.pick = "Search features";
    QMetaObject::invokeMethod(table, "customContextMenuRequested", Q_ARG(QPoint, firstRow));
    const auto jobs = registration->getChildren(qvdefs::TYPE_FEATUREFIND);
    // One job from the single scan and three new ones: of the four scans the disabled one is left
    // out.
    ASSERT_EQ(jobs.size(), 4);
    // Starts at 1 to pass over the earlier job, which belongs to the disabled scan and has its
    // planes flag set.
    for (int i = 1; i < 4; ++i) {
        auto j = std::dynamic_pointer_cast<ElementFeatureFind>(jobs.at(i));
        EXPECT_NE(j->getScan(), first);
        EXPECT_FALSE(j->isSearchPlanes());
    }

    // Features: "Remove spheres" answered No removes nothing; "Unique
    // feature names" waits for a computed registration.
    addFeature(byName["Alpha"], qvdefs::TYPE_SPHERE, "K1");
    QTableView *features = view->ui.tw_features;
    features->resize(800, 600);
    registration->setProcessStatus(0);
    replies.queue = {QMessageBox::No};
    menu.pick = "All features/Remove spheres";
    QMetaObject::invokeMethod(features, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 590)));
    EXPECT_EQ(byName["Alpha"]->getChildren(qvdefs::TYPE_SPHERE).size(), 1);
    EXPECT_TRUE(menu.offered.contains("-Unique feature names"));
    EXPECT_TRUE(menu.offered.contains("-Disable"));
    replies.queue = {QMessageBox::Yes};
    QMetaObject::invokeMethod(features, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 590)));
    EXPECT_EQ(byName["Alpha"]->getChildren(qvdefs::TYPE_SPHERE).size(), 0);
    registration->setProcessStatus(2);
    // From here the menu is only recorded. With the old pick it would ask to remove the spheres
    // once more.
    menu.pick.clear();
    QMetaObject::invokeMethod(features, "customContextMenuRequested", Q_ARG(QPoint, QPoint(5, 590)));
    EXPECT_TRUE(menu.offered.contains("Unique feature names"));
}

// "Save panorama" for two scans with real containers: one PNG per scan in
// the chosen folder, named after the scan with the characters a file name
// cannot hold replaced, so that no name reaches outside the folder.
TEST(ImportDockSavePanoramas, TwoScansGiveTwoFilesInsideTheChosenFolder)
{
    const QString dir = kvtest::makeTempDir("savepanos");
    scanfixture::ScanSpec spec;
    QList<std::shared_ptr<Element>> scans;
    const QStringList names{QStringLiteral("North/East"), QStringLiteral("..\\up")};
    for (int i = 0; i < names.size(); ++i) {
        // Both scans come from one spec, so each gets a folder of its own to keep their files
        // apart.
        const QString scanDir = dir + QStringLiteral("/scan%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(scanDir));
        auto scan = scanfixture::makeScan(scanDir, spec);
        ASSERT_TRUE(scan);
        scan->setName(names.at(i));
        scans << scan;
    }
    const QString out = dir + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    ModalAnswer::setAnswerer([&](QDialog &dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            // The chooser is pointed at the folder and then accepted by name through the
            // meta-object, since accept is protected in QFileDialog.
            files->setDirectory(out);
            files->selectFile(out);
            QMetaObject::invokeMethod(files, "accept");
        } else {
            dialog.accept();
        }
    });
    MVCImportView view;
    view.onSaveMultiPanos(scans);
    // The answerer refers to the local out, and there is no TearDown here, so it has to be taken
    // out before the test returns.
    ModalAnswer::setAnswerer({});

    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("North_East.png"), QStringLiteral("__up.png")}));
    for (const QString &file : QDir(out).entryList(QDir::Files)) {
        const QImage image(out + QLatin1Char('/') + file);
        // One pixel per scan point: the image is as wide as the scan has columns and as high as it
        // has rows.
        EXPECT_EQ(image.size(), QSize(spec.cols, spec.rows)) << file.toStdString();
    }
    // The folder above holds just what the test made. A name used unchanged, with its step
    // upwards, could have left a file here.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("out"), QStringLiteral("scan0"), QStringLiteral("scan1")}));
}

} // namespace kvt_import_MVCImportViewMenusTest
