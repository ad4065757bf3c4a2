/*
 * Shows clusters and their scans as a tree and carries edits of its rows over to the project. The
 * drag handlers merely filter: they let through the item list format and leave moving the rows to
 * Qt. Renaming and regrouping both happen in onItemChanged, which compares a changed row with its
 * element and updates the scan index, the registration and the project model. Since that slot also
 * writes row texts, it can call itself and must settle when text and name agree.
 */
#include "registration/QClusterTreeView.h"

#include "messages/MessageCodes.h"
#include "registration/ItemListFormat.h"
#include "registration/QClusterViewModel.h"

#include "ProjectManager.h"
#include "elements/Element.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "elements/ElementTransform.h"
#include "index/ZRDx.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ScanMetaType.h"

#include <QApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItem>

namespace {

// Element handles travel in item data and through drag and drop.
void registerElementHandles()
{
    // A static initialised by a lambda runs once, however many trees are made. The stream
    // operators let Qt write the handles into drag data and read them back.
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<Element>>("sptr_<Element>");
        qRegisterMetaTypeStreamOperators<std::shared_ptr<Element>>();
        qRegisterMetaType<std::shared_ptr<ElementScan>>("sptr_<Element>Scan");
        return true;
    }();
    Q_UNUSED(registered);
}

void updateInModel(const std::shared_ptr<Element> &element, bool withChildren)
{
    if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
        model->updateElement(element, withChildren);
    }
}

} // namespace

QClusterTreeView::QClusterTreeView(QWidget *parent) : QTreeView(parent)
{
    registerElementHandles();
    auto *clusters = new QClusterViewModel(this);
    // Flags asked for an invalid index are those of this root, so a drag over empty space finds no
    // drop target there.
    QStandardItem *root = clusters->invisibleRootItem();
    root->setText(QStringLiteral("InvisibleRoot"));
    root->setDragEnabled(false);
    root->setDropEnabled(false);
    setModel(clusters);
    setDragDropMode(QAbstractItemView::DragDrop);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Connected after the root is set up, so those changes do not reach the slot.
    connect(clusters, &QStandardItemModel::itemChanged, this, &QClusterTreeView::onItemChanged);
}

QClusterTreeView::~QClusterTreeView() = default;

// Transforms are the cluster rows: they take a new name directly. A scan must first pass the
// index, and its position in the tree is checked afterwards.
void QClusterTreeView::onItemChanged(QStandardItem *item)
{
    if (!item) {
        return;
    }
    const std::shared_ptr<Element> element = QClusterViewModel::elementOf(item);
    if (!element) {
        qDebug() << "QClusterTreeView::onItemChanged"
                 << "Can not convert Data";
        return;
    }
    const QString text = item->text().trimmed();
    auto manager = ProjectManager::getInstance();

    if (std::dynamic_pointer_cast<ElementTransform>(element)) {
        if (text.isEmpty()) {
            // A blank name is no name: the row shows the cluster's own again.
            if (item->text() != element->getName()) {
                item->setText(element->getName());
            }
            return;
        }
        element->setName(text);
        updateInModel(element, true);
        return;
    }

    const auto scan = std::dynamic_pointer_cast<ElementScan>(element);
    // A blank text also skips the cluster check and the model update below.
    if (!scan || text.isEmpty()) {
        return;
    }
    if (text != scan->getName()) {
        const std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex();
        // The index is renamed first and the scan follows only on success, so the two names stay
        // equal. "Hall" is passed with the file name "Hall.zrd". A refusal, or having no index,
        // puts the old name back in the row.
        if (index && index->renameScan(scan->getScanID(), text, text + QStringLiteral(".zrd"))) {
            scan->setName(text);
            qDebug() << "Set new Name: " << text;
        } else {
            item->setText(scan->getName());
            StandardMessages::getInstance()->showMessage(kMessageRenameRefused, QApplication::activeWindow());
        }
    }

    const std::shared_ptr<Element> parent = scan->getParent();
    QStandardItem *parentItem = item->parent();
    // Membership is compared by name: a scan whose parent is "A" in a row under "B" is assigned to
    // "B". A row at the top level has no parent item and is left alone.
    if (parent && parentItem && parentItem->text() != parent->getName()) {
        // The row was dropped under another cluster.
        if (const auto registration = manager->getRegistrationElement()) {
            registration->assignScanToGroup(parentItem->text(), scan);
            manager->refreshScanColors();
        }
        // The row it came from goes.
        if (auto *clusters = qobject_cast<QClusterViewModel *>(model())) {
            clusters->updateElement(scan);
        }
    }
    updateInModel(scan, false);
}

// Judges the format but not the source; dragMoveEvent is stricter and wants this view as the
// source.
void QClusterTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    event->ignore();
    if (event->mimeData() && event->mimeData()->hasFormat(kItemListFormat)) {
        QAbstractItemView::dragEnterEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        qDebug() << "DragEnterEvent: MimeData not excepted: "
                 << (event->mimeData() ? event->mimeData()->formats() : QStringList());
    }
}

void QClusterTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    event->ignore();
    if (event->source() == this && event->mimeData() && event->mimeData()->hasFormat(kItemListFormat)) {
        QTreeView::dragMoveEvent(event);
        const QModelIndex index = indexAt(event->pos());
        // Checked after the base class, which may have accepted the event itself; the flags of the
        // item under the cursor have the last word.
        if (model() && (model()->flags(index) & Qt::ItemIsDropEnabled)) {
            event->accept();
        } else {
            event->ignore();
        }
    } else {
        qDebug() << "DragMoveEvent: MimeData not excepted: "
                 << (event->mimeData() ? event->mimeData()->formats() : QStringList());
    }
}

void QClusterTreeView::dropEvent(QDropEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(kItemListFormat)) {
        // Forces a move whatever action was proposed, so a modifier key does not turn the drop
        // into a copy.
        event->setDropAction(Qt::MoveAction);
        QAbstractItemView::dropEvent(event);
    } else {
        qDebug() << "DropEvent: MimeData not excepted: "
                 << (event->mimeData() ? event->mimeData()->formats() : QStringList());
    }
}
