// The transform calculator window: its tables, their filling and editing,
// the unit of the numbers, the context menu, copying and the button rules.
#include "registration/TransformCalculator.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "dialogs/CoordFileImportDialog.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "export/KvoExportText.h"
#include "widgets/FileChooser.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "tables/DoublePrecTableItemDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>

namespace {

// Sorts the tables by value: numbers as numbers (9 before 10, -20 before
// -3), names in natural order (P2 before P10).
class ValueSortProxy : public QSortFilterProxyModel
{
public:
    explicit ValueSortProxy(QObject *parent) : QSortFilterProxyModel(parent)
    {
        // The collator's numeric mode needs a language: the C locale has
        // none, so it sorts as English there.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        collator = QCollator(locale);
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

protected:
    // Gives the order numbers, then texts, then empty cells; for example 2, 10, P2, P10 and an
    // empty cell last. A descending sort turns the whole order round, empty cells included.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QString a = left.data(sortRole()).toString();
        const QString b = right.data(sortRole()).toString();
        bool aNumber = false, bNumber = false;
        const double x = a.toDouble(&aNumber);
        const double y = b.toDouble(&bNumber);
        if (aNumber && bNumber) {
            return x < y;
        }
        // Numbers before texts, empty cells last.
        if (aNumber != bNumber) {
            return aNumber;
        }
        // Neither cell is a number at this point. If exactly one of them is empty, the filled one
        // is the smaller.
        if (a.isEmpty() != b.isEmpty()) {
            return b.isEmpty();
        }
        return collator.compare(a, b) < 0;
    }

private:
    QCollator collator;
};

// Makes the empty fifth cell of a point row. The caller owns it until the row is appended to a
// model.
QStandardItem *readOnlyFiller()
{
    auto *item = new QStandardItem();
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// The order matters: the models must exist before the unit is applied, since that writes their
// headers, and before the selection signals are connected, since setting a model gives a view a
// new selection model.
TransformCalculator::TransformCalculator(QMdiSubWindow *parent) : QWidget(parent)
{
    ui.setupUi(this);
    setViewType(WTYPE_TRANSFORM);
    for (QTableView *table : {ui.tw_refxyz, ui.tw_scanxyz, ui.tw_delta}) {
        table->setSortingEnabled(true);
    }
    ui.cb_Helmert->hide();

    delegate = new DoublePrecTableItemDelegate(4, this);
    delegate->setEditable(true);
    // Columns 1 to 3 are X, Y and Z; the ID in column 0 keeps the default text editor. Views do
    // not take ownership of a delegate, so one object parented to this window can serve both
    // tables.
    for (int column = 1; column <= 3; ++column) {
        ui.tw_refxyz->setItemDelegateForColumn(column, delegate);
        ui.tw_scanxyz->setItemDelegateForColumn(column, delegate);
    }

    // Builds one table's chain of item model, sorting proxy and view. The caller gets the model as
    // the result and the proxy through the reference; both belong to the window. From here on a
    // row number in a view is a proxy row and has to be mapped before it is used on the model.
    auto makeModel = [this](const char *name, QSortFilterProxyModel *&proxy, QTableView *table) {
        auto *model = new QStandardItemModel(this);
        model->setObjectName(QString::fromLatin1(name));
        proxy = new ValueSortProxy(this);
        proxy->setSourceModel(model);
        table->setModel(proxy);
        // Model order until the user clicks a header.
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        proxy->sort(-1);
        return model;
    };
    refModel = makeModel("Ref Model", refProxy, ui.tw_refxyz);
    scanModelPtr = makeModel("Scan Model", scanProxy, ui.tw_scanxyz);
    // An edited number is kept as the tables write numbers, so that copies
    // and the protocol read what the window shows.
    connect(refModel, &QStandardItemModel::itemChanged, this, &TransformCalculator::normaliseEdited);
    connect(scanModelPtr, &QStandardItemModel::itemChanged, this, &TransformCalculator::normaliseEdited);
    deltaModel = makeModel("Delta Model", deltaProxy, ui.tw_delta);

    element = newElement();

    ui.l_newProject->hide();
    ui.cb_transformationType->setCurrentIndex(METHOD_3D);

    std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    connect(config.get(), &ConfigFileHandler::propertyChange, this, &TransformCalculator::updateMetric);
    // Run once by hand because the signal reports later changes only. This call also sets the
    // first header labels.
    updateMetric(QStringLiteral("GlobalUnit"), config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter")));

    connect(ui.pb_refxyz, &QPushButton::pressed, this, &TransformCalculator::onImportReference);
    connect(ui.pb_updatepoints, &QPushButton::pressed, this, &TransformCalculator::onImportPoint3D);
    connect(ui.pb_find, &QPushButton::pressed, this, &TransformCalculator::onFindConstellation);
    connect(ui.pb_calc, &QPushButton::pressed, this, &TransformCalculator::onCalculate);
    for (QPushButton *button : {ui.pb_clear, ui.pb_ref_up, ui.pb_ref_do, ui.pb_hp_up, ui.pb_hp_do}) {
        connect(button, &QPushButton::pressed, this, &TransformCalculator::onGui);
    }
    connect(ui.pb_align, &QPushButton::pressed, this, &TransformCalculator::onApply);
    // Connected after the initial method was chosen above, so that choice does not run onGui().
    connect(ui.cb_transformationType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TransformCalculator::onGui);
    connect(ui.tw_refxyz->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransformCalculator::onSelChanged);
    connect(ui.tw_scanxyz->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransformCalculator::onSelChanged);

    for (QTableView *table : {ui.tw_refxyz, ui.tw_scanxyz}) {
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(table, &QWidget::customContextMenuRequested, this, &TransformCalculator::onContextMenuRequest);
    }
    // Only the scan table has the filter, so the special row copy in eventFilter() works there and
    // not in the other tables.
    ui.tw_scanxyz->installEventFilter(this);

    // Fills the scan table from the project at once and sets the Find and Calculate buttons to
    // match the row counts.
    onImportPoint3D();
}

TransformCalculator::~TransformCalculator()
{
    element.reset();
    applied.reset();
}

void TransformCalculator::clearViewBase() {}

// Changes to project elements do not reach the tables. These hold copies of the coordinates, read
// when onImportPoint3D() runs.
void TransformCalculator::updateElement(std::shared_ptr<Element>) {}

void TransformCalculator::removeElement(std::shared_ptr<Element>) {}

// Prefers the window's own model and falls back to the one of the project manager.
// onImportPoint3D() tests the result and works with an empty element list if it is null.
MVCModelBase *TransformCalculator::projectModel()
{
    if (MVCModelBase *own = getModel()) {
        return own;
    }
    return ProjectManager::getInstance()->getMVCModel();
}

// Returns null if the factory does not deliver an ElementTransform, which is why the users of the
// element member test it first.
std::shared_ptr<ElementTransform> TransformCalculator::newElement()
{
    auto created = std::dynamic_pointer_cast<ElementTransform>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_TRANSFORM));
    if (created) {
        ProjectManager::getInstance()->initElement(created);
    }
    return created;
}

QSortFilterProxyModel *TransformCalculator::proxyOf(QTableView *view) const
{
    return qobject_cast<QSortFilterProxyModel *>(view ? view->model() : nullptr);
}

// Rounding can leave a minus sign on zero: -0.00001 with 4 decimals becomes "-0.0000", which reads
// back as zero, so the sign is dropped. "-0.5000" keeps its sign.
QString TransformCalculator::fixedText(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0) {
        text.remove(0, 1);
    }
    return text;
}

