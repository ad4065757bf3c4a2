// The dispatch slots of the main window's actions: the 2D tools with the
// recently used tools, the main-toolbar buttons, the menu commands with the
// recent projects, and the three toolbar behaviours with their drop-down
// toolbars.
#include "mainwindow/MainWindowQuarvind.h"

#include "import/MVCImportView.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "StatisticsHandler.h"
#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"
#include "dialogs/AnnotationExportDlg.h"
#include "dialogs/AnnotationImportDlg.h"
#include "mainwindow/StandardLayoutSearch.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/MessageCodes.h"
#include "messages/ModalAnswer.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ViewStep.h"
#include "projectinfo/ProjectInfoPage.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

namespace {

// The 2D tool actions and their tool modes, in the order they are compared.
const struct {
    // Object name of the action, compared exactly, upper and lower case included. It has to equal
    // the name in the kActions table of MainWindowForm.cpp; an action renamed only there no longer
    // finds its row and counts as unknown.
    const char *action;
    // Handed to the 2D controller's setMode(). No row may carry 0, because toolModeOf() returns 0
    // for a name without a row.
    int mode;
} kToolModes[] = {
    {"actionSelect", qvdefs::TYPE_SELECT},
    {"actionSection", qvdefs::TYPE_SECTION},
    {"actionPanorama", qvdefs::TYPE_SCAN},
    {"actionMesh", qvdefs::TYPE_MESH},
    {"actionVolume", qvdefs::TYPE_VOLUME},
    {"actionHeightPoint", qvdefs::TYPE_HEIGHTPOINT},
    {"actionDistance", qvdefs::TYPE_DIST},
    {"actionArea", qvdefs::TYPE_AREA},
    {"actionAngle", qvdefs::TYPE_ANGLE},
    {"actionText", qvdefs::TYPE_TEXT},
    {"actionMerger", qvdefs::TYPE_MERGER},
    {"actionWebexport", qvdefs::TYPE_WEB},
    {"actionTransform", qvdefs::TYPE_TRANSFORM},
    {"actionEllipseSection", qvdefs::TYPE_CYLINDRICALSECTION},
    {"actionPolySection", qvdefs::TYPE_POLYSECTION},
    {"actionCurveSection", qvdefs::TYPE_CURVESECTION},
    {"actionCloudExport", qvdefs::TYPE_CLOUDEXPORT},
    {"actionPhotoMatch", qvdefs::TYPE_PHOTOMATCH},
    {"actionSphereDetect", qvdefs::TYPE_SPHERE},
    {"actionTargetSelect", qvdefs::TYPE_TARGET},
    {"actionCorrespondence", qvdefs::TYPE_CORRESPONDENCE},
    {"actionPlaneSelect", qvdefs::TYPE_PLANE},
    {"actionBrush", qvdefs::TYPE_BRUSH},
    {"actionVectorizer", qvdefs::TYPE_AUTOVECTORIZER},
    {"actionCreateLine", qvdefs::TYPE_VECLINE},
    {"actionCreateCurve", qvdefs::TYPE_VECCURVE},
    {"actionVecInsert", qvdefs::TYPE_VECINSERTPOINT},
    {"actionIntersectLines", qvdefs::TYPE_INTERSECTLINES},
    {"actionMergeLines", qvdefs::TYPE_MERGELINES},
    {"actionForceAngle", qvdefs::TYPE_FORCEANGLE},
    {"actionProfile", qvdefs::TYPE_PROFILELINES},
};

// The window flags of a popped-up drop-down toolbar: a frameless top-level
// window that keeps the title, menu, minimise, maximise, close and
// full-screen hints.
const Qt::WindowFlags kPopupFlags = Qt::WindowFlags(0x8800F801);

// Shows a hidden dock and hides a visible one. Null is ignored, so callers can pass on the result
// of getDock() or of a failed cast as it is.
void toggleDock(QWidget *dock)
{
    if (dock) {
        dock->setVisible(!dock->isVisible());
    }
}

} // namespace

// Walks the table and returns the mode of the first match. An empty or unlisted name gives 0,
// which onExtAction() takes as no tool: "actionQuit", for example, passes all rows and ends there.
int MainWindowQuarvind::toolModeOf(const QString &actionName)
{
    for (const auto &row : kToolModes) {
        if (actionName == QLatin1String(row.action)) {
            return row.mode;
        }
    }
    return 0;
}

