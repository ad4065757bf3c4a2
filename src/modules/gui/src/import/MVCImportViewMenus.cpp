// The import dock's context menus: the scan cards, the cluster tree and the
// registration tables, with the actions they lead to (colourising a scan,
// saving panoramas, the registration text export).

#include "import/MVCImportView.h"
#include "MainWindowServices.h"
#include "widgets/FileChooser.h"

#include "import/ScanRepresentationWidget.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "elements/Element.h"
#include "elements/ElementColorize.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "import/MVCImportHelper.h"
#include "index/ZRDx.h"
#include "io/ImageFiles.h"
#include "jobs/MVCJobList.h"
#include "messages/MessageCodes.h"
#include "messages/MessageDialog.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ProjectAccess.h"
#include "registration/MVCRegistrationView.h"
#include "registration/QClusterTreeView.h"
#include "registration/QClusterViewModel.h"
#include "tables/FeatureTableModel.h"
#include "tables/PlaneTableModel.h"
#include "tables/ScanTableModel.h"
#include "task/ConstellationTask.h"
#include "task/NCTechTask.h"
#include "task/PanoTask.h"
#include "task/SaveImgRunnable.h"
#include "util/Timing.h"
#include "viewer2d/MVCPanoViewer2d.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kQuestionRegistrationLost = 500;
constexpr int kQuestionRemoveScans = 502;
constexpr int kQuestionSure = 505;
// The value of getProcessStatus() that isComputed takes for a registration with a result.
constexpr int kProcessed = 2;
// Single bits that can be joined: reflectivity and colour together are 0x300000, as
// onSaveMultiPanos asks for.
constexpr quint64 kRenderReflectivity = 0x100000;
constexpr quint64 kRenderColor = 0x200000;

// Takes the place of QMenu::exec once setMenuRunner has set it. It lives at file scope, so all
// views share it; while it is empty the menus open on the screen.
MVCImportView::MenuRunner menuRunner;

// Returns the chosen action, or null when the menu was closed without a choice. The position is in
// the coordinates of the widget, so the widget passed must be the one it refers to. The action
// belongs to the caller's menu and is valid only as long as that menu.
QAction *runMenu(QMenu &menu, QWidget *widget, const QPoint &pos)
{
    if (menuRunner) {
        return menuRunner(menu);
    }
    return menu.exec(widget->mapToGlobal(pos));
}

// Does nothing without a model or an element, which lets the handlers pass a registration they
// have not checked for null.
void announce(const std::shared_ptr<Element> &element, bool withChildren = false)
{
    if (MVCModelBase *model = projectModel()) {
        if (element) {
            model->updateElement(element, withChildren);
        }
    }
}

// Tolerates a missing model and a null element, like announce. Callers hold the element by shared
// pointer, so they can still use it after the removal.
void removeFromModel(const std::shared_ptr<Element> &element)
{
    if (MVCModelBase *model = projectModel()) {
        if (element) {
            model->removeElement(element, nullptr, true);
        }
    }
}

// A null registration counts as not computed. registrationMayBeLost therefore lets the action go
// on without a question when there is no registration.
bool isComputed(const std::shared_ptr<ElementRegistration> &registration)
{
    return registration && registration->getProcessStatus() == kProcessed;
}

