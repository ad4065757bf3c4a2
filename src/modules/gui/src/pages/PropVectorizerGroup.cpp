#include "pages/PropVectorizerGroup.h"

#include "pages/PagePattern.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"
#include "widgets/QFileTypeSelection.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/ExportTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementArea.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "files/FileDialogFilter.h"
#include "geometry/Polygons.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {


QSpinBox *countSpin(QWidget *parent, const char *name, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setEnabled(false);
    spin->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    spin->setRange(0, maximum);
    return spin;
}

} // namespace

void PropVectorizerGroupForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropVectorizerGroupForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Vectorizer Parameter"), "w_module", "gridLayout",
                                                    t_param, w_module);
    QWidget *w = w_module;
    int row = 0;
    grid->addWidget(new QLabel(QObject::tr("Current layer:"), w), row, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w);
    grid->addWidget(cb_cadLayer, row++, 1);
    grid->addWidget(new QLabel(QObject::tr("Points:"), w), row, 0);
    sb_points = countSpin(w, "sb_points", 10000000);
    grid->addWidget(sb_points, row++, 1);
    grid->addWidget(new QLabel(QObject::tr("Lines:"), w), row, 0);
    sb_lines = countSpin(w, "sb_lines", 1000000);
    grid->addWidget(sb_lines, row++, 1);
    grid->addWidget(new QLabel(QObject::tr("Conversion:"), w), row, 0);
    pb_intoAreas = new QPushButton(QObject::tr("Convert to Areas"), w);
    pb_intoAreas->setObjectName(QStringLiteral("pb_intoAreas"));
    grid->addWidget(pb_intoAreas, row++, 1);
    grid->setColumnStretch(1, 1);

    pagepattern::addCadSection(verticalLayout, scrollAreaWidgetContents, t_CAD, w_cad, &cb_dxfunit, &cb_projection,
                               nullptr);
    pagepattern::addFileSection(verticalLayout, scrollAreaWidgetContents, t_file, w_file, le_file, pb_file,
                                &lw_fileselection);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropVectorizerGroup::PropVectorizerGroup(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_CAD, ui.w_cad, true);
    pagepattern::openSection(ui.t_file, ui.w_file, true);

    // The drawing's one coordinate format; its CAD formats follow the
    // output file's suffix.
    ui.lw_fileselection->clear();
    ui.lw_fileselection->addType(qvdefs::EXPORT_XYZ, qvdefs::FileFormatNames.value(qvdefs::EXPORT_XYZ), false, false);
    const bool xyz = ConfigFileHandler::getInstance()->getBool(QStringLiteral("WriteXYZ"), false);
    ui.lw_fileselection->enableType(qvdefs::EXPORT_XYZ, xyz, xyz);

    jobFields.unit = ui.cb_dxfunit;
    jobFields.projection = ui.cb_projection;
    jobFields.exports = ui.lw_fileselection;
    jobFields.offeredExports = {qvdefs::EXPORT_XYZ};
    jobFields.file = ui.le_file;

    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropVectorizerGroup::onPropertyChanged);
    connect(ui.cb_projection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropVectorizerGroup::onPropertyChanged);
    connect(ui.cb_dxfunit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropVectorizerGroup::onPropertyChanged);
    connect(ui.pb_file, &QPushButton::pressed, this, &PropVectorizerGroup::onPropertyChanged);
    connect(ui.pb_intoAreas, &QPushButton::pressed, this, &PropVectorizerGroup::onPropertyChanged);
    connect(ui.lw_fileselection, &QFileTypeSelection::checkStateChanged, this,
            &PropVectorizerGroup::onPropertyChanged);
}

PropVectorizerGroup::~PropVectorizerGroup()
{
    element.reset();
}

void PropVectorizerGroup::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementVectorizerGroup>(newElement);
    if (!element) {
        return;
    }
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_cad, ui.w_file});
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    {
        pagepattern::EditorBlocker blocked(ui.sb_points, ui.sb_lines);
        ui.sb_points->setValue(element->collectPoints({}).size());
        ui.sb_lines->setValue(element->getChildren(qvdefs::TYPE_VECLINE, true).size());
    }
    // The areas go onto the drawing's layout, whose view they take.
    ui.pb_intoAreas->setEnabled(element->getParentOfType(qvdefs::TYPE_SECTION) != nullptr);
    pagepattern::fillJobFields(jobFields, *element);
}

QString PropVectorizerGroup::exportFileName(const QString &chosen)
{
    for (const char *suffix : {".dwg", ".dxf", ".dae"}) {
        if (chosen.endsWith(QLatin1String(suffix), Qt::CaseSensitive)) {
            return chosen;
        }
    }
    return chosen + QStringLiteral(".dwg");
}

void PropVectorizerGroup::browse()
{
    const QString filter =
        qvdefs::getFileFilter({qvdefs::EXPORT_DWG, qvdefs::EXPORT_DXF, qvdefs::EXPORT_COLLADA});
    const QString answer = pagepattern::askSaveFile(this, tr("Save Vectorizer"), element->getOutputFile(), filter);
    if (answer.isEmpty()) {
        return;
    }
    pagepattern::storeOutputFile(*element, *element, exportFileName(answer), ui.le_file);
}

void PropVectorizerGroup::convertToAreas()
{
    qDebug().noquote() << "PropVectorizerGroup::onPropertyChanged";
    auto layout = std::dynamic_pointer_cast<ElementBaseSection>(element->getParentOfType(qvdefs::TYPE_SECTION));
    if (!layout) {
        qDebug().noquote() << "PropVectorizerGroup: the drawing lies on no layout; no areas";
        return;
    }
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    const QList<QList<std::shared_ptr<ElementVecPoint>>> loops = element->findPolygons();
    qDebug().noquote() << "We have found" << loops.size() << " polygons.";
    for (const QList<std::shared_ptr<ElementVecPoint>> &loop : loops) {
        QPolygonF polygon;
        polygon.reserve(loop.size());
        for (const std::shared_ptr<ElementVecPoint> &point : loop) {
            double x = 0.0;
            double y = 0.0;
            if (point && point->planar(x, y)) {
                polygon.append(QPointF(x, y));
            }
        }
        if (polygon.size() != loop.size() || !cv::isSimplePoly(polygon)) {
            continue;
        }
        auto area = std::dynamic_pointer_cast<ElementArea>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_AREA));
        if (!area) {
            continue;
        }
        area->setProjection(layout->getViewProjection());
        area->setLivesProjM(layout->getViewMatrix().clone());
        layout->addChild(area);
        ProjectManager::getInstance()->initElement(area);
        area->setSelected(false);
        area->setPolygon(polygon);
        if (model) {
            model->updateElement(area, false);
        }
    }
}

void PropVectorizerGroup::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        if (from == ui.cb_cadLayer) {
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                return;
            }
        } else if (from == ui.pb_file) {
            browse();
        } else if (from == ui.pb_intoAreas) {
            convertToAreas();
        } else {
            pagepattern::writeJobField(jobFields, from, *element);
        }
    }
    pagepattern::updateModel(element);
}
