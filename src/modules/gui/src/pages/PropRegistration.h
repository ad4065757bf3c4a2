#pragma once

#include "jobeditor/PropertyBase.h"

#include <QList>
#include <QStringList>

#include <memory>

class ElementRegistration;
class QCheckBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMultiComboBox;
class QPushButton;
class QSpinBox;

// The widgets of the registration page.
struct PropRegistrationForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_param = nullptr;
    QDoubleSpinBox *sb_stdGeo = nullptr;
    QDoubleSpinBox *sb_stdTarget = nullptr;
    QDoubleSpinBox *sb_stdSphere = nullptr;
    QDoubleSpinBox *sb_stdPoint = nullptr;
    QDoubleSpinBox *sb_stdInclinometer = nullptr;
    QExpanderWidget *t_searchfeatures = nullptr;
    QWidget *w_process_feature = nullptr;
    QCheckBox *cb_searchTargets = nullptr;
    QCheckBox *cb_searchSpheres = nullptr;
    QMultiComboBox *cb_spheres = nullptr;
    QLabel *l_searchplanes = nullptr;
    QCheckBox *cb_searchPlanes = nullptr;
    QFrame *line_2 = nullptr;
    QPushButton *pb_searchFeatures = nullptr;
    QExpanderWidget *t_process_const = nullptr;
    QWidget *w_process_const = nullptr;
    QCheckBox *cb_incremental = nullptr;
    QSpinBox *sb_searchFactor = nullptr;
    QCheckBox *cb_leveling = nullptr;
    QCheckBox *cb_inclinometer = nullptr;
    QCheckBox *cb_weakConfig = nullptr;
    QFrame *line = nullptr;
    QPushButton *pb_searchConstellation = nullptr;
    QExpanderWidget *t_process_adjustment = nullptr;
    QWidget *w_process_adjustment = nullptr;
    QCheckBox *cb_varianceComponents = nullptr;
    QExpanderWidget *t_process_c2c = nullptr;
    QWidget *w_process_c2c = nullptr;
    QMetricDoubleSpinBox *sp_minpdist = nullptr;
    QMetricDoubleSpinBox *sp_maxpdist = nullptr;
    QSpinBox *sp_huber = nullptr;
    QCheckBox *cb_reweightdist = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of the project's registration: the a-priori accuracies,
// the feature and constellation search settings, the adjustment switches
// and the report file. It starts the feature search of the registration's
// scans and the constellation search.
class PropRegistration : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropRegistration(QWidget *parent = nullptr);
    ~PropRegistration() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropRegistrationForm &form() const { return ui; }

    // The configured sphere diameters ("RegisterSphereDiameter", metres as
    // text), read anew at each call.
    static QStringList sphereDiameters();
    // "%1 mm" with the diameter in whole millimetres, truncated.
    static QString diameterText(const QString &diameter);
    // One checkable item per configured diameter, checked when half of it is
    // one of the radii (exactly).
    static void fillSphereDiameters(QMultiComboBox *box, const QList<double> &radii);
    // Half the configured diameter of every checked item, in item order;
    // items past the end of the configured list count for nothing.
    static QList<double> checkedSphereRadii(QMultiComboBox *box);

public slots:
    void onPropertyChanged();

private:
    void searchConstellation();
    void chooseReportFile();

    std::shared_ptr<ElementRegistration> element;
    PropRegistrationForm ui;
};
