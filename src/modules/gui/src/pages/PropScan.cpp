/*
 * Builds and runs the property page of one scan: its name, pose, rendering, raster size, range and
 * background image. The constructor lays out the widgets and connects the editors to a single
 * slot. updateView() takes over a scan and fills the editors; after that a finished edit reaches
 * onPropertyChanged(), which tells the editor by its sender and writes the value to the scan,
 * directly or through a helper such as applyPose() or rename(). The scan's index entry and then
 * the model are updated last. The held scan is the state these methods share, and it is null when
 * the page was given something other than a scan.
 */
#include "pages/PropScan.h"

#include "messages/MessageCodes.h"
#include "pages/PageHelpers.h"
#include "pages/PagePattern.h"

#include "defs/ElementTypes.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"
#include "messages/StandardMessages.h"
#include "registration/QClusterTreeView.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"

#include "InitQuarvind.h"
#include "ProjectManager.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "files/AtomicFile.h"
#include "files/FileNames.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "index/ZRDx.h"
#include "task/PanoTask.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Editor for an angle in degrees. The full turn to either side is allowed and the value does not
// wrap: 350 and -10 are kept as different entries although they describe the same rotation.
QDoubleSpinBox *fineAngleBox(QWidget *parent, const char *name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(6);
    box->setRange(-360, 360);
    box->setSingleStep(10);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// Editor for a coordinate, symmetric about zero. With keyboard tracking off, the box does not
// report the half-typed numbers in between while the user is still entering a value.
QMetricDoubleSpinBox *limitedMetricBox(QWidget *parent, const char *name, double limit)
{
    auto *box = new QMetricDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(4);
    box->setMinimum(-limit);
    box->setMaximum(limit);
    box->setKeyboardTracking(false);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// Editor for a length in whole millimetres, never negative. The scan stores these lengths divided
// by 1000, so callers convert in both directions.
QDoubleSpinBox *millimetreBox(QWidget *parent, const char *name, double max, double step)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(0);
    box->setRange(0, max);
    box->setSingleStep(step);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// The scan index the scan belongs to: its own, else the project's.
std::shared_ptr<zrd::ZRDx> indexOf(const ElementScan &scan)
{
    // The result can still be null when neither the scan nor the project has an index, so callers
    // have to test it before use.
    auto index = scan.getZRDx();
    return index ? index : ProjectManager::getInstance()->getScanIndex();
}

// The 4x4 pose of the scan; identity for a scan without one.
cv::Mat_<double> poseOf(const ElementScan &scan)
{
    // Copying a cv::Mat shares its data. The clone gives the caller a matrix of its own, so
    // applyPose() can write into the result without changing the scan's motion before setMotion()
    // is called.
    const cv::Mat_<double> motion = scan.getMotion();
    if (motion.rows == 4 && motion.cols == 4) {
        return motion.clone();
    }
    return cv::Mat_<double>::eye(4, 4);
}

// Copies source over target through a temporary file, so that a failed copy
// leaves any earlier target as it was.
bool copyThroughTemporary(const QString &source, const QString &target)
{
    // The source is opened first, so an unreadable source ends the copy before anything is begun
    // on the target side.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    AtomicFile out(target);
    if (!out.open()) {
        return false;
    }
    // Copies in blocks of 1 MiB (1 << 20 bytes), so a large image is never held in memory as a
    // whole.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty block alone is no failure; only together with a file error does it end the
        // copy. Leaving here skips commit(), and the target is not replaced by a partial file.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            return false;
        }
        if (!out.write(chunk)) {
            return false;
        }
    }
    return out.commit();
}

} // namespace

// Lower range limits, in the order of the entries of cb_radiusMin. The combo index is the index
// into this table, and its texts are written out by hand in setupUi(), so a new value needs a new
// text at the same position.
const QVector<double> &PropScan::minDistances()
{
    static const QVector<double> values{0, 0.1, 0.5, 1, 2, 5, 10};
    return values;
}

// Upper range limits. setupUi() makes the entries of cb_radiusMax from this table, so texts and
// values stay in step when it changes.
const QVector<double> &PropScan::maxDistances()
{
    static const QVector<double> values{0, 5, 10, 15, 20, 25, 30, 40, 50, 100, 200, 400, 1000, 10000};
    return values;
}

