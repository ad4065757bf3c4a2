/*
 * Serves a table with one scan per row and turns cells, colours and headers into QVariants for the
 * views. data() answers alignment itself and passes display, edit and background requests to
 * scanCell(), which picks the value by column number and reads poses through number() and
 * accuracies through sigma(). setData() goes the other way: it puts a whole element into a row,
 * renames a scan or moves it to another cluster. The column numbers are plain integers repeated in
 * these methods and in headerData(), so a column that moves has to move in all of them.
 */
#include "tables/ScanTableModel.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/Element.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "ProjectHelpers.h"

#include <QBrush>
#include <QDebug>

#include <cmath>

namespace {

constexpr int kColumns = 21;
constexpr double kDegrees = 180.0 / M_PI;

QVariant statusColour(const ElementScan &scan, int count)
{
    return QBrush(scan.getRegStatusColor(count));
}

// Reads entry i as if the matrix were a flat list and scales it. An empty matrix or an index past
// the end gives an invalid QVariant, which leaves the cell blank; scanCell() relies on this.
QVariant number(const cv::Mat &values, int i, double factor)
{
    if (values.empty() || int(values.total()) <= i) {
        return QVariant();
    }
    cv::Mat_<double> v;
    values.reshape(1, int(values.total())).convertTo(v, CV_64F);
    return v(i) * factor;
}

// Standard deviation from the i-th diagonal entry. With factor 1000, a variance of 0.000004 has
// the root 0.002 and shows as 2.
QVariant sigma(const cv::Mat &covariance, int i, double factor)
{
    if (covariance.rows <= i || covariance.cols <= i) {
        return QVariant();
    }
    cv::Mat_<double> c;
    covariance.convertTo(c, CV_64F);
    // A variance slightly below zero, as rounding can produce, counts as 0; otherwise the root
    // would be NaN.
    return std::sqrt(std::max(0.0, c(i, i))) * factor;
}

// The registration features directly below the scan; its other children
// (panorama tiles, transformations) are no features.
int featureCount(const Element &scan)
{
    int count = 0;
    for (const std::shared_ptr<Element> &child : scan.getChildList()) {
        switch (child ? child->getType() : 0) {
        case qvdefs::TYPE_SPHERE:
        case qvdefs::TYPE_TARGET:
        case qvdefs::TYPE_POINT:
        case qvdefs::TYPE_PLANE:
            ++count;
            break;
        default:
            break;
        }
    }
    return count;
}

QVariant scanCell(const std::shared_ptr<Element> &element, int column, int role)
{
    const auto *scan = dynamic_cast<const ElementScan *>(element.get());
    if (!scan) {
        return QVariant();
    }
    // The status is a set of flags, so the bit is tested rather than the whole value compared.
    const bool disabled = (scan->getRegStatus() & kScanDisabled) != 0;
    if (role == Qt::BackgroundRole) {
        // A disabled scan is coloured across its whole row; otherwise only the name and the
        // feature count get a colour.
        if (disabled || column == 0) {
            return statusColour(*scan, -1);
        }
        if (column == 3) {
            return statusColour(*scan, featureCount(*element));
        }
        return QVariant();
    }
    if (role == Qt::EditRole) {
        if (column == 0) {
            return scan->getName();
        }
        if (column == 1) {
            const auto parent = element->getParent();
            return parent ? parent->getName() : QString();
        }
        return QVariant();
    }
    // Display.
    cv::Mat pose = cv::Motion2Pose(scan->getMotion(), false);
    // In groups above 1 the pose is dropped, so number() leaves columns 4 to 9 blank. Deviation,
    // sigmas and inclinometer angles do not read it and still appear.
    if (scan->getGroupNumber() > 1) {
        pose.release();
    }
    switch (column) {
    case 0:
        return scan->getName();
    case 1: {
        const auto parent = element->getParent();
        return parent ? parent->getName() : QString();
    }
    case 2:
        return scan->getGroupNumber() < 0 || disabled ? QStringLiteral("-")
                                                       : QString::number(scan->getGroupNumber());
    case 3:
        return featureCount(*element);
    case 4:
    case 5:
    case 6:
        // The pose holds three coordinates, then three angles: column 5 reads entry 1, column 8
        // reads entry 4.
        return number(pose, column - 4, 1.0);
    case 7:
    case 8:
    case 9:
        return number(pose, column - 4, kDegrees);
    case 10: {
        const cv::Mat delta = scan->getPositionDeviation();
        if (delta.empty() || delta.total() < 3) {
            return QVariant();
        }
        cv::Mat_<double> d;
        delta.reshape(1, int(delta.total())).convertTo(d, CV_64F);
        // A deviation of 0.003, 0.004 and 0 has the length 0.005 and shows as 5.
        return cv::getNorm(d.rowRange(0, 3)) * 1000.0; // metres to millimetres
    }
    case 11:
    case 12:
    case 13:
        return sigma(scan->getMotionCovariance(), column - 11, 1000.0); // in millimetres
    case 14:
    case 15:
    case 16:
        return sigma(scan->getMotionCovariance(), column - 11, kDegrees);
    case 17:
    case 18:
    case 19:
        // Only the angles are wanted here, so column 17 starts at entry 3 of the pose.
        return number(cv::Motion2Pose(scan->getInclinometer(), false), column - 14, kDegrees);
    default:
        return QVariant();
    }
}

// Also false for a null element, because a dynamic_cast of a null pointer gives null.
bool holdsScan(const std::shared_ptr<Element> &element)
{
    return dynamic_cast<const ElementScan *>(element.get()) != nullptr;
}

void setGroupNumber(Element *element, int group)
{
    if (auto *scan = dynamic_cast<ElementScan *>(element)) {
        scan->setGroupNumber(group);
    }
}

} // namespace

