#include "overlay/QVisibilityEditor.h"

#include "defs/ElementTypes.h"
#include "mvc/ProjectAccess.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "mvc/MVCModelBase.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QStandardItem *makeItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setCheckable(true);
    item->setEditable(false);
    item->setCheckState(Qt::Checked);
    return item;
}

} // namespace

QVisibilityEditor::QVisibilityEditor(QWidget *parent, Qt::WindowFlags)
    : QFrame(parent)
{
    auto config = ConfigFileHandler::getInstance();
    const qint64 iconSize = config->getLong(QStringLiteral("IconSize"), 36);
    setMinimumHeight(static_cast<int>(iconSize * 0.3));
    setMinimumWidth(static_cast<int>(iconSize * 1.4));
    setWindowFlags(Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    const QMap<QString, QVariant> layers =
        config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
    model = new QStandardItemModel(qMax(3, layers.size()), 2, this);
    model->setHorizontalHeaderLabels({tr("Elements"), tr("Layers")});
    table = new QTableView(this);
    table->setSortingEnabled(false);
    table->verticalHeader()->setVisible(false);
    table->setModel(model);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);

    for (int type : {qvdefs::TYPE_ROOT, qvdefs::TYPE_GRID, qvdefs::TYPE_3DVIEW, qvdefs::TYPE_TRANSFORM,
                     qvdefs::TYPE_REGISTRATION, qvdefs::TYPE_VECTORIZERGROUP}) {
        addTypeRow(type, false);
    }
    for (int type : {qvdefs::TYPE_TILE, qvdefs::TYPE_SCAN, qvdefs::TYPE_SECTION}) {
        addTypeRow(type, true);
    }
    refreshLayerRows();
    connect(model, &QStandardItemModel::itemChanged, this, &QVisibilityEditor::onVisChanged);
}

void QVisibilityEditor::addTypeRow(int type, bool listed)
{
    if (!listed) {
        typeItems.insert(type, nullptr);
        ++hiddenTypeCount;
        return;
    }
    const int row = typeItems.size() - hiddenTypeCount;
    if (row >= model->rowCount()) {
        model->setRowCount(row + 1);
    }
    QStandardItem *item = makeItem(Element::typeToDisplayString(type));
    typeItems.insert(type, item);
    model->setItem(row, 0, item);
}

void QVisibilityEditor::refreshTypeRows()
{
    MVCModelBase *projectModelPtr = projectModel();
    if (!projectModelPtr) {
        return;
    }
    for (const auto &element : projectModelPtr->getElements(true)) {
        if (element && !typeItems.contains(element->getType())) {
            addTypeRow(element->getType(), true);
        }
    }
}

void QVisibilityEditor::refreshLayerRows()
{
    const QMap<QString, QVariant> layers = ConfigFileHandler::getInstance()->getQVariantMap(
        QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        if (layerItems.contains(it.key())) {
            continue;
        }
        const int row = layerItems.size();
        if (row >= model->rowCount()) {
            model->setRowCount(row + 1);
        }
        QStandardItem *item = makeItem(it.key());
        layerItems.insert(it.key(), item);
        model->setItem(row, 1, item);
    }
}

void QVisibilityEditor::showEditor(const QPoint &p)
{
    refreshTypeRows();
    refreshLayerRows();
    const int rows = qMax(typeItems.size() - hiddenTypeCount, layerItems.size());
    if (model->rowCount() > rows) {
        model->removeRows(rows, model->rowCount() - rows);
    }
    const QSize minimum(minimumWidth(), qMax(1, minimumHeight()));
    setGeometry(QRect(p, minimum));
    raise();
    show();
    QCoreApplication::processEvents();
    table->resizeRowsToContents();
    table->resizeColumnsToContents();

    int height = table->rowHeight(0) + 3;
    for (int r = 0; r < qMin(model->rowCount(), 26); ++r) {
        height += table->rowHeight(r);
    }
    int width = 0;
    for (int c = 0; c < 2; ++c) {
        width += table->columnWidth(c) + 3;
    }
    setGeometry(QRect(p, QSize(width, height)));
    setFixedSize(width, height);
    QCoreApplication::processEvents();
    raise();
    show();
}

bool QVisibilityEditor::isTypeVisible(int type) const
{
    QStandardItem *item = typeItems.value(type, nullptr);
    return !item || item->checkState() != Qt::Unchecked;
}

void QVisibilityEditor::onVisChanged(QStandardItem *item)
{
    MVCModelBase *projectModelPtr = projectModel();
    if (!item || !projectModelPtr) {
        return;
    }
    const bool visible = item->checkState() != Qt::Unchecked;
    if (item->column() == 0) {
        const int type = typeItems.key(item, 0);
        for (const auto &element : projectModelPtr->getElementsOfType(type)) {
            element->setVisible(visible);
            projectModelPtr->updateElement(element, false);
        }
    } else {
        for (const auto &element : projectModelPtr->getElements(true)) {
            if (element->getCadLayer() == item->text()) {
                element->setVisible(visible);
                projectModelPtr->updateElement(element, false);
            }
        }
    }
}

void QVisibilityEditor::onToogleVisibility(int type)
{
    QStandardItem *item = typeItems.value(type, nullptr);
    if (!item) {
        return;
    }
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
