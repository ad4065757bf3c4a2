#include "tables/FeatureTableModel.h"

#include "elements/ElementFeature.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementStream.h"
#include "tables/FeatureCellColours.h"
#include "tables/ResidualColour.h"

#include <cmath>

using namespace featurecells;

namespace {

constexpr int kFeatureColumns = 15;

} // namespace

FeatureTableModel::FeatureTableModel(QObject *parent) : ElementTableModel(parent) {}

FeatureTableModel::~FeatureTableModel() = default;

int FeatureTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kFeatureColumns;
}

QVariant FeatureTableModel::data(const QModelIndex &index, int role) const
{
    const auto element = elementAt(index);
    const auto *feature = dynamic_cast<const ElementFeature *>(element.get());
    if (!feature) {
        return QVariant();
    }
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        return int(alignment(column <= 2));
    }
    const cv::Mat_<double> residual = feature->getResidual();
    const bool hasResidual = !residual.empty();
    const double residualLength = hasResidual ? std::sqrt(valueAt(residual, 0) * valueAt(residual, 0) +
                                                          valueAt(residual, 1) * valueAt(residual, 1) +
                                                          valueAt(residual, 2) * valueAt(residual, 2))
                                              : 0.0;
    cv::Mat_<double> position = feature->getPosition().clone();
    if (m_globalCoordinates && !position.empty()) {
        const cv::Mat_<double> pose = parentPose(*feature);
        if (!pose.empty() && pose.rows == 4 && position.total() == 4) {
            position = pose * position.reshape(1, 4);
        }
    }
    const int status = feature->getStatus();
    if (role == Qt::BackgroundRole) {
        FeatureAccuracies accuracies;
        accuracies.point = m_pointAccuracy;
        accuracies.geodetic = m_geodeticAccuracy;
        accuracies.target = m_targetAccuracy;
        accuracies.sphere = m_sphereAccuracy;
        switch (column) {
        case 0:
            return statusBackground(status, true);
        case 1:
        case 2:
            return manualBackground(status);
        case 3:
            return hasResidual ? residualBackground(feature->getType(), residualLength, accuracies) : QVariant();
        case 4:
        case 5:
        case 6:
            return hasResidual
                       ? residualBackground(feature->getType(), std::abs(valueAt(residual, column - 4)), accuracies)
                       : QVariant();
        default:
            return QVariant();
        }
    }
    if (role == Qt::EditRole) {
        if (column == 0) {
            return feature->getName();
        }
        if (column >= 10 && column <= 12) {
            return valueAt(feature->getOffset(), column - 10);
        }
        return QVariant();
    }
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (column) {
    case 0:
        return feature->getName();
    case 1:
        return feature->typeName();
    case 2:
        return scanName(*feature);
    case 3:
        return hasResidual ? QVariant(residualLength * 1000.0) : QVariant(QString());
    case 4:
    case 5:
    case 6:
        return hasResidual ? QVariant(valueAt(residual, column - 4) * 1000.0) : QVariant(QString());
    case 7:
    case 8:
    case 9:
        return position.empty() ? QVariant() : QVariant(valueAt(position, column - 7));
    case 10:
    case 11:
    case 12:
        return valueAt(feature->getOffset(), column - 10);
    case 13:
        if (const auto *sphere = dynamic_cast<const ElementSphereFeature *>(feature)) {
            return sphere->getRadius() * 2.0 * 1000.0;
        }
        return QStringLiteral("-");
    case 14:
        return hasResidual ? QVariant() : QVariant(QString());
    default:
        return QVariant();
    }
}

bool FeatureTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= elements.size()) {
        return false;
    }
    const int column = index.column();
    auto *feature = dynamic_cast<ElementFeature *>(elementAt(index).get());
    const int type = value.userType();
    if (type == QMetaType::QString) {
        if (column == 0 && feature) {
            feature->setStatus(feature->getStatus() | ElementFeature::STATUS_MANUALLY);
            feature->setName(value.toString());
        }
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        if (column >= 10 && column <= 12 && feature) {
            cv::Mat_<double> offset = feature->getOffset();
            if (offset.total() < 3) {
                offset = cv::Mat_<double>::zeros(4, 1);
                feature->setOffset(offset);
            }
            offset(column - 10) = value.toDouble();
        }
    } else {
        elements[index.row()] = std::dynamic_pointer_cast<ElementFeature>(value.value<std::shared_ptr<Element>>());
    }
    rowChanged(index.row());
    return true;
}

QVariant FeatureTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return ElementTableModel::headerData(section, orientation, role);
    }
    const QString star = m_globalCoordinates ? QString() : QStringLiteral("*");
    switch (section) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Type");
    case 2:
        return tr("Scan Name");
    case 3:
        return tr("R [mm]");
    case 4:
        return tr("RX [mm]");
    case 5:
        return tr("RY [mm]");
    case 6:
        return tr("RZ [mm]");
    case 7:
    case 8:
    case 9:
        return QStringLiteral("%1%2 [m]").arg(QLatin1Char("XYZ"[section - 7])).arg(star);
    case 10:
        return tr("Offset X [m]");
    case 11:
        return tr("Offset Y [m]");
    case 12:
        return tr("Offset Z [m]");
    case 13:
        return tr("Diameter [mm]");
    default:
        return QVariant();
    }
}

