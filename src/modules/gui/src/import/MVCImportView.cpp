/*
 * Drives the importer dock: it shows the project's elements as scan cards, a cluster tree and
 * three sortable tables, and hands manual table edits back to the project model. Elements enter
 * through updateElement and removeElement, which choose cards, tree or table by element type;
 * edits travel the other way, from the table delegates through onManualChange. Each table sits
 * behind a sort proxy, so an index from a view must be mapped to its source row before it selects
 * an element. clearViewBase empties the dock and makes a fresh import worker, and it needs the
 * models that setUpTables creates. The worker reports through setStatus and a queued finish
 * signal, and stopImport waits for its converter processes while still serving events.
 */
#include "import/MVCImportView.h"

#include "import/ImportHelper.h"
#include "import/MVCImportHelper.h"
#include "import/ScanRepresentationWidget.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/Styles.h"
#include "defs/ViewKinds.h"
#include "elements/Element.h"
#include "elements/ElementScan.h"
#include "registration/MVCRegistrationView.h"
#include "controller/MVCController2d.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementFeature.h"
#include "elements/ElementTransform.h"
#include "expander/QExpanderWidget.h"
#include "layout/KvoFileHandler.h"
#include "widgets/FileChooser.h"
#include "MainWindowServices.h"
#include "mvc/MVCModelBase.h"
#include "platform/TaskbarProgress.h"
#include "reader/ScanReaderPlugInManager.h"
#include "registration/QClusterTreeView.h"
#include "registration/QClusterViewModel.h"
#include "tables/ComboBoxTableItemDelegate.h"
#include "tables/DoublePrecTableItemDelegate.h"
#include "tables/FeatureTableModel.h"
#include "tables/PlaneTableModel.h"
#include "tables/ScanTableModel.h"
#include "tables/StringTableItemDelegate.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/WidgetInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaType>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QThread>

namespace {

// checkPassword switches between these: dark marks a first entry that is long enough but not yet
// repeated, red a rejected entry and green a confirmed pair. The two label styles dress the hint
// text in the same way.
const QString kStyleDark = QStringLiteral("QLineEdit{color: #F0F0F0; border: 1px solid #1e1e1e; border-radius: 5;}");
const QString kStyleRed = QStringLiteral("QLineEdit{color: #F0F0F0; border: 1px solid red; border-radius: 5;}");
const QString kStyleGreen = QStringLiteral("QLineEdit{color: #F0F0F0; border: 1px solid green; border-radius: 5;}");
const QString kLabelRed = QStringLiteral("QLabel{color: red; border: 1px solid red; border-radius: 5;}");
const QString kLabelGreen = QStringLiteral("QLabel{color: green; border: 1px solid green; border-radius: 5;}");

// Shows a cell and offers no editor.
class NotEditableItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // A view starts no editing when its delegate returns null, so these columns stay read-only
        // whatever the model's item flags allow.
        return nullptr;
    }
};

void setupTable(QTableView *view, QAbstractItemModel *source, QSortFilterProxyModel *proxy)
{
    proxy->setSourceModel(source);
    // With dynamic sorting off, a changed value does not move its row at once, so a row stays in
    // place while the user edits it.
    proxy->setDynamicSortFilter(false);
    // Column -1 makes the proxy's filter look at all columns instead of just one.
    proxy->setFilterKeyColumn(-1);
    view->setModel(proxy);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setVisible(true);
    view->setSortingEnabled(true);
}

// Both ends are included: from 2 to 3 covers two columns. The view does not take ownership of a
// delegate, so the caller must keep it alive; setUpTables does so by making the dock its parent.
void delegates(QTableView *view, int from, int to, QAbstractItemDelegate *delegate)
{
    for (int column = from; column <= to; ++column) {
        view->setItemDelegateForColumn(column, delegate);
    }
}

// Gives null when the row's item carries no widget or one of another class, so callers test the
// result before using it.
ScanRepresentationWidget *cardOf(const QListWidget *list, int row)
{
    return qobject_cast<ScanRepresentationWidget *>(list->itemWidget(list->item(row)));
}

} // namespace

