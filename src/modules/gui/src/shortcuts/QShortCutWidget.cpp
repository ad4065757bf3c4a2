/*
 * Shows the manager's commands in a sortable table and turns key presses into a new key for the
 * selected row. buildTable fills a source model that the view sees through a sorting proxy, so
 * each view index is mapped back before a row is read. The Record button drives the rest: pressed,
 * it grabs the keyboard and eventFilter keeps the latest acceptable key in `recordedSequence`;
 * released, applyShortCut checks that key and passes it to the manager. Selecting another row goes
 * through resetRecord, which ends a recording without applying it.
 */
#include "shortcuts/QShortCutWidget.h"

#include "shortcuts/QShortCutManager.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The items have no parent until the row is appended to the model, which then owns them. Rows that
// cannot be edited are made unselectable, and currentIndexChanged reads that flag to decide
// whether recording is allowed.
QList<QStandardItem *> makeRow(const QString &command, const QString &label, const QString &key, bool editable)
{
    QList<QStandardItem *> row{new QStandardItem(command), new QStandardItem(label), new QStandardItem(key)};
    row[0]->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row[1]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row[2]->setTextAlignment(Qt::AlignCenter);
    for (QStandardItem *item : row) {
        item->setEditable(false);
        if (!editable) {
            item->setSelectable(false);
            item->setEnabled(false);
        }
    }
    return row;
}

// An unnamed object could not be stored or found by name, and the "_q_" prefix marks objects that
// Qt creates internally.
bool listed(const QString &objectName, const ShortCutFlags &flags)
{
    return !objectName.isEmpty() && !objectName.startsWith(QLatin1String("_q_")) && flags.visible;
}

// The same locale-independent form in which the manager stores keys, such as "Ctrl+H".
QString portable(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}

} // namespace