QString TransformCalculator::formatNumber(double meters) const
{
    return fixedText(qvdefs::meter2Unit(meters, unit, 1), qvdefs::unitPrec(4, unit, 1));
}

// The counterpart of formatNumber(). It reads the displayed text, so the result has the rounding
// of the table and not the precision of the imported point. A missing cell or a text that is no
// number counts as 0.
double TransformCalculator::cellMeters(QStandardItemModel *model, int row, int column) const
{
    const QStandardItem *item = model->item(row, column);
    return qvdefs::unit2Meter(item ? item->text().toDouble() : 0.0, unit, 1);
}

// setText() raises itemChanged again and leads back here. The cell then holds a string instead of
// a double, so the second call does nothing and the recursion ends.
void TransformCalculator::normaliseEdited(QStandardItem *item)
{
    // The number editor stores a double; the tables hold text.
    if (item && item->column() >= 1 && item->column() <= 3 &&
        item->data(Qt::EditRole).userType() == QMetaType::Double) {
        item->setText(fixedText(item->data(Qt::EditRole).toDouble(), qvdefs::unitPrec(4, unit, 1)));
    }
}

// Each table gets five labels, the last one empty for the filler column. In the delta table column
// 0 is a length as well and carries the unit, whereas in the point tables it is the ID.
void TransformCalculator::setHeaders()
{
    const QString suffix = QStringLiteral(" [") + qvdefs::unit2shortQString(unit, 1) + QStringLiteral("]");
    const QStringList points = {QStringLiteral("ID"), QStringLiteral("X") + suffix, QStringLiteral("Y") + suffix,
                                QStringLiteral("Z") + suffix, QString()};
    refModel->setHorizontalHeaderLabels(points);
    scanModelPtr->setHorizontalHeaderLabels(points);
    deltaModel->setHorizontalHeaderLabels({QStringLiteral("Delta") + suffix, QStringLiteral("dX") + suffix,
                                           QStringLiteral("dY") + suffix, QStringLiteral("dZ") + suffix, QString()});
}

