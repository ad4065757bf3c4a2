// The Vectorizer and Experimental pages of the settings dock: loaders,
// change slots and Apply keys.
#include "settings/SettingsEditor.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/Units.h"
#include "log/DebugConsole.h"
#include "mvc/MVCModelBase.h"
#include "settings/SettingsColors.h"
#include "settings/SettingsLoad.h"
#include "settings/UnitNames.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <opencv2/core.hpp>

#include <new>

namespace {

struct VectorColor {
    QPushButton *ProjectSettingForm::*button;
    const char *key;
    QColor standard;
    bool alpha;
};

const VectorColor kVectorColors[] = {
    {&ProjectSettingForm::pb_vecpointcolor, "Vectorizer_PointColor", QColor(0, 0, 255, 192), false},
    {&ProjectSettingForm::pb_vecselpointcolor, "Vectorizer_SelectedPointColor", QColor(255, 0, 0, 192), true},
    {&ProjectSettingForm::pb_veclinecolor, "Vectorizer_LineColor", QColor(255, 0, 255, 192), true},
    {&ProjectSettingForm::pb_vecsellinecolor, "Vectorizer_SelectedLineColor", QColor(255, 0, 0, 192), true},
};

} // namespace

void SettingsEditor::loadVectorizerPage()
{
    if (loadedPages.contains(PageVectorizer)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    using namespace settingsload;
    const auto load = [&](QMetricDoubleSpinBox *box, const char *key, double standard, double minimum,
                          double maximum) {
        box->setValue(clampDouble(key, config->getDouble(QLatin1String(key), standard), minimum, maximum));
    };
    load(f.sp_minLineLength, "Vectorizer_LineMinLength", 0.5, 0.01, 99.99);
    load(f.sp_traceDist, "Vectorizer_PeuckerDist", 0.01, 0.01, 99.99);
    load(f.sp_traceMinLength, "Vectorizer_PeuckerMinLength", 0.04, 0.05, 99.99);
    f.sp_mergeMaxAngle->setValue(
        clampDouble("Vectorizer_MergeAngle", config->getDouble(QStringLiteral("Vectorizer_MergeAngle"), 10.0), 1.0, 45.0));
    load(f.sp_mergeMaxDist, "Vectorizer_MergePointDist", 0.05, 0.001, 1.0);
    load(f.sb_profileracc, "Profiler_Accuracy", 0.1, 0.0001, 100000.0);
    selectText(f.cb_curveType, "Vectorizer_CurveType", qvdefs::CurveTypeNames.mid(0, 2),
               config->getQString(QStringLiteral("Vectorizer_CurveType"), QStringLiteral("cubicbezier")));
    selectText(f.cb_vecdxfunit, "Vectorizer_DXFUnit", unitNames(),
               config->getQString(QStringLiteral("Vectorizer_DXFUnit"), QStringLiteral("meter")));
    selectText(f.cb_vecforce, "Vectorizer_ForceProjection", qvdefs::ForceProjectionNames.mid(0, 3),
               config->getQString(QStringLiteral("Vectorizer_ForceProjection"), qvdefs::ForceProjectionNames.first()));
    f.sp_vecpointsize->setValue(clampInt(
        "Vectorizer_PointSize", qRound64(config->getDouble(QStringLiteral("Vectorizer_PointSize"), 7.0)), 3, 50));
    f.sp_veclinewidth->setValue(
        clampDouble("Vectorizer_LineWidth", config->getDouble(QStringLiteral("Vectorizer_LineWidth"), 3.0), 0.5, 10.0));
    for (const VectorColor &c : kVectorColors) {
        (f.*c.button)->setStyleSheet(colorButtonStyleSheet(config->getQColor(QLatin1String(c.key), c.standard)));
    }

    const auto slot = &SettingsEditor::preferencesChangedVectorizer;
    connect(f.cb_curveType, qOverload<int>(&QComboBox::currentIndexChanged), this, slot, Qt::UniqueConnection);
    connect(f.pb_optimal, &QPushButton::clicked, this, slot, Qt::UniqueConnection);
    for (const VectorColor &c : kVectorColors) {
        connect(f.*c.button, &QPushButton::clicked, this, slot, Qt::UniqueConnection);
    }
    connect(f.sp_vecpointsize, qOverload<int>(&QSpinBox::valueChanged), this, slot, Qt::UniqueConnection);
    connect(f.sp_veclinewidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot, Qt::UniqueConnection);
    loadedPages.insert(PageVectorizer);
}

void SettingsEditor::preferencesChangedVectorizer()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    const QSignalBlocker b1(f.pb_vecpointcolor), b2(f.pb_vecselpointcolor), b3(f.pb_veclinecolor),
        b4(f.pb_vecsellinecolor), b5(f.sp_vecpointsize), b6(f.sp_veclinewidth);

    if (s == f.cb_curveType) {
        const QSignalBlocker blocker(f.cb_curveType);
        const int index = f.cb_curveType->currentIndex();
        if (index >= 0 && index < qvdefs::CurveTypeNames.size()) {
            config->setQString(QStringLiteral("Vectorizer_CurveType"), qvdefs::CurveTypeNames.at(index));
        }
    } else if (s == f.pb_optimal) {
        // The trace minimum length takes the field's minimum, 0.05 m.
        f.sp_gapdist->setValue(0.1);
        f.sp_mergeMaxAngle->setValue(10.0);
        f.sp_mergeMaxDist->setValue(0.05);
        f.sp_traceMinLength->setValue(0.05);
        f.sp_traceDist->setValue(0.01);
        f.sp_minLineLength->setValue(0.2);
    } else if (s == f.sp_vecpointsize || s == f.sp_veclinewidth) {
        config->setDouble(QStringLiteral("Vectorizer_PointSize"), double(f.sp_vecpointsize->value()));
        config->setDouble(QStringLiteral("Vectorizer_LineWidth"), f.sp_veclinewidth->value());
        if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
            model->updateElements({}, false);
        }
    } else {
        for (const VectorColor &c : kVectorColors) {
            if (s != f.*c.button) {
                continue;
            }
            const QColor chosen = chooseColor(config->getQColor(QLatin1String(c.key), QColor(Qt::black)), c.alpha);
            if (!chosen.isValid()) {
                return;
            }
            // The store also puts the colour into both live colour sets.
            config->setQColor(QLatin1String(c.key), chosen);
            (f.*c.button)->setStyleSheet(colorButtonStyleSheet(chosen));
        }
    }
}