void QShortCutWidget::Form::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("ShortCutWidgetForm"));
    form->resize(637, 549);
    form->setWindowTitle(QStringLiteral("Form"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    groupBox = new QGroupBox(form);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setTitle(QShortCutWidget::tr("Shortcuts"));
    verticalLayout_2 = new QVBoxLayout(groupBox);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    tb_shortcuts = new QTableView(groupBox);
    tb_shortcuts->setObjectName(QStringLiteral("tb_shortcuts"));
    tb_shortcuts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tb_shortcuts->setSortingEnabled(true);
    tb_shortcuts->horizontalHeader()->setCascadingSectionResizes(true);
    tb_shortcuts->horizontalHeader()->setStretchLastSection(true);
    tb_shortcuts->verticalHeader()->setVisible(false);
    verticalLayout_2->addWidget(tb_shortcuts);
    // Created without a parent; addLayout below hands it to the group box's layout.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label = new QLabel(QShortCutWidget::tr("Key sequence:"), groupBox);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    le_keysequence = new QLineEdit(groupBox);
    le_keysequence->setObjectName(QStringLiteral("le_keysequence"));
    // This creates the action that the constructor later looks up among the field's children.
    le_keysequence->setClearButtonEnabled(true);
    horizontalLayout->addWidget(le_keysequence);
    pb_recordShortCut = new QPushButton(QShortCutWidget::tr("Record"), groupBox);
    pb_recordShortCut->setObjectName(QStringLiteral("pb_recordShortCut"));
    pb_recordShortCut->setCheckable(true);
    pb_recordShortCut->setToolTip(QShortCutWidget::tr("Click and type the new key sequence."));
    horizontalLayout->addWidget(pb_recordShortCut);
    verticalLayout_2->addLayout(horizontalLayout);
    verticalLayout->addWidget(groupBox);
}

QShortCutWidget::QShortCutWidget(QWidget *parent)
    : QWidget(parent)
{
    model = new QStandardItemModel(this);
    model->setObjectName(QStringLiteral("ShortCutTableModel"));
    model->setHorizontalHeaderLabels({tr("Command"), tr("Label"), tr("Shortcut")});
    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    ui.setupUi(this);
    ui.tb_shortcuts->setModel(proxy);

    ui.tb_shortcuts->setSortingEnabled(true);
    ui.tb_shortcuts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.tb_shortcuts->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.le_keysequence->setReadOnly(true);
    ui.le_keysequence->setPlaceholderText(tr("Select a shortcut and press record to change it"));
    QHeaderView *header = ui.tb_shortcuts->horizontalHeader();
    // Per-column modes need existing sections, so this has to come after setModel, with the three
    // header labels already set. Fixed stops the user from dragging the outer columns, but
    // buildTable can still size them to their contents.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    // The clear button of a line edit is its first action; read-only fields
    // disable it, so it is enabled again to clear the selected key.
    const auto fieldActions = ui.le_keysequence->findChildren<QAction *>();
    if (!fieldActions.isEmpty()) {
        QAction *clear = fieldActions.first();
        clear->setEnabled(true);
        connect(clear, &QAction::triggered, this, &QShortCutWidget::shortCutDeleted);
    }
    connect(ui.pb_recordShortCut, &QPushButton::toggled, this, &QShortCutWidget::onRecord);
    connect(ui.tb_shortcuts, &QTableView::clicked, this, &QShortCutWidget::currentIndexChanged);
    // The widget filters its own events, so during a recording eventFilter sees a key before the
    // normal handling does.
    installEventFilter(this);
}

QShortCutWidget::~QShortCutWidget()
{
    // `recording` is set for as long as the keyboard is grabbed, so it tells whether there is a
    // grab to give back.
    if (recording) {
        releaseKeyboard();
    }
}

void QShortCutWidget::buildTable()
{
    // removeRows deletes the old items but keeps the header labels, which clear() would remove as
    // well.
    model->removeRows(0, model->rowCount());
    const auto manager = QShortCutManager::getInstance();
    const auto defaults = manager->getDefaultShortCuts();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // An entry without a label, such as "AcceptInput", stays out of the table but still counts
        // as taken in the manager.
        if (!it.value().second.isEmpty()) {
            model->appendRow(makeRow(it.value().first, it.value().second, portable(it.key()), false));
        }
    }
    const auto actions = manager->getActions();
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        QAction *action = it.key();
        if (listed(action->objectName(), it.value())) {
            auto row = makeRow(action->objectName(), action->text(), portable(action->shortcut()),
                               it.value().editable);
            row[0]->setIcon(action->icon());
            model->appendRow(row);
        }
    }
    const auto shortcuts = manager->getShortcuts();
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        QShortcut *shortcut = it.key();
        if (listed(shortcut->objectName(), it.value())) {
            model->appendRow(makeRow(shortcut->objectName(), shortcut->whatsThis(), portable(shortcut->key()),
                                     it.value().editable));
        }
    }
    // Goes back to ascending command order after each rebuild, which also hides the arbitrary
    // iteration order of the hashes.
    proxy->sort(0, Qt::AscendingOrder);
    ui.tb_shortcuts->resizeColumnsToContents();
    ui.tb_shortcuts->resizeRowsToContents();
}

void QShortCutWidget::resetRecord()
{
    {
        // Without the blocker, unchecking the button would run onRecord(false), and applyShortCut
        // would write an error text for the sequence just emptied.
        const QSignalBlocker blocker(ui.pb_recordShortCut);
        recordedSequence = QKeySequence();
        ui.le_keysequence->clear();
        ui.pb_recordShortCut->setChecked(false);
        ui.pb_recordShortCut->setText(tr("Record"));
    }
    // onRecord was kept from running, so the grab is released here, and only if a recording was
    // active.
    if (recording) {
        releaseKeyboard();
    }
    recording = false;
}

void QShortCutWidget::currentIndexChanged()
{
    // View rows follow the sorting and model rows the order of insertion: the row shown first may
    // be model row 12.
    const QModelIndex index = proxy->mapToSource(ui.tb_shortcuts->currentIndex());
    // Comes before the new key is shown, because it clears the field.
    resetRecord();
    if (!index.isValid()) {
        return;
    }
    QStandardItem *keyItem = model->item(index.row(), 2);
    if (keyItem && keyItem->isSelectable()) {
        ui.le_keysequence->setText(keyItem->text());
        ui.pb_recordShortCut->setEnabled(true);
    } else {
        ui.pb_recordShortCut->setEnabled(false);
        ui.le_keysequence->clear();
        recordedSequence = QKeySequence();
    }
}