// Replaces the whole content of a table. The points come in metres and are written in the current
// unit, and names belong to points by position in the two lists.
void TransformCalculator::setTablePoints(QStandardItemModel *model, const QList<cv::Mat_<double>> &points,
                                         const QStringList &names)
{
    qDebug().noquote() << "Set Points xyz: " << points.size() << " for table " << model->objectName();
    model->removeRows(0, model->rowCount());
    for (int i = 0; i < points.size(); ++i) {
        const cv::Mat_<double> &point = points.at(i);
        // value() returns an empty string past the end of the list, so a missing name is replaced
        // by the point's position: the third point without a name is shown as "2".
        const QString name = names.value(i);
        QList<QStandardItem *> row;
        row << new QStandardItem(name.isEmpty() ? QString::number(i) : name);
        for (int k = 0; k < 3; ++k) {
            // Takes the first three components, so a homogeneous point with four works too. A
            // component that is missing becomes 0.
            const double value = point.total() > static_cast<size_t>(k) ? point(k) : 0.0;
            row << new QStandardItem(formatNumber(value));
        }
        row << readOnlyFiller();
        model->appendRow(row);
    }
}

// Exchanges two rows of the model by taking them out and putting them back, so the items survive
// with all their data. Equal or invalid row numbers leave the table as it is.
void TransformCalculator::swapTableRows(QStandardItemModel *model, int a, int b)
{
    const int rows = model ? model->rowCount() : 0;
    if (a == b || a < 0 || b < 0 || a >= rows || b >= rows) {
        return;
    }
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    // The order of the two moves matters. For rows A B C D with 1 and 3: D is taken out and
    // inserted at 1, giving A D B C; B has thereby slipped to low + 1 = 2, is taken from there and
    // inserted at 3, giving A D C B.
    model->insertRow(low, model->takeRow(high));
    model->insertRow(high, model->takeRow(low + 1));
}

