// The imports behind the annotation import dialog's first two tabs: the
// elements of another project's standard layouts and the points and lines
// of a DXF drawing.
#include "dialogs/AnnotationImportDlg.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementTicket.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "export/KvoExport.h"
#include "layout/KvoFileHandler.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "strategies/HPStrategy.h"
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

namespace {

// The element and all its descendants, each once.
QList<std::shared_ptr<Element>> withDescendants(const std::shared_ptr<Element> &element)
{
    // The element itself comes first, so in freshIds it claims its id before its descendants do.
    QList<std::shared_ptr<Element>> out{element};
    out += element->getChildren(qvdefs::TYPE_ABSTRACT, true);
    return out;
}

// Gives every element of the imported set whose id the model knows, or that
// an earlier element of the set took, a fresh id; tickets of the set that
// name a changed id follow it.
void freshIds(const QList<std::shared_ptr<Element>> &imported, const MVCModelBase *model)
{
    // Shared by all elements of the set, so a clash between the subtrees of two different top
    // elements is found as well.
    QSet<QUuid> taken;
    QHash<QUuid, QUuid> renamed;
    QList<std::shared_ptr<Element>> all;
    for (const auto &top : imported) {
        for (const auto &element : withDescendants(top)) {
            const QUuid id = element->getUuid();
            // Without a model only duplicates inside the set count as clashes.
            if (taken.contains(id) || (model && model->getElementByUuid(id))) {
                const QUuid fresh = QUuid::createUuid();
                renamed.insert(id, fresh);
                element->setUuid(fresh);
            }
            // Reads the id again after a possible rename, so the set holds the ids the elements
            // really carry from now on.
            taken.insert(element->getUuid());
            all << element;
        }
    }
    if (renamed.isEmpty()) {
        return;
    }
    // Needs a second pass: a ticket may come before the element it names, and its new id is known
    // only once the whole set has been visited.
    for (const auto &element : qAsConst(all)) {
        if (auto ticket = std::dynamic_pointer_cast<ElementTicket>(element)) {
            for (QUuid &id : ticket->getRemoved()) {
                // Writes through the reference into the ticket's own list. An id without an entry
                // in the map is its own default and stays as it was.
                id = renamed.value(id, id);
            }
        }
    }
}

// The element takes the layout's view: its view direction and view matrix.
void takeView(const std::shared_ptr<Element> &element, const std::shared_ptr<Element> &layout)
{
    // A null layout gives a null view here too, so one check below covers both a missing layout
    // and one without a view.
    const auto *view = dynamic_cast<const ElementViewAble *>(layout.get());
    if (!element || !view) {
        return;
    }
    element->setProjection(view->getViewProjection());
    // The clone gives the element its own matrix, so it does not share data with the layout or
    // with other elements that take the same view.
    element->setLivesProjM(view->getViewMatrix().clone());
}

// The project's plan layout (the standard layout seen from the top); null,
// with a log line, when the project has none.
std::shared_ptr<Element> planLayout()
{
    std::shared_ptr<Element> plan = ProjectManager::getInstance()->getStandardLayout(qvdefs::PROJECTION_TOP);
    if (!plan) {
        qDebug().noquote() << QStringLiteral("No plan layout: nothing imported");
    }
    return plan;
}

} // namespace

