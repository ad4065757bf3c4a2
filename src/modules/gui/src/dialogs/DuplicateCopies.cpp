// The per-type copies of the duplicate dialog: create, copy the settings,
// initialise, name, reset and link under the parent, and the placement of
// each type's copies.
#include "dialogs/DuplicateDlg.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "dialogs/BlockRaster.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementAreaAdapter.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "layout/KvoFileHandler.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"

#include "QvpFileHandler.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <utility>

// The numbering rule of height points is the height-point tool's; the
// heights of new points are read from the layout's elevation sheet.
#include "strategies/LayoutElevation.h"
#include "strategies/HPStrategy.h"

namespace {

constexpr int kScanVirtualNotImported = 0x80 | 0x02;

std::shared_ptr<Element> createCopy(int type, const std::shared_ptr<Element> &source)
{
    auto copy = ElementFactory::getInstance()->createElement(type);
    if (!copy) {
        qWarning().nospace() << "Duplicate: the element factory makes no element of type " << type;
        return nullptr;
    }
    source->clone(copy);
    return copy;
}

void linkUnderParent(const std::shared_ptr<Element> &source, const std::shared_ptr<Element> &copy)
{
    if (const auto parent = source->getParent()) {
        parent->addChild(copy);
    }
}

void resetCopy(const std::shared_ptr<Element> &copy)
{
    copy->setActive(false);
    copy->setSelected(false);
}

void nameCopy(const std::shared_ptr<Element> &copy, const QStringList &names)
{
    copy->setName(names.value(0));
    if (auto *processable = dynamic_cast<ElementProcessable *>(copy.get())) {
        processable->setOutputFile(names.value(1));
        processable->setProcessStatus(0);
    }
}

// The copy's PDF file: named for the copy, in the source's PDF folder.
template <class E>
void placePdfBesideSource(const E &source, E &copy)
{
    copy.setPdfFilePath(QFileInfo(source.getPdfFilePath()).path() + QLatin1Char('/') + copy.getName() +
                        QStringLiteral(".pdf"));
}

// A 4x4 element matrix, or the identity when the element has none.
cv::Mat_<double> motionOf(const Element &element)
{
    cv::Mat_<double> m = element.getLivesProjM();
    if (m.rows == 4 && m.cols == 4) {
        return m.clone();
    }
    return cv::Mat_<double>::eye(4, 4);
}

// The point as a homogeneous 4x1 column (w = 1 for 3 values, 0 for a
// direction given with w); empty when it has fewer than 3 values.
cv::Mat_<double> homogeneousPoint(const cv::Mat &point, double w = 1.0)
{
    if (point.empty() || point.total() < 3) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> values;
    point.reshape(1, int(point.total())).convertTo(values, CV_64F);
    cv::Mat_<double> result(4, 1);
    result(0) = values(0);
    result(1) = values(1);
    result(2) = values(2);
    result(3) = values.rows >= 4 ? values(3) : w;
    return result;
}

// Adds f * u to the first three values of a point in place.
void shiftInPlace(cv::Mat point, const cv::Mat_<double> &u, double f)
{
    if (point.empty() || point.depth() != CV_64F || !point.isContinuous()) {
        return;
    }
    auto *p = point.ptr<double>();
    const int count = int(std::min<size_t>(point.total() * point.channels(), 3));
    for (int i = 0; i < count; ++i) {
        p[i] += f * u(i);
    }
}

// 4x4 rotation by +90 degrees about the z axis.
cv::Mat_<double> quarterTurn()
{
    cv::Mat_<double> rotation;
    cv::rotRollPitchYaw(0.0, 0.0, M_PI / 2.0, rotation);
    cv::Mat_<double> r = cv::Mat_<double>::eye(4, 4);
    rotation(cv::Rect(0, 0, 3, 3)).copyTo(r(cv::Rect(0, 0, 3, 3)));
    return r;
}

QSet<QString> takenOutputs(const QList<std::shared_ptr<Element>> &elements)
{
    QSet<QString> taken;
    for (const auto &other : elements) {
        const auto *job = dynamic_cast<const ElementProcessable *>(other.get());
        if (job && job->isProcessable() && !job->getOutputFile().isEmpty()) {
            taken.insert(job->getOutputFile());
        }
    }
    return taken;
}

// A scan copy is a virtual scan that was never imported.
bool prepareScanCopy(Element *copy)
{
    auto *scan = dynamic_cast<ElementScan *>(copy);
    if (!scan) {
        return false;
    }
    scan->setRegStatus(kScanVirtualNotImported);
    return true;
}

void moveScan(const Element *source, Element *copy, const cv::Mat &v, double k)
{
    auto *scan = dynamic_cast<ElementScan *>(copy);
    const auto *original = dynamic_cast<const ElementScan *>(source);
    if (!scan || !original) {
        return;
    }
    // A copy whose settings did not bring the pose starts from the
    // source's.
    if (scan->getMotion().rows != 4 || scan->getMotion().cols != 4) {
        scan->setMotion(cv::Mat_<double>(original->getMotion()).clone());
    }
    // The pose (the scan's motion) shares the scan's data: the
    // translation moves in place.
    cv::Mat pose = scan->getMotion();
    if (pose.rows == 4 && pose.cols == 4 && pose.depth() == CV_64F) {
        for (int i = 0; i < 3; ++i) {
            pose.at<double>(i, 3) += k * v.at<double>(i);
        }
    }
}

} // namespace

