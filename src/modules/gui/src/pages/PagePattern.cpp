/*
 * Provides the scaffolding for property pages: a guard that silences editors while they are
 * filled, builders for the form and its sections, and the hand-over of an edited element to the
 * project's model. A form starts with beginForm, whose contents widget and layout are then passed
 * to the section builders; beginSketchForm does both steps and adds the layer row. The builders
 * create a section's expander and content as neighbours in the layout, and openSection joins the
 * two afterwards. Widgets come back through reference parameters or as the return value.
 */
#include "pages/PagePattern.h"

#include "pages/PageSections.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"
#include "registration/QClusterTreeView.h"

#include <QDebug>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pagepattern {

// The reverse order matters when an object was blocked twice. Its entries are then false and true;
// going backwards sets true first and false last, so it ends up unblocked as before. The list
// holds plain pointers, so the objects must outlive the blocker.
EditorBlocker::~EditorBlocker()
{
    for (auto it = previous.crbegin(); it != previous.crend(); ++it) {
        if (it->first) {
            it->first->blockSignals(it->second);
        }
    }
}

void EditorBlocker::block(QObject *object)
{
    // blockSignals returns the state it replaces, which is what gets stored. Null is skipped, so
    // callers may pass fields that their page does not have.
    if (object) {
        previous.append(qMakePair(object, object->blockSignals(true)));
    }
}

void openSection(QExpanderWidget *section, QWidget *content, bool expanded)
{
    section->setWidget(content);
    section->setExpanded(expanded);
}

void updateModel(const std::shared_ptr<Element> &element)
{
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    // Without an open model or an element the call is just logged, so callers need no check of
    // their own.
    if (!model || !element) {
        qDebug() << "pagepattern::updateModel: no model or element";
        return;
    }
    model->updateElement(element, false);
}

QVBoxLayout *beginForm(QScrollArea *area, const char *formName, QWidget *&contents)
{
    // A name that the area already has is kept; formName is a fallback.
    if (area->objectName().isEmpty()) {
        area->setObjectName(QLatin1String(formName));
    }
    area->setWindowTitle(QStringLiteral("ScrollArea"));
    area->setWidgetResizable(true);
    // Created without a parent and not placed in the area here. The caller passes it to the area's
    // setWidget, which takes ownership; QScrollArea expects the widget to have its layout by then,
    // and it gets that below.
    contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *layout = new QVBoxLayout(contents);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    return layout;
}

namespace {

QExpanderWidget *addSection(QVBoxLayout *layout, QWidget *contents, const char *name, const QString &title)
{
    auto *expander = new QExpanderWidget(contents);
    expander->setObjectName(QLatin1String(name));
    expander->setExpanderTitle(title);
    layout->addWidget(expander);
    return expander;
}

} // namespace

QGridLayout *addGridSection(QVBoxLayout *layout, QWidget *contents, const char *sectionName, const QString &title,
                            const char *contentName, const char *gridName, QExpanderWidget *&section,
                            QWidget *&content)
{
    section = addSection(layout, contents, sectionName, title);
    // Not yet tied to the section: that happens in openSection, where the page also decides
    // whether it starts open.
    content = new QWidget(contents);
    content->setObjectName(QLatin1String(contentName));
    auto *grid = new QGridLayout(content);
    grid->setObjectName(QLatin1String(gridName));
    layout->addWidget(content);
    return grid;
}

SketchFormHead beginSketchForm(QScrollArea *area, const char *formName, const QString &title, QWidget *&contents,
                               QExpanderWidget *&section, QWidget *&content, QComboBox *&layer)
{
    SketchFormHead head;
    // beginForm sets contents through its reference parameter, so it has to run before
    // addGridSection uses contents as a parent.
    head.layout = beginForm(area, formName, contents);
    head.grid = addGridSection(head.layout, contents, "t_param", title, "w_module", "gridLayout", section, content);
    head.grid->addWidget(new QLabel(QObject::tr("Layer:"), content), 0, 0);
    layer = makeLayerCombo(content);
    head.grid->addWidget(layer, 0, 1, 1, 2);
    return head;
}

QClusterTreeView *addScanTreeSection(QVBoxLayout *layout, QWidget *contents, const char *treeLayoutName,
                                     QExpanderWidget *&section, QWidget *&content)
{
    section = addSection(layout, contents, "t_scans", QObject::tr("Scan Positions"));
    content = new QWidget(contents);
    content->setObjectName(QStringLiteral("w_scans"));
    auto *treeLayout = new QVBoxLayout(content);
    treeLayout->setObjectName(QLatin1String(treeLayoutName));
    treeLayout->setContentsMargins(0, 0, 0, 0);
    auto *tree = new QClusterTreeView(content);
    tree->setObjectName(QStringLiteral("tv_cluster"));
    tree->setMinimumHeight(150);
    tree->setHeaderHidden(true);
    // Several scan positions can be selected with Ctrl or Shift and dragged together.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setDragEnabled(true);
    treeLayout->addWidget(tree);
    layout->addWidget(content);
    return tree;
}

} // namespace pagepattern
