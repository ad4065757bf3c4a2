/*
 * Holds what the property pages share: a point mapping for certain view codes, and a check tree
 * that edits the used scans of a job. updateScanSelection fills the tree and ticks the job's
 * scans, then connects onScanItemChanged. From then on a changed tick reaches that slot, which
 * spreads it to related items and writes the scan ids into the job that is the dock's current
 * element.
 */
#include "jobeditor/PropertyBase.h"

#include "defs/ElementTypes.h"
#include "defs/TaskStatus.h"
#include "jobeditor/MVCJobEditorDock.h"
#include "ScanAccess.h"
#include "registration/QClusterTreeView.h"
#include "registration/QClusterViewModel.h"

#include "ProjectManager.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementStream.h"
#include "geometry/Motions.h"
#include "mvc/MVCModelBase.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// The third value of the inverse motion applied to (x, y, 0, 1).
double inverseDepth(const cv::Mat &motion, double x, double y)
{
    // Converted to double because the typed access below needs it. For a matrix that is not 4x4, y
    // is handed back, so mapToView returns its point unchanged.
    cv::Mat_<double> m;
    motion.convertTo(m, CV_64F);
    if (m.rows != 4 || m.cols != 4) {
        return y;
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(m, false);
    const cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0);
    return cv::Mat_<double>(inverse * p)(2);
}

// Adds or removes a scan's number in the job's used scans.
void useScan(ElementProcessable *job, const std::shared_ptr<Element> &scan, bool use)
{
    qint64 id = -1;
    int status = 0;
    if (!job || !scanaccess::read(scan.get(), id, status)) {
        return;
    }
    // A reference, so the job's own list is edited. An id is appended only when it is absent,
    // while removal takes out every copy of it.
    auto &used = job->getUsedScans();
    if (use) {
        if (!used.contains(id)) {
            used.append(id);
        }
    } else {
        used.removeAll(id);
    }
}

} // namespace

PropertyBase::PropertyBase(QWidget *parent) : QScrollArea(parent) {}

PropertyBase::~PropertyBase() = default;

QPointF PropertyBase::mapToView(QPointF point, const cv::Mat &motion, int code)
{
    switch (code) {
    // Mirroring x undoes itself, so mapFromView uses the same formula: (3, 2) becomes (-3, 2) and
    // then (3, 2) again.
    case 4:
    case 32:
        return QPointF(-point.x(), point.y());
    case 64:
        return QPointF(point.x(), inverseDepth(motion, point.x(), point.y()));
    default:
        return point;
    }
}

QPointF PropertyBase::mapFromView(QPointF point, const cv::Mat &motion, int code)
{
    switch (code) {
    case 4:
    case 32:
        return QPointF(-point.x(), point.y());
    case 64: {
        cv::Mat_<double> m;
        motion.convertTo(m, CV_64F);
        if (m.rows != 4 || m.cols != 4) {
            return point;
        }
        const cv::Mat_<double> inverse = cv::getInverseMotion(m, false);
        // Takes off the shift that the inverse added to the depth. With (0, 1, 0, 2) as the third
        // row of the inverse, mapToView turns y = 3 into 5, and 5 - 2 gives 3 again.
        return QPointF(point.x(), point.y() - inverse(2, 3));
    }
    default:
        return point;
    }
}

void PropertyBase::updateScanSelection(std::shared_ptr<Element> element)
{
    auto *job = dynamic_cast<ElementProcessable *>(element.get());
    auto *tree = findChild<QClusterTreeView *>();
    // A page without a cluster tree, or an element that is not a job, leaves here with nothing
    // changed.
    auto *clusters = tree ? qobject_cast<QClusterViewModel *>(tree->model()) : nullptr;
    if (!job || !clusters) {
        return;
    }
    // A check list: nothing is dragged, dropped or renamed here.
    tree->setDragEnabled(false);
    tree->setAcceptDrops(false);
    tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    const QList<std::shared_ptr<Element>> scans =
        model ? model->getElementsOfType(qvdefs::TYPE_SCAN) : QList<std::shared_ptr<Element>>();

    // Checking a scan must neither rename nor move it, and filling the tree
    // must not reach the page's handler.
    disconnect(clusters, &QStandardItemModel::itemChanged, tree, &QClusterTreeView::onItemChanged);
    disconnect(clusters, &QStandardItemModel::itemChanged, this, &PropertyBase::onScanItemChanged);
    // Refilled only when the tree no longer matches the project's scans, so an unchanged tree
    // keeps its items.
    if (!clusters->isUpToDate(scans)) {
        clusters->clear();
        for (const auto &scan : scans) {
            clusters->updateElement(scan);
        }
    }
    clusters->setCheckable(true);
    clusters->setActivated(job->getUsedScans());
    // A finished job shows its scans but they cannot be changed.
    if (job->getProcessStatus() == int(qvdefs::JOB_DONE)) {
        clusters->setCheckable(false);
    }
    // Connected last, so the ticks set above are not taken for edits by the user.
    connect(clusters, &QStandardItemModel::itemChanged, this, &PropertyBase::onScanItemChanged,
            Qt::UniqueConnection);
}