MVCImportView::MVCImportView(QWidget *parent) : QDockWidget(parent)
{
    // Queued connections look up argument types by name, so the type has to be registered under
    // the spelling used in signal signatures.
    qRegisterMetaType<int64_t>("int64_t");
    ui.setupUi(this);
    setObjectName(QStringLiteral("Advanced Importer Dock"));
    setViewType(qvdefs::VIEW_ADVIMPORTER);
    setAcceptDrops(true);
    // Has to come after setupUi, which creates the table views, and before clearViewBase, which
    // uses the cluster-name and table models without testing them for null.
    setUpTables();

    ui.tabWidget->setCurrentIndex(0);
    ui.progressBar->setStyleSheet(qvdefs::ProgressBarStyle);
    ui.t_advanced->setWidget(ui.w_advanced);
    ui.t_advanced->setExpanded(false);
    ui.cb_maxerror->setCurrentIndex(2);
    ui.cb_cubesize->setCurrentIndex(1);
    ui.lw_scans->setContextMenuPolicy(Qt::CustomContextMenu);

    // Also creates the first import worker, so importHelper is set from here on. It runs before
    // the connections below are made.
    clearViewBase();

    // onAdvanced serves several widgets and tells them apart by sender(), so it does its work only
    // when called through a signal, not directly.
    connect(ui.cb_projectType, SIGNAL(currentIndexChanged(int)), this, SLOT(onAdvanced()));
    connect(ui.pb_add, &QPushButton::pressed, this, &MVCImportView::onAdvanced);
    connect(ui.pb_start, &QPushButton::pressed, this, &MVCImportView::onStart);
    connect(ui.lw_scans, &QListWidget::customContextMenuRequested, this, &MVCImportView::onContextMenuListViewRequest);
    ui.tv_cluster->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.tv_cluster, &QWidget::customContextMenuRequested, this, &MVCImportView::onContextMenuTreeViewRequest);

    ui.w_expandScans->setWidget(ui.tw_scans);
    ui.w_expandFeatures->setWidget(ui.tw_features);
    ui.w_expandPlanes->setWidget(ui.tw_planes);
    ui.w_expandScans->setExpanded(true);
    ui.tw_scans->show();
    ui.w_expandFeatures->setExpanded(true);
    ui.tw_features->show();
    ui.w_expandPlanes->setExpanded(false);
    ui.tw_planes->hide();
    ui.tw_scans->setContextMenuPolicy(Qt::CustomContextMenu);

    ui.label_pw_interaction->setEnabled(false);
    ui.l_pw->setEchoMode(QLineEdit::Password);
    ui.l_pw_valid_check->setEchoMode(QLineEdit::Password);
    ui.l_pw_valid_check->setEnabled(false);
    // Leaving l_pw runs the password check before onAdvanced.
    connect(ui.l_pw, &QLineEdit::textEdited, this, &MVCImportView::onAdvanced);
    connect(ui.l_pw, &QLineEdit::editingFinished, this, &MVCImportView::checkPassword);
    connect(ui.l_pw_valid_check, &QLineEdit::editingFinished, this, &MVCImportView::checkPassword);
    connect(ui.l_pw, SIGNAL(editingFinished()), this, SLOT(onAdvanced()));

    connect(ui.tw_scans, &QWidget::customContextMenuRequested, this, &MVCImportView::onContextMenuRequestScans);
    connect(ui.tw_scans, &QAbstractItemView::doubleClicked, this, &MVCImportView::onDoubleClicked);
    ui.tw_features->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.tw_planes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.tw_features, &QWidget::customContextMenuRequested, this, &MVCImportView::onContextMenuRequestFeatures);
    connect(ui.tw_planes, &QWidget::customContextMenuRequested, this, &MVCImportView::onContextMenuRequestFeatures);
    qvdefs::installDeadWheel(this);
}

MVCImportView::~MVCImportView()
{
    disconnect(this, nullptr, nullptr, nullptr);
    // getImportHelper hands out shared ownership, so the worker may outlive the dock. Cutting its
    // signals and its status link first keeps it from calling into a destroyed object.
    if (importHelper) {
        disconnect(importHelper.get(), nullptr, this, nullptr);
        CStatusAdapter::unlink(importHelper.get(), this);
    }
    tableScans.clear();
    importHelper.reset();
    CStatusAdapter::unlink(this, nullptr);
}

