#include "controller/Strategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"

#include "controller/MVCController2d.h"
#include "messages/ModalAnswer.h"
#include "messages/StandardMessages.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementPaths.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementViewAble.h"
#include "task/CleanTask.h"
#include "QvpFileHandler.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QUrl>

#include <cstdlib>

Strategy::Strategy(MVCController2d *ctl)
    : controller(ctl)
{
}

Strategy::~Strategy()
{
    element.reset();
    linePoint.reset();
}

MVCModelBase *Strategy::model() const
{
    return controller ? controller->getModel() : nullptr;
}

MVCModelBase *Strategy::linePointModel() const
{
    return model();
}

bool Strategy::checkView(MVCViewBase *view)
{
    return view && (view->getViewType() & viewTypes) != 0;
}

int Strategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    if (!element || !element->isActive() || !view) {
        return 0;
    }
    if (auto *job = dynamic_cast<ElementProcessable *>(element.get())) {
        if (job->getProcessStatus() == ElementProcessable::JOB_DONE) {
            return 0;
        }
    }
    cv::Mat_<double> viewMatrix = cv::Mat_<double>::eye(4, 4);
    if (std::shared_ptr<ElementViewAble> shown = view->getViewElement()) {
        const cv::Mat_<double> m = shown->getViewMatrix();
        if (m.rows == 4 && m.cols == 4) {
            viewMatrix = m;
        }
    }
    for (auto it = element->handles.constBegin(); it != element->handles.constEnd(); ++it) {
        if (it.value().rows != 4 || it.value().cols != 1) {
            continue;
        }
        cv::Mat_<double> point;
        it.value().convertTo(point, CV_64F);
        const cv::Mat_<double> sheet = viewMatrix * point;
        const QPoint at = view->getViewPos(QPointF(sheet(0), sheet(1)));
        if ((at - viewPos).manhattanLength() < 8) {
            return it.key();
        }
    }
    return 0;
}

void Strategy::mousePressEvent(MVCViewer2d *, QMouseEvent *event)
{
    event->setAccepted(false);
}

void Strategy::mouseReleaseEvent(MVCViewer2d *, QMouseEvent *event)
{
    event->setAccepted(false);
}

void Strategy::mouseDoubleClickEvent(MVCViewer2d *, QMouseEvent *event)
{
    event->setAccepted(false);
}

void Strategy::keyPressEvent(MVCViewer2d *, QKeyEvent *event)
{
    event->setAccepted(false);
}

void Strategy::keyReleaseEvent(MVCViewer2d *, QKeyEvent *event)
{
    event->setAccepted(false);
}

void Strategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    detectLinePoint(view, event);
    event->setAccepted(false);
    if (!view || (!dragging && event->buttons() == Qt::NoButton)) {
        return;
    }
    QRect area = view->rect();
    if (view->verticalScrollBar()->isVisible()) {
        area.setRight(area.right() - view->verticalScrollBar()->width());
    }
    if (view->horizontalScrollBar()->isVisible()) {
        area.setBottom(area.bottom() - view->horizontalScrollBar()->height());
    }
    area = area.normalized();
    const QPoint p = event->pos();
    int dx = 0;
    int dy = 0;
    if (p.x() < area.left()) {
        dx = p.x() - area.left();
    } else if (p.x() > area.right()) {
        dx = p.x() - area.right();
    }
    if (p.y() < area.top()) {
        dy = p.y() - area.top();
    } else if (p.y() > area.bottom()) {
        dy = p.y() - area.bottom();
    }
    if (dx == 0 && dy == 0) {
        return;
    }
    view->centerOn(view->mapToScene(area.center() + QPoint(dx, dy)));
}

void Strategy::stopStrategy()
{
    removeLinePoint();
    if (!element) {
        return;
    }
    qDebug().noquote() << "Stop Strategy: " << element->typeName();
    element->setActive(false);
    element->setSelected(false);
    if (controller) {
        controller->clearSelection();
    }
    if (MVCModelBase *m = model()) {
        if (dragging) {
            qDebug().noquote() << "Strategy Remove Stop: ";
            m->removeElement(element, nullptr, true);
        } else {
            qDebug().noquote() << "Strategy Normal Stop: ";
            m->updateElement(element, false);
        }
    }
    element.reset();
}

bool Strategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createContextMenu(&menu);
    onMenuAction(menu.exec(QCursor::pos()));
    return true;
}

void Strategy::createContextMenu(QMenu *menu)
{
    editAction = new QAction(tr("&Edit"), menu);
    duplicateAction = new QAction(tr("Dupli&cate"), menu);
    deleteAction = new QAction(tr("&Delete"), menu);
    showInFolderAction = new QAction(tr("&Show in Folder"), menu);
    startProcessingAction = new QAction(tr("Start processing"), menu);
    startProcessingAction->setEnabled(false);
    const int flags = element ? element->getFlags() : 0;
    duplicateAction->setEnabled(flags & Element::DUPLICATEABLE);
    deleteAction->setEnabled(flags & Element::REMOVEABLE);
    menu->addAction(editAction);
    menu->addAction(duplicateAction);
    menu->addAction(deleteAction);
    menu->addAction(showInFolderAction);
    menu->addSeparator();
    menu->addAction(startProcessingAction);
    auto *job = dynamic_cast<ElementProcessable *>(element.get());
    if (job && job->isProcessable()) {
        if (job->getProcessStatus() == 0) {
            editAction->setEnabled(false);
            showInFolderAction->setEnabled(false);
            startProcessingAction->setVisible(true);
            startProcessingAction->setEnabled(true);
        } else {
            startProcessingAction->setEnabled(false);
        }
    } else {
        editAction->setEnabled(false);
        showInFolderAction->setEnabled(false);
        startProcessingAction->setVisible(false);
    }
}

