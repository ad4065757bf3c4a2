/*
 * Builds the controls of the ramp panel and turns their use into calls on the parent editor.
 * Signals of the buttons, boxes and name field meet in onChanged, which passes the two options on
 * at once, while bounds, step width and ramp type wait in their widgets until Apply builds a ramp
 * from them. The stop table works on the editor's own model, and showPopup refreshes that model
 * and the bounds from the current ramp. Entries of the type box are told apart by index alone, so
 * their order ties setupUi, setPresetNames, updateStepEnabled and apply together.
 */
#include "widgets/ramp/QPopUpRampEditor.h"

#include "defs/ValueColors.h"
#include "util/RandomHelpers.h"
#include "widgets/ramp/ColorItemDelegate.h"
#include "widgets/ramp/ColorRampTableModel.h"
#include "widgets/ramp/DoubleSpinnerItemDelegate.h"
#include "widgets/ramp/QColorRampEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace {

// More stops than this make no visible difference on a 256-colour table,
// while building them would stall the program for a tiny step width.
constexpr double MaxIntervals = 1000.0;

// Number of fixed colour types before the presets in cb_colortype_.
constexpr int FixedTypes = 5;

// The spin box clamps and rounds what it is given, so a bound shown here, and later read by apply,
// has at most four decimals and lies within 100000 of zero. The explicit range is also what admits
// negative bounds.
QDoubleSpinBox *rangeBox(QWidget *parent, const char *name, const QString &tip)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(tip);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setDecimals(4);
    box->setRange(-100000.0, 100000.0);
    return box;
}

} // namespace

// Each widget gets the frame or one of its groups as parent and is deleted with it; the struct's
// pointers own nothing. The groups w_step, w_range and w_save exist so that setMode can hide a
// whole row at once.
void ColorRampEditorPopupForm::setupUi(QFrame *frame)
{
    frame->setObjectName(QStringLiteral("ColorRampEditorPopup"));
    frame->setWindowTitle(QStringLiteral("Frame"));
    frame->resize(253, 278);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);

    verticalLayout = new QVBoxLayout(frame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(7, 7, 7, 7);

    w_step = new QWidget(frame);
    w_step->setObjectName(QStringLiteral("w_step"));
    gridLayout = new QGridLayout(w_step);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);

    cb_discrete_ = new QCheckBox(QStringLiteral("Discrete"), w_step);
    cb_discrete_->setObjectName(QStringLiteral("cb_discrete_"));
    cb_discrete_->setToolTip(QStringLiteral("No interpolation between colors."));
    cb_discrete_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout->addWidget(cb_discrete_, 0, 0);

    cb_colortype_ = new QComboBox(w_step);
    cb_colortype_->setObjectName(QStringLiteral("cb_colortype_"));
    // The position is the type number that apply and updateStepEnabled test: 0 Custom, 1 Jet, 2
    // Rainbow, 3 Gray, 4 Random. A new fixed entry needs FixedTypes raised and both methods
    // adapted, or preset indices shift.
    cb_colortype_->addItems({QStringLiteral("Custom"), QStringLiteral("Jet"), QStringLiteral("Rainbow"),
                             QStringLiteral("Gray"), QStringLiteral("Random")});
    cb_colortype_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout->addWidget(cb_colortype_, 0, 1);

    step_label = new QLabel(QStringLiteral("Step width:"), w_step);
    step_label->setObjectName(QStringLiteral("step_label"));
    gridLayout->addWidget(step_label, 1, 0);

    sb_steps_ = new QDoubleSpinBox(w_step);
    sb_steps_->setObjectName(QStringLiteral("sb_steps_"));
    sb_steps_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb_steps_->setMaximum(10000.0);
    sb_steps_->setValue(1.0);
    gridLayout->addWidget(sb_steps_, 1, 1);

    cb_dynamic_ = new QCheckBox(QStringLiteral("Dynamic"), w_step);
    cb_dynamic_->setObjectName(QStringLiteral("cb_dynamic_"));
    cb_dynamic_->setToolTip(QStringLiteral("Values will be adjusted if you change the bounds."));
    gridLayout->addWidget(cb_dynamic_, 2, 0);

    pb_apply_ = new QPushButton(QStringLiteral("Apply"), w_step);
    pb_apply_->setObjectName(QStringLiteral("pb_apply_"));
    pb_apply_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout->addWidget(pb_apply_, 2, 1);
    verticalLayout->addWidget(w_step);

    label = new QLabel(QStringLiteral("Min/Max bound:"), frame);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(label);

    w_range = new QWidget(frame);
    w_range->setObjectName(QStringLiteral("w_range"));
    horizontalLayout_2 = new QHBoxLayout(w_range);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    sb_rangeStart = rangeBox(w_range, "sb_rangeStart", QStringLiteral("Minimum bound value (most left color)."));
    sb_rangeEnd = rangeBox(w_range, "sb_rangeEnd", QStringLiteral("Maximum bound value (most right color)."));
    horizontalLayout_2->addWidget(sb_rangeStart);
    horizontalLayout_2->addWidget(sb_rangeEnd);
    verticalLayout->addWidget(w_range);

    tv_colors = new QTableView(frame);
    tv_colors->setObjectName(QStringLiteral("tv_colors"));
    tv_colors->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tv_colors->setMinimumSize(0, 100);
    tv_colors->horizontalHeader()->setCascadingSectionResizes(true);
    tv_colors->horizontalHeader()->setMinimumSectionSize(10);
    tv_colors->horizontalHeader()->setStretchLastSection(true);
    tv_colors->verticalHeader()->setVisible(false);
    verticalLayout->addWidget(tv_colors);

    w_save = new QWidget(frame);
    w_save->setObjectName(QStringLiteral("w_save"));
    horizontalLayout = new QHBoxLayout(w_save);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    le_rampname = new QLineEdit(w_save);
    le_rampname->setObjectName(QStringLiteral("le_rampname"));
    horizontalLayout->addWidget(le_rampname);
    pb_save = new QPushButton(QStringLiteral("Save"), w_save);
    pb_save->setObjectName(QStringLiteral("pb_save"));
    pb_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pb_save->setEnabled(false);
    horizontalLayout->addWidget(pb_save);
    verticalLayout->addWidget(w_save);
}