void MVCImportView::setUpTables()
{
    // Created first because the combo box delegate below receives it as its list of choices;
    // updateElement fills it with cluster names later.
    clusterNameModel = new QStandardItemModel(this);
    auto *readOnly = new NotEditableItemDelegate(this);
    auto *text = new StringTableItemDelegate(this);
    auto *clusters = new ComboBoxTableItemDelegate(this, clusterNameModel);
    auto *d4 = new DoublePrecTableItemDelegate(4, this);
    auto *d1 = new DoublePrecTableItemDelegate(1, this);
    // Built like d4, but e4 is the one connected to onManualChange. Edits in feature columns 10 to
    // 12 are therefore reported, while this function connects nothing for the d4 and d1 columns.
    auto *e4 = new DoublePrecTableItemDelegate(4, this);

    scanTableModel = new ScanTableModel(this);
    scanProxyModel = new QSortFilterProxyModel(this);
    setupTable(ui.tw_scans, scanTableModel, scanProxyModel);
    featureTableModel = new FeatureTableModel(this);
    featureProxyModel = new QSortFilterProxyModel(this);
    setupTable(ui.tw_features, featureTableModel, featureProxyModel);
    planeTableModel = new PlaneTableModel(this);
    planeProxyModel = new QSortFilterProxyModel(this);
    setupTable(ui.tw_planes, planeTableModel, planeProxyModel);

    ui.tw_scans->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.tw_scans->setItemDelegateForColumn(0, text);
    ui.tw_scans->setItemDelegateForColumn(1, clusters);
    delegates(ui.tw_scans, 2, 3, readOnly);
    delegates(ui.tw_scans, 4, 9, d4);
    delegates(ui.tw_scans, 10, 13, d1);
    delegates(ui.tw_scans, 14, 19, d4);

    ui.tw_features->setSelectionMode(QAbstractItemView::SingleSelection);
    // Columns 10 and 11 are hidden but still get the e4 delegate below, so showing them again
    // needs no further setup.
    ui.tw_features->setColumnHidden(10, true);
    ui.tw_features->setColumnHidden(11, true);
    ui.tw_features->setItemDelegateForColumn(0, text);
    delegates(ui.tw_features, 1, 2, readOnly);
    delegates(ui.tw_features, 3, 6, d1);
    delegates(ui.tw_features, 7, 9, d4);
    delegates(ui.tw_features, 10, 12, e4);
    ui.tw_features->setItemDelegateForColumn(13, readOnly);

    ui.tw_planes->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.tw_planes->setItemDelegateForColumn(0, text);
    ui.tw_planes->setItemDelegateForColumn(1, readOnly);
    delegates(ui.tw_planes, 2, 5, d4);

    // A QModelIndex is valid only for the moment. The direct connection runs the slot inside the
    // delegate's signal, before the model can change and leave the index pointing at another row.
    connect(text, &StringTableItemDelegate::valueChanged, this, &MVCImportView::onManualChange, Qt::DirectConnection);
    connect(e4, &DoublePrecTableItemDelegate::valueChanged, this, &MVCImportView::onManualChange, Qt::DirectConnection);
    connect(clusters, &ComboBoxTableItemDelegate::valueChanged, this, &MVCImportView::onManualChange,
            Qt::DirectConnection);
}

QList<ScanRepresentationWidget *> MVCImportView::cards() const
{
    QList<ScanRepresentationWidget *> list;
    for (int row = 0; row < ui.lw_scans->count(); ++row) {
        // Rows without a card are left out, so a position in this list need not equal the row in
        // lw_scans. Code that needs the row itself walks lw_scans instead.
        if (ScanRepresentationWidget *card = cardOf(ui.lw_scans, row)) {
            list << card;
        }
    }
    return list;
}

void MVCImportView::clearViewBase()
{
    // Collected before the list is cleared, because without the items there is no way left to
    // reach the cards that qDeleteAll frees below.
    const QList<ScanRepresentationWidget *> old = cards();
    ui.lw_scans->clear();
    ui.l_unimportednum->clear();
    ui.le_output->clear();
    ui.pb_add->setEnabled(true);
    ui.pb_start->setEnabled(false);
    if (auto *tree = qobject_cast<QStandardItemModel *>(ui.tv_cluster->model())) {
        tree->clear();
    }
    qDeleteAll(old);
    clusterNameModel->clear();
    standardLayoutFiles.clear();
    // Someone may still hold the old worker through getImportHelper. After this block, a finish it
    // emits no longer starts onFinished and its status no longer moves the progress bar of the
    // cleared dock.
    if (importHelper) {
        disconnect(importHelper.get(), &MVCImportHelper::finished, this, nullptr);
        CStatusAdapter::unlink(importHelper.get(), this);
    }
    importHelper = std::make_shared<MVCImportHelper>();
    // The finish reaches the dock after the emitting call has returned.
    connect(importHelper.get(), &MVCImportHelper::finished, this, &MVCImportView::onFinished, Qt::QueuedConnection);
    addedFilesFolders.clear();
    tableScans.clear();
    scanTableModel->removeRows(0, scanTableModel->rowCount());
    featureTableModel->removeRows(0, featureTableModel->rowCount());
    planeTableModel->removeRows(0, planeTableModel->rowCount());
}