ScanTableModel::ScanTableModel(QObject *parent) : ElementTableModel(parent) {}

ScanTableModel::~ScanTableModel() = default;

int ScanTableModel::columnCount(const QModelIndex &parent) const
{
    // A table row has no children, so a valid parent gets no columns.
    return parent.isValid() ? 0 : kColumns;
}

QVariant ScanTableModel::data(const QModelIndex &index, int role) const
{
    const auto element = elementAt(index);
    if (!element || !holdsScan(element)) {
        return QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        const int column = index.column();
        // Name on the left, columns 1 to 3 centred, and the numbers from column 4 on the right.
        const Qt::Alignment horizontal =
            column == 0 ? Qt::AlignLeft : (column <= 3 ? Qt::AlignHCenter : Qt::AlignRight);
        return int(horizontal | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::BackgroundRole) {
        return QVariant();
    }
    return scanCell(element, index.column(), role);
}

bool ScanTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= elements.size()) {
        return false;
    }
    // Two kinds of value arrive with the edit role: an element replaces the one in the row if it
    // is a scan, and text edits the element already there.
    if (value.canConvert<std::shared_ptr<Element>>()) {
        const auto element = value.value<std::shared_ptr<Element>>();
        if (holdsScan(element)) {
            elements[index.row()] = element;
        }
    } else if (const auto element = elementAt(index)) {
        if (index.column() == 0) {
            element->setName(value.toString());
        } else if (index.column() == 1) {
            qDebug() << "ScanTableModel::setData"
                     << "EditRole Cluster: " << value.toString();
            // The old group number goes before the cluster changes. Without a registration element
            // it stays -1, which column 2 shows as "-".
            setGroupNumber(element.get(), -1);
            if (const auto registration = ProjectManager::getInstance()->getRegistrationElement()) {
                registration->assignScanToGroup(value.toString().trimmed(), element);
            }
        }
    }
    // The whole row is announced, since a new cluster also touches the group column.
    rowChanged(index.row());
    return true;
}

QVariant ScanTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return ElementTableModel::headerData(section, orientation, role);
    }
    const QString degree = QString(QChar(0x00B0));
    const QString sigmaSign = QString(QChar(0x03C3));
    const QString degreeUnit = tr("[%1]").arg(degree);
    switch (section) {
    case 0:
        return tr("Scan Name");
    case 1:
        return tr("Cluster");
    case 2:
        return tr("Group [#]");
    case 3:
        return tr("Features [#]");
    case 4:
    case 5:
    case 6: {
        const QString unit = qvdefs::unit2shortQString(
            qvdefs::QString2Unit(
                ConfigFileHandler::getInstance()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"))),
            1);
        // Picks the axis letter by offset: section 5 gives index 1, "Y".
        return QStringLiteral("%1 %2").arg(QLatin1Char("XYZ"[section - 4])).arg(unit);
    }
    case 7:
        return tr("Omega ") + degreeUnit;
    case 8:
        return tr("Phi ") + degreeUnit;
    case 9:
        return tr("Kappa ") + degreeUnit;
    case 10:
        return tr("d [mm]");
    case 11:
        return tr("%1X [mm]").arg(sigmaSign);
    case 12:
        return tr("%1Y [mm]").arg(sigmaSign);
    case 13:
        return tr("%1Z [mm]").arg(sigmaSign);
    case 14:
        return tr("%1Omega [%2]").arg(sigmaSign, degree);
    case 15:
        return tr("%1Phi [%2]").arg(sigmaSign, degree);
    case 16:
        return tr("%1Kappa [%2]").arg(sigmaSign, degree);
    case 17:
        return tr("Omega Inc") + degreeUnit;
    case 18:
        return tr("Phi Inc") + degreeUnit;
    case 19:
        return tr("Kappa Inc") + degreeUnit;
    default:
        return QVariant();
    }
}