// Question 500 while a computed registration exists; true to go on.
bool registrationMayBeLost(const std::shared_ptr<ElementRegistration> &registration, QWidget *parent)
{
    if (!isComputed(registration)) {
        return true;
    }
    return QuestionMessage::question(kQuestionRegistrationLost, parent, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Handles the waiting events first, so that updates queued by a preceding announce() are through
// before the jobs start. Other slots can run during that time. If the dock is missing or is not a
// MVCJobList, nothing is started.
void processAll(int type)
{
    QCoreApplication::processEvents();
    if (auto *jobs = qobject_cast<MVCJobList *>(ProjectManager::getInstance()->getDock(kJobListDock))) {
        jobs->onProcessAll(type);
    }
}

// A scan disabled or enabled by hand never stays origin.
void toggleDisabled(const std::shared_ptr<ElementScan> &scan)
{
    // The exclusive-or flips the one bit and leaves the others. An enabled origin scan becomes
    // disabled and loses its origin; a second call enables it again but does not bring the origin
    // back.
    int status = scan->getRegStatus() ^ ElementScan::REG_DISABLED;
    status &= ~ElementScan::REG_ORIGIN;
    scan->setRegStatus(status);
    announce(scan);
}

// A disabled entry cannot be chosen on a real menu. Several handlers build on that and use their
// scan or feature without a null check, so the condition passed here is their precondition.
QAction *addEntry(QMenu &menu, const QString &text, bool enabled = true)
{
    QAction *action = menu.addAction(text);
    action->setEnabled(enabled);
    return action;
}

} // namespace

// Applies to every view, as the runner is shared. An empty function brings the menus on the screen
// back.
void MVCImportView::setMenuRunner(MenuRunner runner)
{
    menuRunner = std::move(runner);
}

// --- shared steps ---------------------------------------------------------

void MVCImportView::openScan(const std::shared_ptr<ElementScan> &scan)
{
    // Logged before the limits are reset below, so the line shows the values the scan came with.
    qDebug().noquote() << QStringLiteral("Open Scan %1 %2 %3")
                              .arg(scan->getScanID())
                              .arg(scan->getMaxVisCols())
                              .arg(scan->getMaxVisRows());
    scan->setOpenPlanar(true);
    scan->setMaxVisCols(0);
    scan->setMaxVisRows(0);
    scan->setRenderTypes(kRenderReflectivity);
    auto config = ConfigFileHandler::getInstance();
    const QString layer =
        config->getQString(QStringLiteral("PanoramaViewLayerPreSelection"), qvdefs::PanoRenderTypeNames.value(0));
    // A stored layer that maps to colour adds colour to reflectivity; any other choice leaves
    // reflectivity alone.
    if (qvdefs::QString2PanoRenderType(layer) == kRenderColor) {
        scan->setRenderTypes(kRenderColor | kRenderReflectivity);
    }
    // The stored setting has the last word here and is true when absent. All values have to be on
    // the scan before the window opens it.
    scan->setOpenPlanar(config->getBool(QStringLiteral("PanoramaOpenPlanar"), true));
    if (MainWindowServices *window = ProjectManager::getInstance()->getWindowServices()) {
        window->openSinglePanoView(scan);
    }
}

// Rebuilds the whole list in the order of the given scans. The caller holds the scans by shared
// pointer, so they outlive the cards that are deleted here.
void MVCImportView::refillCards(const QList<std::shared_ptr<ElementScan>> &scans)
{
    // Gathered before clear(), because afterwards no row of the list leads to the cards any more.
    const QList<ScanRepresentationWidget *> old = cards();
    ui.lw_scans->clear();
    qDeleteAll(old);
    // Holds back repainting while the rows are filled. It must be switched on again below, so no
    // early return may come between the two calls.
    QWidget::setUpdatesEnabled(false);
    for (const std::shared_ptr<ElementScan> &scan : scans) {
        updateElement(scan);
    }
    QWidget::setUpdatesEnabled(true);
}

// Takes the index of the registration, or the project's if there is none. A scan the index fails
// to remove is only logged, and its model entry goes all the same. The index is written once per
// call, after the loop, so passing several scans together saves it once instead of once per scan.
void MVCImportView::removeScansWithFiles(const QList<std::shared_ptr<ElementScan>> &scans)
{
    const std::shared_ptr<ElementRegistration> registration = ProjectManager::getInstance()->getRegistrationElement();
    std::shared_ptr<zrd::ZRDx> index = registration ? registration->getZRDx() : nullptr;
    if (!index) {
        index = ProjectManager::getInstance()->getScanIndex();
    }
    for (const std::shared_ptr<ElementScan> &scan : scans) {
        if (index && !index->removeScan(scan->getScanID(), true)) {
            qWarning() << "MVCImportView" << " Can not remove scan " << scan->getName() << " from the scan index";
        }
        removeFromModel(scan);
    }
    // Skipped when there is no index or no scan was passed, as nothing has changed then.
    if (index && !scans.isEmpty() && !index->saveZRDxXMLFile(QString())) {
        qWarning() << "MVCImportView" << " Can not write " << index->getFilePath();
        // The scan index on disk still names the removed scans: the user is
        // told which file could not be written.
        StandardMessages::getInstance()->showMessage(kMessageNotWritten, this, {QVariant(index->getFilePath())});
    }
}

// Makes one search job per scan, hangs the jobs below the registration and starts them through
// processAll. Without a registration nothing happens. With copySettings the jobs take the switches
// and sphere radii of the registration, otherwise they keep what the factory gave them. withPlanes
// has an effect only together with copySettings.
void MVCImportView::searchFeatures(const QList<std::shared_ptr<ElementScan>> &scans, bool copySettings,
                                   bool withPlanes)
{
    const std::shared_ptr<ElementRegistration> registration = ProjectManager::getInstance()->getRegistrationElement();
    if (!registration) {
        return;
    }
    QList<std::shared_ptr<Element>> jobs;
    for (const std::shared_ptr<ElementScan> &scan : scans) {
        auto job = std::dynamic_pointer_cast<ElementFeatureFind>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND));
        // A job that cannot be made leaves out its scan; the others are still searched.
        if (!job) {
            continue;
        }
        job->setProcessStatus(0);
        job->setTime(0);
        job->setName(scan->getName());
        job->setScan(scan);
        if (copySettings) {
            job->setSearchSpheres(registration->isSearchSpheres());
            job->setSearchTargets(registration->isSearchTargets());
            if (withPlanes) {
                job->setSearchPlanes(registration->isSearchPlanes());
            }
            job->setSearchRadii(registration->getSphereRadii());
        }
        jobs << job;
    }
    // Each job gets its place below the registration before the model hears of it, and all are in
    // place before processAll starts them.
    for (const std::shared_ptr<Element> &job : qAsConst(jobs)) {
        registration->addChild(job);
        announce(job);
    }
    processAll(qvdefs::TYPE_FEATUREFIND);
}

// --- scan list ------------------------------------------------------------

