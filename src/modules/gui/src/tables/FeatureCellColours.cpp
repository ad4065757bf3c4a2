#include "tables/FeatureCellColours.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"

#include <QBrush>
#include <QColor>

namespace featurecells {

namespace {

QBrush withAlpha(QColor colour)
{
    colour.setAlpha(64);
    return QBrush(colour);
}

} // namespace

QVariant statusBackground(int status, bool withIntercon)
{
    if (status & ElementFeature::STATUS_DISABLED) {
        return withAlpha(QColor(Qt::gray));
    }
    if ((status & ElementFeature::STATUS_MANUALLY) && !(status & ElementFeature::STATUS_USED)) {
        return QVariant();
    }
    if (withIntercon && (status & ElementFeature::STATUS_USED) && (status & ElementFeature::STATUS_INTERCON)) {
        return withAlpha(QColor(255, 165, 0));
    }
    if (status & ElementFeature::STATUS_USED) {
        return withAlpha(QColor(Qt::blue));
    }
    return QVariant();
}

QVariant manualBackground(int status)
{
    return (status & ElementFeature::STATUS_MANUALLY) ? QVariant(withAlpha(QColor(Qt::yellow))) : QVariant();
}

QString scanName(const Element &element)
{
    const auto scan = element.getParentOfType(qvdefs::TYPE_SCAN);
    return scan ? scan->getName() : QStringLiteral("-");
}

cv::Mat_<double> parentPose(const Element &element)
{
    const auto *scan = dynamic_cast<const ElementScan *>(element.getParent().get());
    return scan ? scan->getMotion() : cv::Mat_<double>();
}

double valueAt(const cv::Mat_<double> &m, int i)
{
    return i < static_cast<int>(m.total()) ? m(i) : 0.0;
}

Qt::Alignment alignment(bool left)
{
    return (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

} // namespace featurecells