QList<QStandardItem *> PropertyBase::onScanItemChanged(QStandardItem *item)
{
    QList<QStandardItem *> changed;
    auto *tree = findChild<QTreeView *>();
    auto *treeModel = tree ? qobject_cast<QStandardItemModel *>(tree->model()) : nullptr;
    const auto itemElement = QClusterViewModel::elementOf(item);
    if (!tree || !treeModel || !item || !itemElement) {
        qDebug() << "PropertyBase::onScanItemChanged"
                 << "No QClusterTreeView or Model found || Can not convert Data to "
                    "an element";
        return changed;
    }
    // The setCheckState calls below emit itemChanged and would enter this slot again. Every path
    // from here has to reach the connect at the end, or later ticks would no longer arrive.
    disconnect(treeModel, &QStandardItemModel::itemChanged, this, &PropertyBase::onScanItemChanged);

    // The job being edited: the current element of the dock that owns the page.
    ElementProcessable *job = nullptr;
    // Finds the job only while the page is a direct child of the dock, as getPropertyEditor makes
    // it. Otherwise job stays null and useScan ignores its calls, while the ticks still spread.
    if (auto *dock = qobject_cast<MVCJobEditorDock *>(parentWidget())) {
        job = dynamic_cast<ElementProcessable *>(dock->getCurrentElement().get());
    }
    if (!job) {
        qDebug() << "PropertyBase::onScanItemChanged: no job element being edited, "
                    "only the tree changes";
    }

    const QModelIndexList rows = tree->selectionModel() ? tree->selectionModel()->selectedRows() : QModelIndexList();
    qDebug() << "Selected: " << rows.size();
    QList<QStandardItem *> targets;
    for (const QModelIndex &index : rows) {
        QStandardItem *selected = treeModel->itemFromIndex(index);
        const auto selectedElement = QClusterViewModel::elementOf(selected);
        if (selectedElement && selectedElement->getType() == itemElement->getType() && !targets.contains(selected)) {
            targets.append(selected);
        }
    }
    // The changed item counts even when it is not selected. Selected rows of another type were
    // left out above, so a tick on a scan does not spread to selected clusters.
    if (!targets.contains(item)) {
        targets.append(item);
    }
    const Qt::CheckState state = item->checkState();
    // A partly checked item counts as used too.
    const bool use = state != Qt::Unchecked;

    if (itemElement->getType() == qvdefs::TYPE_TRANSFORM) {
        qDebug() << "PropertyBase::onScanItemChanged"
                 << "Cluster" << itemElement->getName() << use;
        for (QStandardItem *cluster : targets) {
            cluster->setCheckState(state);
            for (int row = 0; row < cluster->rowCount(); ++row) {
                QStandardItem *scanItem = cluster->child(row);
                if (!scanItem) {
                    continue;
                }
                scanItem->setCheckState(state);
                useScan(job, QClusterViewModel::elementOf(scanItem), use);
                changed.append(scanItem);
            }
        }
    } else if (itemElement->getType() == qvdefs::TYPE_SCAN) {
        for (QStandardItem *target : targets) {
            changed.append(target);
            // Targets that already have the state need no change but are still returned. The
            // clicked item has its new state already, so its id is handled separately below.
            if (target != item && target->checkState() != state) {
                target->setCheckState(state);
                useScan(job, QClusterViewModel::elementOf(target), use);
            }
        }
        qDebug() << "PropertyBase::onScanItemChanged"
                 << "Scan" << itemElement->getName() << use;
        useScan(job, itemElement, use);
        if (QStandardItem *cluster = item->parent()) {
            int checked = 0;
            for (int row = 0; row < cluster->rowCount(); ++row) {
                if (cluster->child(row) && cluster->child(row)->checkState() == Qt::Checked) {
                    ++checked;
                }
            }
            // Derives the cluster's tick from its scans. Of three scans, none checked gives
            // unchecked, two give partially checked and three give checked.
            cluster->setCheckState(
                checked == 0 ? Qt::Unchecked : (checked == cluster->rowCount() ? Qt::Checked : Qt::PartiallyChecked));
        } else {
            qDebug() << "PropertyBase::onScanItemChanged: scan item without cluster";
        }
    }

    connect(treeModel, &QStandardItemModel::itemChanged, this, &PropertyBase::onScanItemChanged, Qt::UniqueConnection);
    return changed;
}