QPopUpRampEditor::QPopUpRampEditor(QColorRampEditor *e, Qt::WindowFlags flags)
    : QFrame(e, flags)
    , editor(e)
{
    ui.setupUi(this);

    // Start values are set before the signals are connected, so none of them reaches onChanged and
    // the editor; hence the direct call of updateStepEnabled below.
    ui.cb_discrete_->setChecked(false);
    ui.cb_dynamic_->setChecked(false);
    ui.sb_steps_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Decimals come before the range because the spin box rounds its limits to them: with the
    // default two, 0.001 would become 0, and apply divides by the step.
    ui.sb_steps_->setDecimals(3);
    ui.sb_steps_->setRange(0.001, 100.0);
    ui.sb_steps_->setSingleStep(0.001);
    // The maximum doubles as the mark for "no step chosen yet", which showPopup replaces with a
    // tenth of the ramp's range.
    ui.sb_steps_->setValue(100.0);
    updateStepEnabled();

    connect(ui.cb_discrete_, &QCheckBox::toggled, this, &QPopUpRampEditor::onChanged);
    connect(ui.cb_dynamic_, &QCheckBox::toggled, this, &QPopUpRampEditor::onChanged);
    connect(ui.pb_apply_, &QPushButton::pressed, this, &QPopUpRampEditor::onChanged);
    connect(ui.pb_save, &QPushButton::pressed, this, &QPopUpRampEditor::onChanged);
    connect(ui.le_rampname, &QLineEdit::textChanged, this, &QPopUpRampEditor::onChanged);
    connect(ui.cb_colortype_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QPopUpRampEditor::onChanged);

    // The model is fetched only here, so the editor must have created it before it constructs this
    // panel.
    if (editor)
        ui.tv_colors->setModel(editor->getModel());
    ui.tv_colors->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui.tv_colors->setSelectionMode(QAbstractItemView::NoSelection);
    ui.tv_colors->horizontalHeader()->setStretchLastSection(true);
    ui.tv_colors->horizontalHeader()->setVisible(false);
    ui.tv_colors->verticalHeader()->setVisible(false);
    ui.tv_colors->setEditTriggers(QAbstractItemView::DoubleClicked);
    ui.tv_colors->setSortingEnabled(false);
    ui.tv_colors->setItemDelegateForColumn(0, new ColorItemDelegate(this));
    ui.tv_colors->setItemDelegateForColumn(2, new DoubleSpinnerItemDelegate(this));
    connect(ui.tv_colors, &QTableView::pressed, this, &QPopUpRampEditor::onItemPressed);
}

