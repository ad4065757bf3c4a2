#include "pages/FeaturePageForm.h"

#include "pages/PagePattern.h"

#include "expander/QExpanderWidget.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/ElementFeature.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kToMillimetres = 1000.0;

QDoubleSpinBox *millimetreDisplay(QWidget *parent, const char *name, double maximum)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEnabled(false);
    box->setDecimals(2);
    box->setRange(0, maximum);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

QMetricDoubleSpinBox *positionDisplay(QWidget *parent, const char *name)
{
    auto *box = new QMetricDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEnabled(false);
    box->setDecimals(3);
    box->setMinimum(-1000);
    box->setMaximum(1000);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

} // namespace

namespace featurepage {

QSpinBox *displayBox(QWidget *parent, const char *name, int maximum)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEnabled(false);
    box->setMaximum(maximum);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

void fillCommon(const FeatureForm &form, const ElementFeature &feature)
{
    pagepattern::EditorBlocker blocked(form.sp_featureid, form.le_name, form.sp_localX, form.sp_localY,
                                       form.sp_localZ, form.sp_accX, form.sp_accY, form.sp_accZ, form.sb_posU,
                                       form.sb_posV);
    form.sp_featureid->setValue(feature.getID());
    form.le_name->setText(feature.getName());

    const cv::Mat_<double> position = feature.getPosition();
    if (position.total() >= 3) {
        form.sp_localX->setValue(position(0));
        form.sp_localY->setValue(position(1));
        form.sp_localZ->setValue(position(2));
    }
    const cv::Mat_<double> covariance = feature.getPositionCovariance();
    if (covariance.rows >= 3 && covariance.cols >= 3) {
        form.sp_accX->setValue(std::sqrt(covariance(0, 0)) * kToMillimetres);
        form.sp_accY->setValue(std::sqrt(covariance(1, 1)) * kToMillimetres);
        form.sp_accZ->setValue(std::sqrt(covariance(2, 2)) * kToMillimetres);
    }
    const QRectF rect = feature.getProjectRect();
    form.sb_posU->setValue(int(std::floor(rect.x() + rect.width() * 0.5 + 0.5)));
    form.sb_posV->setValue(int(std::floor(rect.y() + rect.height() * 0.5 + 0.5)));
}

void rename(const FeatureForm &form, ElementFeature &feature)
{
    feature.setName(form.le_name->text().trimmed());
    feature.setStatus(feature.getStatus() | ElementFeature::STATUS_MANUALLY);
}

} // namespace featurepage

void FeatureForm::setupUi(QScrollArea *area, const char *formName, const QString &title, bool withFit)
{
    verticalLayout = pagepattern::beginForm(area, formName, scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param", title,
                                                    "w_module", "gridLayout", t_param, w_module);
    int row = 0;
    grid->addWidget(new QLabel(QObject::tr("ID:"), w_module), row, 0);
    sp_featureid = featurepage::displayBox(w_module, "sp_featureid", 10000000);
    grid->addWidget(sp_featureid, row++, 1, 1, 3);

    grid->addWidget(new QLabel(QObject::tr("Name:"), w_module), row, 0);
    le_name = new QLineEdit(w_module);
    le_name->setObjectName(QStringLiteral("le_name"));
    grid->addWidget(le_name, row++, 1, 1, 3);

    if (withFit) {
        grid->addWidget(new QLabel(QObject::tr("Points #/σ:"), w_module), row, 0);
        sp_points = featurepage::displayBox(w_module, "sp_points", 1000000);
        grid->addWidget(sp_points, row, 1);
        sp_sig0 = millimetreDisplay(w_module, "sp_sig0", 99.99);
        grid->addWidget(sp_sig0, row, 2);
        grid->addWidget(new QLabel(QStringLiteral("[mm]"), w_module), row++, 4);
    }

    grid->addWidget(centred(QStringLiteral("X"), w_module), row, 1);
    grid->addWidget(centred(QStringLiteral("Y"), w_module), row, 2);
    grid->addWidget(centred(QStringLiteral("Z"), w_module), row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Position:"), w_module), row, 0);
    sp_localX = positionDisplay(w_module, "sp_localX");
    sp_localY = positionDisplay(w_module, "sp_localY");
    sp_localZ = positionDisplay(w_module, "sp_localZ");
    grid->addWidget(sp_localX, row, 1);
    grid->addWidget(sp_localY, row, 2);
    grid->addWidget(sp_localZ, row, 3);
    auto *unit = new QMetricLabel(w_module);
    unit->setObjectName(QStringLiteral("label_unit"));
    grid->addWidget(unit, row++, 4);

    grid->addWidget(new QLabel(QObject::tr("Position 2d:"), w_module), row, 0);
    sb_posU = featurepage::displayBox(w_module, "sb_posU", 100000);
    sb_posV = featurepage::displayBox(w_module, "sb_posV", 100000);
    grid->addWidget(sb_posU, row, 1);
    grid->addWidget(sb_posV, row++, 2);

    grid->addWidget(new QLabel(QObject::tr("Accuracy:"), w_module), row, 0);
    sp_accX = millimetreDisplay(w_module, "sp_accX", 100);
    sp_accY = millimetreDisplay(w_module, "sp_accY", 100);
    sp_accZ = millimetreDisplay(w_module, "sp_accZ", 100);
    grid->addWidget(sp_accX, row, 1);
    grid->addWidget(sp_accY, row, 2);
    grid->addWidget(sp_accZ, row, 3);
    grid->addWidget(new QLabel(QStringLiteral("[mm]"), w_module), row++, 4);

    QWidget *order[] = {sp_featureid, le_name, sp_points, sp_sig0, sp_localX, sp_localY, sp_localZ,
                        sb_posU,      sb_posV, sp_accX,   sp_accY, sp_accZ};
    QWidget *previous = nullptr;
    for (QWidget *w : order) {
        if (!w) {
            continue;
        }
        if (previous) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}