namespace {

// Removes a job's produced files when the user asked for it, then the element.
void deleteElement(MVCModelBase *model, const std::shared_ptr<Element> &element)
{
    if (ConfigFileHandler::getInstance()->getBool(QStringLiteral("RemoveFilesOnDelete"), false)) {
        if (auto *job = dynamic_cast<ElementProcessable *>(element.get())) {
            job->cleanProcessed();
        }
    }
    if (model) {
        model->removeElement(element, nullptr, true);
    }
}

// The project folders a job's output may be shown from.
QStringList projectRoots(ElementProcessable *job)
{
    QStringList roots;
    if (std::shared_ptr<QvpFileHandler> project = job->getQvpFile()) {
        roots << ElementPaths::allowedRoots(project->getPath());
        roots << project->getResultFolder() << project->getPointCloudFolder();
    }
    roots.removeAll(QString());
    return roots;
}

} // namespace

bool Strategy::onMenuAction(QAction *action)
{
    if (!action || !element) {
        return false;
    }
    if (action == editAction) {
        auto *job = dynamic_cast<ElementProcessable *>(element.get());
        if (!job) {
            return true;
        }
        QMessageBox box(QMessageBox::Question, tr("Question"),
                        tr("Job files will be overwritten if you edit. To avoid that simply duplicate the job "
                           "instead.<br><br>Are you sure?"),
                        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        box.addButton(tr("Duplicate"), QMessageBox::ActionRole);
        box.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
        const int answer = ModalAnswer::exec(box);
        if (box.clickedButton() && box.buttonRole(box.clickedButton()) == QMessageBox::ActionRole) {
            ProjectManager::getInstance()->onDuplicateElement(element);
            return true;
        }
        if (answer != QMessageBox::Yes) {
            return true;
        }
        StandardMessagesHelper progress(310);
        std::shared_ptr<CleanTask> task = CleanTask::instance();
        while (task->isRunning()) {
            QCoreApplication::processEvents();
        }
        job->setProcessStatus(ElementProcessable::JOB_RUNS);
        task->setElement(element);
        task->start(QThread::InheritPriority);
        while (!task->wait(10)) {
            QCoreApplication::processEvents();
        }
        if (task->hasError()) {
            qWarning().noquote() << "Clean-up of" << element->getName() << "failed with error"
                                 << task->getErrorCode();
        }
        job->setProcessStatus(0);
        element->setSelected(true);
        element->setActive(true);
        if (MVCModelBase *m = model()) {
            m->updateElement(element, false);
        }
        // The view of the cleaned job's output shows nothing any more.
        const auto manager = ProjectManager::getInstance();
        if (manager->isFileOpen(job->getOutputFile())) {
            manager->closeView(job->getOutputFile());
        }
        return true;
    }
    if (action == duplicateAction) {
        ProjectManager::getInstance()->onDuplicateElement(element);
        return true;
    }
    if (action == deleteAction) {
        if (!(element->getFlags() & Element::REMOVEABLE)) {
            StandardMessages::getInstance()->showMessage(359);
            return true;
        }
        std::shared_ptr<Element> doomed = element;
        MVCController2d *ctl = controller;
        MVCModelBase *m = model();
        element.reset();
        if (ctl) {
            ctl->clearSelection();
            ctl->setMode(qvdefs::TYPE_SELECT, nullptr);
        }
        auto messages = StandardMessages::getInstance();
        messages->showMessage(4096, QApplication::activeWindow());
        if (messages->finalize(4096) == 0x4000) {
            deleteElement(m, doomed);
        }
        return true;
    }
    if (action == showInFolderAction) {
        auto *job = dynamic_cast<ElementProcessable *>(element.get());
        if (!job) {
            return true;
        }
        const QString folder = QFileInfo(job->getOutputFile()).absolutePath();
        if (ElementPaths::isInside(folder, projectRoots(job))) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        } else {
            qWarning().noquote() << "Show in Folder: " << folder << " lies outside the project's folders";
        }
        return true;
    }
    if (action == startProcessingAction) {
        // The main window's job list (dock 2) starts the job, through its
        // slot onProcessElem so that the tools need not know the job list.
        QWidget *jobList = ProjectManager::getInstance()->getDock(ProjectManager::DOCK_JOBLIST);
        if (!jobList || !QMetaObject::invokeMethod(jobList, "onProcessElem", Qt::DirectConnection,
                                                   Q_ARG(std::shared_ptr<Element>, element))) {
            qDebug().noquote() << "Start processing of" << element->typeName() << ": no job list";
        }
        return true;
    }
    return false;
}

void Strategy::handleRelease(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseReleaseEvent(view, event);
    if (handleIndex != 0) {
        handleIndex = 0;
        event->accept();
    }
}

void Strategy::handleReleaseOutsideCreation(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseReleaseEvent(view, event);
    if (!dragging && handleIndex != 0) {
        handleIndex = 0;
        event->accept();
    }
}
