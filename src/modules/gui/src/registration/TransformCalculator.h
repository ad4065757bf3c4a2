#pragma once

#include "defs/Units.h"
#include "mvc/MVCViewBase.h"
#include "status/CStatusAdapter.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <opencv2/core.hpp>

#include <memory>

class DoublePrecTableItemDelegate;
class ElementGHMCorresRelative12;
class ElementTransform;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMdiSubWindow;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

// The widgets of the transform calculator, named as the form names them.
struct TransformCalculatorForm {
    QVBoxLayout *verticalLayout = nullptr;
    QGridLayout *gridLayout_2 = nullptr;

    QGroupBox *groupBox = nullptr;
    QGridLayout *gridLayout = nullptr;
    QTableView *tw_refxyz = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QPushButton *pb_ref_up = nullptr;
    QPushButton *pb_ref_do = nullptr;

    QGroupBox *groupBox_2 = nullptr;
    QGridLayout *gridLayout_3 = nullptr;
    QTableView *tw_scanxyz = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QPushButton *pb_hp_up = nullptr;
    QPushButton *pb_hp_do = nullptr;

    QGroupBox *groupBox_5 = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QTableView *tw_delta = nullptr;

    QPushButton *pb_refxyz = nullptr;
    QPushButton *pb_updatepoints = nullptr;
    QPushButton *pb_clear = nullptr;

    QHBoxLayout *horizontalLayout_2 = nullptr;
    QCheckBox *cb_3dpoints = nullptr;
    QCheckBox *cb_spheres = nullptr;
    QCheckBox *cb_targets = nullptr;
    QCheckBox *cb_points = nullptr;

    QGroupBox *gb_transform = nullptr;
    QGridLayout *gridLayout_4 = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *label_5 = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_7 = nullptr;
    QLabel *label_8 = nullptr;
    QLabel *label_9 = nullptr;
    QLabel *label_19 = nullptr;
    QLabel *label = nullptr;
    QLabel *label_22 = nullptr;
    QLabel *label_24 = nullptr;
    QLabel *label_25 = nullptr;
    QMetricDoubleSpinBox *sp_X = nullptr;
    QMetricDoubleSpinBox *sp_Y = nullptr;
    QMetricDoubleSpinBox *sp_Z = nullptr;
    QMetricDoubleSpinBox *sp_sX = nullptr;
    QMetricDoubleSpinBox *sp_sY = nullptr;
    QMetricDoubleSpinBox *sp_sZ = nullptr;
    QDoubleSpinBox *sp_omega = nullptr;
    QDoubleSpinBox *sp_phi = nullptr;
    QDoubleSpinBox *sp_kappa = nullptr;
    QDoubleSpinBox *sp_sOmega = nullptr;
    QDoubleSpinBox *sp_sPhi = nullptr;
    QDoubleSpinBox *sp_sKappa = nullptr;
    QDoubleSpinBox *sp_scale = nullptr;
    QDoubleSpinBox *sp_sscale = nullptr;
    QDoubleSpinBox *sp_sigma0 = nullptr;
    QMetricDoubleSpinBox *sp_rms = nullptr;
    QMetricLabel *label_11 = nullptr;
    QMetricLabel *label_12 = nullptr;
    QMetricLabel *label_13 = nullptr;
    QLabel *label_14 = nullptr;
    QLabel *label_15 = nullptr;
    QLabel *label_16 = nullptr;
    QLabel *label_20 = nullptr;
    QLabel *label_17 = nullptr;
    QMetricLabel *label_23 = nullptr;

    QGroupBox *groupBox_4 = nullptr;
    QGridLayout *gridLayout_5 = nullptr;
    QLabel *label_26 = nullptr;
    QComboBox *cb_transformationType = nullptr;
    QLabel *label_10 = nullptr;
    QMetricDoubleSpinBox *sp_maxdiffauto = nullptr;
    QMetricLabel *label_18 = nullptr;
    QPushButton *pb_find = nullptr;
    QLabel *l_newProject = nullptr;
    QCheckBox *cb_Helmert = nullptr;
    QPushButton *pb_calc = nullptr;
    QCheckBox *cb_newProject = nullptr;
    QPushButton *pb_align = nullptr;

    void setupUi(QWidget *view);
};

