#include "defs/Styles.h"

#include "defs/ViewKinds.h"

namespace qvdefs {

namespace {

QString labelStyle(const char *color, const char *background, const char *border)
{
    return QStringLiteral("QLabel {color: %1; font-weight: bold; background: %2; border: 2px solid %3;"
                          "text-align: center; padding: 0px; border-radius: 0px; }")
        .arg(QLatin1String(color), QLatin1String(background), QLatin1String(border));
}

QString progressStyle(const char *color, const char *chunk)
{
    return QStringLiteral("QProgressBar {color: %1;border: 1px solid black;font-weight: bold;"
                          "border: 0px solid black;text-align: center; padding: 0px; border-radius: 0px; "
                          "width: 10px;background: #5c5c5b;width: 15px;}QProgressBar::chunk {background: %2;}")
        .arg(QLatin1String(color), QLatin1String(chunk));
}

const QString blueBar = progressStyle("#f1f1f1", "#1B97F5");

} // namespace

const QString LabelStyleNormal = labelStyle("#f0f0f0", "#5c5c5b", "transparent");
const QString LabelStyleDisabled = labelStyle("#A0A0A0", "#5c5c5b", "transparent");
const QString LabelStyleError = labelStyle("#f0f0f0", "#8a4a4a", "transparent");
const QString LabelStyleActive = labelStyle("#3A3A3A", "#1B97F5", "transparent");
const QString LabelStyleSelected = labelStyle("#f0f0f0", "#5c5c5b", "#1B97F5");

const QString ProgressBarStyle = blueBar;
const QString ProgressBarStyleDisabled = progressStyle("#A0A0A0", "#5c5c5b");
const QString ProgressBarStyleDefault = blueBar;
const QString ProgressBarStyleStart = blueBar;
const QString ProgressBarStyleLow = blueBar;
const QString ProgressBarStyleJob = blueBar;
const QString ProgressBarStyleMedium = blueBar;

const QString DepthColorMapStyle = QStringLiteral(
    "DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 5, y2: 0, stop: 0 #ffff0000, stop: 0.1 #ffff9900, "
    "stop: 0.2 #ffccff00, stop: 0.3 #ff32ff00, stop: 0.4 #ff00ff65, stop: 0.5 #ff00ffff, stop: 0.6 #ff0065ff, "
    "stop: 0.7 #ff3300ff, stop: 0.8 #ffcb00ff, stop: 0.9 #ffff0098, stop: 1 #ffff0000)");

const QString ShareLogo = QStringLiteral(":/img/StyleKelvane/Kelvane lightgrey.svg");
const QString ReportHeaderLogo = QStringLiteral(":/img/StyleKelvane/Kelvane lightgrey.svg");
const QString ReportFooterLogo = QStringLiteral(":/img/StyleKelvane/Kelvane lightgrey.svg");

const QString IconFolderDark = QStringLiteral(":/img/StyleKelvane/");
const QString IconFolderLight = QStringLiteral(":/img/StyleQuarvind/");
const QString IconVisibility = QStringLiteral("Normal/Visibility.svg");
const QString IconPano2D = QStringLiteral("Normal/button_pano2D.svg");
const QString IconPano3D = QStringLiteral("Normal/button_pano3D.svg");
const QString IconLayer = QStringLiteral("Normal/Layer.svg");
const QString IconJobEditor = QStringLiteral("/Normal/JobEditor.svg");
const QString IconOverlap = QStringLiteral("Normal/Overlap.svg");
const QString IconQuality = QStringLiteral("Normal/Quality.svg");

const QString IconPlay = QStringLiteral(":/img/StyleKelvane/Active/Play.svg");
const QString IconStop = QStringLiteral(":/img/red/Stop.svg");
const QString IconSectionGreen = QStringLiteral(":/img/green/Section.svg");
const QString IconSectionBlue = QStringLiteral(":/img/blue/Section.svg");
const QString IconPanorama = QStringLiteral(":/img/StyleQuarvind/Normal/Panorama.svg");
const QString IconUnfoldEllipse = QStringLiteral(":/img/StyleQuarvind/Normal/UnfoldEllipse.svg");
const QString IconUnfoldPolygon = QStringLiteral(":/img/StyleQuarvind/Normal/UnfoldPolygon.svg");
const QString IconUnfoldCurve = QStringLiteral(":/img/StyleQuarvind/Normal/UnfoldCurve.svg");
const QString IconRegistrationEditor = QStringLiteral(":/img/red/RegistrationEditor.svg");
const QString IconAdvancedImporter = QStringLiteral(":/img/blue/AdvancedImporter.svg");
const QString IconTransformationCalculator = QStringLiteral(":/img/blue/TransformationCalculator.svg");
const QString IconMesh = QStringLiteral(":/img/blue/Mesh.svg");

QString iconFolder(const QString &theme)
{
    return theme == QLatin1String("dark") ? IconFolderDark : IconFolderLight;
}

QString viewIcon(int viewType)
{
    if (viewType == VIEW_STANDARD) {
        return IconSectionGreen;
    }
    if (viewType == VIEW_TRANSFORM) {
        return IconTransformationCalculator;
    }
    if (viewType == VIEW_LAYOUT) {
        return IconSectionBlue;
    }
    if (viewType == VIEW_2DPANO || viewType == VIEW_3DPANO) {
        return IconPanorama;
    }
    if (viewType == VIEW_CYLINDRICALSECTION) {
        return IconUnfoldEllipse;
    }
    if (viewType == VIEW_POLYSECTION) {
        return IconUnfoldPolygon;
    }
    if (viewType == VIEW_CURVESECTION) {
        return IconUnfoldCurve;
    }
    if (viewType == VIEW_ADVIMPORTER) {
        return IconAdvancedImporter;
    }
    if (viewType == VIEW_REG_SPLIT) {
        return IconRegistrationEditor;
    }
    return IconMesh;
}

} // namespace qvdefs
