// Preparing and resetting a registration: the origin scan, the registration
// results, feature residuals, feature-finding jobs and geodetic points.
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementFeature.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementSphereFeature.h"
#include "dialogs/CoordFileImportDialog.h"
#include "qt3d/MVCViewer3D.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"

#include <QApplication>
#include <QDebug>

#include <map>

namespace {

// Maintains the registration state held in the scans and in the registration element: choosing or
// clearing the origin, resetting poses and residuals, queuing feature searches and adding geodetic
// points from a file. Most operations fetch the registration element first and give up when there
// is none. Flags in a scan's registration status mark the origin and the registered scans;
// clearRegistration relies on setOrigin with null to remove them. Changes are made on the elements
// first and then announced through the model's update calls.
bool isFeature(const std::shared_ptr<Element> &element)
{
    // A null element is treated as type 0, so callers may pass list entries unchecked.
    const int type = element ? element->getType() : 0;
    return type == qvdefs::TYPE_SPHERE || type == qvdefs::TYPE_TARGET || type == qvdefs::TYPE_POINT
           || type == qvdefs::TYPE_PLANE || type == qvdefs::TYPE_GEODETIC;
}

// Keeps the order of the input; null entries and other element types fail the cast and drop out.
QList<std::shared_ptr<ElementScan>> scansOf(const QList<std::shared_ptr<Element>> &elements)
{
    QList<std::shared_ptr<ElementScan>> scans;
    for (const auto &element : elements) {
        if (auto scan = std::dynamic_pointer_cast<ElementScan>(element)) {
            scans.append(scan);
        }
    }
    return scans;
}

// The result is -1.0 for null and for anything that is not a sphere feature, a value no real
// radius can have.
double sphereRadius(const std::shared_ptr<Element> &element)
{
    if (auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(element)) {
        return sphere->getRadius();
    }
    return -1.0;
}

} // namespace

// With null, only the origin and registered flags, the deviations and the covariances of the
// model's scans are reset; poses and group numbers stay as they are. clearRegistration uses it
// that way. The result is true even without a model.
bool ProjectManager::setOrigin(std::shared_ptr<ElementScan> scan)
{
    if (scan) {
        qDebug().noquote() << "ProjectManager::setOrigin" << "Scan: " << scan->getName();
        // A scan chosen as origin is enabled again, and this happens even when there is no model.
        scan->setRegStatus(scan->getRegStatus() & ~ElementScan::REG_DISABLED);
    }
    if (!model) {
        return true;
    }
    const QList<std::shared_ptr<Element>> elements = model->getElementsOfType(qvdefs::TYPE_SCAN);
    const QList<std::shared_ptr<ElementScan>> scans = scansOf(elements);
    int f = 1;
    for (const auto &s : scans) {
        // The flags are cleared on each scan before one is marked below, so the model never keeps
        // two origins after this call. Deviation and covariance belonged to the former
        // registration and are emptied with them.
        s->setRegStatus(s->getRegStatus() & ~(ElementScan::REG_ORIGIN | ElementScan::REG_REGISTERED));
        s->setPositionDeviation(cv::Mat_<double>());
        s->setMotionCovariance(cv::Mat_<double>());
        f = std::max(f, s->getGroupNumber());
    }
    if (scan) {
        for (const auto &s : scans) {
            if (s->getGroupNumber() == 1) {
                s->setGroupNumber(f + 1);
            }
        }
        const int h = scan->getGroupNumber();
        const cv::Mat_<double> origin = scan->getMotion().clone();
        for (const auto &s : scans) {
            s->setGroupNumber(h);
            const cv::Mat_<double> pose = s->getMotion();
            if (!origin.empty() && !pose.empty()) {
                s->setMotion(cv::Mat_<double>(origin * pose));
            }
        }
        // Set after the loop, because the loop also writes a pose to this scan when the model
        // lists it. The identity puts the origin scan at the centre of the coordinate system.
        scan->setMotion(cv::Mat_<double>::eye(4, 4));
        scan->setRegStatus(scan->getRegStatus() | ElementScan::REG_ORIGIN);
    }
    model->updateElements(model->getElementsOfType(qvdefs::TYPE_SCAN), true);
    return true;
}