// Creates the widgets section by section and hands the finished contents to the scroll area. No
// signals are connected here, so the start values set on the way trigger nothing on the page.
void PropScanForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropScanForm", scrollAreaWidgetContents);

    // Scan parameters.
    auto *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                             QObject::tr("Scan Parameter"), "w_module", "gridLayout_5", t_param,
                                             w_module);
    // Puts one line into a grid: label in column 0, editor in column 1 and, if given, the unit in
    // column 2. The caller chooses the row number, which must be free in that grid.
    const auto row = [](QGridLayout *g, QWidget *parent, int r, const QString &label, QWidget *editor,
                        QWidget *unit = nullptr) {
        g->addWidget(new QLabel(label, parent), r, 0);
        g->addWidget(editor, r, 1);
        if (unit) {
            g->addWidget(unit, r, 2);
        }
    };
    le_scanid = new QLineEdit(QStringLiteral("1"), w_module);
    le_scanid->setObjectName(QStringLiteral("le_scanid"));
    // The ID is shown but cannot be edited; updateView() fills it in and the page never writes it
    // back.
    le_scanid->setEnabled(false);
    le_scanid->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row(grid, w_module, 0, QObject::tr("Scan ID:"), le_scanid);
    le_name = new QLineEdit(w_module);
    le_name->setObjectName(QStringLiteral("le_name"));
    row(grid, w_module, 1, QObject::tr("Name:"), le_name);
    sp_pointX = limitedMetricBox(w_module, "sp_pointX", 1000000000);
    sp_pointX->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sp_pointY = limitedMetricBox(w_module, "sp_pointY", 100000000);
    sp_pointZ = limitedMetricBox(w_module, "sp_pointZ", 100000000);
    const char *const unitNames[] = {"label_10", "label_22", "label_23"};
    QMetricDoubleSpinBox *const positions[] = {sp_pointX, sp_pointY, sp_pointZ};
    const char *const axes[] = {"X:", "Y:", "Z:"};
    // X, Y and Z take rows 2 to 4, directly below ID and name. The three arrays are read with the
    // same index and must keep the same order.
    for (int i = 0; i < 3; ++i) {
        auto *unit = new QMetricLabel(w_module);
        unit->setObjectName(QLatin1String(unitNames[i]));
        row(grid, w_module, 2 + i, QObject::tr(axes[i]), positions[i], unit);
    }
    sp_omega = fineAngleBox(w_module, "sp_omega");
    sp_phi = fineAngleBox(w_module, "sp_phi");
    sp_kappa = fineAngleBox(w_module, "sp_kappa");
    row(grid, w_module, 5, QObject::tr("Omega:"), sp_omega, new QLabel(QStringLiteral("[°]"), w_module));
    row(grid, w_module, 6, QObject::tr("Phi:"), sp_phi, new QLabel(QStringLiteral("[°]"), w_module));
    row(grid, w_module, 7, QObject::tr("Kappa:"), sp_kappa, new QLabel(QStringLiteral("[°]"), w_module));

    // Processing.
    auto *pgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                              QObject::tr("Processing"), "w_process", "gridLayout_6", t_process,
                                              w_process);
    // The order of the entries is fixed: updateView() and onPropertyChanged() address
    // reflectivity, colour and point cloud as items 0, 1 and 2.
    cb_vrendering = new QMultiComboBox(w_process);
    cb_vrendering->setObjectName(QStringLiteral("cb_vrendering"));
    cb_vrendering->addItem(QObject::tr("Reflectivity"), false);
    cb_vrendering->addItem(QObject::tr("Color"), false);
    cb_vrendering->addItem(QObject::tr("Point cloud"), false);
    row(pgrid, w_process, 2, QObject::tr("Rendering:"), cb_vrendering);
    sp_columns = new QSpinBox(w_process);
    sp_columns->setObjectName(QStringLiteral("sp_columns"));
    // The limits for columns are twice those for rows (1000 to 20000 against 500 to 10000),
    // matching the 2:1 ratio that onPropertyChanged() keeps. A value derived from one box
    // therefore fits into the other.
    sp_columns->setRange(1000, 20000);
    sp_columns->setSingleStep(1000);
    sp_columns->setValue(4000);
    sp_columns->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sp_columns->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row(pgrid, w_process, 10, QObject::tr("Columns:"), sp_columns, new QLabel(QStringLiteral("[px]"), w_process));
    sp_rows = new QSpinBox(w_process);
    sp_rows->setObjectName(QStringLiteral("sp_rows"));
    sp_rows->setRange(500, 10000);
    sp_rows->setSingleStep(500);
    sp_rows->setValue(2000);
    sp_rows->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row(pgrid, w_process, 11, QObject::tr("Rows:"), sp_rows, new QLabel(QStringLiteral("[px]"), w_process));
    sb_pointsize = millimetreBox(w_process, "sb_pointsize", 1000000, 1);
    sb_pointsize->setValue(5);
    row(pgrid, w_process, 12, QObject::tr("Pointsize:"), sb_pointsize, new QLabel(QStringLiteral("[mm]"), w_process));
    sb_singlepointpatchsize = millimetreBox(w_process, "sb_singlepointpatchsize", 1000000, 10);
    row(pgrid, w_process, 13, QObject::tr("Single point patch:"), sb_singlepointpatchsize,
        new QLabel(QStringLiteral("[mm]"), w_process));
    sb_fillpatchsize = millimetreBox(w_process, "sb_fillpatchsize", 10000000, 1);
    row(pgrid, w_process, 14, QObject::tr("Filling patch:"), sb_fillpatchsize,
        new QLabel(QStringLiteral("[mm]"), w_process));
    // Both combos and the arrow share one grid cell, so they sit in a widget of their own. Its
    // margins are zero to keep the line flush with the editors above.
    auto *radius = new QWidget(w_process);
    auto *radiusRow = new QHBoxLayout(radius);
    radiusRow->setContentsMargins(0, 0, 0, 0);
    cb_radiusMin = new QComboBox(radius);
    cb_radiusMin->setObjectName(QStringLiteral("cb_radiusMin"));
    cb_radiusMin->addItems({QStringLiteral("0.0 m"), QStringLiteral("0.1 m"), QStringLiteral("0.5 m"),
                            QStringLiteral("1 m"), QStringLiteral("2 m"), QStringLiteral("5 m"),
                            QStringLiteral("10 m")});
    cb_radiusMin->setCurrentIndex(0);
    auto *arrow = new QLabel(QStringLiteral("->"), radius);
    arrow->setFixedWidth(20);
    cb_radiusMax = new QComboBox(radius);
    cb_radiusMax->setObjectName(QStringLiteral("cb_radiusMax"));
    for (double value : PropScan::maxDistances()) {
        cb_radiusMax->addItem(QStringLiteral("%1 m").arg(value));
    }
    cb_radiusMax->setCurrentIndex(0);
    radiusRow->addWidget(cb_radiusMin);
    radiusRow->addWidget(arrow);
    radiusRow->addWidget(cb_radiusMax);
    row(pgrid, w_process, 16, QObject::tr("Scan radius:"), radius);
    auto *image = new QWidget(w_process);
    auto *imageRow = new QHBoxLayout(image);
    imageRow->setContentsMargins(0, 0, 0, 0);
    le_image = new QLineEdit(image);
    le_image->setObjectName(QStringLiteral("le_image"));
    // The path can only be changed through the button, because chooseBackgroundImage() also copies
    // the file and registers it in the index.
    le_image->setReadOnly(true);
    pb_image = new QPushButton(QObject::tr("Browse"), image);
    pb_image->setObjectName(QStringLiteral("pb_image"));
    imageRow->addWidget(le_image);
    imageRow->addWidget(pb_image);
    row(pgrid, w_process, 17, QObject::tr("Background:"), image);

    // Scan tree.
    tv_cluster = pagepattern::addScanTreeSection(verticalLayout, scrollAreaWidgetContents, "verticalLayout_3", t_scans,
                                                 w_scans);
    // The expanding spacer takes up the spare height, which keeps the sections together at the top
    // of the page.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Each call starts with the widget that ended the one before. Qt builds the tab chain pair by
    // pair, so changing the order of these calls breaks the sequence.
    QWidget::setTabOrder(le_scanid, le_name);
    QWidget::setTabOrder(le_name, sp_pointX);
    QWidget::setTabOrder(sp_pointX, sp_pointY);
    QWidget::setTabOrder(sp_pointY, sp_pointZ);
    QWidget::setTabOrder(sp_pointZ, sp_omega);
    QWidget::setTabOrder(sp_omega, sp_columns);
    QWidget::setTabOrder(sp_columns, sp_rows);
    QWidget::setTabOrder(sp_rows, sb_pointsize);
    QWidget::setTabOrder(sb_pointsize, le_image);
    QWidget::setTabOrder(le_image, pb_image);

    // This comes last because QScrollArea needs the layout to be on the widget before setWidget();
    // a layout added later would leave the contents invisible.
    area->setWidget(scrollAreaWidgetContents);
}