QPopUpRampEditor::~QPopUpRampEditor() = default;

// Trimming comes first, otherwise outer blanks would turn into underscores too. Each inner blank
// is replaced singly: " my  ramp " gives "my__ramp". A text of blanks only gives an empty name,
// which save rejects.
QString QPopUpRampEditor::presetName(const QString &typed)
{
    QString name = typed.trimmed();
    name.replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"));
    return name;
}

// Clearing bit 0 also hides the Discrete and Dynamic boxes and Apply, whatever bits 1 and 2 say,
// because they are children of w_step. For example, 0x18 leaves the bounds and the table visible
// but nothing to apply new bounds with.
void QPopUpRampEditor::setMode(int mode)
{
    ui.w_step->setVisible(mode & 0x01);
    ui.cb_discrete_->setVisible(mode & 0x02);
    ui.cb_dynamic_->setVisible(mode & 0x04);
    ui.w_range->setVisible(mode & 0x08);
    ui.tv_colors->setVisible(mode & 0x10);
    ui.w_save->setVisible(mode & 0x20);
    const bool fixedBounds = ui.cb_dynamic_->isVisible() && ui.cb_dynamic_->isChecked();
    ui.sb_rangeStart->setEnabled(!fixedBounds);
    ui.sb_rangeEnd->setEnabled(!fixedBounds);
}

// The names must come in the order of the editor's getPresetRamps, since apply turns entry 5 into
// preset 0, entry 6 into preset 1 and so on. Old presets are removed from the end, which keeps the
// fixed entries in place.
void QPopUpRampEditor::setPresetNames(QStringList names)
{
    // Removing the selected preset changes the current index; with the signal blocked,
    // updateStepEnabled has to be called by hand afterwards.
    const QSignalBlocker block(ui.cb_colortype_);
    while (ui.cb_colortype_->count() > FixedTypes)
        ui.cb_colortype_->removeItem(ui.cb_colortype_->count() - 1);
    ui.cb_colortype_->addItems(names);
    updateStepEnabled();
}

// Fills the two boxes only. Their signals are not connected, so the ramp keeps its range until
// Apply is pressed.
void QPopUpRampEditor::setRange(double start, double end)
{
    ui.sb_rangeStart->setValue(start);
    ui.sb_rangeEnd->setValue(end);
}

void QPopUpRampEditor::showPopup()
{
    if (!editor)
        return;
    // The size has to be final before the corner is worked out, because the offset below depends
    // on the panel's width.
    adjustSize();
    if (width() < editor->width())
        resize(editor->width(), height());
    QPoint corner(0, editor->height());
    // A panel wider than the editor is aligned with the editor's right edge: 253 against 200
    // pixels gives x = -53. Otherwise the left edges meet.
    if (width() > editor->width())
        corner.setX(editor->width() - width());
    move(editor->mapToGlobal(corner));

    editor->getModel()->setRamp(editor->getRamp());
    double start = 0.0, end = 0.0;
    editor->getRamp().getRange(start, end);
    setRange(start, end);
    // Only an untouched step is derived from the range: bounds 0 to 50 give 5. A range of 1000 or
    // more gives 100 again, the maximum, so the step is derived anew at the next opening.
    if (ui.sb_steps_->value() == ui.sb_steps_->maximum())
        ui.sb_steps_->setValue((end - start) / 10.0);

    ui.tv_colors->resizeColumnToContents(0);
    ui.tv_colors->resizeColumnToContents(1);
    raise();
    show();
    setFocus();
    // Handles waiting events before returning, so other slots may run inside this call.
    QApplication::processEvents();
}