// Returns the first scan with the origin flag, or null. The flag may come from setOrigin or from
// the status that importScansTag takes over from the index.
std::shared_ptr<ElementScan> ProjectManager::getOriginScan()
{
    if (!model) {
        return nullptr;
    }
    for (const auto &scan : scansOf(model->getElementsOfType(qvdefs::TYPE_SCAN))) {
        if (scan->getRegStatus() & ElementScan::REG_ORIGIN) {
            return scan;
        }
    }
    return nullptr;
}

// Returns false only when there is no registration element; a registration without scans is still
// reset and gives true.
bool ProjectManager::clearRegistration()
{
    const auto registration = getRegistrationElement();
    if (!registration) {
        return false;
    }
    registration->setProcessed(false);
    // Reaches all scans of the model, including those the loop below skips: they lose their
    // registered flag here but keep pose and group.
    setOrigin(nullptr);
    for (const auto &scan : scansOf(registration->getChildren(qvdefs::TYPE_SCAN, true))) {
        // Scans with a cube layout are not rect-linear (importScansTag sets this) and keep their
        // pose, as virtual scans do.
        if (!scan->isRectLinear() || scan->isVirtual()) {
            continue;
        }
        // An empty matrix means that the scan has no pose; an identity would place it at the
        // origin instead.
        scan->setMotion(cv::Mat_<double>());
        scan->setGroupNumber(-1);
        scan->setPositionDeviation(cv::Mat_<double>());
        scan->setMotionCovariance(cv::Mat_<double>());
        scan->setRegStatus(scan->getRegStatus() & ~ElementScan::REG_REGISTERED);
        model->updateElement(scan, false);
    }
    registration->setProcessStatus(0);
    model->updateElement(registration, false);
    return true;
}

// Clears the residuals and the used mark of the features directly below the given element, or
// below the registration element when null is passed. Features deeper in the tree are not touched.
void ProjectManager::clearManual(std::shared_ptr<Element> element)
{
    std::shared_ptr<Element> parent = element;
    if (!parent) {
        parent = getRegistrationElement();
    }
    if (!parent || !model) {
        return;
    }
    const QList<std::shared_ptr<Element>> children = parent->getChildList();
    for (const auto &child : children) {
        auto feature = std::dynamic_pointer_cast<ElementFeature>(child);
        if (!feature) {
            continue;
        }
        feature->setResidual(cv::Mat_<double>::zeros(4, 1));
        feature->setStatus(feature->getStatus() & ~ElementFeature::STATUS_USED);
        model->updateElement(feature, false);
    }
}

// Decides from the features a scan already has whether a search is still worthwhile. featureTypes
// and sphereRadii run in parallel, one entry for each feature. sphereSizes is taken by value
// because it is used up during the check, while the caller's list must stay whole.
bool ProjectManager::needsFeatureFinding(bool checkFeatures, bool searchTargets, bool searchSpheres,
                                         QList<double> sphereSizes, const QList<int> &featureTypes,
                                         const QList<double> &sphereRadii)
{
    if (!checkFeatures) {
        // Without the detailed check, a single feature of any type is enough to spare the scan a
        // search.
        return featureTypes.isEmpty();
    }
    bool targetsNeeded = searchTargets;
    for (int i = 0; i < featureTypes.size(); ++i) {
        if (featureTypes.at(i) == qvdefs::TYPE_TARGET) {
            // One target is enough; the number of targets is not compared with anything.
            targetsNeeded = false;
        }
        // Each sphere found takes one searched size of exactly its radius.
        if (searchSpheres && featureTypes.at(i) == qvdefs::TYPE_SPHERE && i < sphereRadii.size()) {
            // Searched sizes 0.07, 0.07 and 0.1 with spheres of 0.07 and 0.1 found leave one 0.07,
            // so a search is needed. The comparison is exact: a fitted radius of 0.0701 takes no
            // size.
            const int at = sphereSizes.indexOf(sphereRadii.at(i));
            if (at >= 0) {
                sphereSizes.removeAt(at);
            }
        }
    }
    return targetsNeeded || (searchSpheres && !sphereSizes.isEmpty());
}