// Shared by the 2D tool actions: sender() tells which one was triggered, so the slot has to be
// reached through a signal. It needs a 2D controller and a current subwindow; if one is missing,
// it returns before anything changes. After switching the mode it files the action among the
// recent tools in selectToolBar.
void MainWindowQuarvind::onExtAction()
{
    MVCController2d *controller = ProjectManager::getInstance()->getMVCController2d();
    if (!controller || !getMdiArea()->currentSubWindow()) {
        return;
    }
    // Done before the name is looked up, so the selection is cleared even when the action turns
    // out to have no tool mode.
    controller->clearSelection();
    QObject *origin = sender();
    const int mode = origin ? toolModeOf(origin->objectName()) : 0;
    if (mode == 0) {
        qDebug().noquote() << QStringLiteral("MainWindowQuarvind::onExtAction") << QStringLiteral(" Unknown Action");
    } else {
        controller->setMode(mode, nullptr);
    }
    // An action without a mode still gets past this point and is filed as a recent tool; only a
    // sender that is null or no QAction ends here.
    auto *action = qobject_cast<QAction *>(origin);
    if (!action) {
        qDebug().noquote() << QStringLiteral("MainWindowQuarvind::onExtAction") << QStringLiteral("upps....");
        return;
    }

    // The recently used tools: the latest goes to the second place, the first
    // keeps its place.
    QList<QAction *> entries = selectToolBar->actions();
    // actions() returns a copy, so the null entry lengthens this list and not the toolbar. It
    // counts the tool about to be added: five tools give a count of 6. It also makes entries.at(1)
    // valid, and null, when the bar holds a single tool.
    entries.append(nullptr);
    int count = entries.size();
    // In second place already, so there is nothing to move. Going on would remove the very action
    // that serves as the insertion mark.
    if (entries.indexOf(action) == 1) {
        return;
    }
    // The tool in second place, before which the action is inserted. It is null when the bar holds
    // no tool or one, and the action is then appended. With A, B, C in the bar, choosing D gives
    // A, D, B, C; choosing A takes it out and puts it back before B, so the order stays.
    QAction *before = count > 1 ? entries.at(1) : nullptr;
    if (selectToolBar->actions().contains(action)) {
        // Takes the action out of this toolbar only; the QAction lives on and keeps its place in
        // other menus and bars.
        selectToolBar->removeAction(action);
    }
    if (before && before != action) {
        selectToolBar->insertAction(before, action);
    } else {
        selectToolBar->addAction(action);
    }
    const qint64 visible =
        ConfigFileHandler::getInstance()->getLong(QStringLiteral("CountLastUsedToolsVisible"), 6);
    // Drops tools from the end, where newer choices have pushed the older ones. With the limit at
    // 6 and a seventh tool just added, count is 7 and one tool goes. A limit of 0 or less empties
    // the bar, and the isEmpty() test then ends the loop.
    while (visible < count && !selectToolBar->actions().isEmpty()) {
        selectToolBar->removeAction(selectToolBar->actions().last());
        --count;
    }
}

// Tells the buttons apart by the sender's object name; a name that is not compared here does
// nothing.
void MainWindowQuarvind::onToolAction()
{
    QObject *origin = sender();
    if (!origin) {
        return;
    }
    const QString name = origin->objectName();
    if (name == QLatin1String("actionMenuNew")) {
        onImportScanProject();
    } else if (name == QLatin1String("actionTileView")) {
        QCustomMdiArea *area = getMdiArea();
        // 0 and 1 are the values of QMdiArea::SubWindowView and QMdiArea::TabbedView. This button
        // flips between them, whereas the two menu commands in onMenuAction() each set a fixed
        // mode.
        area->setViewMode(area->viewMode() == QMdiArea::TabbedView ? 0 : 1);
    } else if (name == QLatin1String("action_3DView")) {
        // Asked for while a close or an opening runs, the view comes once it
        // has ended (of the project then open, if any).
        ViewStep::runOrWait(this, QStringLiteral("open the 3D view"), [] {
            // The manager is fetched when the call runs, not when it is asked for. The lambda
            // captures nothing, so a wait in between cannot leave it with a stale pointer.
            ProjectManager::getInstance()->getSingletonView(qvdefs::VIEW_3DVIEW, nullptr);
        });
    } else if (name == QLatin1String("actionMenuDravel")) {
        auto config = ConfigFileHandler::getInstance();
        // This button only ever switches the setting off, and the message goes with that change;
        // when it is off already, nothing happens.
        if (config->getBool(QStringLiteral("Sketch_PointMultiView"), false)) {
            config->setBool(QStringLiteral("Sketch_PointMultiView"), false);
            StandardMessages::getInstance()->showMessage(kMessageDravel);
        }
    }
}