// Both tables need at least three rows, whatever method is selected. The rule looks only at row
// counts, so it has to be applied again after rows were added or removed.
void TransformCalculator::applyFindCalculateRule()
{
    const bool enough = refModel->rowCount() >= 3 && scanModelPtr->rowCount() >= 3;
    ui.pb_find->setEnabled(enough);
    ui.pb_calc->setEnabled(enough);
}

// An empty motion matrix means that there is no transformation to apply. Other methods rely on
// this when they reset the motion to an empty matrix to make a result invalid.
void TransformCalculator::applyApplyRule()
{
    ui.pb_align->setEnabled(element && !element->getMotion().empty());
}

// The value sent with the signal is ignored and the setting read again from the configuration, so
// the constructor's direct call and a later change take the same path.
void TransformCalculator::updateMetric(QString key, QVariant)
{
    if (key != QLatin1String("GlobalUnit")) {
        return;
    }
    const qvdefs::UNITS newUnit = qvdefs::QString2Unit(
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter")));
    // The member unit must keep the old unit until all cells are converted, because it tells how
    // to read the present texts.
    if (newUnit != unit) {
        const int decimals = qvdefs::unitPrec(4, newUnit, 1);
        auto convert = [&](QStandardItemModel *model, int firstColumn) {
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = firstColumn; column <= 3; ++column) {
                    if (QStandardItem *item = model->item(row, column)) {
                        const double meters = qvdefs::unit2Meter(item->text().toDouble(), unit, 1);
                        // This raises itemChanged while unit is still the old one.
                        // normaliseEdited() leaves the cell alone because it holds a string.
                        item->setText(fixedText(qvdefs::meter2Unit(meters, newUnit, 1), decimals));
                    }
                }
            }
        };
        convert(refModel, 1);
        convert(scanModelPtr, 1);
        // The delta table starts at column 0, which is a length there. In the two point tables
        // that column is the ID and must not be converted.
        convert(deltaModel, 0);
        for (QTableView *table : {ui.tw_refxyz, ui.tw_scanxyz, ui.tw_delta}) {
            table->resizeColumnsToContents();
        }
    }
    unit = newUnit;
    // Done even if the unit is unchanged, since the first call from the constructor has to create
    // the labels in any case.
    setHeaders();
}

// Collects the elements of the ticked kinds in the order of the array below, which is then the
// order of the rows.
void TransformCalculator::onImportPoint3D()
{
    QList<std::shared_ptr<Element>> elements;
    if (MVCModelBase *model = projectModel()) {
        const std::pair<QCheckBox *, int> kinds[] = {{ui.cb_3dpoints, qvdefs::TYPE_HEIGHTPOINT},
                                                     {ui.cb_spheres, qvdefs::TYPE_SPHERE},
                                                     {ui.cb_targets, qvdefs::TYPE_TARGET},
                                                     {ui.cb_points, qvdefs::TYPE_POINT}};
        for (const auto &[box, type] : kinds) {
            if (box->isChecked()) {
                elements += model->getElementsOfType(type);
            }
        }
    }
    qDebug().noquote() << "Number of Features to Import: " << elements.size();

    QList<cv::Mat_<double>> points;
    QStringList names;
    for (const std::shared_ptr<Element> &candidate : elements) {
        if (auto height = std::dynamic_pointer_cast<ElementHeightPoint>(candidate)) {
            const cv::Mat_<double> position = height->getPoint3d();
            // Skipped before the name is added, so that names and points keep the same length and
            // stay matched by position.
            if (position.total() < 3) {
                continue;
            }
            // Height points carry their number in the ID: name "HP" with number 7 becomes "HP|7".
            names << height->getName() + QLatin1Char('|') + QString::number(height->getNumber());
            points << position;
        } else if (auto feature = std::dynamic_pointer_cast<ElementFeature>(candidate)) {
            const cv::Mat_<double> position = feature->getGlobalPosition();
            if (position.empty() || position.total() < 3) {
                continue;
            }
            names << feature->getName();
            points << position;
        }
    }
    // If nothing usable was found, the table keeps its present rows instead of being emptied.
    if (!points.isEmpty()) {
        setTablePoints(scanModelPtr, points, names);
    }
    ui.tw_scanxyz->resizeColumnsToContents();
    ui.tw_scanxyz->resizeRowsToContents();
    applyFindCalculateRule();
}