// Collects the missing jobs first and attaches them only after the user agrees, so a refusal
// leaves the registration unchanged. False means no registration element, nothing to add, or a
// refusal.
bool ProjectManager::addNecessaryFeatureFind(bool checkFeatures)
{
    const auto registration = getRegistrationElement();
    if (!registration) {
        return false;
    }
    QStringList existing;
    for (const auto &job : registration->getChildren(qvdefs::TYPE_FEATUREFIND, true)) {
        // Jobs are matched to scans by name alone, since each job created below carries its scan's
        // name. An existing job blocks a new one whatever its process status.
        existing.append(job->getName());
    }
    std::map<QString, std::shared_ptr<Element>> collected;
    for (const auto &scan : scansOf(registration->getChildren(qvdefs::TYPE_SCAN, true))) {
        if (scan->getRegStatus() & (ElementScan::REG_VIRTUAL | ElementScan::REG_DISABLED)) {
            continue;
        }
        QList<std::shared_ptr<Element>> features;
        for (const auto &child : scan->getChildList()) {
            if (isFeature(child)) {
                features.append(child);
            }
        }
        QList<int> types;
        QList<double> radii;
        for (const auto &feature : features) {
            types.append(feature->getType());
            // The -1.0 keeps the radii aligned with the types for features that are no spheres.
            radii.append(feature->getType() == qvdefs::TYPE_SPHERE ? sphereRadius(feature) : -1.0);
        }
        const bool needed = needsFeatureFinding(checkFeatures, registration->isSearchTargets(),
                                                registration->isSearchSpheres(), registration->getSphereRadii(),
                                                types, radii);
        if (!needed || existing.contains(scan->getName())) {
            continue;
        }
        const std::shared_ptr<Element> job = ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND);
        if (!job) {
            continue;
        }
        job->setTime(0);
        job->setName(scan->getName());
        if (auto find = std::dynamic_pointer_cast<ElementFeatureFind>(job)) {
            find->setProcessStatus(0);
            find->setScan(scan);
            find->setSearchSpheres(registration->isSearchSpheres());
            find->setSearchTargets(registration->isSearchTargets());
            find->setSearchRadii(registration->getSphereRadii());
        }
        // Keyed by name: the jobs are later added in name order, and of two scans with the same
        // name only the later one gets a job.
        collected[job->getName()] = job;
    }
    if (collected.empty()) {
        return false;
    }
    if (QuestionMessage::question(511, QApplication::activeWindow(), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes) {
        return false;
    }
    for (const auto &entry : collected) {
        registration->addChild(entry.second);
        model->updateElement(entry.second, false);
    }
    // Pending events are handled before the return, so other slots may run while the caller still
    // waits.
    QCoreApplication::processEvents();
    return true;
}

// Returns the number of points read from the file. Zero stands for a missing registration element,
// which is silent, as well as for a file without points, which shows a message.
int ProjectManager::importGeodetics(const QString &file)
{
    const auto registration = getRegistrationElement();
    if (!registration) {
        return 0;
    }
    QList<cv::Mat_<double>> points;
    QStringList names;
    QList<cv::Mat_<double>> normals;
    CoordFileImportDialog::importCoordFile(file, points, names, normals, 100000000);
    for (int i = 0; i < points.size(); ++i) {
        const std::shared_ptr<Element> point = ElementFactory::getInstance()->createElement(qvdefs::TYPE_GEODETIC);
        if (!point) {
            continue;
        }
        if (auto feature = std::dynamic_pointer_cast<ElementFeature>(point)) {
            feature->setPosition(points.at(i));
        }
        // value() gives an empty name when the file has fewer names than points, where at() would
        // be out of range.
        point->setName(names.value(i));
        registration->addChild(point);
    }
    model->updateElement(registration, true);
    if (points.isEmpty()) {
        StandardMessages::getInstance()->showMessage(346);
        return 0;
    }
    adjustGrid();
    // The view is centred only if a 3D view is there; the import does not depend on it.
    if (auto *viewer = dynamic_cast<MVCViewer3D *>(getSingletonView(qvdefs::VIEW_3DVIEW))) {
        viewer->homeView(Qt3DViewerBase::HOME_ALL);
    }
    return points.size();
}