void SettingsEditor::writeVectorizerKeys(ConfigFileHandler &config)
{
    ProjectSettingForm &f = ui;
    config.setDouble(QStringLiteral("Vectorizer_LineMinLength"), f.sp_minLineLength->value());
    config.setDouble(QStringLiteral("Vectorizer_PeuckerDist"), f.sp_traceDist->value());
    config.setDouble(QStringLiteral("Vectorizer_PeuckerMinLength"), f.sp_traceMinLength->value());
    config.setDouble(QStringLiteral("Vectorizer_MergeAngle"), f.sp_mergeMaxAngle->value());
    config.setDouble(QStringLiteral("Vectorizer_MergePointDist"), f.sp_mergeMaxDist->value());
    const QStringList units = unitNames();
    if (f.cb_vecdxfunit->currentIndex() >= 0) {
        config.setQString(QStringLiteral("Vectorizer_DXFUnit"), units.value(f.cb_vecdxfunit->currentIndex(), units.first()));
    }
    const int projection = f.cb_vecforce->currentIndex();
    if (projection >= 0 && projection < qvdefs::ForceProjectionNames.size()) {
        config.setQString(QStringLiteral("Vectorizer_ForceProjection"), qvdefs::ForceProjectionNames.at(projection));
    }
    config.setDouble(QStringLiteral("Profiler_Accuracy"), f.sb_profileracc->value());
}

void SettingsEditor::loadExperimentalPage()
{
    if (loadedPages.contains(PageExperimental)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    f.cb_flipscanH->setChecked(config->getBool(QStringLiteral("PanoramaFlipH"), false));
    f.cb_flipscanV->setChecked(config->getBool(QStringLiteral("PanoramaFlipV"), false));
    f.pb_fileLineToggle->setChecked(DebugConsole::getInstance()->isVerbose());
    const auto slot = &SettingsEditor::preferencesChangedExperimental;
    connect(f.sb_fillram, qOverload<int>(&QSpinBox::valueChanged), this, slot, Qt::UniqueConnection);
    connect(f.cb_cache_process, &QCheckBox::toggled, this, slot, Qt::UniqueConnection);
    connect(f.cb_cache_scan, &QCheckBox::toggled, this, slot, Qt::UniqueConnection);
    connect(f.pb_fileLineToggle, &QPushButton::toggled, this, slot, Qt::UniqueConnection);
    loadedPages.insert(PageExperimental);
}

void SettingsEditor::preferencesChangedExperimental()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    const QSignalBlocker processBlocker(f.cb_cache_process);
    const QSignalBlocker scanBlocker(f.cb_cache_scan);

    if (s == f.sb_fillram) {
        fillMemory(f.sb_fillram->value());
    } else if (s == f.cb_cache_process) {
        f.sb_cacheprocess->setEnabled(!f.cb_cache_process->isChecked());
    } else if (s == f.cb_cache_scan) {
        f.sp_cachescans->setEnabled(!f.cb_cache_scan->isChecked());
    } else if (s == f.pb_fileLineToggle) {
        DebugConsole::getInstance()->setVerbose(f.pb_fileLineToggle->isChecked());
    }
}

int SettingsEditor::fillMemory(int mebibytes)
{
    qDebug().noquote() << "RAMFillersize: " << mebibytes << "  memHold: " << memHold.size();
    while (memHold.size() > mebibytes) {
        memHold.removeLast();
    }
    while (memHold.size() < mebibytes) {
        try {
            // Zeros written into every page, so the memory is really taken.
            cv::Mat block(1024, 1024, CV_8UC1);
            block.setTo(cv::Scalar(0));
            memHold.append(block);
        } catch (const std::bad_alloc &) {
            qDebug().noquote() << "RAMFiller: no more memory after" << memHold.size() << "MiB";
            break;
        } catch (const cv::Exception &e) {
            qDebug().noquote() << "RAMFiller: no more memory after" << memHold.size() << "MiB:" << e.what();
            break;
        }
    }
    return memHold.size();
}

void SettingsEditor::writeExperimentalKeys(ConfigFileHandler &config)
{
    config.setBool(QStringLiteral("PanoramaFlipV"), ui.cb_flipscanV->isChecked());
    config.setBool(QStringLiteral("PanoramaFlipH"), ui.cb_flipscanH->isChecked());
}