void MVCImportView::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    // Null as long as the tree view has no cluster model, which is why each use below is guarded.
    auto *tree = qobject_cast<QClusterViewModel *>(ui.tv_cluster->model());
    const int type = element->getType();
    switch (type) {
    case qvdefs::TYPE_REGISTRATION:
        applyRegistrationStd(std::dynamic_pointer_cast<ElementRegistration>(element));
        break;
    case qvdefs::TYPE_SPHERE:
    case qvdefs::TYPE_TARGET:
    case qvdefs::TYPE_POINT:
    case qvdefs::TYPE_GEODETIC:
    case qvdefs::TYPE_PLANE: {
        // Planes have a table of their own; the other four kinds share the feature table.
        ElementTableModel *table = type == qvdefs::TYPE_PLANE ? static_cast<ElementTableModel *>(planeTableModel)
                                                              : static_cast<ElementTableModel *>(featureTableModel);
        if (table) {
            table->updateElement(element);
        }
        // The scan's row shows its feature count.
        const std::shared_ptr<Element> parent = element->getParent();
        if (scanTableModel && parent && parent->getType() == qvdefs::TYPE_SCAN) {
            scanTableModel->updateElement(parent);
        }
        break;
    }
    case qvdefs::TYPE_TRANSFORM: {
        const auto group = std::dynamic_pointer_cast<ElementTransform>(element);
        // Groups with any flag set are passed over: they reach neither the tree nor the list of
        // cluster names.
        if (!group || group->getFlags() != 0) {
            break;
        }
        if (tree) {
            tree->updateElement(element);
        }
        // A name enters the list once. A second group with the same name, or a repeated report of
        // the same group, finds its row here and changes nothing.
        if (clusterNameModel && clusterNameModel->findItems(element->getName(), Qt::MatchExactly, 0).isEmpty()) {
            if (MVCController2d *controller = ProjectManager::getInstance()->getMVCController2d()) {
                controller->clearSelection();
            }
            qDebug().noquote() << "MVCImportView: Add ClusterName to ComboModel: ->" + element->getName() + "<-";
            clusterNameModel->appendRow(new QStandardItem(element->getName()));
            clusterNameModel->sort(0, Qt::AscendingOrder);
        }
        break;
    }
    case qvdefs::TYPE_SCAN: {
        const auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        if (!scan) {
            break;
        }
        const std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile();
        if (qvp) {
            ui.le_output->setText(qvp->getPath());
        }
        const auto cluster = std::dynamic_pointer_cast<ElementTransform>(scan->getParent());
        if (!cluster || cluster->getFlags() != 0) {
            qDebug() << "Unimported scans has no cluster ... we have to fix this in the future";
        }
        if (tree) {
            tree->updateElement(scan);
        }
        // Virtual scans (and higher bits) get no card.
        if ((scan->getRegStatus() >> 7) != 0) {
            return;
        }
        ScanRepresentationWidget *card = findCardOf(scan);
        if (!card) {
            auto *item = new QListWidgetItem();
            card = new ScanRepresentationWidget(this);
            card->scanElement = scan;
            // The list does not take a row's height from the widget placed in it, so the item must
            // carry the card's size itself.
            item->setSizeHint(card->sizeHint());
            // The row is worked out while the new card is still outside the list. The item must be
            // inserted before setItemWidget, which works only on an item that belongs to the list.
            ui.lw_scans->insertItem(getCardInsertRow(scan), item);
            ui.lw_scans->setItemWidget(item, card);
            // The card's fields are the only ones added after the dock was
            // made: they alone are guarded, not the whole dock again at
            // every element the model reports.
            qvdefs::installDeadWheel(card);
        }
        if (qvp) {
            ui.le_output->setText(qvp->getPath());
        }
        card->updateGUI(scan);
        if (scanTableModel && scan->isRectLinear() && scan->getRegStatus() >= 0) {
            scanTableModel->updateElement(scan);
            // Known scans only get their row refreshed; the column width is recalculated just for
            // a scan id that is new to the map, not at every report.
            if (!tableScans.contains(int(scan->getScanID()))) {
                tableScans.insert(int(scan->getScanID()), scan);
                ui.tw_scans->resizeColumnToContents(0);
            }
        }
        break;
    }
    default:
        break;
    }
}