QList<std::shared_ptr<Element>> DuplicateDlg::copyProducts(std::shared_ptr<Element> source, int type, int n,
                                                           QString name, int counterStart, bool cloneAgain)
{
    QList<std::shared_ptr<Element>> result;
    if (!source) {
        return result;
    }
    const auto manager = ProjectManager::getInstance();
    int counter = counterStart;
    for (int k = 1; k <= n; ++k) {
        auto copy = createCopy(type, source);
        if (!copy) {
            break;
        }
        manager->initElement(copy);
        if (cloneAgain) {
            // The source's settings win over the initialisation's defaults.
            source->clone(copy);
        }
        nameCopy(copy, nextCopyNames(source, name, n, counter));
        resetCopy(copy);
        result.append(copy);
        linkUnderParent(source, copy);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateMerger(std::shared_ptr<Element> source, int n, double d,
                                                              QString name)
{
    Q_UNUSED(d);
    return copyProducts(std::move(source), qvdefs::TYPE_MERGER, n, std::move(name), -1, false);
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateMesh(std::shared_ptr<Element> source, int n, double d,
                                                            QString name)
{
    Q_UNUSED(d);
    return copyProducts(std::move(source), qvdefs::TYPE_MESH, n, std::move(name), -1, false);
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateVolume(std::shared_ptr<Element> source, int n, double d,
                                                              QString name)
{
    Q_UNUSED(d);
    return copyProducts(std::move(source), qvdefs::TYPE_VOLUME, n, std::move(name), -1, false);
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicatePhotoMatch(std::shared_ptr<Element> source, int n, double d,
                                                                  QString name)
{
    Q_UNUSED(d);
    return copyProducts(std::move(source), qvdefs::TYPE_PHOTOMATCH, n, std::move(name), -1, false);
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateWeb(std::shared_ptr<Element> source, int n, double d,
                                                           QString name)
{
    Q_UNUSED(d);
    return copyProducts(std::move(source), qvdefs::TYPE_WEB, n, std::move(name), -1, true);
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateSection(std::shared_ptr<ElementBaseSection> source, int n,
                                                               double d, QString name)
{
    QList<std::shared_ptr<Element>> result;
    if (!source) {
        return result;
    }
    const auto manager = ProjectManager::getInstance();
    int counter = -1;
    for (int k = 1; k <= n; ++k) {
        auto element = createCopy(qvdefs::TYPE_SECTION, source);
        auto copy = std::dynamic_pointer_cast<ElementBaseSection>(element);
        if (!copy) {
            break;
        }
        manager->initElement(copy);
        copy->setProcessStatus(0);
        copy->setStandardView(false);
        nameCopy(copy, nextCopyNames(source, name, n, counter));
        placePdfBesideSource(*source, *copy);

        if (copy->getParent()) {
            linkUnderParent(source, copy);
        } else if (const auto layout = manager->getStandardLayout(copy->getViewDirection() == 1 ? 16 : 1)) {
            layout->addChild(copy);
        }

        // The box centre moves k * d towards box handle 7, in the view.
        const cv::Mat_<double> m = motionOf(*copy);
        const cv::Mat_<double> centre = homogeneousPoint(copy->getBoxCenter());
        const cv::Mat_<double> handle7 = homogeneousPoint(copy->handles.value(7));
        if (!centre.empty() && !handle7.empty()) {
            const cv::Mat_<double> c = m * centre;
            const cv::Mat_<double> h = m * handle7;
            const cv::Mat_<double> u = cv::normalizedDirection(c, h);
            if (u.total() >= 2) {
                const QPointF target(c(0) + k * d * u(0), c(1) + k * d * u(1));
                copy->updateBox(copy->getProjection(), m, target, 1);
            }
        } else {
            qDebug() << "Duplicate Section: box of" << copy->getName() << "incomplete, not moved";
        }
        resetCopy(copy);
        result.append(copy);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateSpaceWarp(std::shared_ptr<ElementSpaceWarp> source, int n,
                                                                 cv::Mat v, QString name)
{
    QList<std::shared_ptr<Element>> result;
    if (!source) {
        return result;
    }
    const cv::Mat_<double> offset = homogeneousPoint(v, 0.0);
    const auto manager = ProjectManager::getInstance();
    int counter = -1;
    for (int k = 1; k <= n; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementSpaceWarp>(createCopy(source->getType(), source));
        if (!copy) {
            break;
        }
        manager->initElement(copy);
        nameCopy(copy, nextCopyNames(source, name, n, counter));
        placePdfBesideSource(*source, *copy);
        resetCopy(copy);

        const cv::Mat_<double> m = motionOf(*copy);
        QList<cv::Mat> curve = copy->getCurveHandles(m);
        if (!offset.empty()) {
            for (cv::Mat &handle : curve) {
                handle = handle.clone();
                shiftInPlace(handle, offset, double(k));
            }
        }
        copy->setCurveHandles(curve, cv::getInverseMotion(m, false));
        copy->recreateHandles();
        result.append(copy);
        linkUnderParent(source, copy);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateTransform(std::shared_ptr<ElementTransform> source, int n,
                                                                 double d, QString name)
{
    Q_UNUSED(name);
    QList<std::shared_ptr<Element>> result;
    if (!source) {
        return result;
    }
    const auto manager = ProjectManager::getInstance();
    const cv::Mat_<double> l = motionOf(*source);
    const cv::Mat_<double> lInverse = cv::getInverseMotion(l, false);
    cv::Mat_<double> motion = source->getMotion();
    if (motion.rows != 4 || motion.cols != 4) {
        motion = cv::Mat_<double>::eye(4, 4);
    }

    // The copies of one run are not in the model yet: their names count as
    // taken, so that no two copies share a name.
    QSet<QString> taken;
    if (MVCModelBase *model = manager->getMVCModel()) {
        for (const auto &other : model->getElementsOfType(qvdefs::TYPE_TRANSFORM)) {
            taken.insert(other->getName());
        }
    }
    const auto qvp = manager->getQvpFile();
    for (int k = 1; k <= n; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementTransform>(createCopy(qvdefs::TYPE_TRANSFORM, source));
        if (!copy) {
            break;
        }
        manager->initElement(copy);
        if (qvp && taken.contains(copy->getName())) {
            for (int i = 0; taken.contains(copy->getName()); ++i) {
                copy->setName(QStringLiteral("Transform_%1_%2").arg(qvp->getName()).arg(i));
            }
        }
        taken.insert(copy->getName());

        cv::Mat_<double> t = l * motion;
        t(1, 3) += k * d;
        copy->setMotion(lInverse * t);
        result.append(copy);
        linkUnderParent(source, copy);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateDist(std::shared_ptr<ElementDist> source, int n, double d,
                                                            QString name)
{
    Q_UNUSED(name);
    QList<std::shared_ptr<Element>> result;
    if (!source || !std::dynamic_pointer_cast<ElementBaseSection>(source->getParent())) {
        qDebug() << "Duplicate Distance: no layout above the distance, nothing copied";
        return result;
    }
    const cv::Mat_<double> l = motionOf(*source);
    const cv::Mat_<double> start = homogeneousPoint(source->getStartPoint());
    const cv::Mat_<double> end = homogeneousPoint(source->getEndPoint());
    if (start.empty() || end.empty()) {
        return result;
    }
    cv::Mat_<double> e = end - start;
    e(3) = 0.0;
    cv::Mat_<double> w = cv::getInverseMotion(l, false) * quarterTurn() * l * e;
    const double norm = cv::getNorm(w);
    if (!(norm > 0.0)) {
        qDebug() << "Duplicate Distance: distance of length 0, nothing copied";
        return result;
    }
    w /= norm;
    for (int k = 1; k <= n; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementDist>(createCopy(qvdefs::TYPE_DIST, source));
        if (!copy) {
            break;
        }
        cv::Mat s = copy->getStartPoint().clone();
        cv::Mat t = copy->getEndPoint().clone();
        shiftInPlace(s, w, k * d);
        shiftInPlace(t, w, k * d);
        copy->setStartPoint(s);
        copy->setEndPoint(t);
        copy->setStartPointProj(l * homogeneousPoint(s));
        copy->setEndPointProj(l * homogeneousPoint(t));
        result.append(copy);
        linkUnderParent(source, copy);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateHeightPoint(std::shared_ptr<ElementHeightPoint> source, int n,
                                                                   cv::Mat v, QString name)
{
    Q_UNUSED(name);
    QList<std::shared_ptr<Element>> result;
    qint64 number = 0;
    if (!source) {
        return result;
    }
    {
        // The first number the height-point tool would give next.
        QString code;
        QString group;
        HPStrategy::nextPointCode(number, code, group);
    }
    const cv::Mat_<double> l = motionOf(*source);
    const cv::Mat_<double> lInverse = cv::getInverseMotion(l, false);
    const cv::Mat_<double> offset = homogeneousPoint(v, 0.0);
    for (int k = 1; k <= n; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementHeightPoint>(createCopy(qvdefs::TYPE_HEIGHTPOINT, source));
        if (!copy) {
            break;
        }
        cv::Mat_<double> p = l * homogeneousPoint(copy->getPoint3d());
        if (!offset.empty()) {
            p(0) += k * offset(0);
            p(1) += k * offset(1);
        }
        copy->setPoint3d(lInverse * p);
        copy->setNumber(number++);
        result.append(copy);
        linkUnderParent(source, copy);
    }
    if (const auto layout = std::dynamic_pointer_cast<ElementBaseSection>(source->getParent())) {
        QList<std::shared_ptr<Element>> elevated = result;
        layoutelevation::updateElevation(layout->getLayoutPath(), elevated, false);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateScan(std::shared_ptr<Element> source, int n, cv::Mat v,
                                                            QString name)
{
    Q_UNUSED(name);
    QList<std::shared_ptr<Element>> result;
    const auto *processable = dynamic_cast<const ElementProcessable *>(source.get());
    if (!processable || processable->getOutputFile().isEmpty()) {
        qDebug() << "Duplicate Scan: no output file, nothing copied";
        return result;
    }
    const auto manager = ProjectManager::getInstance();
    const cv::Mat_<double> offset = homogeneousPoint(v, 0.0);
    int counter = 0;
    for (int k = 1; k <= n; ++k) {
        auto copy = createCopy(qvdefs::TYPE_SCAN, source);
        if (!copy || !prepareScanCopy(copy.get())) {
            break;
        }
        manager->initElement(copy);
        nameCopy(copy, nextCopyNames(source, copy->getName(), n, counter));
        resetCopy(copy);
        if (!offset.empty()) {
            moveScan(source.get(), copy.get(), offset, double(k));
        }
        result.append(copy);
        linkUnderParent(source, copy);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateVectorizerLine(std::shared_ptr<ElementVecLine> source, int n,
                                                                      double d, QString name)
{
    Q_UNUSED(name);
    QList<std::shared_ptr<Element>> result;
    if (!source) {
        return result;
    }
    const auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(source->getParent());
    const auto points = source->getChildren(qvdefs::TYPE_VECPOINT, false);
    if (!group || points.size() < 2) {
        qDebug() << "Duplicate VectorLine: no group or fewer than two points, "
                    "nothing copied";
        return result;
    }
    const auto first = std::dynamic_pointer_cast<ElementVecPoint>(points[0]);
    const auto second = std::dynamic_pointer_cast<ElementVecPoint>(points[1]);
    const cv::Mat_<double> p0 = first ? homogeneousPoint(first->getPosition(), 0.0) : cv::Mat_<double>();
    const cv::Mat_<double> p1 = second ? homogeneousPoint(second->getPosition(), 0.0) : cv::Mat_<double>();
    result.append(group);
    if (p0.empty() || p1.empty()) {
        qWarning() << "Duplicate VectorLine error";
        return result;
    }
    cv::Mat_<double> diff = p1 - p0;
    diff(3) = 0.0;
    cv::Mat_<double> u = quarterTurn() * diff;
    const double norm = cv::getNorm(u);
    if (!(norm > 0.0)) {
        qWarning() << "Duplicate VectorLine error";
        return result;
    }
    u /= norm;
    for (int k = 1; k <= n; ++k) {
        auto copy = createCopy(qvdefs::TYPE_VECLINE, source);
        if (!copy) {
            qWarning() << "Duplicate VectorLine error";
            break;
        }
        const auto copyPoints = copy->getChildren(qvdefs::TYPE_VECPOINT, false);
        for (int i = 0; i < std::min(2, int(copyPoints.size())); ++i) {
            if (auto point = std::dynamic_pointer_cast<ElementVecPoint>(copyPoints[i])) {
                shiftInPlace(point->getPosition(), u, k * d);
            }
        }
        group->addChild(copy);
    }
    return result;
}

QList<std::shared_ptr<Element>> DuplicateDlg::duplicateCloudExport(std::shared_ptr<Element> source, int count, double b,
                                                                   QString name)
{
    QList<std::shared_ptr<Element>> result;
    if (!source || !std::dynamic_pointer_cast<ElementBaseSection>(source->getParent())) {
        qDebug() << "Duplicate CloudExport: no layout above the export, nothing copied";
        return result;
    }
    if (count >= 1) {
        qDebug() << "Duplicate CloudExport ... by Clone";
        return copyProducts(source, qvdefs::TYPE_CLOUDEXPORT, count, name, 0, false);
    }
    return cutCloudExport(source, b, name);
}

QList<std::shared_ptr<Element>> DuplicateDlg::cutCloudExport(std::shared_ptr<Element> source, double b, QString name)
{
    QList<std::shared_ptr<Element>> result;
    qDebug() << "Duplicate CloudExport ... by Raster";
    const auto layout = std::dynamic_pointer_cast<ElementBaseSection>(source->getParent());
    const auto *sourceJob = dynamic_cast<const ElementProcessable *>(source.get());
    if (!layout || !sourceJob) {
        return result;
    }
    KvoFileHandler layoutFile(layout->getLayoutPath());
    cv::Mat_<double> minCorner;
    cv::Mat_<double> maxCorner;
    layoutFile.getMinMaxCorners(minCorner, maxCorner);
    if (minCorner.total() < 2 || maxCorner.total() < 2) {
        return result;
    }
    bool tooMany = false;
    const auto corners = blockraster::corners(minCorner(0), minCorner(1), maxCorner(0), maxCorner(1), b, tooMany);
    if (tooMany) {
        qDebug() << "Duplicate CloudExport: more than" << blockraster::kMaxBlocks << "blocks, nothing created";
        StandardMessages::getInstance()->showMessage(341, nullptr);
        return result;
    }
    if (corners.isEmpty()) {
        return result;
    }
    const auto manager = ProjectManager::getInstance();
    const cv::Mat_<double> l = motionOf(*source);
    const cv::Mat_<double> lInverse = cv::getInverseMotion(l, false);
    const QFileInfo output(sourceJob->getOutputFile());
    const QString folder = output.absolutePath();
    const QString suffix = output.suffix();
    // The copies join the layout, not the model, while the loop runs: the
    // model's outputs are the same for every block.
    QSet<QString> taken;
    if (MVCModelBase *model = manager->getMVCModel()) {
        taken = takenOutputs(model->getElementsOfType(qvdefs::TYPE_CLOUDEXPORT));
    }
    int counter = 0;
    for (const QPointF &corner : corners) {
        const double x = corner.x();
        const double y = corner.y();
        qDebug().noquote() << "Raster: " << x << y << x + b << y + b;
        auto copy = createCopy(qvdefs::TYPE_CLOUDEXPORT, source);
        auto *area = dynamic_cast<ElementAreaAdapter *>(copy.get());
        if (!copy || !area) {
            break;
        }
        manager->initElement(copy);
        area->setLabelPos(QPointF(x, y));
        double z = 0.0;
        const auto outline = area->getPoints();
        if (!outline.isEmpty()) {
            const cv::Mat_<double> first = homogeneousPoint(outline.first());
            if (!first.empty()) {
                z = cv::Mat_<double>(l * first)(2);
            }
        }
        auto corner4 = [&](double px, double py) {
            cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << px, py, z, 1.0);
            return cv::Mat_<double>(lInverse * p);
        };
        area->setPoints({corner4(x, y), corner4(x + b, y), corner4(x + b, y + b), corner4(x, y + b), corner4(x, y)});

        nameCopy(copy, blockraster::nextNames(name, folder, suffix, x, y, counter, taken));
        resetCopy(copy);
        result.append(copy);
        layout->addChild(copy);
    }
    return result;
}