// Shows the state without emitting toggled, so onChanged does not send it back to the editor.
void QPopUpRampEditor::setDiscrete(bool on)
{
    const QSignalBlocker block(ui.cb_discrete_);
    ui.cb_discrete_->setChecked(on);
}

// Unlike setDiscrete, this leaves the signal on: a real change runs onChanged, which hands the
// value to the editor and locks or frees the bounds. Setting the state the box already has emits
// nothing.
void QPopUpRampEditor::setDynamic(bool on)
{
    ui.cb_dynamic_->setChecked(on);
}

// Tells the controls apart by sender(), so it has to be reached through a signal. The type box has
// no branch of its own; its change only needs the updateStepEnabled call at the end.
void QPopUpRampEditor::onChanged()
{
    if (!editor)
        return;
    QObject *from = sender();
    if (from == ui.cb_discrete_) {
        const bool on = ui.cb_discrete_->isChecked();
        // The editor's own setter would check the box again.
        editor->setDiscrete(on);
    } else if (from == ui.cb_dynamic_) {
        const bool on = ui.cb_dynamic_->isChecked();
        {
            // If the editor sets this box again while taking the value, no second toggled signal
            // re-enters this slot.
            const QSignalBlocker block(ui.cb_dynamic_);
            editor->setDynamic(on);
        }
        ui.sb_rangeStart->setEnabled(!on);
        ui.sb_rangeEnd->setEnabled(!on);
    } else if (from == ui.le_rampname) {
        ui.pb_save->setEnabled(!ui.le_rampname->text().trimmed().isEmpty());
    } else if (from == ui.pb_save) {
        save();
    } else if (from == ui.pb_apply_) {
        apply();
    }
    updateStepEnabled();
}

// Only the generated types 1 to 4 use the step width; Custom keeps its stops and a preset brings
// its own.
void QPopUpRampEditor::updateStepEnabled()
{
    const int type = ui.cb_colortype_->currentIndex();
    ui.sb_steps_->setEnabled(type >= 1 && type <= 4);
}

// Relies on onChanged having checked the editor pointer. The ramp saved is the one the editor
// holds, not settings still waiting for Apply.
void QPopUpRampEditor::save()
{
    const QString name = presetName(ui.le_rampname->text());
    if (name.isEmpty())
        return;
    const QString text = editor->getRamp().toStyleSheet(name);
    // Clearing the field emits textChanged, and through it onChanged disables Save until a new
    // name is typed.
    ui.le_rampname->clear();
    editor->addPresetColorRamps({text});
    ui.cb_colortype_->setCurrentIndex(0);
}