ScanRepresentationWidget *MVCImportView::findCardOf(const std::shared_ptr<Element> &scan) const
{
    for (ScanRepresentationWidget *card : cards()) {
        // Compares the object, not the name as findScanCard does, so two scans with equal names
        // keep separate cards.
        if (card->scanElement.get() == scan.get()) {
            return card;
        }
    }
    return nullptr;
}

void MVCImportView::applyRegistrationStd(std::shared_ptr<ElementRegistration> registration)
{
    if (!featureTableModel || !registration) {
        return;
    }
    featureTableModel->setGeodeticAccuracy(registration->getGeodeticStd());
    featureTableModel->setTargetAccuracy(registration->getTargetStd());
    featureTableModel->setSphereAccuracy(registration->getSphereStd());
    featureTableModel->setPointAccuracy(registration->getPointStd());
    QList<std::shared_ptr<Element>> features = featureTableModel->getElements();
    if (planeTableModel) {
        features << planeTableModel->getElements();
    }
    for (const std::shared_ptr<Element> &element : qAsConst(features)) {
        const auto feature = std::dynamic_pointer_cast<ElementFeature>(element);
        if (!feature) {
            continue;
        }
        // Stays -1 for a type without a deviation of its own, and the test for sigma >= 0 then
        // leaves that covariance alone.
        double sigma = -1;
        int size = 3;
        switch (feature->getType()) {
        case qvdefs::TYPE_GEODETIC:
            sigma = registration->getGeodeticStd();
            break;
        case qvdefs::TYPE_TARGET:
            sigma = registration->getTargetStd();
            break;
        case qvdefs::TYPE_SPHERE:
            sigma = registration->getSphereStd();
            break;
        case qvdefs::TYPE_POINT:
            sigma = registration->getPointStd();
            break;
        case qvdefs::TYPE_PLANE:
            // Planes have no deviation of their own here: they borrow the one for points, but with
            // a 4 by 4 matrix where the other kinds use 3 by 3.
            sigma = registration->getPointStd();
            size = 4;
            break;
        default:
            break;
        }
        // A fitted or stored covariance stays: only the a-priori default
        // follows the registration's standard deviations.
        if (sigma >= 0 && feature->isCovarianceDefault()) {
            // The deviation is squared into a variance on the diagonal, with zeros elsewhere:
            // 0.002 gives 0.000004 three times, or four times for a plane.
            feature->setDefaultCovariance(cv::Mat_<double>(cv::Mat_<double>::eye(size, size) * (sigma * sigma)));
        }
        // Runs for every feature, including those whose covariance was kept, so that all rows are
        // refreshed. It takes the feature branch of updateElement and so does not lead back here.
        updateElement(feature);
    }
}

void MVCImportView::onDoubleClicked(QModelIndex index)
{
    if (index.model() != scanProxyModel || index.column() != 3) {
        return;
    }
    const int row = scanProxyModel->mapToSource(index).row();
    // The element list is read with the source row, so its order must match the rows of the table
    // model. value() returns null for a row outside the list, which the next test catches.
    const auto scan = std::dynamic_pointer_cast<ElementScan>(scanTableModel->getElements().value(row));
    if (!scan) {
        return;
    }
    if (auto *editor = dynamic_cast<MVCRegistrationView *>(
            ProjectManager::getInstance()->getSingletonView(qvdefs::VIEW_REG_SPLIT))) {
        editor->setScanSelection(scan, nullptr);
    }
}

void MVCImportView::removeElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    const int type = element->getType();
    if (type == qvdefs::TYPE_SCAN) {
        for (int row = 0; row < ui.lw_scans->count(); ++row) {
            ScanRepresentationWidget *card = cardOf(ui.lw_scans, row);
            if (card && card->scanElement.get() == element.get()) {
                card->scanElement.reset();
                // takeItem gives up ownership of the item, so it is deleted here, and the card is
                // deleted separately. The loop must end afterwards because the following rows have
                // moved up by one.
                delete ui.lw_scans->takeItem(row);
                delete card;
                break;
            }
        }
        if (const auto scan = std::dynamic_pointer_cast<ElementScan>(element)) {
            tableScans.remove(int(scan->getScanID()));
        }
        scanTableModel->removeElement(element);
    } else if (type == qvdefs::TYPE_PLANE) {
        planeTableModel->removeElement(element);
        const std::shared_ptr<Element> parent = element->getParent();
        if (parent && parent->getType() == qvdefs::TYPE_SCAN) {
            scanTableModel->updateElement(parent);
        }
    } else if (type == qvdefs::TYPE_SPHERE || type == qvdefs::TYPE_TARGET || type == qvdefs::TYPE_POINT ||
               type == qvdefs::TYPE_GEODETIC) {
        featureTableModel->removeElement(element);
        const auto parent = std::dynamic_pointer_cast<ElementScan>(element->getParent());
        // Refreshes the parent only if it is recorded in tableScans, that is, if updateElement has
        // entered it in the scan table.
        if (parent && tableScans.contains(int(parent->getScanID()))) {
            scanTableModel->updateElement(parent);
        }
    }
    if (auto *tree = qobject_cast<QClusterViewModel *>(ui.tv_cluster->model())) {
        tree->removeElement(element);
    }
}

