/*
 * Edits a transformation as a centre and three angles, and can derive it from the scans' vertical,
 * from the main direction of vector lines or from the project's motion. updateView fills the
 * fields from the element; edits and buttons go through onPropertyChanged, which first rebuilds
 * the motion from the fields and then lets the chosen action change or replace it before the model
 * is updated. Poses are six-vectors: three coordinates, then omega, phi and kappa in radians,
 * while the fields show degrees. Aligning the project itself is left to a delayed call into
 * ProjectManager.
 */
#include "pages/PropTransform.h"

#include "pages/PagePattern.h"

#include "expander/QExpanderWidget.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "elements/vector/ElementVecLine.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "geometry/Poses.h"
#include "index/ZRDx.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatLinAlg.h"
#include "matrix/MatPrint.h"
#include "matrix/MatStatistics.h"
#include "task/ConstellationTask.h"

#include <opencv2/imgproc.hpp>

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMultiMap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace {

// Limits in radians by which computeVectorMain recognises a line on the other side of the seam
// between 0 and 180 degrees.
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kHalfPi = 1.5707963267948966;
// Bin count times bin width must give 180 degrees, the full span of halfTurn: 36 x 5.
constexpr int kBins = 36;
constexpr double kBinDegrees = 5.0;
constexpr double kRange = 990000000;
// Below this a mean of unit vectors, or its cross product with X, counts as
// vanished: what is left is rounding noise without a direction.
constexpr double kVanishing = 1e-12;

// The wide limits matter because a spin box clamps what it is given, and onPropertyChanged would
// write the clamped coordinate back into the motion.
QMetricDoubleSpinBox *metricBox(QWidget *parent, const char *name, int decimals, bool enabled)
{
    auto *box = new QMetricDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(decimals);
    box->setMinimum(-kRange);
    box->setMaximum(kRange);
    box->setEnabled(enabled);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

QDoubleSpinBox *angleBox(QWidget *parent, const char *name, bool enabled)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The motion is rebuilt from these fields on each edit, so an angle keeps four decimals of a
    // degree: 12.34567 becomes 12.3457.
    box->setDecimals(4);
    box->setRange(-360, 360);
    box->setEnabled(enabled);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// A 4x4 motion, or the identity for a missing one.
cv::Mat_<double> motionOrIdentity(const cv::Mat_<double> &motion)
{
    // An empty matrix fails the size test as well. The matrix returned here shares its data with
    // the argument.
    if (motion.rows == 4 && motion.cols == 4) {
        return motion;
    }
    return cv::Mat_<double>::eye(4, 4);
}

// The open project's index motion; the identity without an open project.
cv::Mat_<double> projectMotion()
{
    const auto index = ProjectManager::getInstance()->getScanIndex();
    if (!index) {
        qDebug() << "PropTransform: no open project, the project motion is the identity";
        return cv::Mat_<double>::eye(4, 4);
    }
    // Cloned because copying a cv::Mat shares its data: a later write to the result would
    // otherwise reach the index's own matrix.
    return motionOrIdentity(index->getProjectMotion()).clone();
}

// A line's direction in [0, pi): a line and its reverse count alike.
double halfTurn(double angle)
{
    // For example, -10 degrees becomes 170, and 180 becomes 0. The second loop also catches a tiny
    // negative angle that rounds to exactly pi when pi is added.
    while (angle < 0.0) {
        angle += M_PI;
    }
    while (angle >= M_PI) {
        angle -= M_PI;
    }
    return angle;
}

// The vector lines of the first vectorizer group below the
// transformation's parent, when that parent is a top view.
QList<std::shared_ptr<ElementVecLine>> mainDirectionLines(const ElementTransform &transform)
{
    QList<std::shared_ptr<ElementVecLine>> lines;
    // The cast gives null for a missing parent too. The list stays empty without a parent, for
    // another view and without a group, and computeVectorMain takes an empty list as nothing to
    // work on.
    const auto view = std::dynamic_pointer_cast<ElementBaseSection>(transform.getParent());
    if (!view || view->getViewDirection() != 1) {
        return lines;
    }
    const QList<std::shared_ptr<Element>> groups = view->getChildren(qvdefs::TYPE_VECTORIZERGROUP, false);
    if (groups.isEmpty()) {
        return lines;
    }
    // Lines of further groups have no influence on the direction.
    for (const std::shared_ptr<Element> &child : groups.first()->getChildren(qvdefs::TYPE_VECLINE, false)) {
        if (auto line = std::dynamic_pointer_cast<ElementVecLine>(child)) {
            lines.append(line);
        }
    }
    return lines;
}

} // namespace

void PropTransformForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropTransformForm", scrollAreaWidgetContents);

    // The coordinate system.
    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Transform & Align Parameter"), "w_module",
                                                    "gridLayout", t_param, w_module);
    const auto label = [](QGridLayout *g, QWidget *parent, int row, const QString &text) {
        g->addWidget(new QLabel(text, parent), row, 0);
    };
    label(grid, w_module, 0, QObject::tr("Name:"));
    le_name = new QLineEdit(w_module);
    le_name->setObjectName(QStringLiteral("le_name"));
    le_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(le_name, 0, 1, 1, 3);
    // Takes the member pointers by reference, so one call creates the three boxes of a row and
    // stores them in the form.
    const auto tripleRow = [&](int row, const QString &text, QMetricDoubleSpinBox *&x, QMetricDoubleSpinBox *&y,
                               QMetricDoubleSpinBox *&z, const char *nx, const char *ny, const char *nz,
                               int decimals, bool enabled) {
        label(grid, w_module, row, text);
        x = metricBox(w_module, nx, decimals, enabled);
        y = metricBox(w_module, ny, decimals, enabled);
        z = metricBox(w_module, nz, decimals, enabled);
        grid->addWidget(x, row, 1);
        grid->addWidget(y, row, 2);
        grid->addWidget(z, row, 3);
        grid->addWidget(new QMetricLabel(w_module), row, 4);
    };
    tripleRow(1, QObject::tr("Center:"), sp_Cx, sp_Cy, sp_Cz, "sp_Cx", "sp_Cy", "sp_Cz", 4, true);
    // The axis boxes are disabled: updateView fills them from the element's handles and nothing
    // reads them back.
    tripleRow(2, QObject::tr("X:"), sp_Xx, sp_Xy, sp_Xz, "sp_Xx", "sp_Xy", "sp_Xz", 3, false);
    tripleRow(4, QObject::tr("Y:"), sp_Yx, sp_Yy, sp_Yz, "sp_Yx", "sp_Yy", "sp_Yz", 3, false);
    tripleRow(5, QObject::tr("Z:"), sp_Zx, sp_Zy, sp_Zz, "sp_Zx", "sp_Zy", "sp_Zz", 3, false);
    label(grid, w_module, 6, QObject::tr("Angles:"));
    sb_omega = angleBox(w_module, "sb_omega", true);
    sb_phi = angleBox(w_module, "sb_phi", true);
    sb_kappa = angleBox(w_module, "sb_kappa", true);
    grid->addWidget(sb_omega, 6, 1);
    grid->addWidget(sb_phi, 6, 2);
    grid->addWidget(sb_kappa, 6, 3);
    grid->addWidget(new QLabel(QStringLiteral("[°]"), w_module), 6, 4);
    cb_shiftOrigin = new QCheckBox(QObject::tr("Shift origin"), w_module);
    cb_shiftOrigin->setObjectName(QStringLiteral("cb_shiftOrigin"));
    cb_shiftOrigin->setToolTip(QObject::tr("The center will be the new origin of the coordinate system."));
    grid->addWidget(cb_shiftOrigin, 7, 1);
    pb_leveling = button(w_module, "pb_leveling", QObject::tr("Compute leveling"),
                         QObject::tr("Computes the rotation by assuming all scans are vertically. Only available "
                                     "in top view."));
    grid->addWidget(pb_leveling, 7, 2);
    pb_vector = button(w_module, "pb_vector", QObject::tr("Main vector direction"));
    grid->addWidget(pb_vector, 8, 2);
    widget = new QWidget(w_module);
    widget->setObjectName(QStringLiteral("widget"));
    // Given the widget as parent, the layout installs itself there and is owned by it, so no
    // pointer is kept.
    new QHBoxLayout(widget);
    grid->addWidget(widget, 15, 1);
    widget_2 = new QWidget(w_module);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    new QHBoxLayout(widget_2);
    grid->addWidget(widget_2, 16, 1);

    // Applying it, and the project's current motion.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process", QObject::tr("Processing"),
                                       "w_process", "gridLayout_2", t_process, w_process);
    pb_ucsdravel = button(w_process, "pb_ucsdravel", QObject::tr("Send origin to Dravel"),
                          QObject::tr("Send the origin definition to the Dravel interface."));
    grid->addWidget(pb_ucsdravel, 0, 1);
    pb_apply = button(w_process, "pb_apply", QObject::tr("Apply to project"),
                      QObject::tr("Apply the align to the project and recompute the standard views."));
    grid->addWidget(pb_apply, 1, 1);
    grid->addWidget(new QLabel(w_process), 2, 1);
    grid->addWidget(new QLabel(QObject::tr("Current project motion"), w_process), 3, 1);
    label(grid, w_process, 4, QObject::tr("Center:"));
    // These boxes mirror the project's motion and are disabled; the motion written to the element
    // comes from the fields of the first section.
    sp_Cx_2 = metricBox(w_process, "sp_Cx_2", 3, false);
    sp_Cy_2 = metricBox(w_process, "sp_Cy_2", 3, false);
    sp_Cz_2 = metricBox(w_process, "sp_Cz_2", 3, false);
    grid->addWidget(sp_Cx_2, 4, 1);
    grid->addWidget(sp_Cy_2, 4, 2);
    grid->addWidget(sp_Cz_2, 4, 3);
    grid->addWidget(new QMetricLabel(w_process), 4, 4);
    label(grid, w_process, 5, QObject::tr("Angles:"));
    sb_omega_2 = angleBox(w_process, "sb_omega_2", false);
    sb_phi_2 = angleBox(w_process, "sb_phi_2", false);
    sb_kappa_2 = angleBox(w_process, "sb_kappa_2", false);
    grid->addWidget(sb_omega_2, 5, 1);
    grid->addWidget(sb_phi_2, 5, 2);
    grid->addWidget(sb_kappa_2, 5, 3);
    grid->addWidget(new QLabel(QStringLiteral("[°]"), w_process), 5, 4);
    pb_clear = button(w_process, "pb_clear", QObject::tr("Clear project motion"),
                      QObject::tr("Clear the project transformation and recompute the standard views."));
    grid->addWidget(pb_clear, 6, 1);
    pb_repeat = button(w_process, "pb_repeat", QObject::tr("Repeat project motion"),
                       QObject::tr("Sets transformation to the current project alignment."));
    grid->addWidget(pb_repeat, 7, 1);

    // The non-linear kinds' parameters.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_nonlinear",
                                       QObject::tr("Nonlinear Parameter"), "w_nonlinear", "gridLayout_3", t_nonlinear,
                                       w_nonlinear);
    label(grid, w_nonlinear, 0, QObject::tr("Gridsize:"));
    sb_gridSize = new QMetricDoubleSpinBox(w_nonlinear);
    sb_gridSize->setObjectName(QStringLiteral("sb_gridSize"));
    sb_gridSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb_gridSize->setDecimals(1);
    // The lower limit keeps a grid size of zero from being entered.
    sb_gridSize->setMinimum(0.5);
    grid->addWidget(sb_gridSize, 0, 1);
    auto *metriclabel = new QMetricLabel(w_nonlinear);
    metriclabel->setObjectName(QStringLiteral("metriclabel"));
    grid->addWidget(metriclabel, 0, 2);
    label(grid, w_nonlinear, 1, QObject::tr("Distance Influence:"));
    sb_distanceInfluence = new QDoubleSpinBox(w_nonlinear);
    sb_distanceInfluence->setObjectName(QStringLiteral("sb_distanceInfluence"));
    sb_distanceInfluence->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb_distanceInfluence->setDecimals(1);
    sb_distanceInfluence->setSingleStep(0.1);
    grid->addWidget(sb_distanceInfluence, 1, 1);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget *order[] = {sp_Cx, sp_Cy, sp_Cz, sp_Xx, sp_Xy, sp_Xz, sp_Yx, sp_Yy,
                        sp_Yz, sp_Zx, sp_Zy, sp_Zz, sb_omega, sb_phi, sb_kappa, cb_shiftOrigin};
    // Each call links one pair, so the chain is built from front to back: 16 widgets give 15
    // links.
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    // Comes last, when the content widget has its layout and all sections in place.
    area->setWidget(scrollAreaWidgetContents);
}