// Builds a ramp by one of three ways, by type: re-ranging the current stops, reading a preset, or
// generating stops. Success hands it to the editor and closes the panel; an unreadable preset or
// too many intervals returns early with the panel open and the ramp unchanged.
void QPopUpRampEditor::apply()
{
    qDebug() << "Apply new Color Map";
    const double step = ui.sb_steps_->value();
    const double start = ui.sb_rangeStart->value();
    const double end = ui.sb_rangeEnd->value();
    const int type = ui.cb_colortype_->currentIndex();
    QLinearRamp ramp;

    if (type == 0) {
        // Custom: the current stops, re-ranged.
        ramp = editor->getRamp();
        ramp.setRange(start, end);
    } else if (type >= FixedTypes) {
        const QStringList presets = editor->getPresetRamps();
        const int k = type - FixedTypes;
        // A preset keeps its own range; one that cannot be read changes nothing.
        if (k >= presets.size() || !ramp.fromStyleSheet(presets[k])) {
            qWarning() << "Preset colour ramp cannot be read, the ramp stays as it is";
            ui.cb_colortype_->setCurrentIndex(0);
            return;
        }
    } else {
        // Rounded up, so a step that does not divide the range gives one interval more: 0 to 10 by
        // 3 gives 4. The limit is tested on the double, before the conversion to int.
        const double intervals = std::ceil((end - start) / step);
        if (intervals > MaxIntervals) {
            qWarning() << "Step width" << step << "gives too many colours for the bounds" << start << end;
            return;
        }
        const int n = static_cast<int>(intervals);
        // With one interval, or an end not above the start, the default-built ramp is used and
        // only re-ranged. Beyond this test end - start is therefore positive, and the divisions by
        // it and by n are sound.
        if (n < 2) {
            qDebug() << "Init new QLinearRamp";
        } else {
            QGradientStops stops;
            for (int i = 0; i <= n; ++i) {
                // Rounding to three decimals removes the error of i * step. For 0 to 0.3 by 0.1, 3
                // * 0.1 comes out just above 0.3, which would put the last stop beyond position 1
                // and drop it.
                const double value = std::floor((start + i * step) * 1000.0 + 0.5) / 1000.0;
                QColor colour;
                unsigned char rgb[3] = {0, 0, 0};
                switch (type) {
                case 1: {
                    // Colours follow the stop's index, not its value. With n = 4 the hues are 255,
                    // 191, 127, 63 and 0, from blue to red; if the last stop is dropped, its red
                    // goes with it.
                    const int hue = static_cast<int>(static_cast<float>(n - i) * 255.0f / static_cast<float>(n));
                    colour = QColor::fromHsv(hue, 255, 255, 255);
                    break;
                }
                case 2:
                    qvdefs::value2Rainbow(i, 0, n, rgb);
                    colour = QColor(rgb[0], rgb[1], rgb[2], 255);
                    break;
                case 3:
                    qvdefs::value2Gray(i, 0, n, rgb, nullptr);
                    colour = QColor(rgb[0], rgb[1], rgb[2], 255);
                    break;
                default:
                    colour = QColor(randomInt(0, 254), randomInt(0, 254), randomInt(0, 254), 255);
                    break;
                }
                // Only stops from 0 to 1 are kept: a step that does not divide
                // the range drops the stop beyond the end.
                double position = (value - start) / (end - start);
                // The first stop stays at the start even where rounding its
                // value to three decimals put it below.
                if (i == 0)
                    position = 0.0;
                // For 0 to 10 by 3 the positions are 0, 0.3, 0.6, 0.9 and 1.2; the last is left
                // out, so the final stop sits at 0.9.
                if (position >= 0.0 && position <= 1.0)
                    stops << QGradientStop(position, colour);
            }
            ramp.setStops(stops);
        }
        ramp.setRange(start, end);
    }
    const int count = ramp.stopCount();
    // Applies to all three ways of building the ramp: if the last two stops coincide, the last one
    // goes. The count test keeps count - 2 from becoming negative.
    if (count >= 2 && ramp.getStop(count - 1, false).first == ramp.getStop(count - 2, false).first)
        ramp.removeStop(count - 1);
    editor->setRamp(ramp);
    hide();
    // Back to Custom, so that pressing Apply at the next opening re-ranges the ramp just set
    // instead of generating it again.
    ui.cb_colortype_->setCurrentIndex(0);
}

// A single press in the colour column opens the colour dialog; the other columns are left to the
// table's double-click editing. The row number serves directly as the stop index, so table rows
// and ramp stops must keep the same order.
void QPopUpRampEditor::onItemPressed(const QModelIndex &index)
{
    if (!editor || !index.isValid() || index.column() != 0)
        return;
    if (index.row() >= editor->getRamp().stopCount() || !editor->getColorDialog())
        return;
    editor->chooseStopColor(index.row());
}