// True only for the Restart button; Abort or closing the box gives false. The restart itself is
// left to the caller.
bool MainWindowQuarvind::askRestart()
{
    QMessageBox box(QMessageBox::Question, tr("Question"),
                    tr("Please restart %1 to apply the settings.").arg(QCoreApplication::applicationName()),
                    QMessageBox::Abort, QApplication::activeWindow());
    // A button added by its text has no standard-button value to compare with a result code, so
    // the answer is read from clickedButton(). The box owns the button.
    QPushButton *restart = box.addButton(tr("Restart"), QMessageBox::ActionRole);
    ModalAnswer::exec(box);
    return box.clickedButton() == restart;
}

// Runs at most one command, chosen by the sender's object name, then looks the sender up among
// recentActions and finally tiles the subwindows. Without a sender the name is empty and no
// command matches.
void MainWindowQuarvind::onMenuAction()
{
    QObject *origin = sender();
    const QString name = origin ? origin->objectName() : QString();
    auto manager = ProjectManager::getInstance();
    auto config = ConfigFileHandler::getInstance();
    QCustomMdiArea *area = getMdiArea();

    // Commands that need a project show 375 instead when none is open.
    auto haveProject = [&manager] {
        if (manager->getMVCModel()) {
            return true;
        }
        StandardMessages::getInstance()->showMessage(kMessageNoProject, QApplication::activeWindow());
        return false;
    };

    if (name == QLatin1String("actionMenuRestore_Default_Setting")) {
        // Comes before the question, so Abort declines the restart only; this call is not undone
        // by it.
        config->standardValues(true);
        if (askRestart()) {
            setSaveLayout(false);
            // Only asks the event loop to end with this code. The call returns, and the slot runs
            // on to the tiling at its end before the application leaves.
            QCoreApplication::exit(RestartExitCode);
        }
    } else if (name == QLatin1String("actionMenuImportAnnotation")) {
        manager->saveAllElements(false);
        qDebug().noquote() << QStringLiteral("Import Annotations");
        AnnotationImportDlg dialog(QApplication::activeWindow());
        dialog.onTabChange(0);
        ModalAnswer::exec(dialog);
    } else if (name == QLatin1String("actionMenuExportAnnotation")) {
        manager->saveAllElements(false);
        qDebug().noquote() << QStringLiteral("Export Annotations");
        AnnotationExportDlg dialog(QApplication::activeWindow());
        dialog.choose();
    } else if (name == QLatin1String("actionJob_List")) {
        toggleDock(getDock(JobListDock));
    } else if (name == QLatin1String("actionJob_Editor")) {
        QWidget *dock = getDock(JobEditorDock);
        toggleDock(dock);
        if (dock) {
            // Read after the toggle, so the state stored is the new one.
            config->setBool(QStringLiteral("ShowJobEditor"), dock->isVisible());
        }
    } else if (name == QLatin1String("actionAdvImporter")) {
        if (haveProject()) {
            // Null when no dock is stored under the id or it is of another class; toggleDock()
            // then does nothing and the update is skipped.
            auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock));
            toggleDock(view);
            if (view && manager->getMVCModel()) {
                manager->getMVCModel()->updateView(view, {});
            }
        }
    } else if (name == QLatin1String("actionMenuTransform")) {
        if (haveProject()) {
            StatisticsHandler::getInstance()->addToQueue(
                QStringLiteral("/Statistics/System/TransformationCalculator"), QVariant());
            area->setViewMode(1);
            manager->getSingletonView(qvdefs::VIEW_TRANSFORM, nullptr);
        }
    } else if (name == QLatin1String("actionMenuRegistration")) {
        if (haveProject()) {
            area->setViewMode(1);
            if (auto *view = qobject_cast<MVCImportView *>(getDock(ImportViewDock))) {
                // Shown, not toggled: choosing this command a second time does not hide the import
                // view, as "actionAdvImporter" would.
                view->show();
                view->onViewChange(2);
            }
            manager->getSingletonView(qvdefs::VIEW_REG_SPLIT, nullptr);
        }
    } else if (name == QLatin1String("actionSettings")) {
        QWidget *dock = getDock(SettingsDock);
        toggleDock(dock);
        if (dock) {
            // Brings the dock to the front when it shares a tab group with others; after a toggle
            // that hid it, this has no visible effect.
            dock->raise();
        }
    } else if (name == QLatin1String("actionMenu_Close")) {
        ViewStep::runOrWait(this, QStringLiteral("close the project"), [this] { onCloseProjectFile(); });
    } else if (name == QLatin1String("actionMenu_Save")) {
        // A failed save is told, never acknowledged with the beep.
        if (!ProjectManager::reportUnsavedLayouts(manager->unsavedLayouts(false), this)) {
            // Reached only when reportUnsavedLayouts() returns false. Once a layout is reported,
            // this command neither saves the registration nor beeps.
            manager->saveRegistration();
            QApplication::beep();
        }
    } else if (name == QLatin1String("actionMenuProject_Info")) {
        config->setBool(QStringLiteral("showProjInfo"), true);
        QWidget *dock = getDock(ProjectInfoDock);
        toggleDock(dock);
        if (auto *page = qobject_cast<ProjectInfoPage *>(dock)) {
            page->reset();
        }
    } else if (name == QLatin1String("actionMenuTopView") || name == QLatin1String("actionMenuFrontView")
               || name == QLatin1String("actionMenuLeftView")) {
        const std::shared_ptr<QvpFileHandler> project = manager->getQvpFile();
        if (!project) {
            // Leaves the slot altogether, so the tiling at its end does not run in this case.
            return;
        }
        // Top asks for projection 1 and front for 16. Only three names get into this branch, so
        // what remains is left, with 4.
        const int projection = name == QLatin1String("actionMenuTopView")     ? 1
                               : name == QLatin1String("actionMenuFrontView") ? 16
                                                                              : 4;
        const QString layout = standardlayouts::firstOfProjection(*project, projection);
        if (!layout.isEmpty()) {
            openLayoutFile(layout);
        }
    } else if (name == QLatin1String("actionMenuGenerate_standard_views")) {
        QMessageBox box(QMessageBox::Information, tr("Information"),
                        tr("All views will be closed before generating the standard views.<br>All section "
                           "definitions will be invalid and has to be recomputed.<br><br>Are you sure?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Regenerating removes every layout and section: Return must not do it.
        box.setDefaultButton(QMessageBox::No);
        if (ModalAnswer::exec(box) == QMessageBox::Yes) {
            onGenerateStandardViews(true);
        }
    } else if (name == QLatin1String("actionClose_all_windows")) {
        // Kept because setViewMode(0) changes what viewMode() returns; the former mode could not
        // be restored after the closing without it.
        const bool tabbed = area->viewMode() == QMdiArea::TabbedView;
        if (tabbed) {
            area->setViewMode(0);
        }
        area->closeAllSubWindows();
        if (tabbed) {
            area->setViewMode(1);
        }
    } else if (name == QLatin1String("actionMenuTiledView")) {
        area->setViewMode(0);
    } else if (name == QLatin1String("actionMenuTabbedView")) {
        area->setViewMode(1);
    }

    // A recent-project action opens the stored entry at its position.
    const int position = recentActions.indexOf(qobject_cast<QAction *>(origin));
    // position is -1 for a sender that is no recent-project action. The test of origin keeps a
    // missing sender from matching a null entry of recentActions.
    if (origin && position >= 0) {
        const QStringList recent = config->getQStringList(QStringLiteral("RecentOpenedQVP"), QStringList());
        // The stored list is read afresh and can be shorter than the row of actions: with three
        // entries, the action at position 3 opens nothing.
        if (position < recent.size()) {
            openQvpProject(recent.at(position), true);
        }
    }
    // Reached after each command that does not return early, and for unknown names as well.
    area->tileSubWindows();
}

// For callers that hold the behaviour as a plain int. The cast checks nothing; a value that is no
// known behaviour is turned away in onActivateToolBarBehavior().
void MainWindowQuarvind::setToolBarBehavior(int behavior)
{
    onActivateToolBarBehavior(static_cast<TOOLBARBEHAVIOR>(behavior));
}

// Swaps two groups of bars: the four of the form, or selectToolBar with guiButtonsToolBar. An
// unknown value is refused first, before a button is rewired or a bar shown or hidden.
void MainWindowQuarvind::onActivateToolBarBehavior(MainWindowQuarvind::TOOLBARBEHAVIOR behavior)
{
    if (behavior != AllToolsVisible && behavior != DropdownTools && behavior != SelectTools) {
        qDebug().noquote() << QStringLiteral("MainWindowQuarvind::onActivateToolBarBehavior")
                           << QStringLiteral("upps...");
        return;
    }
    wireDropButtons(behavior);
    const QList<QToolBar *> formBars{ui.extToolBar, ui.vecToolBar, ui.sketchToolBar, ui.registerToolBar};
    if (behavior == AllToolsVisible) {
        selectToolBar->hide();
        guiButtonsToolBar->hide();
        for (QToolBar *bar : formBars) {
            bar->show();
        }
        return;
    }
    for (QToolBar *bar : formBars) {
        bar->hide();
    }
    arrangeDropToolBars(behavior);
    selectToolBar->show();
    guiButtonsToolBar->show();
}

// Prepares the five drop-down toolbars and leaves them hidden; onMouseHoverAction() and
// onToolBarToolCliked() later show one at a time. DropdownTools turns them into pop-up windows,
// SelectTools into toolbars of this window, and another value changes nothing.
void MainWindowQuarvind::arrangeDropToolBars(int behavior)
{
    if (behavior == DropdownTools) {
        // dropToolBars and dropButtons run in parallel: toolbar i belongs to button i, here and in
        // dropToolBarOf().
        for (int i = 0; i < 5; ++i) {
            QToolBar *bar = dropToolBars[i];
            removeToolBar(bar);
            // The button's widget becomes the parent, so the toolbar would be deleted with it.
            // setParent() also resets the window type; the pop-up flags therefore have to follow,
            // or the toolbar would stay embedded in the button.
            bar->setParent(guiButtonsToolBar->widgetForAction(dropButtons[i]));
            bar->setWindowFlags(kPopupFlags);
            bar->setMovable(false);
            bar->hide();
        }
    } else if (behavior == SelectTools) {
        for (QToolBar *bar : dropToolBars) {
            // A toolbar already in the window keeps the place the user moved it to:
            // opening the next project must not send it back to the left.
            if (bar->parentWidget() != this) {
                bar->setParent(this);
                addToolBar(Qt::LeftToolBarArea, bar);
            }
            bar->setMovable(true);
            bar->hide();
        }
    }
}

// Finds the toolbar with the same index as the button. Null is refused before the comparison,
// since it would equal an unset entry of dropButtons.
QToolBar *MainWindowQuarvind::dropToolBarOf(QObject *button) const
{
    for (int i = 0; i < 5; ++i) {
        if (button && button == dropButtons[i]) {
            return dropToolBars[i];
        }
    }
    return nullptr;
}

// Pops up the toolbar of the hovered button over that button. The one shown before is hidden
// first, so hovering an action without a drop-down toolbar just closes the open one.
void MainWindowQuarvind::onMouseHoverAction()
{
    if (currentDropToolBar) {
        currentDropToolBar->hide();
    }
    QObject *origin = sender();
    QToolBar *bar = dropToolBarOf(origin);
    if (!bar) {
        return;
    }
    currentDropToolBar = bar;
    // The pop-up runs across the button bar: a horizontal bar gets vertical pop-ups, a vertical
    // bar horizontal ones.
    const bool horizontal = guiButtonsToolBar->orientation() == Qt::Horizontal;
    bar->setOrientation(horizontal ? Qt::Vertical : Qt::Horizontal);
    bar->show();
    // Qt moves a filter that is installed already instead of adding it twice, so repeated hovering
    // does not multiply the events.
    bar->installEventFilter(this);
    // Has to come after the orientation is set and before the move, which centres by the toolbar's
    // final width or height.
    bar->adjustSize();
    auto *action = qobject_cast<QAction *>(origin);
    if (!action) {
        qDebug().noquote() << QStringLiteral("MainWindowQuarvind::onMouseHoverAction") << QStringLiteral("upps....");
        return;
    }
    QWidget *button = guiButtonsToolBar->widgetForAction(action);
    if (!button) {
        return;
    }
    // In screen coordinates, because the pop-up is a window of its own and move() places it on the
    // screen.
    const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
    // Integer halving truncated toward zero: the pop-up covers its button,
    // centred on it.
    if (horizontal) {
        // With the button at left 100 and 40 wide, a 60 wide toolbar goes to 100 + (40 - 60) / 2 =
        // 90 and stands out by 10 on both sides.
        bar->move(rect.left() + (rect.width() - bar->width()) / 2, rect.top());
    } else {
        bar->move(rect.left(), rect.top() + (rect.height() - bar->height()) / 2);
    }
}

// Shows the toolbar of the clicked button wherever it is docked, without placing or turning it. A
// second click on the same button hides and shows it again, so it stays open.
void MainWindowQuarvind::onToolBarToolCliked()
{
    if (currentDropToolBar) {
        currentDropToolBar->hide();
    }
    QToolBar *bar = dropToolBarOf(sender());
    if (!bar) {
        return;
    }
    currentDropToolBar = bar;
    bar->show();
}