// The window in which the user pairs reference coordinates (control points)
// with the same points in the project's point cloud (height points and
// registration features), computes a 2D, 3D, scaled or non-linear
// transformation between the two systems with its sigmas and residuals, and
// applies it to the project, in place with a protocol file or as a job that
// produces a new project.
//
// Row i of the reference table pairs with row i of the point-cloud table in
// model order; the tables may be sorted for display, and every row action
// maps the rows the user sees to model rows.
//
// The calculated motion stays the calculator's (it maps point-cloud points
// onto reference points). Apply hands the project its own element: in place
// it holds the inverse of the last calculated motion, as a new-project job
// the motion itself; a later Calculate changes the project's element only
// at the next Apply.
class TransformCalculator : public QWidget, public MVCViewBase, public CStatusAdapter
{
    Q_OBJECT
public:
    // Methods, by index of the method combo box.
    enum Method { METHOD_2D = 0, METHOD_3D = 1, METHOD_3D_SCALE = 2, METHOD_2D_NONLINEAR = 3, METHOD_3D_NONLINEAR = 4 };

    explicit TransformCalculator(QMdiSubWindow *parent = nullptr);
    ~TransformCalculator() override;

    // Refills a point table: one row per point (name, X, Y, Z in the table
    // unit, an empty read-only cell); an empty name shows the row number.
    void setTablePoints(QStandardItemModel *model, const QList<cv::Mat_<double>> &points, const QStringList &names);
    // Exchanges the model rows a and b.
    static void swapTableRows(QStandardItemModel *model, int a, int b);
    // Rebuilds the working element's reference and point-cloud point lists
    // from the two tables, in model order.
    void setTransformPoints();
    // Writes the protocol of the applied transformation into the project's
    // documentation folder; false when no file could be opened.
    bool writeTransformationProtocol();
    // Path of the protocol file written last (empty before the first).
    QString lastProtocolFile() const { return protocolFile; }

    // The element being computed and the one handed to the project by the
    // last Apply (empty before it, and again after Find replaced the
    // working element).
    std::shared_ptr<ElementTransform> transformation() const { return element; }
    std::shared_ptr<ElementTransform> appliedTransformation() const { return applied; }

    TransformCalculatorForm &form() { return ui; }
    QStandardItemModel *referenceModel() const { return refModel; }
    QStandardItemModel *scanModel() const { return scanModelPtr; }
    QStandardItemModel *residualModel() const { return deltaModel; }
    qvdefs::UNITS tableUnit() const { return unit; }

    // MVCViewBase: the calculator follows no model changes.
    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void updateMetric(QString key, QVariant value);
    void onGui();
    void onApply();
    void onImportPoint3D();
    void onImportReference();
    void onSelChanged();
    void onFindConstellation();
    bool onCalculate();
    void onContextMenuRequest(QPoint pos);

public:
    // Context-menu choices.
    enum TableAction { ACTION_NONE = 0, ACTION_REMOVE, ACTION_REMOVE_ALL, ACTION_ADD_POINT, ACTION_EXPORT };
    // The context-menu action on the table view at the view row (-1: below
    // the rows), the menu's choice handler: the action, then (except for the
    // export) the motion and residuals are discarded and the rules applied.
    void runTableAction(QTableView *view, int viewRow, int action);

    // A number in fixed notation; a value that rounds to zero shows no sign.
    static QString fixedText(double value, int decimals);

private:
    // Rewrites a number cell edited through the number editor in the table
    // format.
    void normaliseEdited(QStandardItem *item);
    QString formatNumber(double meters) const;
    double cellMeters(QStandardItemModel *model, int row, int column) const;
    void setHeaders();
    void applyFindCalculateRule();
    void applyApplyRule();
    void moveRow(QTableView *view, bool up);
    void resetParameters();
    MVCModelBase *projectModel();
    std::shared_ptr<ElementTransform> newElement();
    void exportTablePoints(QStandardItemModel *model);
    QSortFilterProxyModel *proxyOf(QTableView *view) const;

    TransformCalculatorForm ui;
    std::shared_ptr<ElementTransform> element;
    std::shared_ptr<ElementTransform> applied;
    qvdefs::UNITS unit = qvdefs::UNIT_METER;
    QStandardItemModel *refModel = nullptr;
    QStandardItemModel *scanModelPtr = nullptr;
    QStandardItemModel *deltaModel = nullptr;
    QSortFilterProxyModel *refProxy = nullptr;
    QSortFilterProxyModel *scanProxy = nullptr;
    QSortFilterProxyModel *deltaProxy = nullptr;
    DoublePrecTableItemDelegate *delegate = nullptr;
    QString protocolFile;
};