void TransformCalculator::onImportReference()
{
    // The import dialog asks for the file and its column layout; at most
    // 500 reference points. The normals are not used.
    QList<cv::Mat_<double>> points;
    QStringList names;
    QList<cv::Mat_<double>> normals;
    // Without imported points the reference table stays as it was. Only the column sizes and the
    // button rule are then refreshed.
    if (CoordFileImportDialog::importCoordFile(QString(), points, names, normals, 500) > 0) {
        setTablePoints(refModel, points, names);
    }
    ui.tw_refxyz->resizeColumnsToContents();
    ui.tw_refxyz->resizeRowsToContents();
    applyFindCalculateRule();
}

// Uses sender() to tell the tables apart, so it works only as a slot of the two selection models;
// a direct call would change nothing. Each table controls its own pair of up and down buttons.
void TransformCalculator::onSelChanged()
{
    QObject *from = sender();
    if (from == ui.tw_refxyz->selectionModel()) {
        const bool any = !ui.tw_refxyz->selectionModel()->selectedRows().isEmpty();
        ui.pb_ref_up->setEnabled(any);
        ui.pb_ref_do->setEnabled(any);
    } else if (from == ui.tw_scanxyz->selectionModel()) {
        const bool any = !ui.tw_scanxyz->selectionModel()->selectedRows().isEmpty();
        ui.pb_hp_up->setEnabled(any);
        ui.pb_hp_do->setEnabled(any);
    }
}

// Moves the first selected row by one place in the displayed order, even when several rows are
// selected. The exchange itself takes place in the source model.
void TransformCalculator::moveRow(QTableView *view, bool up)
{
    QSortFilterProxyModel *proxy = proxyOf(view);
    auto *model = proxy ? qobject_cast<QStandardItemModel *>(proxy->sourceModel()) : nullptr;
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    if (!model || selected.isEmpty()) {
        return;
    }
    // Rows as the user sees them, exchanged in the model through the proxy.
    const int a = selected.first().row();
    const int rows = proxy->rowCount();
    // The target is kept inside the table: moving row 0 up gives max(-1, 0) = 0, and in a table of
    // 10 rows moving row 9 down gives min(9, 10) = 9. Both rows are then the same and
    // swapTableRows() returns at once.
    const int b = up ? std::max(a - 1, 0) : std::min(rows - 1, a + 1);
    // Both rows are mapped before the exchange, because the proxy may reorder itself as soon as
    // the model changes.
    const int modelA = proxy->mapToSource(proxy->index(a, 0)).row();
    const int modelB = proxy->mapToSource(proxy->index(b, 0)).row();
    swapTableRows(model, modelA, modelB);
    view->resizeColumnsToContents();
    view->resizeRowsToContents();
    // The moved point keeps the selection wherever the display shows it.
    view->selectRow(proxy->mapFromSource(model->index(modelB, 0)).row());
}

