#pragma once

#include "elements/Element.h"
#include "index/ZRDx.h"
#include "pages/PageSections.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <opencv2/core.hpp>

#include <memory>

// The projection value of a section (the others are layouts).
constexpr int kSectionProjection = 1;

// Point counts are edited in millions.
constexpr qint64 kMillion = 1000000;

// The export ids a merger or photo match page offers, in the order they are
// written.
const QList<int> kOfferedExports = {0, 1, 2, 13, 15};

// A coordinate field of the page, starting at `start`.
inline QMetricDoubleSpinBox *coordinateSpinAt(QWidget *parent, const char *name, double minimum, double maximum,
                                              double start = 0.0)
{
    QMetricDoubleSpinBox *box = pagepattern::makeCoordinateSpin(parent, name, minimum, maximum);
    box->setValue(start);
    return box;
}

// The absolute folder of a scan index's file; empty without one.
inline QString indexFolder(const std::shared_ptr<zrd::ZRDx> &index)
{
    if (!index || index->getFilePath().isEmpty()) {
        return QString();
    }
    return QFileInfo(index->getFilePath()).absolutePath();
}

// The 4x4 sheet motion of the element; identity while it has none, so that
// sheet and space points are the same then.
inline cv::Mat_<double> sheetMotion(const Element &element)
{
    cv::Mat_<double> motion;
    element.getLivesProjM().convertTo(motion, CV_64F);
    if (motion.rows != 4 || motion.cols != 4) {
        return cv::Mat_<double>::eye(4, 4);
    }
    return motion;
}
