/*
 * Draws a combo box with a fixed text and drives its popup list of check boxes. A mouse press
 * reaches eventFilter, which opens or closes the popup. A changed entry comes back from the list
 * as itemChanged and runs multiItemSelect, which spreads the check state over the selection and
 * then emits the box's own signals. The item functions read and write the list directly, so there
 * is no second copy to keep in step.
 */
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

MultiPopUpFrame::MultiPopUpFrame(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The box sizes the popup to its rows and the room on the screen, below
    // the list's own minimum when there are few rows.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // The layout makes the list a child of the frame, but it stays a member: it is destroyed, and
    // leaves the frame's children, before the QWidget part deletes those that remain.
    layout->addWidget(&list);
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectItems);
}

QMultiComboBox::QMultiComboBox(QWidget *parent)
    : QComboBox(parent), displayText(tr("Choose")), popup(this)
{
    setMinimumHeight(20);
    updateMinimumWidth();
    connect(&popup.list, &QListWidget::itemChanged, this, &QMultiComboBox::multiItemSelect);
    installEventFilter(this);
}

QMultiComboBox::~QMultiComboBox()
{
    // The list reports no more changes to a half-destroyed box. Only the
    // connections to the box are cut: the list's destroyed() must still reach
    // Qt's style sheet caches, or a later style sheet change polishes freed
    // memory.
    disconnect(&popup.list, nullptr, this, nullptr);
}

void QMultiComboBox::updateMinimumWidth()
{
    // A text 60 pixels wide gives a minimum width of 90.
    setMinimumWidth(fontMetrics().horizontalAdvance(displayText) + 30);
    adjustSize();
    updateGeometry();
    repaint();
}

void QMultiComboBox::addItem(const QString &text, const QVariant &checked)
{
    auto *item = new QListWidgetItem(text.isEmpty() ? QStringLiteral("Empty") : text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool on = !checked.isValid() || checked.toBool();
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    // Added when complete, so the list reports no change for it.
    popup.list.addItem(item);
}

void QMultiComboBox::clear()
{
    QComboBox::clear();
    popup.list.clear();
}

int QMultiComboBox::count() const
{
    return popup.list.count();
}

QString QMultiComboBox::itemText(int row) const
{
    const QListWidgetItem *item = popup.list.item(row);
    // The list returns null for a row it does not have, which reads here as an empty text and in
    // itemCheckState as unchecked.
    return item ? item->text() : QString();
}

QVariant QMultiComboBox::itemCheckState(int row) const
{
    const QListWidgetItem *item = popup.list.item(row);
    return QVariant(item && item->checkState() == Qt::Checked);
}

void QMultiComboBox::setItemChecked(int row, bool checked)
{
    QListWidgetItem *item = popup.list.item(row);
    if (!item) {
        qDebug() << "QMultiComboBox::setItemChecked"
                 << "Warning: Row not exists: " << row << popup.list.count();
        return;
    }
    // A state that differs from the old one makes the list emit itemChanged, so a call from code
    // runs through multiItemSelect as a click does, selected rows included. Setting the same state
    // emits nothing.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void QMultiComboBox::setItemText(int row, const QString &text)
{
    if (QListWidgetItem *item = popup.list.item(row)) {
        // A new text is an item change to the list as well, so this too ends in multiItemSelect
        // and its signals.
        item->setText(text);
    }
}

void QMultiComboBox::setDisplayText(const QString &text)
{
    displayText = text;
    updateMinimumWidth();
}

// With rows 1, 2 and 4 selected and unchecked, checking row 2 also checks 1 and 4 and clears the
// selection. itemRowChanged then goes out for 1 and 4, after them for 2, and itemChanged once at
// the end.
void QMultiComboBox::multiItemSelect(QListWidgetItem *item)
{
    if (!item) {
        return;
    }
    const Qt::CheckState state = item->checkState();
    const int row = popup.list.row(item);
    QList<int> changedRows;
    {
        // Without the blocker each setCheckState below would enter this function again through
        // itemChanged.
        const QSignalBlocker blocker(&popup.list);
        // selectedItems returns a list of its own, so deselecting inside the loop does not disturb
        // the iteration.
        for (QListWidgetItem *other : popup.list.selectedItems()) {
            if (other->checkState() != state) {
                other->setCheckState(state);
                changedRows.append(popup.list.row(other));
            }
            other->setSelected(false);
        }
    }
    // Reported only once the list is consistent: a receiver may refill the
    // box, which deletes the items this function was handed.
    for (const int changed : qAsConst(changedRows)) {
        emit itemRowChanged(changed, state);
    }
    emit itemRowChanged(row, state);
    emit itemChanged();
}

void QMultiComboBox::showPopup()
{
    if (!parentWidget()) {
        return;
    }
    const QPoint top = mapToGlobal(QPoint(0, 0));
    const QPoint bottom = top + QPoint(0, height());
    QScreen *screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
    if (!screen) {
        screen = this->screen();
    }
    const QRect s = screen ? screen->geometry() : QRect();

    // Shown first at its least height, because the rows can be measured only after a layout. The
    // width set here is kept: at least that of the box.
    popup.setGeometry(bottom.x(), bottom.y(), std::max(width(), popup.minimumWidth()),
                      std::max(popup.minimumHeight(), 1));
    popup.raise();
    popup.show();
    // Lets the list lay itself out, so that its rows have their height.
    QCoreApplication::processEvents();

    // The first row's height stands for all rows; an empty list needs just the 4 extra pixels.
    const int rowHeight = popup.list.count() > 0 ? popup.list.sizeHintForRow(0) : 0;
    const int needed = rowHeight * popup.list.count() + 4;
    const int below = std::min(needed, std::abs(s.bottom() - bottom.y()) - popup.screenMargin);
    const int above = std::min(needed, std::abs(top.y() - s.top()) - popup.screenMargin);

    QRect geometry = popup.geometry();
    // Opens downwards if all rows fit there or there is more room than above. Ten rows of 18
    // pixels need 184: with 150 pixels under the box and 400 over it, below is 100 and above is
    // 184, so the popup opens upwards at its full height.
    if (below == needed || below > above) {
        geometry.moveTopLeft(bottom);
        geometry.setHeight(below);
    } else {
        geometry.moveTopLeft(QPoint(top.x(), top.y() - above));
        geometry.setHeight(above);
    }
    popup.setGeometry(geometry);
    popup.raise();
    popup.show();
}

void QMultiComboBox::hidePopup()
{
    popup.hide();
}

bool QMultiComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        if (popup.isVisible()) {
            hidePopup();
        } else {
            showPopup();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void QMultiComboBox::initStyleOption(QStyleOptionComboBox *option) const
{
    QComboBox::initStyleOption(option);
}

void QMultiComboBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The base class fills this from its own items, of which there are none, so the fixed text has
    // to go in after initStyleOption and before the label is drawn.
    option.currentText = displayText;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
