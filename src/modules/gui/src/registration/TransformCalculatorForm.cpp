// The widgets of the transform calculator and their layout.
#include "registration/TransformCalculator.h"

#include "widgets/FormBuilders.h"

#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Looks the text up in one fixed translation context and returns the source text when no
// translation is installed. The result is a plain string, so a widget keeps the language that was
// active while setupUi ran.
QString trCalculator(const char *text)
{
    return QCoreApplication::translate("TransformCalculatorForm", text);
}

// Builds an empty table view: no model is set here, so rows and columns appear once other code
// sets one. The object name matches the member name, which lets findChild and style sheets reach
// the table.
QTableView *makeTable(QWidget *parent, const char *name)
{
    auto *table = new QTableView(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setStyleSheet(QStringLiteral("QHeaderView { font-size: 8pt; }\nQTableWidget { font-size: 8pt; }"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setHighlightSections(true);
    // The last column takes up the width left over, so the table has no blank strip at its right
    // edge.
    table->horizontalHeader()->setStretchLastSection(true);
    // With cascading on, a row dragged down to its minimum height of 20 pixels starts to take
    // space from its neighbours, so the minimum below also decides when that begins.
    table->verticalHeader()->setCascadingSectionResizes(true);
    table->verticalHeader()->setMinimumSectionSize(20);
    table->verticalHeader()->setHighlightSections(true);
    table->setProperty("showSortIndicator", true);
    return table;
}

// The arrow starts disabled and setupUi does not enable it later, so it stays grey until other
// code does. The 25 pixel cap keeps the column beside the table narrow.
QPushButton *makeArrow(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setEnabled(false);
    button->setMaximumWidth(25);
    return button;
}

// Buttons start enabled unless the caller passes false, as setupUi does for pb_find, pb_calc and
// pb_align. Those three stay grey until other code enables them.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, bool enabled = true)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setEnabled(enabled);
    return button;
}

// The state is set before anything can be connected to the new box, so no slot sees a toggled
// signal for the starting value.
QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &text, bool checked)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// A read-only number without step buttons, right-aligned.
template <class Box>
Box *makeValue(QWidget *parent, const char *name, int decimals, double minimum, double maximum)
{
    // Box needs no more than the QDoubleSpinBox setters used below, so the same code serves plain
    // and metric boxes. Read-only stops typing, while setValue from code still works and the user
    // can still select and copy the text.
    auto *box = new Box(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // Decimals come before the bounds because a double spin box rounds its bounds to the decimals
    // in force. With the default of 2, a later bound such as 0.0001 would turn into 0.
    box->setDecimals(decimals);
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    return box;
}

// Sets no text, unlike the fixed "[°]" and "[-]" labels in setupUi; the unit shown is left to
// QMetricLabel or to later code.
QMetricLabel *makeUnitLabel(QWidget *parent, const char *name)
{
    auto *label = new QMetricLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Centres the two buttons vertically: the equal expanding spacers above and below share the spare
// height. The layout is returned without a parent, so the caller must add it to another layout,
// which then owns it.
QVBoxLayout *arrowColumn(const char *name, QPushButton *up, QPushButton *down)
{
    auto *column = new QVBoxLayout();
    column->setObjectName(QString::fromLatin1(name));
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(up);
    column->addWidget(down);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return column;
}

} // namespace

// Creates the widgets, places them and sets the tab order; it connects no signals. Call it once,
// on a view that has no layout yet, since Qt refuses a second one. The widgets belong to the view
// through their parents, so the member pointers are valid only as long as the view lives.
void TransformCalculatorForm::setupUi(QWidget *view)
{
    view->setObjectName(QStringLiteral("TransformCalculatorForm"));
    view->resize(961, 784);
    view->setWindowTitle(trCalculator("Transform Calculator"));

    verticalLayout = new QVBoxLayout(view);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Outer grid of the form: row 0 holds the tables, row 2 the buttons, row 3 the point kinds,
    // row 4 the parameters and options. Row 1 is not used.
    gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    verticalLayout->addLayout(gridLayout_2);

    // The three tables.
    groupBox = new QGroupBox(trCalculator("Reference system"), view);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    tw_refxyz = makeTable(groupBox, "tw_refxyz");
    gridLayout->addWidget(tw_refxyz, 0, 0);
    pb_ref_up = makeArrow(groupBox, "pb_ref_up", QStringLiteral("↑"));
    pb_ref_do = makeArrow(groupBox, "pb_ref_do", QStringLiteral("↓"));
    // The arrows already have the group box as parent; the column only arranges them, in the grid
    // cell to the right of the table.
    verticalLayout_3 = arrowColumn("verticalLayout_3", pb_ref_up, pb_ref_do);
    gridLayout->addLayout(verticalLayout_3, 0, 1);
    gridLayout_2->addWidget(groupBox, 0, 0);

    groupBox_2 = new QGroupBox(trCalculator("Pointcloud system"), view);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    gridLayout_3 = new QGridLayout(groupBox_2);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    tw_scanxyz = makeTable(groupBox_2, "tw_scanxyz");
    // Row 0 of this grid is empty. The table and its arrow column must share a row, here row 1,
    // for the arrows to stand beside the table.
    gridLayout_3->addWidget(tw_scanxyz, 1, 0);
    pb_hp_up = makeArrow(groupBox_2, "pb_hp_up", QStringLiteral("↑"));
    pb_hp_do = makeArrow(groupBox_2, "pb_hp_do", QStringLiteral("↓"));
    verticalLayout_4 = arrowColumn("verticalLayout_4", pb_hp_up, pb_hp_do);
    gridLayout_3->addLayout(verticalLayout_4, 1, 1);
    gridLayout_2->addWidget(groupBox_2, 0, 1);

    groupBox_5 = new QGroupBox(trCalculator("Residuals"), view);
    groupBox_5->setObjectName(QStringLiteral("groupBox_5"));
    verticalLayout_5 = new QVBoxLayout(groupBox_5);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    tw_delta = makeTable(groupBox_5, "tw_delta");
    // Residuals cannot be edited by the user. The other two tables keep the default edit triggers,
    // so there the item flags of their model decide.
    tw_delta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalLayout_5->addWidget(tw_delta);
    gridLayout_2->addWidget(groupBox_5, 0, 2);

    // Buttons below the tables and the kinds of project points.
    pb_refxyz = makeButton(view, "pb_refxyz", trCalculator("Add file"));
    // The three buttons use the same columns as the tables in row 0, so "Add file" stands under
    // the reference table, "Import from project" under the point cloud table and "Clear" under the
    // residuals.
    gridLayout_2->addWidget(pb_refxyz, 2, 0);
    pb_updatepoints = makeButton(view, "pb_updatepoints", trCalculator("Import from project"));
    gridLayout_2->addWidget(pb_updatepoints, 2, 1);
    pb_clear = makeButton(view, "pb_clear", trCalculator("Clear"));
    gridLayout_2->addWidget(pb_clear, 2, 2);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    cb_3dpoints = makeCheck(view, "cb_3dpoints", trCalculator("3D Points"), true);
    cb_spheres = makeCheck(view, "cb_spheres", trCalculator("Spheres"), true);
    cb_targets = makeCheck(view, "cb_targets", trCalculator("Targets"), true);
    cb_points = makeCheck(view, "cb_points", trCalculator("Points"), true);
    // The order of this list is the order from left to right. The row goes into column 1, directly
    // below the import button.
    for (QCheckBox *box : {cb_3dpoints, cb_spheres, cb_targets, cb_points}) {
        horizontalLayout_2->addWidget(box);
    }
    gridLayout_2->addLayout(horizontalLayout_2, 3, 1);

    // Parameters.
    gb_transform = new QGroupBox(trCalculator("Transformation parameter"), view);
    gb_transform->setObjectName(QStringLiteral("gb_transform"));
    gridLayout_4 = new QGridLayout(gb_transform);
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    // The leading :: is needed because the class has a member called label, assigned further down.
    // Without it the name would resolve to that pointer and the call would not compile.
    label_2 = ::label(gb_transform, "label_2", trCalculator("Value"));
    label_3 = ::label(gb_transform, "label_3", trCalculator("Sigma (gravity center)"));
    gridLayout_4->addWidget(label_2, 1, 1);
    gridLayout_4->addWidget(label_3, 1, 2);

    label_4 = ::label(gb_transform, "label_4", trCalculator("X:"));
    label_5 = ::label(gb_transform, "label_5", trCalculator("Y:"));
    label_6 = ::label(gb_transform, "label_6", trCalculator("Z:"));
    label_7 = ::label(gb_transform, "label_7", trCalculator("Omega:"));
    label_8 = ::label(gb_transform, "label_8", trCalculator("Phi:"));
    label_9 = ::label(gb_transform, "label_9", trCalculator("Kappa:"));
    label_19 = ::label(gb_transform, "label_19", trCalculator("Scale:"));
    label = ::label(gb_transform, "label", trCalculator("Sigma 0:"));
    label_22 = ::label(gb_transform, "label_22", trCalculator("RMS:"));
    label_24 = ::label(gb_transform, "label_24", trCalculator("Model:"));
    // The formula is set as it stands, without a translation lookup, like the unit texts below.
    label_25 = ::label(gb_transform, "label_25", QStringLiteral("X_r =sRX_c + T"));

    sp_X = makeValue<QMetricDoubleSpinBox>(gb_transform, "sp_X", 4, -99999999, 99999999);
    sp_X->setGroupSeparatorShown(false);
    sp_Y = makeValue<QMetricDoubleSpinBox>(gb_transform, "sp_Y", 4, -99999999, 99999999);
    sp_Z = makeValue<QMetricDoubleSpinBox>(gb_transform, "sp_Z", 4, -99999999, 99999999);
    // Sigmas start at 0 because a standard deviation cannot be negative, whereas the coordinates
    // above need a range on both sides of zero.
    sp_sX = makeValue<QMetricDoubleSpinBox>(gb_transform, "sp_sX", 4, 0, 999999);
    sp_sY = makeValue<QMetricDoubleSpinBox>(gb_transform, "sp_sY", 4, 0, 99999);
    sp_sZ = makeValue<QMetricDoubleSpinBox>(gb_transform, "sp_sZ", 4, 0, 99999);
    // A plain spin box limits a value to its range and does not wrap it: 370 would be shown as
    // 360, not as 10. Angles have to be brought into -360 to 360 before they are set.
    sp_omega = makeValue<QDoubleSpinBox>(gb_transform, "sp_omega", 4, -360, 360);
    sp_phi = makeValue<QDoubleSpinBox>(gb_transform, "sp_phi", 4, -360, 360);
    sp_kappa = makeValue<QDoubleSpinBox>(gb_transform, "sp_kappa", 4, -360, 360);
    sp_sOmega = makeValue<QDoubleSpinBox>(gb_transform, "sp_sOmega", 4, 0, 360);
    sp_sPhi = makeValue<QDoubleSpinBox>(gb_transform, "sp_sPhi", 4, 0, 360);
    sp_sKappa = makeValue<QDoubleSpinBox>(gb_transform, "sp_sKappa", 4, 0, 360);
    // A scale is usually close to 1, so its digits matter far behind the point: 1.00001234 is
    // shown in full with 8 decimals, but would read 1.0000 with the 4 used for the other values.
    sp_scale = makeValue<QDoubleSpinBox>(gb_transform, "sp_scale", 8, 0, 100000);
    sp_sscale = makeValue<QDoubleSpinBox>(gb_transform, "sp_sscale", 6, 0, 1000);
    sp_sigma0 = makeValue<QDoubleSpinBox>(gb_transform, "sp_sigma0", 4, 0, 1000);
    sp_rms = makeValue<QMetricDoubleSpinBox>(gb_transform, "sp_rms", 4, 0, 9999999999.0);

    label_11 = makeUnitLabel(gb_transform, "label_11");
    label_12 = makeUnitLabel(gb_transform, "label_12");
    label_13 = makeUnitLabel(gb_transform, "label_13");
    label_14 = ::label(gb_transform, "label_14", QStringLiteral("[°]"));
    label_15 = ::label(gb_transform, "label_15", QStringLiteral("[°]"));
    label_16 = ::label(gb_transform, "label_16", QStringLiteral("[°]"));
    label_20 = ::label(gb_transform, "label_20", QStringLiteral("[-]"));
    label_17 = ::label(gb_transform, "label_17", QStringLiteral("[-]"));
    label_23 = makeUnitLabel(gb_transform, "label_23");

    // One line of the parameter grid: name in column 0, value in column 1, then two optional
    // widgets for columns 2 and 3, null where the line has none.
    struct Row {
        QLabel *name;
        QWidget *value;
        // Goes into column 2. Lines without a sigma put their unit here instead, as label_17 does
        // for "Sigma 0:" and label_23 for "RMS:".
        QWidget *sigma;
        QWidget *unitText;
    };
    // The order of the entries is the order on screen. Ten entries starting at grid row 2 fill
    // rows 2 to 11.
    const Row rows[] = {
        {label_4, sp_X, sp_sX, label_11},       {label_5, sp_Y, sp_sY, label_12},
        {label_6, sp_Z, sp_sZ, label_13},       {label_7, sp_omega, sp_sOmega, label_14},
        {label_8, sp_phi, sp_sPhi, label_15},   {label_9, sp_kappa, sp_sKappa, label_16},
        {label_19, sp_scale, sp_sscale, label_20}, {label, sp_sigma0, label_17, nullptr},
        {label_22, sp_rms, label_23, nullptr},  {label_24, label_25, nullptr, nullptr},
    };
    // Row 1 already holds the headings "Value" and "Sigma (gravity center)".
    int gridRow = 2;
    for (const Row &row : rows) {
        gridLayout_4->addWidget(row.name, gridRow, 0);
        gridLayout_4->addWidget(row.value, gridRow, 1);
        // Qt prints a warning when a null widget is added to a layout, so empty cells are skipped.
        // The row number still advances, which keeps the lines apart.
        if (row.sigma) {
            gridLayout_4->addWidget(row.sigma, gridRow, 2);
        }
        if (row.unitText) {
            gridLayout_4->addWidget(row.unitText, gridRow, 3);
        }
        ++gridRow;
    }
    // Takes the spare height below the last line, keeping the lines together at the top. Row 12 is
    // fixed by hand: an eleventh entry in rows would land on it, so the spacer must then move down
    // too.
    gridLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 12, 1);
    gridLayout_2->addWidget(gb_transform, 4, 0);

    // Options.
    groupBox_4 = new QGroupBox(trCalculator("Options"), view);
    groupBox_4->setObjectName(QStringLiteral("groupBox_4"));
    gridLayout_5 = new QGridLayout(groupBox_4);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    label_26 = ::label(groupBox_4, "label_26", trCalculator("Transformation:"));
    cb_transformationType = new QComboBox(groupBox_4);
    cb_transformationType->setObjectName(QStringLiteral("cb_transformationType"));
    // Filling an empty combo box selects its first item, so the form starts with "2D". The indexes
    // run from 0 for "2D" to 4 for "3D Nonlinear"; code that goes by index depends on this order.
    cb_transformationType->addItems({trCalculator("2D"), trCalculator("3D"), trCalculator("3D Scale"),
                                     trCalculator("2D Nonlinear"), trCalculator("3D Nonlinear")});
    gridLayout_5->addWidget(label_26, 0, 0);
    gridLayout_5->addWidget(cb_transformationType, 0, 1);

    label_10 = ::label(groupBox_4, "label_10", trCalculator("Max difference:"));
    // Built by hand because this is an input field: makeValue would make it read-only and remove
    // the step buttons.
    sp_maxdiffauto = new QMetricDoubleSpinBox(groupBox_4);
    sp_maxdiffauto->setObjectName(QStringLiteral("sp_maxdiffauto"));
    sp_maxdiffauto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sp_maxdiffauto->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sp_maxdiffauto->setMaximum(1000);
    sp_maxdiffauto->setValue(1);
    label_18 = makeUnitLabel(groupBox_4, "label_18");
    pb_find = makeButton(groupBox_4, "pb_find", trCalculator("Find constellations"), false);
    gridLayout_5->addWidget(label_10, 1, 0);
    gridLayout_5->addWidget(sp_maxdiffauto, 1, 1);
    gridLayout_5->addWidget(label_18, 1, 2);
    gridLayout_5->addWidget(pb_find, 1, 3);

    l_newProject =
        ::label(groupBox_4, "l_newProject",
                  trCalculator("This type of transformation requires a resampling of the point cloud. Please "
                               "specify a new project when apply the transformation."));
    // Without wrapping, the long sentence would force the column to its full width on one line.
    l_newProject->setWordWrap(true);
    // Bottom alignment keeps the text directly above the check boxes that follow in row 4.
    l_newProject->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignBottom);
    gridLayout_5->addWidget(l_newProject, 3, 1);
    // Absorbs the spare height in row 3, which pushes the rows with "Calculate transformation" and
    // "Apply transformation" to the bottom of the group.
    gridLayout_5->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 3);

    cb_Helmert = makeCheck(groupBox_4, "cb_Helmert", trCalculator("Helmert transformation"), true);
    pb_calc = makeButton(groupBox_4, "pb_calc", trCalculator("Calculate transformation"), false);
    gridLayout_5->addWidget(cb_Helmert, 4, 1);
    gridLayout_5->addWidget(pb_calc, 4, 3);
    cb_newProject = makeCheck(groupBox_4, "cb_newProject", trCalculator("Create new project"), false);
    // Unticked and locked: the user cannot choose a new project until other code enables the box.
    cb_newProject->setEnabled(false);
    pb_align = makeButton(groupBox_4, "pb_align", trCalculator("Apply transformation"), false);
    gridLayout_5->addWidget(cb_newProject, 5, 1);
    gridLayout_5->addWidget(pb_align, 5, 3);
    // Spans columns 1 and 2, so the options reach under both the point cloud table and the
    // residuals, beside the parameters in column 0.
    gridLayout_2->addWidget(groupBox_4, 4, 1, 1, 2);

    // Keyboard order: each table is followed by its buttons, then come value and sigma of each
    // parameter in turn, then the options. A new input has to be inserted here at its place to
    // join the chain.
    const QList<QWidget *> order = {tw_refxyz, pb_refxyz, pb_ref_up, pb_ref_do, tw_scanxyz, pb_updatepoints,
                                    pb_hp_up, pb_hp_do, tw_delta, pb_clear, sp_X, sp_sX, sp_Y, sp_sY, sp_Z,
                                    sp_sZ, sp_omega, sp_sOmega, sp_phi, sp_sPhi, sp_kappa, sp_sKappa, sp_scale,
                                    sp_sscale, sp_sigma0, cb_transformationType, sp_maxdiffauto, pb_find,
                                    pb_calc, pb_align};
    // Links neighbours, so it starts at 1: the first call puts pb_refxyz after tw_refxyz, and 30
    // entries give 29 calls. It must run from front to back, because each call places the second
    // widget behind the first.
    for (int i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    }
}