// Connects the editors to onPropertyChanged(). Spin boxes and line edits report through
// editingFinished, which also comes when the field loses focus, so the slot can run although no
// value has changed.
PropScan::PropScan(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    pagepattern::openSection(ui.t_scans, ui.w_scans, true);

    // The casts give the list one element type. The connection by signal name then works for spin
    // boxes and the line edit alike, since both have editingFinished().
    for (QObject *box : {static_cast<QObject *>(ui.sp_pointX), static_cast<QObject *>(ui.sp_pointY),
                         static_cast<QObject *>(ui.sp_pointZ), static_cast<QObject *>(ui.sp_omega),
                         static_cast<QObject *>(ui.sp_phi), static_cast<QObject *>(ui.sp_kappa),
                         static_cast<QObject *>(ui.le_name)}) {
        connect(box, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    }
    connect(ui.cb_vrendering, SIGNAL(itemChanged()), this, SLOT(onPropertyChanged()));
    connect(ui.sp_columns, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.sp_rows, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.sb_pointsize, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.cb_radiusMin, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.cb_radiusMax, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.sb_singlepointpatchsize, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.sb_fillpatchsize, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.pb_image, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
}

// Gives up the page's share in the scan. The widgets need no deletion here, because Qt deletes
// them together with the page as their parent.
PropScan::~PropScan()
{
    element.reset();
}

void PropScan::updateView(std::shared_ptr<Element> newElement)
{
    // For null or an element of another type the cast yields null. The page then keeps its old
    // contents, but later edits no longer reach any scan.
    element = std::dynamic_pointer_cast<ElementScan>(newElement);
    if (!element) {
        return;
    }
    // The page can be edited only while the scan's process status is 0.
    setEnabled(element->getProcessStatus() == 0);
    // Setting a combo index from code also emits currentIndexChanged, which leads to
    // onPropertyChanged() and would write half-filled editors back to the scan. The blocker must
    // therefore live until the end of the function, and an editor added to the page belongs in
    // this list too.
    pagepattern::EditorBlocker blocked(ui.le_scanid, ui.le_name, ui.sp_pointX, ui.sp_pointY, ui.sp_pointZ, ui.sp_omega,
                                       ui.sp_phi, ui.sp_kappa, ui.cb_vrendering, ui.sp_columns, ui.sp_rows,
                                       ui.sb_pointsize, ui.sb_singlepointpatchsize, ui.sb_fillpatchsize, ui.le_image,
                                       ui.cb_radiusMin, ui.cb_radiusMax);
    ui.le_scanid->setText(QString::number(element->getScanID()));
    ui.le_name->setText(element->getName());

    // The pose holds the position in elements 0 to 2 and the angles in radians in 3 to 5. The
    // editors show degrees, so a stored angle of pi/2 appears as 90.
    const cv::Mat pose = cv::Motion2Pose(poseOf(*element), false);
    ui.sp_pointX->setValue(pose.at<double>(0));
    ui.sp_pointY->setValue(pose.at<double>(1));
    ui.sp_pointZ->setValue(pose.at<double>(2));
    ui.sp_omega->setValue(qRadiansToDegrees(pose.at<double>(3)));
    ui.sp_phi->setValue(qRadiansToDegrees(pose.at<double>(4)));
    ui.sp_kappa->setValue(qRadiansToDegrees(pose.at<double>(5)));

    const quint64 layers = element->getRenderTypes();
    ui.cb_vrendering->setItemChecked(0, (layers & RENDER_REFLECTIVITY) != 0);
    ui.cb_vrendering->setItemChecked(1, (layers & RENDER_COLOR) != 0);
    ui.cb_vrendering->setItemChecked(2, (layers & RENDER_POINTCLOUD) != 0);
    // The layers can be chosen only for a virtual scan; for others the checks are display only.
    ui.cb_vrendering->setEnabled(element->isVirtual());

    ui.sp_columns->setValue(element->getMaxVisCols());
    ui.sp_rows->setValue(element->getMaxVisRows());
    // Stored in metres, shown in millimetres: 0.005 appears as 5. The box has no decimals, so
    // 0.0054 also appears as 5 and is stored as 0.005 once the edit is finished.
    ui.sb_pointsize->setValue(element->getPointSize() * 1000);
    ui.sb_singlepointpatchsize->setValue(element->getSinglePointPatchSize() * 1000);
    ui.sb_fillpatchsize->setValue(element->getFillPatchSize() * 1000);
    ui.le_image->setText(element->getBackgroundImage());
    // indexOf() compares exactly. A stored limit missing from the table gives -1, which leaves the
    // combo without a selection; applyRange() relies on this to keep such a value.
    ui.cb_radiusMin->setCurrentIndex(minDistances().indexOf(element->getRangeMin()));
    ui.cb_radiusMax->setCurrentIndex(maxDistances().indexOf(element->getRangeMax()));
    updateScanSelection(newElement);
}

// Common slot of the editors. sender() is set only when a signal made the call; on a direct call
// no editor is read and just the model update at the end runs.
void PropScan::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        if (from == ui.sp_pointX || from == ui.sp_pointY || from == ui.sp_pointZ || from == ui.sp_omega
            || from == ui.sp_phi || from == ui.sp_kappa) {
            // The six pose fields are written together, since the rotation can only be formed from
            // all three angles.
            applyPose();
        } else if (from == ui.le_name) {
            // A refused name has changed nothing, so the index entry and the model are left alone
            // as well.
            if (!rename()) {
                return;
            }
        } else if (from == ui.cb_vrendering) {
            // The mask is built from zero out of the three checks. With items 0 and 2 checked it
            // becomes RENDER_REFLECTIVITY | RENDER_POINTCLOUD. The order of the bits must match
            // the order of the combo entries.
            quint64 layers = 0;
            const quint64 bits[] = {RENDER_REFLECTIVITY, RENDER_COLOR, RENDER_POINTCLOUD};
            for (int i = 0; i < 3; ++i) {
                if (ui.cb_vrendering->itemCheckState(i).toBool()) {
                    layers |= bits[i];
                }
            }
            element->setRenderTypes(layers);
        } else if (from == ui.sp_columns) {
            int columns = ui.sp_columns->value();
            // An odd count is raised to the next even one so that halving leaves no remainder:
            // 4001 becomes 4002 columns and 2001 rows. The upper limit 20000 is even, so rounding
            // up never exceeds it.
            columns += columns % 2;
            element->setMaxVisCols(columns);
            element->setMaxVisRows(columns / 2);
        } else if (from == ui.sp_rows) {
            // Here the rows lead and the columns follow as their double, so no rounding is needed:
            // 2001 rows give 4002 columns.
            element->setMaxVisRows(ui.sp_rows->value());
            element->setMaxVisCols(element->getMaxVisRows() * 2);
        } else if (from == ui.sb_pointsize) {
            element->setPointSize(ui.sb_pointsize->value() / 1000);
        } else if (from == ui.pb_image) {
            chooseBackgroundImage();
        } else if (from == ui.sb_singlepointpatchsize || from == ui.sb_fillpatchsize) {
            // Both patch sizes are written whichever of the two was edited; the other one is
            // stored again from its editor.
            element->setSinglePointPatchSize(ui.sb_singlepointpatchsize->value() / 1000);
            element->setFillPatchSize(ui.sb_fillpatchsize->value() / 1000);
        } else if (from == ui.cb_radiusMin || from == ui.cb_radiusMax) {
            applyRange();
        }
        // Runs after the scan has its new values, so the entry is updated from the changed scan.
        // An early return inside chooseBackgroundImage() still leads here.
        PanoTask::updateZRDxEntry(element, cv::Mat());
    }
    pagepattern::updateModel(element);
}

