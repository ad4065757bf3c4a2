#pragma once

#include "defs/Units.h"

#include <QString>
#include <QtGlobal>
#include <opencv2/core.hpp>

// Codes of the small shared enumerations and their texts. The texts are what
// project, layout and scan files, the configuration and the job list hold.
// Text-to-code functions trim and lower-case their input and never fail: an
// unmatched text gives the table's first code, an unknown code a fallback text.
namespace qvdefs {

// View directions (projections): 0 or exactly one bit.
enum PROJECTION : int {
    PROJECTION_NONE = 0,
    PROJECTION_TOP = 1,
    PROJECTION_BOTTOM = 2,
    PROJECTION_LEFT = 4,
    PROJECTION_RIGHT = 8,
    PROJECTION_FRONT = 16,
    PROJECTION_BACK = 32,
    PROJECTION_CUSTOM = 64,
};

// Image file formats; -1 marks a file name without a known suffix.
enum IMAGEFORMAT : int {
    IMAGEFORMAT_UNKNOWN = -1,
    IMAGEFORMAT_PNG = 0,
    IMAGEFORMAT_JPG = 1,
    IMAGEFORMAT_TIF = 2,
    IMAGEFORMAT_BMP = 3,
    IMAGEFORMAT_WEBP = 4,
};

int QString2Projection(const QString &text);
QString projection2QString(int projection);
// The name of a forced projection (ForceProjectionNames); an index outside
// the list (a setting naming none reads as -1) gives the first name, which
// reads back as that index.
QString forceProjectionName(int index);
// The 4x4 rotation of a standard view direction; top is the identity. Other
// codes (none, bottom, custom) log " NOT Supported" and give zeros with (3,3) = 1.
cv::Mat_<double> getProjectionMotion(int projection);

UNITS QString2Unit(const QString &text);

int QString2ImageFormat(const QString &suffix);
int imageFormatFromFileName(const QString &fileName);
QString imageFormat2Suffix(int format);

// Sheet (layer) types: a 64-bit mask of image layers.
quint64 QString2LayerType(const QString &text);
QString layerTypes2QString(quint64 types);

// Panorama render types: the sheet-type bits a panorama can be shown as, by
// their display names in PanoRenderTypeNames. Unknown names and values give
// Reflectivity (0x100000).
quint64 QString2PanoRenderType(const QString &name);
QString panoRenderType2QString(quint64 renderType);

// Render types a scan is shown with, as the configuration stores them:
// "reflection" for bit 20, "color" for bit 21, "points" for bit 24, in this
// order, joined by commas; other bits are ignored, no bit gives "".
QString scanRenderTypes2QString(int renderTypes);

// Job status words: state bits JOB_… and status bits STATUSERROR_…/STATUS_….
QString jobStatus2QString(uint status);

bool QString2Bool(const QString &text);
QString bool2QString(bool value);

// User-interface language code of the system locale's language ("en" when
// there is no translation for it).
QString getSystemLanguage();
QString languageCode(int qlocaleLanguage);

} // namespace qvdefs
