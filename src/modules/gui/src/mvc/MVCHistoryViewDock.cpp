#include "mvc/MVCHistoryViewDock.h"

#include "elements/Element.h"
#include "mvc/GraphRestore.h"
#include "mvc/MVCModelBase.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

MVCHistoryViewDock::MVCHistoryViewDock(QWidget *parent)
    : QDockWidget(parent)
{
    setObjectName(QStringLiteral("HistoryViewForm"));
    resize(224, 200);
    setMinimumSize(224, 200);
    auto *contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("dockWidgetContents"));
    auto *layout = new QVBoxLayout(contents);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    table_ = new QTableWidget(contents);
    table_->setObjectName(QStringLiteral("table_"));
    table_->setColumnCount(1);
    table_->horizontalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    pb_clear = new QPushButton(tr("Clear"), contents);
    pb_clear->setObjectName(QStringLiteral("pb_clear"));
    buttons->addWidget(pb_clear);
    pb_undo = new QPushButton(tr("Undo"), contents);
    pb_undo->setObjectName(QStringLiteral("pb_undo"));
    pb_undo->setMinimumWidth(100);
    buttons->addWidget(pb_undo);
    layout->addLayout(buttons);
    setWidget(contents);
    setWindowTitle(tr("History Editor"));

    setViewType(WTYPE_HISTORY);
    connect(pb_clear, &QPushButton::pressed, this, &MVCHistoryViewDock::onButton);
    connect(pb_undo, &QPushButton::pressed, this, &MVCHistoryViewDock::onButton);
}

MVCHistoryViewDock::~MVCHistoryViewDock() = default;

void MVCHistoryViewDock::clearViewBase()
{
    onUpdateList();
}

void MVCHistoryViewDock::updateElement(std::shared_ptr<Element> element)
{
    Q_UNUSED(element);
    onUpdateList();
}

void MVCHistoryViewDock::removeElement(std::shared_ptr<Element> element)
{
    Q_UNUSED(element);
    onUpdateList();
}

QTableWidget *MVCHistoryViewDock::table() const
{
    return table_;
}

void MVCHistoryViewDock::onUpdateList()
{
    if (!model) {
        return;
    }
    const auto &entries = model->getEntries();
    if (entries.isEmpty()) {
        while (table_->rowCount() > 0) {
            table_->removeRow(0);
        }
        return;
    }
    const std::shared_ptr<GraphRestore> newest = entries.last();
    if (newest == lastShown) {
        return;
    }
    lastShown = newest;
    const std::shared_ptr<Element> element = newest->element;
    const QString text = tr("%1 %2 - RID: %3")
                             .arg(newest->typeName(), element ? element->typeName() : QStringLiteral("Empty"),
                                  QString::number(element ? MVCModelBase::elementId(*element) : 4294967295u));
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(text));
    if (table_->rowCount() > model->getMaxEntries()) {
        table_->removeRow(0);
    }
}

bool MVCHistoryViewDock::undoLast()
{
    if (!model || model->getEntries().isEmpty()) {
        return false;
    }
    model->restoreLast(model);
    lastShown = model->getLastEntry();
    if (table_->rowCount() > 0) {
        table_->removeRow(table_->rowCount() - 1);
    }
    return true;
}

void MVCHistoryViewDock::onButton()
{
    if (sender() == pb_undo) {
        undoLast();
    } else if (sender() == pb_clear) {
        if (model) {
            model->clearEntries();
        }
        onUpdateList();
    }
}