// Reverse of the pose part of updateView(): builds the 4x4 motion from the editors. It starts from
// the current motion, so the bottom row is carried over, or taken from the identity if the scan
// has no pose.
void PropScan::applyPose()
{
    cv::Mat_<double> motion = poseOf(*element);
    cv::Mat_<double> rotation;
    cv::rotRollPitchYaw(qDegreesToRadians(ui.sp_omega->value()), qDegreesToRadians(ui.sp_phi->value()),
                        qDegreesToRadians(ui.sp_kappa->value()), rotation);
    // The rotation goes into the upper left 3x3 block. The block on the right-hand side shares its
    // data with motion, so copyTo() writes straight into the matrix. The position follows in the
    // fourth column.
    rotation(cv::Rect(0, 0, 3, 3)).copyTo(motion(cv::Rect(0, 0, 3, 3)));
    motion(0, 3) = ui.sp_pointX->value();
    motion(1, 3) = ui.sp_pointY->value();
    motion(2, 3) = ui.sp_pointZ->value();
    element->setMotion(motion);
}

// Renames the scan together with its container file. Returns false only if the name was refused; a
// name that is ignored or unchanged counts as success.
bool PropScan::rename()
{
    QString name = ui.le_name->text().trimmed();
    // Path separators would turn the name into a path, so they are replaced before any check:
    // "a/b" becomes "a_b", and the later comparisons see that form.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // An empty field, or one that names no file, is ignored.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name == element->getName()) {
        return true;
    }
    // Restores the old name, then shows the message. In this order, a further editingFinished
    // caused by the loss of focus finds the stored name in the field and ends as unchanged.
    const auto refuse = [this](int message) {
        ui.le_name->blockSignals(true);
        ui.le_name->setText(element->getName());
        ui.le_name->blockSignals(false);
        StandardMessages::getInstance()->showMessage(message, QApplication::activeWindow());
        return false;
    };
    if (!qvdefs::isLatin1FileName(name)) {
        return refuse(qvdefs::MESSAGE_FILENAME_NOT_LATIN1);
    }
    // Names must be unique among the scans of the registration. The comparison is exact, upper and
    // lower case included, and the scan itself is left out.
    if (auto registration = ProjectManager::getInstance()->getRegistrationElement()) {
        for (const auto &other : registration->getChildren(qvdefs::TYPE_SCAN, true)) {
            if (other != element && other->getName() == name) {
                return refuse(kMessageNameExists);
            }
        }
    }
    // The container moves with the name; when it cannot (a file of that
    // name exists), name and path stay as they are.
    const auto index = indexOf(*element);
    const QString fileName = name + QStringLiteral(".zrd");
    if (!index || !index->renameScan(element->getScanID(), name, fileName)) {
        return refuse(kMessageNameExists);
    }
    // The scan takes its new name and path only after the index has accepted the renaming, so the
    // two cannot differ when it fails.
    element->setName(name);
    element->setOutputFile(indexFolder(index) + QLatin1Char('/') + fileName);
    return true;
}