void QShortCutWidget::onRecord(bool checked)
{
    // Set before the grab, since eventFilter ignores keys while this is false.
    recording = checked;
    if (checked) {
        // Starts empty, so stopping without having pressed a key ends in the "Shortcut is invalid"
        // message and not in the previous recording.
        recordedSequence = QKeySequence();
        ui.pb_recordShortCut->setText(tr("Stop Record"));
        ui.le_keysequence->clear();
        // Best effort: platforms without a keyboard grab still deliver the
        // keys of the focused widget.
        setFocus(Qt::OtherFocusReason);
        grabKeyboard();
    } else {
        ui.pb_recordShortCut->setText(tr("Record"));
        releaseKeyboard();
        applyShortCut(recordedSequence);
    }
}

bool QShortCutWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!recording) {
        return QWidget::eventFilter(watched, event);
    }
    // Qt sends ShortcutOverride ahead of KeyPress. Accepting it keeps a matching shortcut from
    // firing, and the KeyPress that follows just records the same key again.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int key = keyEvent->key();
    // Other bits, such as the keypad flag, are dropped, so keypad 5 is recorded like plain 5.
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers()
                                            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
                                               | Qt::MetaModifier);
    // Qt reports a modifier key pressed alone without its own modifier bit,
    // so the modifier and lock keys are refused on their own as well.
    const bool modifierKey = key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock;
    if (modifierKey || key == Qt::Key_unknown) {
        // Each press replaces the last result, so a refused key also discards a good one recorded
        // before it.
        recordedSequence = QKeySequence();
    } else if (modifiers == Qt::NoModifier) {
        recordedSequence = QKeySequence(key);
    } else if ((key >= Qt::Key_Home && key <= Qt::Key_ScrollLock) || modifiers == Qt::ShiftModifier) {
        // Refuses Shift as the only modifier (Shift+K) and the block from Home to Page Down with
        // any modifier (Ctrl+Left). Ctrl+Shift+K passes, as its modifiers are not equal to Shift
        // alone.
        recordedSequence = QKeySequence();
    } else {
        // Key and modifier bits do not overlap: Ctrl+Shift+K becomes 0x04000000 | 0x02000000 |
        // 0x4B = 0x0600004B.
        recordedSequence = QKeySequence(key | static_cast<int>(modifiers));
    }
    ui.le_keysequence->setText(recordedSequence.isEmpty() ? tr("Only modifiers nor shift is not allowed!")
                                                          : portable(recordedSequence));
    event->accept();
    return true;
}

// Each check that fails replaces the field's text with its reason and returns before the table or
// the manager is changed.
void QShortCutWidget::applyShortCut(const QKeySequence &sequence)
{
    bool unknown = false;
    for (int i = 0; i < sequence.count(); ++i) {
        // The modifier bits are masked off first, so an unknown key is also found when it is
        // combined with Ctrl.
        unknown = unknown || (sequence[i] & ~Qt::KeyboardModifierMask) == Qt::Key_unknown;
    }
    if (sequence.isEmpty() || unknown) {
        ui.le_keysequence->setText(tr("Shortcut is invalid"));
        return;
    }
    const QModelIndex index = proxy->mapToSource(ui.tb_shortcuts->currentIndex());
    if (!index.isValid()) {
        ui.le_keysequence->setText(tr("No Shortcut is selected. Please select one from the list."));
        return;
    }
    const auto manager = QShortCutManager::getInstance();
    const QString owner = manager->getShortCutOwner(sequence);
    if (!owner.isEmpty()) {
        ui.le_keysequence->setText(tr("Shortcut is used by %1").arg(owner, 0, QLatin1Char(' ')));
        return;
    }
    // `index` refers to the source model, so its row stays right for the next line even if the new
    // text moves the row in a view sorted by shortcut.
    model->item(index.row(), 2)->setText(portable(sequence));
    manager->setShortCut(model->item(index.row(), 0)->text(), sequence);
}

void QShortCutWidget::shortCutDeleted()
{
    const QModelIndex index = proxy->mapToSource(ui.tb_shortcuts->currentIndex());
    if (!index.isValid()) {
        return;
    }
    model->item(index.row(), 2)->setText(QString());
    // The empty sequence is stored under the command's name and not removed, so the key stays
    // cleared when the command registers again.
    QShortCutManager::getInstance()->setShortCut(model->item(index.row(), 0)->text(), QKeySequence());
}