// Reads the other project, then goes through its standard layouts one at a time: collect the
// chosen elements, settle their ids, then move each one over, initialise it and name it. A layout
// that cannot be read or has no counterpart is skipped, and the rest still go on.
int AnnotationImportDlg::parseQVP(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        return 0;
    }
    auto project = std::make_shared<QvpFileHandler>(QString());
    if (!project->readQVPXMLFile(path)) {
        StandardMessages::getInstance()->showMessage(kMessageProjectUnreadable, QApplication::activeWindow());
        return 0;
    }
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    project->getLayoutReferences(names, paths, standard, 0, true);

    const QList<int> chosen = checkedTypes(cb_types_QVP, elementTypes);
    auto manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    // Checked before anything is moved, as the name lookup and the updates below use the model
    // without further tests.
    if (!model) {
        qDebug().noquote() << QStringLiteral("No project open: nothing imported");
        return 0;
    }

    for (const QString &layoutPath : qAsConst(paths)) {
        qDebug().noquote() << QStringLiteral("Read kvo file: ") + layoutPath;
        auto layout = std::make_shared<KvoFileHandler>(QString());
        if (!layout->readKVOXMLFile(layoutPath)) {
            qWarning().noquote() << QStringLiteral("Can not read kvo file");
            continue;
        }
        const int projection = layout->getProjection();
        // Layouts are paired by view direction, not by name or path, so a top view goes to the
        // open project's top view whatever either is called.
        const std::shared_ptr<Element> target = manager->getStandardLayout(projection);
        if (!target) {
            qDebug().noquote() << QStringLiteral("No corresponding projection: ") +
                                      qvdefs::projection2QString(projection);
            continue;
        }

        // The elements to import, from the last to the first.
        QList<std::shared_ptr<Element>> imported;
        // Collected into a list of its own, because the loop further down removes elements from
        // annoElements and would otherwise disturb its own iteration.
        for (int i = layout->annoElements.size() - 1; i >= 0; --i) {
            const std::shared_ptr<Element> element = layout->annoElements.at(i);
            if (!element) {
                continue;
            }
            // Only the top elements are filtered by type. The descendants of a chosen element come
            // along whatever their type, which is why freshIds visits them as well.
            if (!chosen.contains(element->getType())) {
                qDebug().noquote() << QStringLiteral("Elem not activated: ") + element->typeName();
                continue;
            }
            imported << element;
        }
        // Has to happen before the first addChild and updateElement below, so that the model is
        // not handed an element under an id it already uses for another one.
        freshIds(imported, model);

        for (const auto &element : qAsConst(imported)) {
            qDebug().noquote() << QStringLiteral("Annotation Element Created ... ") + element->typeName();
            // Taken out of the handler before it joins the new parent. The shared pointer in
            // imported keeps the element alive in between.
            layout->annoElements.removeOne(element);
            target->addChild(element);
            auto *processable = dynamic_cast<ElementProcessable *>(element.get());
            QString oldOutput;
            if (processable) {
                // The old path is kept for the name and suffix further down, then cleared, so that
                // a path found after initElement comes from this project and not from the other
                // one.
                oldOutput = processable->getOutputFile();
                processable->setOutputFile(QString());
                processable->setProcessStatus(0);
            }
            manager->initElement(element);
            qDebug().noquote() << QStringLiteral("Imported Element: ") + element->typeName();
            if (processable) {
                // An output file "/old/plan.v2.tif" gives the base "plan.v2", since
                // completeBaseName cuts only the last suffix, and then "plan.v2_copy". An
                // alignment tool builds on its element name instead.
                QString base = element->getType() == qvdefs::TYPE_TRANSFORM
                                   ? element->getName()
                                   : QFileInfo(oldOutput).completeBaseName();
                base += QStringLiteral("_copy");
                QString name = base;
                // The plain name is tried first and numbering starts at 0: if "plan_copy" is
                // taken, "plan_copy_0" follows, then "plan_copy_1", until the model does not know
                // the name.
                for (qint64 n = 0; model->hasElementName(name); ++n) {
                    name = base + QStringLiteral("_%1").arg(n);
                }
                element->setName(name);
                // An element the project gives no output file (an alignment
                // tool) keeps none: "/<name>." would lie in the root folder.
                const QString assigned = processable->getOutputFile();
                if (!assigned.isEmpty()) {
                    processable->setOutputFile(QFileInfo(assigned).path() + QLatin1Char('/') + name +
                                               QLatin1Char('.') + QFileInfo(oldOutput).suffix());
                }
            }
            // Passed on before the next element is named, so that the next search for a free name
            // runs against a model that has received this one.
            model->updateElement(element, true);
            // Lets the window repaint during a long import.
            QCoreApplication::processEvents();
        }
        // The elements left in the layout handler go with it.
    }
    model->updateElements({}, false);
    return 0;
}

// Reads the drawing once into a list and hands the same list to each import whose row is checked.
// Each picks out its own type and leaves the list as it is, so neither depends on the other having
// run.
int AnnotationImportDlg::parseDWG(const QString &path)
{
    // Tested before the drawing is read, to save the work when there is no place to put the
    // result. The two import methods test again because they are public and can be called on their
    // own.
    if (!ProjectManager::getInstance()->getMVCModel() || !planLayout()) {
        return 0;
    }
    QList<std::shared_ptr<Element>> elements;
    if (!qvdefs::readDwgDxf(path, elements)) {
        qWarning().noquote() << QStringLiteral("Something went wrong in readDwgDxf");
        return 0;
    }
    for (auto it = cadTypes.constBegin(); it != cadTypes.constEnd(); ++it) {
        if (!cb_types_DWG->itemCheckState(it.key()).toBool()) {
            continue;
        }
        if (it.value() == qvdefs::TYPE_HEIGHTPOINT) {
            importDWGHPs(elements);
        } else if (it.value() == qvdefs::TYPE_VECLINE) {
            importDWGLines(elements);
        }
    }
    return 0;
}