int MVCImportView::countScansWithStatus(int bits) const
{
    int n = 0;
    for (const ScanRepresentationWidget *card : cards()) {
        // One common bit is enough: with bits 6, statuses 2 and 4 both count and 1 does not. Cards
        // without a scan are ignored.
        if (card->scanElement && (card->scanElement->getRegStatus() & bits)) {
            ++n;
        }
    }
    return n;
}

ScanRepresentationWidget *MVCImportView::findScanCard(const QString &name) const
{
    for (ScanRepresentationWidget *card : cards()) {
        // An exact, case-sensitive comparison; if several cards share the name, the first in list
        // order is returned.
        if (card->scanElement && card->scanElement->getName() == name) {
            return card;
        }
    }
    return nullptr;
}

// Walks up from the end of the list until it meets a scan that sorts before the new one. With A,
// C, D in the list and a new B, D sets the row to 2, C sets it to 1, and A stops the walk, so B
// goes to row 1. An equal name does not stop it, so the new card lands above its namesake. An
// empty list or a null scan gives row 0.
int MVCImportView::getCardInsertRow(std::shared_ptr<Element> scan) const
{
    const int count = ui.lw_scans->count();
    if (count == 0 || !scan) {
        return 0;
    }
    const auto newScan = std::dynamic_pointer_cast<ElementScan>(scan);
    auto before = [&](const std::shared_ptr<ElementScan> &existing) {
        if (sortByName) {
            return existing->getName() < scan->getName();
        }
        return existing->getScanID() < (newScan ? newScan->getScanID() : 0);
    };
    int row = count;
    for (int i = count - 1; i >= 0; --i) {
        const ScanRepresentationWidget *card = cardOf(ui.lw_scans, i);
        // A card without a scan has no sort key, so it neither stops the walk nor changes the row
        // found so far.
        if (!card || !card->scanElement) {
            continue;
        }
        if (before(card->scanElement)) {
            break;
        }
        row = i;
    }
    return row;
}

void MVCImportView::onManualChange(QModelIndex index)
{
    const QAbstractItemModel *owner = index.model();
    ElementTableModel *table = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    const char *what = nullptr;
    // The view hands out indexes of its proxy, so the index's model tells which of the three
    // tables was edited. An index from any other model is ignored.
    if (owner == featureProxyModel) {
        table = featureTableModel;
        proxy = featureProxyModel;
        what = "Manual change on FeatureProxyModel ";
    } else if (owner == planeProxyModel) {
        table = planeTableModel;
        proxy = planeProxyModel;
        what = "Manual change on PlaneProxyModel ";
    } else if (owner == scanProxyModel) {
        table = scanTableModel;
        proxy = scanProxyModel;
        what = "Manual change on ScanProxyModel ";
    } else {
        return;
    }
    const int row = proxy->mapToSource(index).row();
    const std::shared_ptr<Element> element = table->getElements().value(row);
    if (!element) {
        return;
    }
    if (MVCModelBase *projectModel = ProjectManager::getInstance()->getMVCModel()) {
        projectModel->updateElement(element, false);
    }
    qDebug().noquote() << what + element->getName();
}

void MVCImportView::onViewChange(int viewmode)
{
    ui.tabWidget->setCurrentIndex(viewmode);
    // Repeated at each switch to this tab, so that groups added since the last visit are opened
    // too.
    if (viewmode == 1) {
        ui.tv_cluster->expandAll();
    }
}