// One slot for several controls, told apart by sender(). The rule for the Apply button runs at the
// end for each of them.
void TransformCalculator::onGui()
{
    QObject *from = sender();
    if (from == ui.pb_clear) {
        for (QStandardItemModel *model : {refModel, scanModelPtr, deltaModel}) {
            model->removeRows(0, model->rowCount());
        }
    } else if (from == ui.pb_ref_up || from == ui.pb_ref_do) {
        moveRow(ui.tw_refxyz, from == ui.pb_ref_up);
    } else if (from == ui.pb_hp_up || from == ui.pb_hp_do) {
        moveRow(ui.tw_scanxyz, from == ui.pb_hp_up);
    } else if (from == ui.cb_transformationType) {
        const int method = ui.cb_transformationType->currentIndex();
        qDebug().noquote() << "TransfoType Changed: " << method;
        if (element) {
            // A motion belongs to the method it was calculated with. Emptying it here makes
            // applyApplyRule() below disable the Apply button.
            element->setMotion(cv::Mat_<double>());
        }
        // These comparisons depend on the order of the METHOD_ constants, so a new or moved
        // constant can change which controls appear. METHOD_3D_SCALE lies in both ranges: it
        // enables the transform group and also selects a new project.
        ui.gb_transform->setEnabled(method >= METHOD_2D && method <= METHOD_3D_SCALE);
        const bool newProject = method >= METHOD_3D_SCALE && method <= METHOD_3D_NONLINEAR;
        ui.l_newProject->setVisible(newProject);
        ui.cb_newProject->setChecked(newProject);
        // Ticked again at every change of method, including those for which the box is hidden, so
        // an earlier choice by the user does not carry over.
        ui.cb_Helmert->setChecked(true);
        ui.cb_Helmert->setVisible(method == METHOD_2D_NONLINEAR || method == METHOD_3D_NONLINEAR);
    }
    applyApplyRule();
}

void TransformCalculator::onContextMenuRequest(QPoint pos)
{
    auto *view = qobject_cast<QTableView *>(sender());
    if (!view) {
        return;
    }
    // The position is relative to the viewport, which is why the menu below is also mapped from
    // there. rowAt() gives -1 below the last row, and runTableAction() checks for that before
    // removing.
    const int row = view->rowAt(pos.y());
    qDebug().noquote() << "Row: " << row;
    QMenu menu;
    QAction *remove = menu.addAction(tr("Remove"));
    QAction *removeAll = menu.addAction(tr("Remove all"));
    QAction *addPoint = menu.addAction(tr("Add Point"));
    QAction *exportPoints = menu.addAction(tr("Export Scan points"));
    QAction *chosen = menu.exec(view->viewport()->mapToGlobal(pos));
    int action = ACTION_NONE;
    if (chosen == remove) {
        action = ACTION_REMOVE;
    } else if (chosen == removeAll) {
        action = ACTION_REMOVE_ALL;
    } else if (chosen == addPoint) {
        action = ACTION_ADD_POINT;
    } else if (chosen == exportPoints) {
        action = ACTION_EXPORT;
    }
    runTableAction(view, row, action);
}