// Turns each height point of the list into a numbered, named point under the plan layout. Other
// elements are passed over, so the full list of a drawing can be given.
void AnnotationImportDlg::importDWGHPs(QList<std::shared_ptr<Element>> &elements)
{
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    const std::shared_ptr<Element> plan = planLayout();
    if (!plan || !model) {
        return;
    }
    int added = 0;
    for (const auto &element : qAsConst(elements)) {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
        // The cast would also accept a class derived from the height point; the type code limits
        // the import to plain ones.
        if (!point || point->getType() != qvdefs::TYPE_HEIGHTPOINT) {
            continue;
        }
        qint64 number = 1;
        QString code;
        QString layer;
        // Fills number, code and layer through its reference arguments. It is asked once per
        // point, after the previous point was handed to the model, so no numbers can be reserved
        // ahead for the whole list.
        HPStrategy::nextPointCode(number, code, layer);
        point->setNumber(number);
        point->setName(code);
        point->setCadLayer(layer);
        point->setInterpolation(0);
        point->setSelected(true);
        point->setActive(true);
        // Sets direction and matrix from the plan layout before the point joins it, so the model
        // receives the point with its view complete.
        takeView(point, plan);
        plan->addChild(point);
        // Pushed one by one: the next point is numbered after this one.
        model->updateElement(point, false);
        ++added;
    }
    qDebug().noquote() << QStringLiteral("Inserted %1 3dpoints").arg(added);
    QCoreApplication::processEvents();
    model->updateElements({}, false);
}

// Gathers the vector lines first and only then looks for a group to hold them. All lines of one
// call end up in the same group.
void AnnotationImportDlg::importDWGLines(QList<std::shared_ptr<Element>> &elements)
{
    QList<std::shared_ptr<Element>> lines;
    for (const auto &element : qAsConst(elements)) {
        if (element && element->getType() == qvdefs::TYPE_VECLINE) {
            element->setProjection(qvdefs::PROJECTION_TOP);
            lines << element;
        }
    }
    // Returns before the group is looked up, so a drawing without lines does not leave a new,
    // empty vector group in the project.
    if (lines.isEmpty()) {
        return;
    }
    auto manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    const std::shared_ptr<Element> plan = planLayout();
    if (!plan || !model) {
        return;
    }
    std::shared_ptr<Element> group;
    // Only direct children of the plan layout are considered; a group nested deeper does not
    // count. With several groups the first one takes the lines.
    const QList<std::shared_ptr<Element>> groups = plan->getChildren(qvdefs::TYPE_VECTORIZERGROUP, false);
    if (!groups.isEmpty()) {
        group = groups.first();
    } else {
        auto created = std::dynamic_pointer_cast<ElementVectorizerGroup>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
        // If the factory gives no vector group, the import stops with the project unchanged.
        if (!created) {
            return;
        }
        manager->initElement(created);
        takeView(created, plan);
        // The layout path and output file come from the section part of the plan layout; a plan of
        // another class leaves the group without this setup.
        if (auto section = std::dynamic_pointer_cast<ElementBaseSection>(plan)) {
            created->setLayoutPath(section->getLayoutPath());
            created->initOutputFile(section);
        }
        takeView(created, plan);
        plan->addChild(created);
        // The new group is made known to the model while still empty; the lines follow with the
        // update after the loop.
        model->updateElement(created, false);
        group = created;
    }
    for (const auto &line : qAsConst(lines)) {
        // The group's addChild gives the line the group's CAD layer.
        group->addChild(line);
        takeView(line, plan);
        // takeView changes only the element it is given, so each point of the line needs its own
        // call to match the line's view.
        for (const auto &point : line->getChildren(qvdefs::TYPE_VECPOINT, false)) {
            takeView(point, plan);
        }
    }
    qDebug().noquote() << QStringLiteral("Inserted %1 lines").arg(lines.size());
    // The lines are not passed to the model one by one. This single update of their group, made
    // after the last line was added, stands for all of them.
    model->updateElement(group, true);
    QCoreApplication::processEvents();
    model->updateElements({}, false);
}