bool MVCImportView::stopImport()
{
    // Cleared before the wait, because processEvents below may deliver the worker's queued finish;
    // by then the flag is already down.
    runPending = false;
    ui.pb_start->setEnabled(false);
    importHelper->stopImport();
    // Returns only when no converter process is left. Serving events keeps the window responsive
    // and lets the ends of the processes be noticed, and the short sleep keeps the loop from using
    // a full processor core.
    while (!importHelper->getConverterProcesses().isEmpty()) {
        QCoreApplication::processEvents();
        QThread::msleep(25);
    }
    // The link is cut before the bar is reset, otherwise a late report from the worker could
    // overwrite the empty status.
    CStatusAdapter::unlink(importHelper.get(), this);
    setStatus(QString(), 0, 1);
    ui.pb_start->setText(tr("Start import"));
    ui.pb_add->setEnabled(true);
    ui.w_advanced->setEnabled(true);
    ui.lw_scans->setEnabled(true);
    ui.pb_start->setEnabled(true);
    // The layouts are removed only as a complete set of three; with any other count they stay.
    if (standardLayoutFiles.size() == 3) {
        for (const QString &layout : qAsConst(standardLayoutFiles)) {
            KvoFileHandler::removeKVOProject(layout, true);
        }
    }
    return true;
}

void MVCImportView::setStatus(QString text, float progress, float maximum)
{
    CStatusAdapter::setStatus(text, progress, maximum);
    // The maximum goes first, because a progress bar ignores a value outside its current range: 8
    // would be lost while the maximum is still 5. Fractions are cut off here, so 2.75 of 10 shows
    // as 2.
    ui.progressBar->setMaximum(int(maximum));
    ui.progressBar->setValue(int(progress));
    ui.progressBar->setFormat(text);
    MainWindowServices *window = ProjectManager::getInstance()->getWindowServices();
    TaskbarProgress *taskbar = window ? window->getTaskbarProgress() : nullptr;
    if (!taskbar) {
        return;
    }
    // Scaling by 100 keeps two decimals for the taskbar: 2.75 of 10 becomes 275 of 1000. Zero or a
    // negative value, such as the default of SetProgressStatus, hides the taskbar progress.
    if (progress > 0) {
        taskbar->setValue(int(progress * 100));
        taskbar->setMaximum(int(maximum * 100));
        taskbar->setVisible(true);
    } else {
        taskbar->setVisible(false);
    }
}

void MVCImportView::SetProgressStatus(QString text, float value, float max)
{
    setStatus(text, value, max);
}

// Works in two steps, chosen by the field that was left. The first field disables the start
// button, empties the repeat field and, from four characters on, stores the password and opens the
// repeat field. The repeat field then compares both texts, and a match enables start. An empty
// password ends the check at once.
void MVCImportView::checkPassword()
{
    if (ui.l_pw->text().isEmpty()) {
        return;
    }
    QObject *from = sender();
    if (from == ui.l_pw) {
        ui.pb_start->setEnabled(false);
        // A changed password needs a new confirmation. Clearing by code does not emit
        // editingFinished, so this does not start the check again.
        ui.l_pw_valid_check->clear();
        if (ui.l_pw->text().size() >= 4) {
            ui.l_pw->setStyleSheet(kStyleDark);
            ProjectManager::getInstance()->setPassword(ui.l_pw->text());
            ui.l_pw_valid_check->setEnabled(true);
            ui.label_pw_interaction->setEnabled(false);
            return;
        }
        ui.l_pw->setStyleSheet(kStyleRed);
        ui.label_pw_interaction->setStyleSheet(kLabelRed);
        ui.label_pw_interaction->setEnabled(true);
        ui.label_pw_interaction->setText(tr("Password needs atleast\n4 characters."));
        ui.label_pw_interaction->setWordWrap(true);
    } else if (from == ui.l_pw_valid_check) {
        if (ui.l_pw->text() != ui.l_pw_valid_check->text()) {
            ui.label_pw_interaction->setEnabled(true);
            ui.label_pw_interaction->setStyleSheet(kLabelRed);
            ui.label_pw_interaction->setText(tr("Passwords not\nmatching."));
            ui.l_pw_valid_check->setStyleSheet(kStyleRed);
        } else {
            ui.l_pw->setStyleSheet(kStyleGreen);
            ui.l_pw_valid_check->setStyleSheet(kStyleGreen);
            ui.pb_start->setEnabled(true);
            ui.label_pw_interaction->setEnabled(true);
            ui.label_pw_interaction->setStyleSheet(kLabelGreen);
            ui.label_pw_interaction->setText(tr("Passwords match.\n"));
        }
        ui.label_pw_interaction->setWordWrap(true);
    }
}