// Carries out a menu action on the table behind the view, apart from the menu itself. viewRow
// counts in the displayed order and may be -1.
void TransformCalculator::runTableAction(QTableView *view, int viewRow, int action)
{
    QSortFilterProxyModel *proxy = proxyOf(view);
    auto *model = proxy ? qobject_cast<QStandardItemModel *>(proxy->sourceModel()) : nullptr;
    if (!model) {
        return;
    }
    switch (action) {
    case ACTION_REMOVE:
        if (viewRow >= 0 && viewRow < proxy->rowCount()) {
            // The proxy index is mapped first: in a sorted table the third row shown can be any
            // row of the model.
            model->removeRow(proxy->mapToSource(proxy->index(viewRow, 0)).row());
        }
        break;
    case ACTION_REMOVE_ALL:
        model->removeRows(0, model->rowCount());
        break;
    case ACTION_ADD_POINT: {
        qDebug().noquote() << "Add Point";
        QList<QStandardItem *> row;
        // The number is the row count plus one, so the point added to a table of four rows is
        // called "New|5".
        row << new QStandardItem(QStringLiteral("%1|%2").arg(QStringLiteral("New")).arg(model->rowCount() + 1));
        for (int k = 0; k < 3; ++k) {
            row << new QStandardItem(formatNumber(0.0));
        }
        for (QStandardItem *item : row) {
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        model->appendRow(row);
        break;
    }
    case ACTION_EXPORT:
        exportTablePoints(model);
        // Exporting changes no point, so it leaves here and keeps the motion and the deltas.
        return;
    default:
        break;
    }
    // Any change of the pairs invalidates the transformation.
    if (element) {
        element->setMotion(cv::Mat_<double>());
    }
    deltaModel->removeRows(0, deltaModel->rowCount());
    // Disabled directly, which also holds when there is no element whose motion could be emptied.
    ui.pb_align->setEnabled(false);
    applyFindCalculateRule();
}

// Writes all rows in model order, regardless of the selection and of the sorting on screen. The
// coordinates are taken from the cell texts and thus have the rounding shown there.
void TransformCalculator::exportTablePoints(QStandardItemModel *model)
{
    QString folder;
    if (const auto project = ProjectManager::getInstance()->getQvpFile()) {
        folder = project->getDocumentationFolder();
    }
    const QString filter = tr("All supported") + QStringLiteral(" (") + QStringLiteral("*.xyz; ") +
                           QStringLiteral("*.txt; ") + QStringLiteral("*.cor; ") + QStringLiteral(")") +
                           QStringLiteral(";;") + tr("XYZ") + QStringLiteral(" (*.xyz)") + QStringLiteral(";;") +
                           tr("TXT") + QStringLiteral(" (*.txt)") + QStringLiteral(";;") + tr("COR") +
                           QStringLiteral(" (*.cor)");
    const QString file = filechooser::saveFile(QApplication::activeWindow(), tr("Save Features"),
                                               folder + QStringLiteral("/features"), filter);
    // An empty name means that no file was chosen, so nothing is created or written.
    if (file.isEmpty()) {
        return;
    }
    // The rows as geodetic points in metres, named by their first cell.
    QList<std::shared_ptr<ElementFeature>> points;
    const auto factory = ElementFactory::getInstance();
    for (int row = 0; row < model->rowCount(); ++row) {
        // These elements only carry the data to the writer. Unlike the one from newElement(), they
        // are not passed to initElement().
        auto point = std::dynamic_pointer_cast<ElementFeature>(factory->createElement(qvdefs::TYPE_GEODETIC));
        if (!point) {
            continue;
        }
        const QStandardItem *name = model->item(row, 0);
        point->setName(name ? name->text() : QString());
        // The position is a homogeneous 4x1 column with 1.0 as its last component. cellMeters()
        // undoes the display unit, which matches the metres requested from the writer below.
        point->setPosition((cv::Mat_<double>(4, 1) << cellMeters(model, row, 1), cellMeters(model, row, 2),
                            cellMeters(model, row, 3), 1.0));
        points.append(point);
    }
    if (!qvdefs::writeCoordinates(file, points, 5, qvdefs::UNIT_METER)) {
        qWarning().noquote() << "Failed to write XYZ file";
        StandardMessages::getInstance()->showMessage(219, this);
    }
}

// Replaces the table's own copy, which would put just the current cell on the clipboard, with one
// line per selected row. A point becomes, for example, P1, 1.0000, 2.0000 and 3.0000 separated by
// tabs, ready to paste into a spreadsheet.
bool TransformCalculator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.tw_scanxyz && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        // This is the proxy, the same model the selected indexes belong to, so their row numbers
        // can be used without mapping.
        const QAbstractItemModel *shown = ui.tw_scanxyz->model();
        QStringList lines;
        for (const QModelIndex &index : ui.tw_scanxyz->selectionModel()->selectedRows()) {
            QStringList cells;
            // Stops one column early to leave out the empty filler; otherwise each line would end
            // with a stray tab.
            for (int column = 0; column < shown->columnCount() - 1; ++column) {
                cells << shown->index(index.row(), column).data().toString();
            }
            lines << cells.join(QLatin1Char('\t'));
        }
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
        // Reports the key press as handled, so the view does not see it and cannot overwrite the
        // clipboard.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