// Lets the user pick an image and stores a copy in the References folder beside the index, named
// after the scan. The dialog opens in the folder of the current image, or in the application's
// images folder if there is none.
void PropScan::chooseBackgroundImage()
{
    const QString current = element->getBackgroundImage();
    const QString start = current.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/images")
                                            : QFileInfo(current).absolutePath();
    QString path = filechooser::openFile(this, tr("Open Image File"), start, InitQuarvind::getImageFileFilter());

    const auto index = indexOf(*element);
    const QString references = indexFolder(index) + QStringLiteral("/References/");
    // If the folder cannot be created, nothing is copied and the scan refers to the chosen file at
    // its original place.
    if (!QDir(references).exists() && !QDir().mkpath(references)) {
        qWarning() << "Failed to create Reference folder";
    } else if (!path.isEmpty()) {
        // The copy takes the scan's name and the suffix of the chosen file: for a scan "S1",
        // picking "photo.jpg" gives "References/S1.jpg".
        const QString target = references + element->getName() + QLatin1Char('.') + QFileInfo(path).suffix();
        // Picking the scan's present copy again must not copy the file onto itself. A target that
        // does not exist yet has an empty canonical path, so it differs from an existing source
        // and is copied.
        const bool same = QFileInfo(path).canonicalFilePath() == QFileInfo(target).canonicalFilePath();
        // The scan name becomes part of a path here, so it is checked before the copy. On refusal
        // the previous image stays set.
        if (!qvdefs::isSafeFileBaseName(element->getName())) {
            qWarning() << "PropScan: scan name unfit for a file name, image not copied:" << element->getName();
            return;
        }
        if (!same && !copyThroughTemporary(path, target)) {
            qWarning() << "PropScan: could not copy" << path << "to" << target << ", background image kept";
            return;
        }
        path = target;
    }
    ui.le_image->setText(path);
    element->setBackgroundImage(path);
    if (index && !path.isEmpty()) {
        index->addReference(element->getScanID(), path, zrd::ZRDxBase::REFERENCE_IMAGE, true);
    }
}

// Translates the two combo positions into limits: index 2 in the lower combo is 0.5, index 4 in
// the upper one is 20. Both limits are written even if only one combo was changed.
void PropScan::applyRange()
{
    const int low = ui.cb_radiusMin->currentIndex();
    const int high = ui.cb_radiusMax->currentIndex();
    // A combo without an item stands for a stored value outside its table,
    // which stays.
    const double rangeMin = low >= 0 && low < minDistances().size() ? minDistances().at(low) : element->getRangeMin();
    const double rangeMax =
        high >= 0 && high < maxDistances().size() ? maxDistances().at(high) : element->getRangeMax();
    qDebug() << "Radius changed: " << rangeMin << rangeMax;
    element->setRangeMin(rangeMin);
    element->setRangeMax(rangeMax);
}
