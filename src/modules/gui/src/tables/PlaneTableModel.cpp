#include "tables/PlaneTableModel.h"

#include "elements/ElementFeature.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementStream.h"
#include "tables/FeatureCellColours.h"

using namespace featurecells;

namespace {

constexpr int kPlaneColumns = 7;

} // namespace

PlaneTableModel::PlaneTableModel(QObject *parent) : ElementTableModel(parent) {}

PlaneTableModel::~PlaneTableModel() = default;

int PlaneTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kPlaneColumns;
}

QVariant PlaneTableModel::data(const QModelIndex &index, int role) const
{
    const auto element = elementAt(index);
    const auto *plane = dynamic_cast<const ElementPlaneFeature *>(element.get());
    if (!plane) {
        return QVariant();
    }
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        return int(alignment(column <= 1));
    }
    const int status = plane->getStatus();
    if (role == Qt::BackgroundRole) {
        if (column == 0) {
            return statusBackground(status, false);
        }
        return column == 1 ? manualBackground(status) : QVariant();
    }
    if (role == Qt::EditRole) {
        return column == 0 ? QVariant(plane->getName()) : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    cv::Mat_<double> parameters = cv::Mat_<double>::zeros(4, 1);
    const cv::Mat_<double> position = plane->getPosition();
    for (int i = 0; i < 4 && i < static_cast<int>(position.total()); ++i) {
        parameters(i) = position(i);
    }
    if (m_globalCoordinates) {
        const cv::Mat_<double> pose = parentPose(*plane);
        if (pose.rows == 4 && pose.cols == 4) {
            parameters = pose.t() * parameters;
        }
    }
    switch (column) {
    case 0:
        return plane->getName();
    case 1:
        return scanName(*plane);
    case 2:
    case 3:
    case 4:
    case 5:
        return parameters(column - 2);
    default:
        return QVariant();
    }
}

bool PlaneTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= elements.size()) {
        return false;
    }
    auto *plane = dynamic_cast<ElementPlaneFeature *>(elementAt(index).get());
    const int type = value.userType();
    if (type == QMetaType::QString) {
        if (index.column() == 0 && plane) {
            plane->setStatus(plane->getStatus() | ElementFeature::STATUS_MANUALLY);
            plane->setName(value.toString());
        }
    } else if (type != QMetaType::Double && type != QMetaType::Float) {
        elements[index.row()] = std::dynamic_pointer_cast<ElementPlaneFeature>(value.value<std::shared_ptr<Element>>());
    }
    rowChanged(index.row());
    return true;
}

QVariant PlaneTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return ElementTableModel::headerData(section, orientation, role);
    }
    const QString star = m_globalCoordinates ? QString() : QStringLiteral("*");
    switch (section) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Scan Name");
    case 2:
        return QStringLiteral("NX%1").arg(star);
    case 3:
        return QStringLiteral("NY%1").arg(star);
    case 4:
        return QStringLiteral("NZ%1").arg(star);
    case 5:
        return QStringLiteral("D%1").arg(star);
    default:
        return QVariant();
    }
}