void MVCImportView::onContextMenuListViewRequest(const QPoint &pos)
{
    // A click beside the cards finds no item and opens no menu. Past these checks there is a scan,
    // and the count n below is at least 1.
    QListWidgetItem *item = ui.lw_scans->itemAt(pos);
    const int row = item ? ui.lw_scans->row(item) : -1;
    if (row < 0) {
        return;
    }
    auto *clicked = qobject_cast<ScanRepresentationWidget *>(ui.lw_scans->itemWidget(item));
    const std::shared_ptr<ElementScan> scan = clicked ? clicked->scanElement : nullptr;
    if (!scan) {
        return;
    }
    const int n = ui.lw_scans->count();
    // Sorting refills the list from the scans of the model, while createImportCard adds a waiting
    // scan to the list only. The sort entry is therefore off as long as any card is unimported.
    const bool anyUnimported = countScansWithStatus(ElementScan::REG_UNIMPORTED) > 0;
    const int status = scan->getRegStatus();

    QMenu menu(this);
    QMenu *all = menu.addMenu(tr("All scans"));
    // Needs an imported scan with the rectLinear flag; either condition missing turns the entry
    // off.
    QAction *open = addEntry(menu, tr("Open scan"), scan->isRectLinear() && !(status & ElementScan::REG_UNIMPORTED));
    QAction *sort = addEntry(menu, sortByName ? tr("Sort by id") : tr("Sort by name"), n > 1 && !anyUnimported);
    QAction *disable = addEntry(menu, (status & ElementScan::REG_DISABLED) ? tr("Enable scan") : tr("Disable scan"));
    QAction *remove = addEntry(menu, tr("Remove scan"), n > 0);
    menu.addSeparator();
    QAction *colorize = addEntry(menu, tr("Colorize scan"));
    menu.addSeparator();
    QAction *savePano = addEntry(menu, tr("Save panorama"));

    all->addSeparator();
    QMenu *transform = all->addMenu(tr("Transform Scans"));
    QAction *enableAll = addEntry(*all, tr("Enable scans"), n > 0);
    QAction *disableAll = addEntry(*all, tr("Disable scans"), n > 0);
    QAction *removeUnimported = addEntry(*all, tr("Remove unimported scans"), n > 0);
    QAction *clearAll = addEntry(*all, tr("Clear registration all scans"), n > 0);
    all->addSeparator();
    QAction *removeFeatures = addEntry(*all, tr("Remove all features"));
    QAction *searchAll = addEntry(*all, tr("Search features all scans"), n > 0);
    QAction *exportReg = addEntry(*all, tr("Export registration"));
    transform->addSeparator();
    // The texts are only marked for translation here and translated by tr() when the entries are
    // made. The code goes unchanged to onTransformPanorama.
    const struct {
        const char *text;
        int code;
    } transforms[] = {{QT_TR_NOOP("Rotate scans +90"), 5},
                      {QT_TR_NOOP("Rotate scans 180"), 6},
                      {QT_TR_NOOP("Rotate scans -90"), 7},
                      {QT_TR_NOOP("Mirror: left | right"), 8},
                      {QT_TR_NOOP("Mirror: top | bottom"), 9}};
    // Maps each action to its code, so that one branch below serves the whole submenu.
    QMap<QAction *, int> transformCodes;
    for (const auto &t : transforms) {
        transformCodes.insert(transform->addAction(tr(t.text)), t.code);
    }

    // The menu runs an event loop of its own, so the list can change while it is open. scan is a
    // shared pointer and keeps the element alive; status is the value from before.
    QAction *chosen = runMenu(menu, ui.lw_scans, pos);
    if (!chosen) {
        return;
    }
    const std::shared_ptr<ElementRegistration> registration = ProjectManager::getInstance()->getRegistrationElement();
    if (chosen == open) {
        openScan(scan);
    } else if (chosen == sort) {
        // Flipped before the sort, because the comparison below reads the new value.
        sortByName = !sortByName;
        TicTocHelper timer(QStringLiteral("FastSort by Name: %1").arg(sortByName ? 1 : 0));
        QList<std::shared_ptr<ElementScan>> scans;
        if (MVCModelBase *model = projectModel()) {
            for (const std::shared_ptr<Element> &e : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
                if (auto s = std::dynamic_pointer_cast<ElementScan>(e)) {
                    scans << s;
                }
            }
        }
        // Never shows more cards than before. The cut comes ahead of the sort: with 12 scans in
        // the model and 10 cards, the first 10 in model order are kept and then sorted.
        if (scans.size() > n) {
            scans = scans.mid(0, n);
        }
        // Scans that compare equal keep the order they have in the model.
        std::stable_sort(scans.begin(), scans.end(),
                         [this](const std::shared_ptr<ElementScan> &a, const std::shared_ptr<ElementScan> &b) {
                             return sortByName ? a->getName() < b->getName() : a->getScanID() < b->getScanID();
                         });
        refillCards(scans);
    } else if (chosen == disable) {
        toggleDisabled(scan);
    } else if (chosen == remove) {
        if (QuestionMessage::question(kQuestionRemoveScans, this, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes) {
            return;
        }
        removeScansWithFiles({scan});
        announce(registration);
    } else if (chosen == colorize) {
        // The entry stays enabled for an unimported scan, but choosing it then does nothing.
        if (!(status & ElementScan::REG_UNIMPORTED)) {
            onColorizeScan(scan, QString());
        }
    } else if (chosen == savePano) {
        ProjectManager::getInstance()->onSavePanorama(scan);
    } else if (transformCodes.contains(chosen)) {
        // The scans are copied out of the cards first, since refillCards deletes the cards.
        QList<std::shared_ptr<ElementScan>> scans;
        for (const ScanRepresentationWidget *card : cards()) {
            if (card->scanElement) {
                scans << card->scanElement;
            }
        }
        ProjectManager::getInstance()->onTransformPanorama(scans, transformCodes.value(chosen));
        refillCards(scans);
    } else if (chosen == disableAll || chosen == enableAll) {
        for (const ScanRepresentationWidget *card : cards()) {
            const std::shared_ptr<ElementScan> s = card->scanElement;
            if (!s) {
                continue;
            }
            const int bits = s->getRegStatus();
            // Sets or clears the bit outright instead of flipping it, so a scan that is already in
            // the wanted state stays in it.
            s->setRegStatus(chosen == disableAll ? bits | ElementScan::REG_DISABLED : bits & ~ElementScan::REG_DISABLED);
            announce(s);
        }
    } else if (chosen == removeUnimported) {
        // Works on a copy of the list and from its end, as cards are taken away while the loop
        // runs.
        const QList<ScanRepresentationWidget *> list = cards();
        for (int i = list.size() - 1; i >= 0; --i) {
            const std::shared_ptr<ElementScan> s = list.at(i)->scanElement;
            if (s && (s->getRegStatus() & ElementScan::REG_UNIMPORTED)) {
                // Not in the index yet: only the model entry and the card go.
                removeFromModel(s);
                // The removal from the model may already have taken the card along, so it is
                // looked up again and removed only if it is still there.
                if (findCardOf(s)) {
                    removeElement(s);
                }
            }
        }
        // Label and button follow the cards that are left, by the same rule as at the end of
        // onAddFiles: no waiting scan, no start.
        const int waiting = countScansWithStatus(ElementScan::REG_UNIMPORTED);
        ui.l_unimportednum->setText(QString::number(waiting));
        ui.pb_start->setEnabled(waiting > 0);
    } else if (chosen == clearAll) {
        // Asks only if there is a computed result to lose; anything but Yes leaves the
        // registration alone.
        if (!registrationMayBeLost(registration, this)) {
            return;
        }
        ProjectManager::getInstance()->clearRegistration();
    } else if (chosen == removeFeatures) {
        if (MVCModelBase *model = projectModel()) {
            for (const std::shared_ptr<Element> &s : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
                // A copy of the children, so that removing one from the model does not shift those
                // still to be visited.
                const QList<std::shared_ptr<Element>> children = s->getChildList();
                for (int i = children.size() - 1; i >= 0; --i) {
                    const int type = children.at(i)->getType();
                    // Geodetics and other kinds of children stay; only these four types go.
                    if (type == qvdefs::TYPE_SPHERE || type == qvdefs::TYPE_TARGET || type == qvdefs::TYPE_POINT ||
                        type == qvdefs::TYPE_PLANE) {
                        removeFromModel(children.at(i));
                    }
                }
                announce(s);
            }
        }
    } else if (chosen == searchAll) {
        QList<std::shared_ptr<ElementScan>> scans;
        if (registration) {
            // Virtual and disabled scans are left out. Without a registration the list stays
            // empty, and searchFeatures returns without doing anything.
            for (const std::shared_ptr<Element> &e : registration->getChildren(qvdefs::TYPE_SCAN, true)) {
                const auto s = std::dynamic_pointer_cast<ElementScan>(e);
                if (s && !(s->getRegStatus() & (ElementScan::REG_VIRTUAL | ElementScan::REG_DISABLED))) {
                    scans << s;
                }
            }
        }
        // Neither the settings nor the planes are passed on, so these jobs run with the values
        // they were made with. The search from the scan table does copy the settings.
        searchFeatures(scans, false, false);
    } else if (chosen == exportReg) {
        exportRegistration();
    }
}

// --- cluster tree ---------------------------------------------------------

void MVCImportView::onContextMenuTreeViewRequest(const QPoint &pos)
{
    // If the view has another kind of model, tree is null, the selection counts as empty and the
    // menu offers no more than a new cluster.
    auto *tree = qobject_cast<QStandardItemModel *>(ui.tv_cluster->model());
    QItemSelectionModel *selection = ui.tv_cluster->selectionModel();
    QList<std::shared_ptr<ElementScan>> scans;
    QList<std::shared_ptr<ElementTransform>> clusters;
    std::shared_ptr<Element> current;
    if (tree && selection) {
        for (const QModelIndex &index : selection->selectedIndexes()) {
            const std::shared_ptr<Element> element = QClusterViewModel::elementOf(tree->itemFromIndex(index));
            if (!element) {
                continue;
            }
            // The current entry counts only if it is selected as well; the keyboard focus can rest
            // on an entry outside the selection.
            if (index == selection->currentIndex()) {
                current = element;
            }
            if (element->getType() == qvdefs::TYPE_SCAN) {
                if (auto s = std::dynamic_pointer_cast<ElementScan>(element)) {
                    scans << s;
                }
            } else if (element->getType() == qvdefs::TYPE_TRANSFORM) {
                if (auto c = std::dynamic_pointer_cast<ElementTransform>(element)) {
                    clusters << c;
                }
            }
        }
    }
    // The entries that read one cluster take the current one, else the
    // first selected.
    std::shared_ptr<ElementTransform> currentCluster = std::dynamic_pointer_cast<ElementTransform>(current);
    // As soon as a cluster is selected this pointer is set. The cluster menu and its actions use
    // it without a null check and depend on this.
    if (!currentCluster && !clusters.isEmpty()) {
        currentCluster = clusters.first();
    }

    QMenu menu(this);
    QAction *newCluster = addEntry(menu, tr("New cluster"));
    menu.addSeparator();
    // Only the branch that fits the selection fills these in. An entry that was not added stays
    // null, and as chosen is never null past the check below, it cannot match by mistake.
    QAction *useGeodetics = nullptr;
    QMap<QAction *, QPair<int, bool>> manualEntries;
    QAction *disableCluster = nullptr;
    QAction *enableCluster = nullptr;
    QAction *removeCluster = nullptr;
    QAction *saveAll = nullptr;
    QAction *origin = nullptr;
    QAction *open = nullptr;
    QAction *disable = nullptr;
    QAction *remove = nullptr;
    QAction *colorize = nullptr;
    QAction *savePano = nullptr;
    // A selection of both clusters and scans gets the menu for scans.
    if (scans.isEmpty() && !clusters.isEmpty()) {
        QMenu *use = menu.addMenu(tr("Use features"));
        auto checkable = [use](const QString &text, bool checked, bool enabled) {
            QAction *a = use->addAction(text);
            a->setCheckable(true);
            a->setChecked(checked);
            a->setEnabled(enabled);
            return a;
        };
        // Shown with their state; only the geodetics can be switched here.
        checkable(tr("Use targets"), currentCluster->isUseTargets(), false);
        checkable(tr("Use spheres"), currentCluster->isUseSpheres(), false);
        checkable(tr("Use points"), currentCluster->isUsePoints(), false);
        useGeodetics = checkable(tr("Use geodetics"), currentCluster->isUseGeodetics(), true);
        QMenu *manual = menu.addMenu(tr("Set/Clear manually features"));
        // Each row makes one entry, stored with the type of feature and whether its bit is set or
        // cleared. Planes can only be cleared from here.
        const struct {
            const char *text;
            int type;
            bool set;
        } manuals[] = {{QT_TR_NOOP("Set targets manually"), qvdefs::TYPE_TARGET, true},
                       {QT_TR_NOOP("Clear targets manually"), qvdefs::TYPE_TARGET, false},
                       {QT_TR_NOOP("Set spheres manually"), qvdefs::TYPE_SPHERE, true},
                       {QT_TR_NOOP("Clear spheres manually"), qvdefs::TYPE_SPHERE, false},
                       {QT_TR_NOOP("Set points manually"), qvdefs::TYPE_POINT, true},
                       {QT_TR_NOOP("Clear points manually"), qvdefs::TYPE_POINT, false},
                       {QT_TR_NOOP("Clear planes manually"), qvdefs::TYPE_PLANE, false}};
        for (const auto &m : manuals) {
            manualEntries.insert(manual->addAction(tr(m.text)), {m.type, m.set});
        }
        disableCluster = addEntry(menu, tr("Disable scans in cluster"));
        enableCluster = addEntry(menu, tr("Enable scans in cluster"));
        removeCluster = addEntry(menu, tr("Remove cluster"));
        menu.addSeparator();
        saveAll = addEntry(menu, tr("Save all panorama"));
    } else if (!scans.isEmpty()) {
        // The first selected scan decides the label and whether opening is enabled, while the
        // actions go over all selected scans.
        const std::shared_ptr<ElementScan> first = scans.first();
        // Offered for exactly one scan, and only if it is enabled. The origin action below takes
        // scans.first() for that reason.
        if (scans.size() == 1 && !(first->getRegStatus() & ElementScan::REG_DISABLED)) {
            origin = addEntry(menu, tr("Set scan as origin"));
        }
        open = addEntry(menu, tr("Open scan"), first->isRectLinear());
        disable = addEntry(menu, (first->getRegStatus() & ElementScan::REG_DISABLED) ? tr("Enable scan")
                                                                                     : tr("Disable scan"));
        remove = addEntry(menu, tr("Remove scan"), ui.lw_scans->count() > 0);
        menu.addSeparator();
        colorize = addEntry(menu, tr("Colorize scan"));
        menu.addSeparator();
        savePano = addEntry(menu, tr("Save panorama"));
    }

    QAction *chosen = runMenu(menu, ui.tv_cluster, pos);
    if (!chosen) {
        return;
    }
    auto manager = ProjectManager::getInstance();
    const std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement();
    if (chosen == newCluster) {
        newClusterNamed();
    } else if (chosen == useGeodetics) {
        // The current cluster gives the new value for all selected ones, instead of each being
        // flipped. If it uses geodetics and another cluster does not, both end up without.
        const bool use = !currentCluster->isUseGeodetics();
        for (const std::shared_ptr<ElementTransform> &cluster : qAsConst(clusters)) {
            qDebug() << "Use geodetics in cluster: " + cluster->getName() << use;
            cluster->setUseGeodetics(use);
        }
    } else if (manualEntries.contains(chosen)) {
        const int type = manualEntries.value(chosen).first;
        const bool set = manualEntries.value(chosen).second;
        // Touches the scans of the current cluster only, even if more clusters are selected.
        for (const std::shared_ptr<Element> &s : currentCluster->getChildren(qvdefs::TYPE_SCAN)) {
            for (const std::shared_ptr<Element> &child : s->getChildList()) {
                auto feature = std::dynamic_pointer_cast<ElementFeature>(child);
                if (!feature || child->getType() != type) {
                    continue;
                }
                const int status = feature->getStatus();
                // The other status bits of the feature are kept, and a feature that is already in
                // the wanted state does not change.
                feature->setStatus(set ? status | ElementFeature::STATUS_MANUALLY
                                       : status & ~ElementFeature::STATUS_MANUALLY);
            }
            // Once per scan, after all its features are done.
            announce(s);
        }
    } else if (chosen == disableCluster || chosen == enableCluster) {
        // Null if the tree has another model; the scans are still changed then, but the cluster
        // entry is not refreshed from here.
        auto *clusterModel = qobject_cast<QClusterViewModel *>(tree);
        for (const std::shared_ptr<ElementTransform> &cluster : qAsConst(clusters)) {
            qDebug() << (chosen == disableCluster ? "Disable Scans in Cluster " : "Enable Scans in Cluster ")
                     << cluster->getName();
            for (const std::shared_ptr<Element> &e : cluster->getChildren(qvdefs::TYPE_SCAN)) {
                auto s = std::dynamic_pointer_cast<ElementScan>(e);
                if (!s) {
                    continue;
                }
                int status = s->getRegStatus();
                if (chosen == disableCluster) {
                    // Disabling also takes the origin away, as toggleDisabled does. Enabling
                    // clears only the one bit and gives no origin back.
                    status = (status | ElementScan::REG_DISABLED) & ~ElementScan::REG_ORIGIN;
                } else {
                    status &= ~ElementScan::REG_DISABLED;
                }
                s->setRegStatus(status);
                announce(s);
            }
            if (clusterModel) {
                clusterModel->updateElement(cluster);
            }
        }
    } else if (chosen == removeCluster) {
        for (const std::shared_ptr<ElementTransform> &cluster : qAsConst(clusters)) {
            qDebug() << "Remove Scans in Cluster " << cluster->getName();
            // Asked for each cluster in turn. A No keeps that cluster and goes on with the next;
            // those removed before stay removed.
            if (QuestionMessage::question(kQuestionRemoveScans, this, QMessageBox::Yes | QMessageBox::No) !=
                QMessageBox::Yes) {
                continue;
            }
            for (const std::shared_ptr<Element> &e : cluster->getChildren(qvdefs::TYPE_SCAN)) {
                if (auto s = std::dynamic_pointer_cast<ElementScan>(e)) {
                    qDebug() << "Remove Scan: " << s->getName();
                    removeScansWithFiles({s});
                    // Lets the window react between two scans, as each removal writes the index.
                    // Other slots can run here too.
                    QCoreApplication::processEvents();
                }
            }
            qDebug() << "Remove Cluster: " << cluster->getName();
            removeFromModel(cluster);
            {
                // Mutes the signals of the name model while its rows go. The braces end the
                // blocker before the registration is saved.
                const QSignalBlocker block(clusterNameModel);
                // From the last row up, so that removing a row does not move those still to be
                // checked.
                for (int row = clusterNameModel->rowCount() - 1; row >= 0; --row) {
                    const QStandardItem *item = clusterNameModel->item(row, 0);
                    if (item && item->text() == cluster->getName()) {
                        clusterNameModel->removeRow(row);
                    }
                }
            }
            // Saved after each removed cluster, so the file matches the model even if a later
            // question is answered with No.
            manager->saveRegistration();
        }
    } else if (chosen == saveAll) {
        QList<std::shared_ptr<Element>> list;
        for (const std::shared_ptr<ElementTransform> &cluster : qAsConst(clusters)) {
            list << cluster->getChildren(qvdefs::TYPE_SCAN);
        }
        onSaveMultiPanos(list);
    } else if (chosen == origin) {
        // A computed registration is given up only with the user's consent. It then counts as
        // unprocessed before the origin moves, and the update comes last so that the views see the
        // finished change.
        if (!registrationMayBeLost(registration, this)) {
            return;
        }
        if (registration) {
            registration->setProcessed(false);
        }
        manager->setOrigin(scans.first());
        manager->clearManual(nullptr);
        announce(registration);
    } else if (chosen == open) {
        for (const std::shared_ptr<ElementScan> &s : qAsConst(scans)) {
            openScan(s);
        }
    } else if (chosen == disable) {
        for (const std::shared_ptr<ElementScan> &s : qAsConst(scans)) {
            // Flips each scan by its own state: in a mixed selection the enabled scans become
            // disabled and the others enabled, whatever the label said.
            toggleDisabled(s);
        }
    } else if (chosen == remove) {
        // One question covers all selected scans, unlike the removal of clusters, which asks for
        // each.
        if (QuestionMessage::question(kQuestionRemoveScans, this, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes) {
            return;
        }
        for (const std::shared_ptr<ElementScan> &s : qAsConst(scans)) {
            removeScansWithFiles({s});
            announce(registration);
        }
    } else if (chosen == colorize) {
        for (const std::shared_ptr<ElementScan> &s : qAsConst(scans)) {
            // Unimported scans are passed over without a message. For each of the others
            // onColorizeScan gets an empty name and so asks for its image.
            if (!(s->getRegStatus() & ElementScan::REG_UNIMPORTED)) {
                onColorizeScan(s, QString());
            }
        }
    } else if (chosen == savePano) {
        for (const std::shared_ptr<ElementScan> &s : qAsConst(scans)) {
            manager->onSavePanorama(s);
        }
    }
}

// Returns null if there is no registration, no name is free or the group could not be made.
std::shared_ptr<ElementTransform> MVCImportView::newClusterNamed()
{
    const std::shared_ptr<ElementRegistration> registration = ProjectManager::getInstance()->getRegistrationElement();
    std::shared_ptr<ElementTransform> created;
    if (registration) {
        QSet<QString> names;
        for (const std::shared_ptr<Element> &cluster : registration->getChildren(qvdefs::TYPE_TRANSFORM, true)) {
            names.insert(cluster->getName());
        }
        // Takes the lowest free number: with "Empty_1" and "Empty_3" present the new cluster is
        // "Empty_2". The limit ends the search if all names up to "Empty_9999" are taken.
        for (int n = 1; n <= 9999; ++n) {
            const QString name = QStringLiteral("Empty_%1").arg(n);
            if (names.contains(name)) {
                continue;
            }
            created = registration->assignScanToGroup(name, nullptr);
            if (created) {
                const std::shared_ptr<Element> parent = created->getParent();
                qDebug() << "MVCImportView::onContextMenuTreeViewRequest"
                         << " New Cluster: " + name + " <- " + (parent ? parent->getName() : QString());
                announce(created, true);
            }
            // The first free name is tried once. If no group came of it, the loop still ends
            // instead of trying further numbers.
            break;
        }
    }
    // Sorts the tree again even if no cluster was made.
    if (auto *tree = qobject_cast<QStandardItemModel *>(ui.tv_cluster->model())) {
        tree->sort(0, Qt::AscendingOrder);
    }
    return created;
}

// --- registration tables --------------------------------------------------

void MVCImportView::onContextMenuRequestScans(const QPoint &pos)
{
    // Serves tw_scans alone. A direct call has no sender and also returns here, so this works only
    // as a connected slot.
    if (sender() != ui.tw_scans) {
        return;
    }
    // The table shows the proxy, whose rows can be sorted or filtered. Row 0 on the screen may be
    // row 7 of scanTableModel, so the index is mapped before its row is used there. A click beside
    // the rows gives an invalid index and row -1.
    const QModelIndex index = scanProxyModel->mapToSource(ui.tw_scans->indexAt(pos));
    const int row = index.isValid() ? index.row() : -1;
    // Copied before the menu opens; the search over all scans below goes through this same list.
    const QList<std::shared_ptr<Element>> elements = scanTableModel->getElements();
    const std::shared_ptr<ElementScan> scan =
        row >= 0 ? std::dynamic_pointer_cast<ElementScan>(elements.value(row)) : nullptr;
    if (scan) {
        qDebug() << "ContextMenu On Scan: " + scan->getName();
    }
    // Without a scan no bit is set. The labels then show their default text, and the entries that
    // need a scan are off.
    const int status = scan ? scan->getRegStatus() : 0;

    QMenu menu(this);
    QAction *openLeft = addEntry(menu, tr("Open scan left"));
    QAction *openRight = addEntry(menu, tr("Open scan right"));
    QAction *disable =
        addEntry(menu, (status & ElementScan::REG_DISABLED) ? tr("Enable scan") : tr("Disable scan"), scan != nullptr);
    QAction *origin = addEntry(menu, (status & ElementScan::REG_ORIGIN) ? tr("Remove origin") : tr("Set scan as origin"),
                               scan != nullptr);
    menu.addSeparator();
    QAction *searchOne = addEntry(menu, tr("Search features in scan"), scan != nullptr);
    menu.addSeparator();
    QAction *searchAll = addEntry(menu, tr("Search features"), scanTableModel->rowCount() > 0);
    QAction *constellation = addEntry(menu, tr("Find constellation"));
    QAction *update = addEntry(menu, tr("Update registration"));

    QAction *chosen = runMenu(menu, ui.tw_scans->viewport(), pos);
    if (!chosen) {
        return;
    }
    auto manager = ProjectManager::getInstance();
    const std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement();
    if (chosen == openLeft || chosen == openRight) {
        // The two open entries are enabled even without a scan, so this check is needed here.
        if (!scan) {
            return;
        }
        // The scan goes to the chosen side and null to the other. Nothing happens if the view is
        // of another class.
        if (auto *editor = dynamic_cast<MVCRegistrationView *>(manager->getSingletonView(qvdefs::VIEW_REG_SPLIT))) {
            editor->setScanSelection(chosen == openLeft ? scan : nullptr, chosen == openLeft ? nullptr : scan);
        }
    } else if (chosen == disable) {
        // The entry is enabled only with a scan, so toggleDisabled gets one.
        toggleDisabled(scan);
    } else if (chosen == origin) {
        if (!registrationMayBeLost(registration, this)) {
            return;
        }
        if (registration) {
            registration->setProcessed(false);
        }
        // Works as a switch, going by the state from before the menu opened: for the origin scan,
        // null takes the origin away, any other scan becomes the origin.
        manager->setOrigin((status & ElementScan::REG_ORIGIN) ? nullptr : scan);
        manager->clearManual(nullptr);
        announce(registration);
    } else if (chosen == searchOne) {
        // A single virtual scan is refused with a message, whereas the search over all scans
        // leaves such scans out silently.
        if (status & ElementScan::REG_VIRTUAL) {
            StandardMessages::getInstance()->showMessage(kMessageVirtualScan, this);
            return;
        }
        // The one search that takes over the switch for planes from the registration.
        searchFeatures({scan}, true, true);
    } else if (chosen == searchAll) {
        QList<std::shared_ptr<ElementScan>> scans;
        // Goes through the elements of the source model, so scans that the proxy filters out of
        // the table are searched as well.
        for (const std::shared_ptr<Element> &e : elements) {
            const auto s = std::dynamic_pointer_cast<ElementScan>(e);
            if (s && !(s->getRegStatus() & (ElementScan::REG_VIRTUAL | ElementScan::REG_DISABLED))) {
                scans << s;
            }
        }
        searchFeatures(scans, true, false);
    } else if (chosen == constellation || chosen == update) {
        // Both entries start the registration again. The question comes first, and only if there
        // is a computed result; the search for a constellation also sets the origin afresh.
        if (isComputed(registration) &&
            QuestionMessage::question(kQuestionRegistrationLost, QApplication::activeWindow(),
                                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        if (chosen == constellation) {
            // Read before the origin is cleared, so that the same scan can be set again
            // afterwards.
            const std::shared_ptr<ElementScan> originScan = manager->getOriginScan();
            manager->setOrigin(nullptr);
            manager->setOrigin(originScan);
        }
        if (registration) {
            registration->setProcessed(false);
        }
        // Goes ahead of processAll, which handles waiting events before it starts the jobs.
        announce(registration);
        processAll(qvdefs::TYPE_REGISTRATION);
    }
}

void MVCImportView::onContextMenuRequestFeatures(const QPoint &pos)
{
    // One slot serves both tables. View, proxy and source are chosen together, because a proxy can
    // only map indexes of its own. Any other sender returns, so the three pointers are set from
    // there on.
    QTableView *table = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    ElementTableModel *source = nullptr;
    if (sender() == ui.tw_features) {
        qDebug() << "MVCImportView::onContextMenuRequestFeatures" << "Features";
        table = ui.tw_features;
        proxy = featureProxyModel;
        source = featureTableModel;
    } else if (sender() == ui.tw_planes) {
        qDebug() << "MVCImportView::onContextMenuRequestFeatures" << "Planes";
        table = ui.tw_planes;
        proxy = planeProxyModel;
        source = planeTableModel;
    } else {
        return;
    }
    // Leads from the row on the screen to the row of the source model, as for the scans.
    const QModelIndex index = proxy->mapToSource(table->indexAt(pos));
    const int row = index.isValid() ? index.row() : -1;
    const std::shared_ptr<ElementFeature> feature =
        row >= 0 ? std::dynamic_pointer_cast<ElementFeature>(source->getElements().value(row)) : nullptr;
    if (feature) {
        const std::shared_ptr<Element> parent = feature->getParent();
        qDebug() << "ContextMenu On feature: " + feature->getName();
        qDebug() << "Scan      : " + (parent ? parent->getName() : QString());
        qDebug() << "Status    : " << feature->getStatus();
    }
    const int status = feature ? feature->getStatus() : 0;
    auto manager = ProjectManager::getInstance();
    const std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement();
    // Locating needs a parent scan to show; geodetics are left out of it.
    const bool locatable = feature && feature->getType() != qvdefs::TYPE_GEODETIC;

    QMenu menu(this);
    QAction *disable =
        addEntry(menu, (status & ElementFeature::STATUS_DISABLED) ? tr("Enable") : tr("Disable"), feature != nullptr);
    QAction *remove = addEntry(menu, tr("Remove"), feature != nullptr);
    QAction *locateLeft = addEntry(menu, tr("Locate left"), locatable);
    QAction *locateRight = addEntry(menu, tr("Locate right"), locatable);
    QAction *manual = addEntry(menu, (status & ElementFeature::STATUS_MANUALLY) ? tr("Clear manually")
                                                                               : tr("Set manually"),
                               feature != nullptr);
    QAction *coordinates = addEntry(menu, tr("Add coordinate file"));
    menu.addSeparator();
    QMenu *all = menu.addMenu(tr("All features"));
    const struct {
        const char *text;
        int type;
    } removals[] = {{QT_TR_NOOP("Remove targets"), qvdefs::TYPE_TARGET},
                    {QT_TR_NOOP("Remove spheres"), qvdefs::TYPE_SPHERE},
                    {QT_TR_NOOP("Remove points"), qvdefs::TYPE_POINT},
                    {QT_TR_NOOP("Remove planes"), qvdefs::TYPE_PLANE},
                    {QT_TR_NOOP("Remove geodetics"), qvdefs::TYPE_GEODETIC}};
    QMap<QAction *, int> removalTypes;
    // Each action carries the type it removes, so one branch below serves the whole submenu.
    for (const auto &r : removals) {
        removalTypes.insert(all->addAction(tr(r.text)), r.type);
    }
    QAction *disableGeo = addEntry(*all, tr("Disable geodetics"));
    QAction *enableGeo = addEntry(*all, tr("Enable geodetics"));
    menu.addSeparator();
    QAction *unique = addEntry(menu, tr("Unique feature names"), isComputed(registration));

    QAction *chosen = runMenu(menu, table->viewport(), pos);
    if (!chosen) {
        return;
    }
    if (chosen == disable) {
        // Flips the bit in the status read before the menu opened. The feature exists here because
        // the entry is enabled only with one.
        feature->setStatus(status ^ ElementFeature::STATUS_DISABLED);
        announce(feature);
    } else if (chosen == remove) {
        removeFromModel(feature);
    } else if (chosen == locateLeft || chosen == locateRight) {
        // The parent may be missing or of another kind. Besides the class its type must be that of
        // a scan, or there is nothing to show.
        const auto scan = std::dynamic_pointer_cast<ElementScan>(feature->getParent());
        if (!scan || scan->getType() != qvdefs::TYPE_SCAN) {
            return;
        }
        auto *editor = dynamic_cast<MVCRegistrationView *>(manager->getSingletonView(qvdefs::VIEW_REG_SPLIT));
        if (!editor) {
            return;
        }
        const bool left = chosen == locateLeft;
        // The scan is put on its side first, and only then does that view zoom to the feature.
        editor->setScanSelection(left ? scan : nullptr, left ? nullptr : scan);
        if (MVCViewer2d *view = left ? static_cast<MVCViewer2d *>(editor->form().mvc2d_leftview)
                                     : static_cast<MVCViewer2d *>(editor->form().mvc2d_rightview)) {
            view->zoomToElement(feature, 5.0);
        }
    } else if (chosen == manual) {
        feature->setStatus(status ^ ElementFeature::STATUS_MANUALLY);
    } else if (chosen == coordinates) {
        manager->importGeodetics(QString());
    } else if (removalTypes.contains(chosen)) {
        if (QuestionMessage::question(kQuestionSure, QApplication::activeWindow(), QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes) {
            return;
        }
        if (registration) {
            // Takes every feature of the type below the registration, not just the selected ones
            // or those shown in the table.
            const QList<std::shared_ptr<Element>> found = registration->getChildren(removalTypes.value(chosen), true);
            if (MVCModelBase *model = projectModel(); model && !found.isEmpty()) {
                model->removeElements(found);
            }
        }
    } else if (chosen == disableGeo || chosen == enableGeo) {
        // Collects the changed points, so that the model gets one update for all of them.
        QList<std::shared_ptr<Element>> changed;
        if (registration) {
            for (const std::shared_ptr<Element> &e : registration->getChildren(qvdefs::TYPE_GEODETIC, true)) {
                if (auto point = std::dynamic_pointer_cast<ElementFeature>(e)) {
                    const int bits = point->getStatus();
                    // Sets or clears the bit outright, so choosing the same entry twice changes
                    // nothing more.
                    point->setStatus(chosen == disableGeo ? bits | ElementFeature::STATUS_DISABLED
                                                          : bits & ~ElementFeature::STATUS_DISABLED);
                    changed << point;
                }
            }
        }
        if (MVCModelBase *model = projectModel(); model && !changed.isEmpty()) {
            model->updateElements(changed, false);
        }
    } else if (chosen == unique) {
        // Checked again because the registration can change while the menu is open.
        if (!isComputed(registration)) {
            return;
        }
        if (QuestionMessage::question(kQuestionRegistrationLost, this, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes) {
            return;
        }
        ConstellationTask::makeUniqueFeatures(registration);
        // The features lie below the registration, so the update includes the children.
        announce(registration, true);
    }
}

// --- actions --------------------------------------------------------------

void MVCImportView::onColorizeScan(std::shared_ptr<ElementScan> scan, QString fileName)
{
    if (!scan) {
        return;
    }
    // The menus pass an empty name and so lead to the dialog; a caller that gives a name skips it.
    // Cancelling ends the call before a job is made.
    if (fileName.isEmpty()) {
        const std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile();
        const QString folder = qvp ? qvp->getDocumentationFolder() : QString();
        // Proposes the scan's own name: scan "S1" gives "S1.nctri" in the documentation folder.
        fileName = QFileDialog::getOpenFileName(
            QApplication::activeWindow(), tr("Open panorama") + QStringLiteral(" Scan ") + scan->getName(),
            folder + QLatin1Char('/') + scan->getName() + QStringLiteral(".nctri"),
            tr("Image files") + QStringLiteral(" (*.nctri)") + QStringLiteral(";; NCTech (*.nctri)"));
        if (fileName.isEmpty()) {
            return;
        }
    }
    // Without the camera's library no preview comes out, and without a
    // preview there is nothing to colourise from.
    const cv::Mat preview = NCTechTask::instance()->getNCTechPreview(fileName);
    if (preview.empty()) {
        qDebug() << "MVCImportView::onColorizeScan" << " No panorama read from " << fileName;
        StandardMessages::getInstance()->showMessage(kMessageNotSupported, QApplication::activeWindow());
        return;
    }
    auto job = std::dynamic_pointer_cast<ElementColorize>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_COLORIZE));
    if (!job) {
        return;
    }
    job->setScan(scan);
    job->setImageFile(fileName);
    job->setName(scan->getName());
    job->setPreviewImage(cv::Mat2QImage(preview));
    // Only makes the job known to the model. Unlike searchFeatures, nothing is started here.
    announce(job);
}

// Goes through the scans one after another and writes one PNG for each into the chosen folder.
// Entries that are not scans and scans without an image are skipped, so fewer files than entries
// can result.
void MVCImportView::onSaveMultiPanos(QList<std::shared_ptr<Element>> scans)
{
    // Refused before the folder dialog opens, so the user does not choose a folder in vain.
    if (PanoTask::instance()->isRunning()) {
        StandardMessages::getInstance()->showMessage(kMessageBusy, QApplication::activeWindow());
        return;
    }
    const std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile();
    const QString folder = filechooser::openFolder(QApplication::activeWindow(), tr("Save to "),
                                                   qvp ? qvp->getDocumentationFolder() : QString());
    if (folder.isEmpty()) {
        return;
    }
    std::shared_ptr<StandardMessages> messages = StandardMessages::getInstance();
    // From here on the loop is left only by break or skipped by continue, never by return, so that
    // finalize() below always closes what is opened here. The dialog is fetched after showMessage
    // and may be null.
    messages->showMessage(kMessageSaving, QApplication::activeWindow());
    std::shared_ptr<MessageDialog> progress = messages->getDialog();
    const int n = scans.size();
    for (int i = 0; i < n; ++i) {
        // Looked at once before each scan. An abort keeps the files written so far.
        if (progress && progress->isAborted()) {
            break;
        }
        const auto scan = std::dynamic_pointer_cast<ElementScan>(scans.at(i));
        if (progress) {
            // Counts from 1 and ahead of the null check, so skipped entries move the bar too: the
            // second of three shows "Save 2 of 3".
            progress->changeProgress(tr("Save %1 of %2").arg(i + 1).arg(n), float(i + 1), float(n));
        }
        if (!scan) {
            continue;
        }
        // These values go onto the scan element itself and remain there after the save; openScan
        // sets its own each time before it opens a view.
        scan->setMaxVisRows(0);
        scan->setMaxVisCols(0);
        scan->setRenderTypes(kRenderReflectivity | kRenderColor);
        const cv::Mat image = ProjectManager::getInstance()->generatePano(scan);
        if (image.empty()) {
            continue;
        }
        // The file name comes from the scan name: it stays inside the folder.
        SaveImgRunnable writer(folder + QLatin1Char('/') + MVCImportHelper::safeFileName(scan->getName()) +
                                   QStringLiteral(".png"),
                               image);
        // The writer is local to this round, so its work has to be finished before the next scan
        // begins.
        writer.runKeepingEventsFlowing();
    }
    messages->finalize(kMessageSaving);
}
