#pragma once

// Style sheets, logos and icon resource paths that several views draw with.
// Relative icon names are appended to the icon folder of the current theme
// (IconFolderDark when the setting "Theme" is "dark", else IconFolderLight).

#include <QString>

namespace qvdefs {

// Name label of a job row, by state.
extern const QString LabelStyleNormal;
extern const QString LabelStyleDisabled;
extern const QString LabelStyleError;
extern const QString LabelStyleActive;
extern const QString LabelStyleSelected;

// Progress bars, by the state they show; all but Disabled look alike today.
extern const QString ProgressBarStyle;
extern const QString ProgressBarStyleDisabled;
extern const QString ProgressBarStyleDefault;
extern const QString ProgressBarStyleStart;
extern const QString ProgressBarStyleLow;
extern const QString ProgressBarStyleJob;
extern const QString ProgressBarStyleMedium;

// Default of the setting "PanoramaDepthColorMap" (named colour ramp text).
extern const QString DepthColorMapStyle;

extern const QString ShareLogo;
extern const QString ReportHeaderLogo;
extern const QString ReportFooterLogo;

extern const QString IconFolderDark;
extern const QString IconFolderLight;
extern const QString IconVisibility;
extern const QString IconPano2D;
extern const QString IconPano3D;
extern const QString IconLayer;
extern const QString IconJobEditor; // begins with "/": resolves like one slash
extern const QString IconOverlap;
extern const QString IconQuality;

extern const QString IconPlay;
extern const QString IconStop;
extern const QString IconSectionGreen;
extern const QString IconSectionBlue;
extern const QString IconPanorama;
extern const QString IconUnfoldEllipse;
extern const QString IconUnfoldPolygon;
extern const QString IconUnfoldCurve;
extern const QString IconRegistrationEditor;
extern const QString IconAdvancedImporter;
extern const QString IconTransformationCalculator;
extern const QString IconMesh;

// Icon folder for a value of the setting "Theme".
QString iconFolder(const QString &theme);

// Window icon of a view by its type code (the first matching test decides;
// unknown codes get IconMesh).
QString viewIcon(int viewType);

} // namespace qvdefs