PropTransform::PropTransform(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    ui.t_param->setWidget(ui.w_module);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    // Line edits and spin boxes share no base class that declares editingFinished, hence the
    // string form of connect. Such names are resolved at run time: a misspelt one only prints a
    // warning and leaves the field without effect.
    for (QObject *editor : {static_cast<QObject *>(ui.le_name), static_cast<QObject *>(ui.sp_Cx),
                            static_cast<QObject *>(ui.sp_Cy), static_cast<QObject *>(ui.sp_Cz),
                            static_cast<QObject *>(ui.sb_omega), static_cast<QObject *>(ui.sb_phi),
                            static_cast<QObject *>(ui.sb_kappa)}) {
        connect(editor, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    }
    connect(ui.cb_shiftOrigin, SIGNAL(stateChanged(int)), this, SLOT(onPropertyChanged()));
    for (QObject *b : {ui.pb_ucsdravel, ui.pb_apply, ui.pb_clear, ui.pb_repeat, ui.pb_leveling, ui.pb_vector}) {
        connect(b, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    }
    connect(ui.sb_gridSize, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.sb_distanceInfluence, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
}

PropTransform::~PropTransform()
{
    element.reset();
}

void PropTransform::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementTransform>(newElement);
    if (!element) {
        return;
    }
    ui.pb_leveling->setEnabled(element->getProjection() == 1);
    // setChecked emits stateChanged. Unblocked, it would run onPropertyChanged before the centre
    // and angle fields are filled, and the motion of the transformation shown before would
    // overwrite this one's.
    pagepattern::EditorBlocker blocked(ui.le_name, ui.sp_Cx, ui.sp_Cy, ui.sp_Cz, ui.sb_omega, ui.sb_phi, ui.sb_kappa,
                                       ui.cb_shiftOrigin);
    ui.le_name->setText(element->getName());
    ui.cb_shiftOrigin->setChecked(element->isShiftOrigin());

    const struct {
        int handle;
        QMetricDoubleSpinBox *x, *y, *z;
    } axes[] = {
        {ElementTransform::HANDLE_CENTER, ui.sp_Cx, ui.sp_Cy, ui.sp_Cz},
        {ElementTransform::HANDLE_X, ui.sp_Xx, ui.sp_Xy, ui.sp_Xz},
        {ElementTransform::HANDLE_Y, ui.sp_Yx, ui.sp_Yy, ui.sp_Yz},
        {ElementTransform::HANDLE_Z, ui.sp_Zx, ui.sp_Zy, ui.sp_Zz},
    };
    // The centre is taken from its handle and the angles below from the pose; onPropertyChanged
    // joins both into one motion.
    for (const auto &axis : axes) {
        const cv::Mat_<double> p = element->getHandlePosition(axis.handle);
        axis.x->setValue(p(0));
        axis.y->setValue(p(1));
        axis.z->setValue(p(2));
    }
    const cv::Mat_<double> pose = cv::Motion2Pose(motionOrIdentity(element->getMotion()), false);
    ui.sb_omega->setValue(qRadiansToDegrees(pose(3)));
    ui.sb_phi->setValue(qRadiansToDegrees(pose(4)));
    ui.sb_kappa->setValue(qRadiansToDegrees(pose(5)));

    ui.pb_ucsdravel->setEnabled(ProjectManager::getInstance()->isDravelActive());

    const cv::Mat_<double> project = cv::Motion2Pose(projectMotion(), false);
    ui.sp_Cx_2->setValue(project(0));
    ui.sp_Cy_2->setValue(project(1));
    ui.sp_Cz_2->setValue(project(2));
    ui.sb_omega_2->setValue(qRadiansToDegrees(project(3)));
    ui.sb_phi_2->setValue(qRadiansToDegrees(project(4)));
    ui.sb_kappa_2->setValue(qRadiansToDegrees(project(5)));

    const bool nonlinear = element->getTransformType() > 2;
    ui.t_nonlinear->setVisible(nonlinear);
    ui.w_nonlinear->setVisible(nonlinear);
    {
        pagepattern::EditorBlocker nonlinearBlocked(ui.sb_gridSize, ui.sb_distanceInfluence);
        ui.sb_gridSize->setValue(element->getNLGridSize());
        ui.sb_distanceInfluence->setValue(element->getNLInfluence());
    }
    // Called with false, this only asks whether there are lines to work on and leaves the motion
    // alone.
    ui.pb_vector->setEnabled(computeVectorMain(false));
}

void PropTransform::onPropertyChanged()
{
    if (!element) {
        return;
    }
    // Every action starts from the motion the centre and angle fields show.
    cv::Mat_<double> pose(6, 1);
    pose << ui.sp_Cx->value(), ui.sp_Cy->value(), ui.sp_Cz->value(), qDegreesToRadians(ui.sb_omega->value()),
        qDegreesToRadians(ui.sb_phi->value()), qDegreesToRadians(ui.sb_kappa->value());
    // Runs for each sender, renaming included, so a value typed just before a button press is
    // taken along. A branch below may still replace this motion.
    element->setMotion(cv::Pose2Motion(pose, true));
    element->setShiftOrigin(ui.cb_shiftOrigin->isChecked());

    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    QObject *from = sender();
    if (from == ui.le_name) {
        if (!ui.le_name->text().isEmpty()) {
            element->setName(ui.le_name->text());
        }
    } else if (from == ui.pb_apply) {
        // Delayed so that this handler, with the model update at its end, finishes before the
        // alignment starts. Because the manager is the receiver, the call is dropped if it is
        // destroyed first.
        QTimer::singleShot(200, manager.get(), SLOT(onAlign()));
    } else if (from == ui.pb_ucsdravel) {
        element->setProcessStatus(2);
    } else if (from == ui.pb_clear) {
        // Clearing goes the same way as applying: the project's present motion replaces the one
        // from the fields, and the manager is then called to align.
        element->setMotion(projectMotion());
        element->setShiftOrigin(true);
        QTimer::singleShot(200, manager.get(), SLOT(onAlign()));
    } else if (from == ui.pb_repeat) {
        // Uses the inverse of the motion that Clear takes, and starts no alignment: the result
        // stays in the element until Apply is pressed.
        element->setMotion(cv::getInverseMotion(projectMotion(), false));
        element->setShiftOrigin(true);
    } else if (from == ui.pb_leveling) {
        computeLeveling();
    } else if (from == ui.pb_vector) {
        computeVectorMain(true);
    } else if (from == ui.sb_gridSize) {
        element->setNLGridSize(ui.sb_gridSize->value());
    } else if (from == ui.sb_distanceInfluence) {
        element->setNLInfluence(ui.sb_distanceInfluence->value());
    }
    // Also reached when levelling or the main direction gave up, since the motion from the fields
    // has been set by then.
    pagepattern::updateModel(element);
}

// Tilts the transformation so that its Z axis follows the mean up axis of the scans, on the
// assumption that the scanners stood upright. When it returns false, the element's motion is
// unchanged.
bool PropTransform::computeLeveling()
{
    if (!element) {
        return false;
    }
    // A fourth component of 0 makes these directions rather than points: a motion turns them, but
    // its translation has no effect.
    const cv::Mat_<double> x = cv::create4DPoint(1, 0, 0, 0);
    const cv::Mat_<double> w = cv::create4DPoint(0, 0, 1, 0);
    const cv::Mat_<double> t = motionOrIdentity(element->getMotion());
    const cv::Mat_<double> inverse = cv::getInverseMotion(t, false);

    bool needRegistration = false;
    const QList<std::shared_ptr<ElementScan>> scans = ConstellationTask::getRegistrationScans(
        ProjectManager::getInstance()->getRegistrationElement(), needRegistration);
    cv::Mat_<double> mean = cv::Mat_<double>::zeros(4, 1);
    int used = 0;
    for (const std::shared_ptr<ElementScan> &scan : scans) {
        // A null scan yields an empty matrix, which the size test below rejects along with a
        // missing pose.
        const cv::Mat_<double> pose = scan ? scan->getMotion() : cv::Mat_<double>();
        if (pose.rows != 4 || pose.cols != 4) {
            // A scan without a pose says nothing about the vertical.
            continue;
        }
        // The pose turns the scan's Z axis into project space, and inverse brings it into the
        // transformation's frame, where the correction is computed.
        cv::Mat_<double> up = (inverse * pose) * w;
        const double length = std::sqrt(up.dot(up));
        // Written as a negation so that a NaN length is skipped too. Dividing by the length below
        // gives each scan the same weight.
        if (!(length > 0.0)) {
            continue;
        }
        mean += up / length;
        ++used;
    }
    if (used == 0) {
        qWarning() << "PropTransform::computeLeveling: no scan with a pose, nothing levelled";
        return false;
    }
    mean *= 1.0 / used;
    // The length tells how far the axes agree: 1 when all are parallel, 0 for one scan upright and
    // one upside down, which leaves no direction to use.
    const double meanLength = cv::getNorm(mean);
    if (!(meanLength > kVanishing)) {
        qWarning() << "PropTransform::computeLeveling: the scans' up axes cancel out, nothing levelled";
        return false;
    }
    // Cross product of X and the mean. Its length is the mean's length times the sine of the angle
    // between them, so a limit scaled by meanLength tests the angle alone. A vanished r could not
    // be normalised further down.
    cv::Mat_<double> r = cv::Mat_<double>(cv::skewSymmetric(x, 4)) * mean;
    if (!(cv::getNorm(r) > kVanishing * meanLength)) {
        qWarning() << "PropTransform::computeLeveling: the mean up axis lies along X, nothing levelled";
        return false;
    }
    // p is r x mean and v is r x p, so the three are mutually perpendicular. For level scans the
    // mean is (0, 0, 1), which gives r = (0, -1, 0), p = (-1, 0, 0) and v = (0, 0, -1).
    cv::Mat_<double> p = cv::Mat_<double>(cv::skewSymmetric(r, 4)) * mean;
    cv::Mat_<double> v = cv::Mat_<double>(cv::skewSymmetric(r, 4)) * p;
    p /= cv::getNorm(p);
    r /= cv::getNorm(r);
    v /= cv::getNorm(v);
    cv::Mat_<double> u = cv::Mat_<double>::eye(4, 4);
    cv::setSubMatrix(p, 0, 0, 3, 1, 0, 0, u);
    cv::setSubMatrix(r, 0, 0, 3, 1, 0, 1, u);
    cv::setSubMatrix(v, 0, 0, 3, 1, 0, 2, u);
    // Columns in this order form a left-handed set, which no rotation can have. Turning the third
    // one round mends that and makes it point along the mean up axis; for level scans u becomes
    // diag(-1, -1, 1).
    if (cv::determinant(u) < 0.0) {
        qDebug() << "Determinant < 0 - Force Rotation matrix";
        for (int i = 0; i < 3; ++i) {
            u(i, 2) = -u(i, 2);
        }
    }
    cv::Mat_<double> pose = cv::Motion2Pose(u, false);
    // The columns were built from X and bring a heading of their own, for level scans a half turn
    // about Z. Zeroing kappa drops it, so that only the tilt is corrected.
    pose(5) = 0.0;
    cv::printPose(pose, QString(), cv::Mat_<double>());
    const cv::Mat_<double> leveling = cv::Pose2Motion(pose, true);
    // Multiplied from the right because the correction was found in the transformation's own
    // frame.
    element->setMotion(t * cv::getInverseMotion(leveling, false));
    return true;
}

// Turns the transformation to the length-weighted mean direction of the lines in and next to the
// strongest bin, so that long lines outweigh many short ones.
bool PropTransform::computeVectorMain(bool apply)
{
    if (!element) {
        return false;
    }
    const QList<std::shared_ptr<ElementVecLine>> lines = mainDirectionLines(*element);
    if (lines.isEmpty()) {
        return false;
    }
    if (!apply) {
        return true;
    }
    // Length per 5 degree bin of the line directions; among the lines of a
    // bin the one added last comes first.
    cv::Mat_<double> histogram = cv::Mat_<double>::zeros(1, kBins);
    QMultiMap<int, std::shared_ptr<ElementVecLine>> byBin;
    for (const std::shared_ptr<ElementVecLine> &line : lines) {
        const double angle = halfTurn(line->getAngle(false));
        // A line at 87 degrees falls into bin 17. The cap covers an angle just below pi that
        // rounds to 180 degrees and would give bin 36.
        const int bin = std::min(kBins - 1, int(std::floor(qRadiansToDegrees(angle) / kBinDegrees)));
        histogram(bin) += line->getLength();
        byBin.insert(bin, line);
    }
    // Smoothed as a ring: 0 and 180 degrees are one direction.
    cv::Mat padded;
    // Bins 34 and 35 are repeated before bin 0, and bins 0 and 1 after bin 35. The kernel reaches
    // one column to each side, so the blur's own border rule touches only columns that are cut off
    // again.
    cv::copyMakeBorder(histogram, padded, 0, 0, 2, 2, cv::BORDER_WRAP);
    cv::Mat smoothed;
    cv::GaussianBlur(padded, smoothed, cv::Size(3, 1), 2.0, 2.0, cv::BORDER_REFLECT_101);
    const cv::Mat middle = smoothed.colRange(2, 2 + kBins).clone();
    const int peak = cv::matrixMaxI(middle);
    const int below = peak == 0 ? kBins - 1 : peak - 1;
    const int above = peak == kBins - 1 ? 0 : peak + 1;
    // The neighbours are included because the peak bin may itself be empty: equal lengths in bins
    // 4 and 6 alone give the highest smoothed value in bin 5. The peak's lines go first, so one of
    // them supplies the reference if there is any.
    QList<std::shared_ptr<ElementVecLine>> selection = byBin.values(peak);
    selection += byBin.values(below);
    selection += byBin.values(above);
    // Possible when no line has a length: the histogram is then flat, and its peak can lie away
    // from the bins that hold lines.
    if (selection.isEmpty()) {
        qWarning() << "PropTransform::computeVectorMain: no line in the main direction";
        return false;
    }
    const double reference = halfTurn(selection.first()->getAngle(false));
    double weighted = 0.0;
    double total = 0.0;
    for (const std::shared_ptr<ElementVecLine> &line : selection) {
        const double length = line->getLength();
        double angle = halfTurn(line->getAngle(false));
        // Keeps the band continuous across 0 / 180 degrees.
        if (std::abs(reference - angle) > kQuarterPi) {
            angle = reference < kHalfPi ? angle - M_PI : angle + M_PI;
        }
        weighted += angle * length;
        total += length;
    }
    if (!(total > 0.0)) {
        qWarning() << "PropTransform::computeVectorMain: the main direction's lines have no length";
        return false;
    }
    // After the shift the mean can lie slightly below 0 or above pi, which still describes the
    // same line direction.
    const double mean = weighted / total;
    qDebug() << "Mean Angle: " << mean;
    cv::Mat_<double> pose(6, 1);
    // Only the centre and the heading are set: omega and phi become zero, so a tilt from an
    // earlier levelling is dropped.
    pose << ui.sp_Cx->value(), ui.sp_Cy->value(), ui.sp_Cz->value(), 0.0, 0.0, mean;
    element->setMotion(cv::Pose2Motion(pose, true));
    return true;
}