void MVCImportView::onAdvanced()
{
    QObject *from = sender();
    if (from == ui.pb_add) {
        const QString folder = ConfigFileHandler::getInstance()->getQString(QStringLiteral("ScanSourcePath"), QString());
        const QStringList files = filechooser::openFiles(ui.lw_scans, QString(), folder,
                                                         ScanReaderPlugInManager::getInstance()->getImportFilter());
        // An empty list means that the dialog was cancelled.
        if (files.isEmpty()) {
            qDebug() << "QFileDialog ... abort";
        } else {
            onAddFiles(files);
        }
    }
    if (from == ui.cb_projectType) {
        onChangeProjectType(ui.cb_projectType->currentIndex());
        if (const std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile()) {
            qvp->setProjectType(ui.cb_projectType->currentIndex());
            qDebug() << "To Project Type: " << QvpFileHandler::projectTypeName(qvp->getProjectType());
            qvp->save(qvp->getPath());
        }
    }
    if (from == ui.l_pw) {
        // Import without a password stays possible: an empty field enables start, while any text
        // disables it until checkPassword finds a matching repeat.
        ui.pb_start->setEnabled(ui.l_pw->text().isEmpty());
    }
}

void MVCImportView::onChangeProjectType(int index)
{
    // The blockers keep the two boxes from announcing the preset choices as changes, and they
    // release the signals when the function returns.
    const QSignalBlocker blockError(ui.cb_maxerror);
    const QSignalBlocker blockCube(ui.cb_cubesize);
    const struct {
        int maxError;
        // The row is the project type and the numbers are positions in the two combo boxes, not
        // the values shown there. Type 1 selects entry 3 for the maximum error and entry 2 for the
        // cube size.
        int cubeSize;
    } presets[] = {{0, 0}, {3, 2}, {5, 4}, {6, 5}, {3, 3}, {3, 4}};
    // Also covers -1, which a combo box reports when nothing is selected; the options then stay as
    // they are. Valid types are 0 to 5.
    if (index < 0 || index >= int(sizeof(presets) / sizeof(presets[0]))) {
        return;
    }
    ui.cb_maxerror->setCurrentIndex(presets[index].maxError);
    ui.cb_cubesize->setCurrentIndex(presets[index].cubeSize);
    // Only type 4 sets these two limits; the other types leave both fields untouched.
    if (index == 4) {
        ui.sp_las_maxintensity->setValue(255);
        ui.sp_las_maxcolor->setValue(255);
    }
}

// The choices for maximum error and cube size repeat those of the constructor, so a new default
// has to be entered in both places. They also replace the preset of the project type: after type 2
// has set 5 and 4, a reset puts back 2 and 1, while the project type itself stays.
void MVCImportView::resetImportGUIValues()
{
    ui.sp_shiftX->setValue(0);
    ui.sp_shiftY->setValue(0);
    ui.sp_shiftZ->setValue(0);
    ui.sb_scalefac->setValue(1);
    ui.cb_maxerror->setCurrentIndex(2);
    ui.cb_orderRowCol->setCurrentIndex(0);
    ui.cb_xyzseparator->setCurrentIndex(0);
    ui.cb_unit->setCurrentIndex(0);
    ui.cb_cubesize->setCurrentIndex(1);
    ui.cb_flipscanH->setChecked(false);
    ui.cb_flipscanV->setChecked(false);
    ui.cb_rieglPOP->setChecked(false);
    ui.sp_zf_minintensity->setValue(0);
    ui.sp_zf_maxintensity->setValue(4000000);
    ui.sp_zf_mindist->setValue(0);
    ui.sp_zf_maxdist->setValue(100);
    ui.sp_zf_singlenum->setValue(1);
    ui.sp_zf_singledist->setValue(0.5);
    ui.sp_zf_overload->setValue(4000000);
    ui.sp_las_minintensity->setValue(0);
    ui.sp_las_maxintensity->setValue(65535);
}

void MVCImportView::showEvent(QShowEvent *event)
{
    const std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile();
    if (!qvp) {
        return;
    }
    // If the stored type differs from the one shown, this emits currentIndexChanged. onAdvanced
    // then applies that type's presets and saves the project file, so merely showing the dock can
    // write to it.
    ui.cb_projectType->setCurrentIndex(qvp->getProjectType());
    QDockWidget::showEvent(event);
}

// Neither stops an import nor clears the dock; those tasks belong to stopImport and clearViewBase.
void MVCImportView::closeEvent(QCloseEvent *event)
{
    qDebug() << "MVCImportView::closeEvent";
    QDockWidget::closeEvent(event);
}
