/*
 * Builds and serves the property page of a 3D view element: a form of viewing parameters above a
 * tree of scans. updateView copies the element into the widgets, and onPropertyChanged writes the
 * widget that sent the signal back to the element and updates the model. Checking scans in the
 * tree goes through onScanItemChanged, which attaches stored level-of-detail data or marks the
 * element as an autostart job when data is missing. deleteViewerData undoes this: it clears the
 * scans' flags and containers, then removes the folder on disk. Both use the same folder layout
 * below the scan index, so a change to it must be made in both.
 */
#include "pages/Prop3DView.h"

#include "pages/PageHelpers.h"
#include "pages/PagePattern.h"

#include "defs/ElementTypes.h"
#include "defs/TaskStatus.h"
#include "expander/QExpanderWidget.h"
#include "messages/QuestionMessage.h"
#include "registration/QClusterTreeView.h"
#include "registration/QClusterViewModel.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "ProjectManager.h"
#include "elements/Element3DView.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"
#include "util/Timing.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItem>
#include <QVBoxLayout>

namespace {

// Smallest distance kept between lower and upper Z when one of them is moved past the other.
constexpr double kMinZGap = 0.01;

// The parent owns the box, so callers keep the plain pointer and need not delete it.
QDoubleSpinBox *doubleBox(QWidget *parent, const char *name, double min, double max, int decimals, double step)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(min, max);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// Whether path lies inside folder (both canonical, so links are resolved).
bool isInside(const QString &path, const QString &folder)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    // The added slash makes the match stop at a folder name: with base "/data/job", "/data/job/x"
    // is inside and "/data/job2/x" is not. The folder itself does not count as inside.
    // canonicalFilePath is empty for a folder that does not exist, and without the check for that
    // the test would shrink to "starts with a slash".
    return !base.isEmpty() && path.startsWith(base + QLatin1Char('/'));
}

} // namespace

// Creates the widgets and their start values only; signals are connected afterwards in the
// Prop3DView constructor, so nothing set here reaches an element.
void Prop3DViewForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "Prop3DViewForm", scrollAreaWidgetContents);

    auto *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                             QObject::tr("3D View Parameter"), "w_module", "gridLayout_5", t_param,
                                             w_module);

    // Labels go to column 0 and units to column 2, which leaves column 1 for the fields. Both
    // lambdas use w_module as parent, so they may be called only after addGridSection has filled
    // it.
    const auto label = [&](int row, const QString &text) { grid->addWidget(new QLabel(text, w_module), row, 0); };
    const auto unit = [&](int row, const QString &text) { grid->addWidget(new QLabel(text, w_module), row, 2); };

    label(1, QObject::tr("Controller:"));
    cb_view3D_Contoller = new QComboBox(w_module);
    cb_view3D_Contoller->setObjectName(QStringLiteral("cb_view3D_Contoller"));
    // The position in the list is the value stored in the element: updateView and
    // onPropertyChanged pass the index through unchanged. Reordering or inserting entries would
    // change the meaning of stored values; the same holds for the point visualization combo.
    cb_view3D_Contoller->addItems({QObject::tr("Orbit"), QObject::tr("Shooter")});
    cb_view3D_Contoller->setEnabled(false);
    grid->addWidget(cb_view3D_Contoller, 1, 1);

    label(2, QObject::tr("Zoom speed:"));
    sb_view3D_ZoomSpeed = doubleBox(w_module, "sb_view3D_ZoomSpeed", 1, 1000, 1, 1);
    grid->addWidget(sb_view3D_ZoomSpeed, 2, 1);

    label(3, QObject::tr("Field of view:"));
    auto *fovRow = new QHBoxLayout();
    hs_FOV = new QSlider(Qt::Horizontal, w_module);
    hs_FOV->setObjectName(QStringLiteral("hs_FOV"));
    // Slider and spin box show the same value and therefore need the same range. Nothing links
    // them directly: each writes the element's field of view, and updateView sets both from it.
    hs_FOV->setRange(10, 100);
    hs_FOV->setSingleStep(10);
    hs_FOV->setValue(45);
    sb_FOV = new QSpinBox(w_module);
    sb_FOV->setObjectName(QStringLiteral("sb_FOV"));
    sb_FOV->setRange(10, 100);
    sb_FOV->setSingleStep(10);
    sb_FOV->setValue(45);
    sb_FOV->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fovRow->addWidget(hs_FOV);
    fovRow->addWidget(sb_FOV);
    grid->addLayout(fovRow, 3, 1);
    unit(3, QStringLiteral("[°]"));

    label(4, QObject::tr("Point visualization:"));
    cb_view3D_pointType = new QComboBox(w_module);
    cb_view3D_pointType->setObjectName(QStringLiteral("cb_view3D_pointType"));
    cb_view3D_pointType->addItems({QObject::tr("Fixed"), QObject::tr("Adaptive")});
    grid->addWidget(cb_view3D_pointType, 4, 1);

    label(5, QObject::tr("Point size:"));
    sb_view3D_pointSize = doubleBox(w_module, "sb_view3D_pointSize", 1, 100, 0, 1);
    grid->addWidget(sb_view3D_pointSize, 5, 1);
    unit(5, QStringLiteral("[px]"));

    label(6, QObject::tr("Line width:"));
    sb_view3D_vecLineWidth = doubleBox(w_module, "sb_view3D_vecLineWidth", 1, 20, 1, 0.5);
    sb_view3D_vecLineWidth->setValue(1.5);
    grid->addWidget(sb_view3D_vecLineWidth, 6, 1);
    unit(6, QStringLiteral("[px]"));

    label(7, QObject::tr("Color mode:"));
    cb_view3D_colorMode = new QComboBox(w_module);
    cb_view3D_colorMode->setObjectName(QStringLiteral("cb_view3D_colorMode"));
    cb_view3D_colorMode->addItems(
        {QObject::tr("Reflectivity"), QObject::tr("Color"), QObject::tr("Indexed"), QObject::tr("Z - color coding")});
    cb_view3D_colorMode->setCurrentIndex(1);
    // The combo is disabled and has no connection in the constructor, so it shows a fixed choice
    // and writes nothing to the element.
    cb_view3D_colorMode->setEnabled(false);
    grid->addWidget(cb_view3D_colorMode, 7, 1);

    label(8, QObject::tr("Level Of Detail"));
    sl_view3D_leveofdetail = new QSlider(Qt::Horizontal, w_module);
    sl_view3D_leveofdetail->setObjectName(QStringLiteral("sl_view3D_leveofdetail"));
    sl_view3D_leveofdetail->setRange(0, 7);
    sl_view3D_leveofdetail->setValue(7);
    sl_view3D_leveofdetail->setTickPosition(QSlider::TicksBelow);
    grid->addWidget(sl_view3D_leveofdetail, 8, 1);

    label(9, QObject::tr("Number of points:"));
    sb_view3D_pointNumber = new QSpinBox(w_module);
    sb_view3D_pointNumber->setObjectName(QStringLiteral("sb_view3D_pointNumber"));
    // Counted in millions: 10 in the field is 10,000,000 points in the element.
    sb_view3D_pointNumber->setRange(1, 100);
    sb_view3D_pointNumber->setValue(10);
    sb_view3D_pointNumber->setSuffix(QObject::tr(" Million"));
    sb_view3D_pointNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(sb_view3D_pointNumber, 9, 1);
    unit(9, QStringLiteral("[#]"));

    label(10, QObject::tr("Lower/Upper Z:"));
    auto *zRow = new QHBoxLayout();
    sb_lowerZ = new QMetricDoubleSpinBox(w_module);
    sb_lowerZ->setObjectName(QStringLiteral("sb_lowerZ"));
    sb_upperZ = new QMetricDoubleSpinBox(w_module);
    sb_upperZ->setObjectName(QStringLiteral("sb_upperZ"));
    for (QMetricDoubleSpinBox *box : {sb_lowerZ, sb_upperZ}) {
        // A height counts once it is entered (Return, or leaving the box):
        // each stored keystroke would refresh the page and rewrite the text
        // being typed (311.5 became 311).
        box->setKeyboardTracking(false);
        // The limits are also the start values set after the loop, so the initial Z band spans the
        // whole range.
        box->setMinimum(-10000);
        box->setMaximum(10000);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        zRow->addWidget(box);
    }
    sb_lowerZ->setValue(-10000);
    sb_upperZ->setValue(10000);
    grid->addLayout(zRow, 10, 1);
    metriclabel = new QMetricLabel(w_module);
    metriclabel->setObjectName(QStringLiteral("metriclabel"));
    grid->addWidget(metriclabel, 10, 2);

    pb_delete_VierwerCloud = new QPushButton(QObject::tr("Delete 3D Viewer Data"), w_module);
    pb_delete_VierwerCloud->setObjectName(QStringLiteral("pb_delete_VierwerCloud"));
    grid->addWidget(pb_delete_VierwerCloud, 11, 0, 1, 2);

    tv_cluster = pagepattern::addScanTreeSection(verticalLayout, scrollAreaWidgetContents, "verticalLayout_2", t_scans,
                                                 w_scans);

    // The scroll area takes ownership of the contents widget, and with it of everything placed in
    // the form.
    area->setWidget(scrollAreaWidgetContents);
}

Prop3DView::Prop3DView(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_scans, ui.w_scans, true);

    // All widgets share one slot, which tells them apart by sender(). A new field needs a
    // connection here, a branch in onPropertyChanged, and both a place in the blocker and a set
    // call in updateView.
    connect(ui.pb_delete_VierwerCloud, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    connect(ui.cb_view3D_Contoller, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.sb_view3D_ZoomSpeed, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    // The sliders report each change of value, so dragging takes effect at once. The spin boxes
    // connected with editingFinished wait for Return or loss of focus, so half-typed numbers are
    // not stored.
    connect(ui.hs_FOV, SIGNAL(valueChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.sb_FOV, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.cb_view3D_pointType, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.sb_view3D_pointSize, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.sb_view3D_vecLineWidth, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.sb_view3D_pointNumber, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.sl_view3D_leveofdetail, SIGNAL(valueChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.sb_lowerZ, SIGNAL(metricValueChanged(double)), this, SLOT(onPropertyChanged()));
    connect(ui.sb_upperZ, SIGNAL(metricValueChanged(double)), this, SLOT(onPropertyChanged()));
}

Prop3DView::~Prop3DView()
{
    element.reset();
}

// Shows newElement on the page. An element of another type, or null, leaves the member empty and
// the widgets as they were; the slots then have no element to write to.
void Prop3DView::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<Element3DView>(newElement);
    if (!element) {
        return;
    }
    // The set calls below would otherwise raise the signals wired in the constructor, and
    // onPropertyChanged would write a half-filled page back to the element. The blocker has to be
    // declared before the first of them and lives until the function returns.
    pagepattern::EditorBlocker blocked(ui.cb_view3D_Contoller, ui.sb_view3D_ZoomSpeed, ui.hs_FOV, ui.sb_FOV,
                                       ui.cb_view3D_pointType, ui.sb_view3D_pointSize, ui.sb_view3D_vecLineWidth,
                                       ui.sl_view3D_leveofdetail, ui.sb_view3D_pointNumber, ui.sb_lowerZ,
                                       ui.sb_upperZ);
    ui.cb_view3D_Contoller->setCurrentIndex(element->getController());
    ui.sb_view3D_ZoomSpeed->setValue(element->getZoomSpeed());
    // The fraction is dropped for display: 45.7 shows as 45 in both widgets. Since the signals are
    // blocked, the element keeps 45.7 until the user edits the field.
    const int fov = static_cast<int>(element->getFOV());
    ui.hs_FOV->setValue(fov);
    ui.sb_FOV->setValue(fov);
    ui.cb_view3D_pointType->setCurrentIndex(element->getPointSizeMode());
    ui.sb_view3D_pointSize->setValue(element->getPointSize());
    // Index 0 is the fixed point size; in the adaptive mode the size field is shown but cannot be
    // edited.
    ui.sb_view3D_pointSize->setEnabled(element->getPointSizeMode() == 0);
    ui.sb_view3D_vecLineWidth->setValue(element->getVecLineWidth());
    ui.sl_view3D_leveofdetail->setValue(element->getLOD());
    // Whole millions only: 12,500,000 points show as 12. The spin box limits the result to 1..100,
    // so 400,000 points, which give 0, show as 1.
    ui.sb_view3D_pointNumber->setValue(static_cast<int>(element->getPointNumber() / kMillion));
    ui.sb_lowerZ->setValue(element->getLowerZ());
    ui.sb_upperZ->setValue(element->getUpperZ());
    updateScanSelection(newElement);
}

// Reads only the widget that sent the signal and leaves the element's other values alone, apart
// from the two Z limits, which are adjusted together. sender() is null when the method is called
// directly rather than by a signal; then no field is stored and just the model update remains.
void Prop3DView::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        if (from == ui.cb_view3D_Contoller) {
            element->setController(ui.cb_view3D_Contoller->currentIndex());
        } else if (from == ui.sb_view3D_ZoomSpeed) {
            element->setZoomSpeed(ui.sb_view3D_ZoomSpeed->value());
        } else if (from == ui.hs_FOV) {
            element->setFOV(ui.hs_FOV->value());
        } else if (from == ui.sb_FOV) {
            element->setFOV(ui.sb_FOV->value());
        } else if (from == ui.cb_view3D_pointType) {
            element->setPointSizeMode(ui.cb_view3D_pointType->currentIndex());
        } else if (from == ui.sb_view3D_pointSize) {
            element->setPointSize(ui.sb_view3D_pointSize->value());
        } else if (from == ui.sb_view3D_vecLineWidth) {
            element->setVecLineWidth(ui.sb_view3D_vecLineWidth->value());
        } else if (from == ui.sl_view3D_leveofdetail) {
            element->setLOD(ui.sl_view3D_leveofdetail->value());
        } else if (from == ui.sb_view3D_pointNumber) {
            element->setPointNumber(qint64(ui.sb_view3D_pointNumber->value()) * kMillion);
        } else if (from == ui.sb_lowerZ) {
            element->setLowerZ(ui.sb_lowerZ->value());
            // The limit just entered wins and the other one gives way. With an upper limit of 10,
            // entering 12 as lower gives max(12.01, 10) = 12.01 as the new upper; entering 4
            // leaves it at 10. The lower limit must be stored first because getLowerZ is read back
            // here.
            element->setUpperZ(std::max(element->getLowerZ() + kMinZGap, ui.sb_upperZ->value()));
        } else if (from == ui.sb_upperZ) {
            element->setUpperZ(ui.sb_upperZ->value());
            // The mirror case: with a lower limit of 5, entering 3 as upper moves the lower one to
            // min(2.99, 5) = 2.99.
            element->setLowerZ(std::min(element->getUpperZ() - kMinZGap, ui.sb_lowerZ->value()));
        } else if (from == ui.pb_delete_VierwerCloud) {
            deleteViewerData();
        }
    }
    pagepattern::updateModel(element);
}

// Detaches the level-of-detail data from all scans of the project and then deletes its folder.
// Needs a valid element, which onPropertyChanged has checked before the call. The early returns
// further down skip only the deletion on disk; the scans have already been reset by then.
void Prop3DView::deleteViewerData()
{
    // Any answer but Yes leaves scans and files untouched.
    if (QuestionMessage::question(517, this, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (model) {
        for (const auto &item : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            if (auto scan = std::dynamic_pointer_cast<ElementScan>(item)) {
                // Done before the folder is deleted, so that no scan still holds a container for
                // index files that are about to go. The flag is cleared as well, since
                // onScanItemChanged looks for data for every enabled scan without a container.
                scan->setLODEnabled(false);
                scan->setLODContainer(nullptr);
            }
        }
    }
    // The tree checks the scans the view uses: with the flags cleared it
    // shows none, so that checking a scan again builds its data again.
    element->getUsedScans().clear();
    updateScanSelection(element);

    // Only the project's own level-of-detail folder goes: an index without
    // a path would point at the working folder, and a link leading out of
    // the project loses the link, not what it points to.
    const QString folder = indexFolder(element->getZRDx());
    if (folder.isEmpty()) {
        qDebug() << "Prop3DView: the scan index has no file path, no 3D viewer data deleted";
        return;
    }
    const QString lod = folder + QStringLiteral("/LevelOfDetail/");
    // cleanPath drops the trailing slash, so the file info describes the entry "LevelOfDetail"
    // itself. With the slash kept, a link could be resolved to its target before the check below
    // sees it.
    const QFileInfo info(QDir::cleanPath(lod));
    // Has to come before isDir, which follows links and is true for a link to a folder.
    // QFile::remove takes away just the link.
    if (info.isSymLink()) {
        QFile::remove(info.absoluteFilePath());
        return;
    }
    // Nothing was ever built, or it is already gone: there is nothing to delete.
    if (!info.isDir()) {
        return;
    }
    if (!isInside(info.canonicalFilePath(), folder)) {
        qDebug() << "Prop3DView: not deleting" << info.canonicalFilePath() << "outside the project";
        return;
    }
    // removeRecursively goes on after an entry it cannot delete and returns false at the end, so
    // part of the folder may be gone when the warning appears.
    if (!QDir(info.absoluteFilePath()).removeRecursively()) {
        qWarning() << "Prop3DView: could not delete all of" << info.absoluteFilePath();
    }
}

// Carries the check marks over to the scans' level-of-detail flags, then provides data for enabled
// scans that have none: from disk if an index exists, otherwise by a processing run of the
// element. The base class handles the change first and returns the items concerned; that list is
// passed on to the caller on every path.
QList<QStandardItem *> Prop3DView::onScanItemChanged(QStandardItem *item)
{
    TicTocHelper timing(QStringLiteral("Prop3DView::onScanItemChanged"));
    const QList<QStandardItem *> items = PropertyBase::onScanItemChanged(item);
    if (items.isEmpty() || !element) {
        return items;
    }
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!model) {
        return items;
    }
    QList<std::shared_ptr<Element>> changed;
    for (QStandardItem *scanItem : items) {
        // Null for an item whose element is not a scan; such items are skipped.
        auto scan = std::dynamic_pointer_cast<ElementScan>(QClusterViewModel::elementOf(scanItem));
        const bool shown = scanItem->checkState() == Qt::Checked;
        // A partly checked item counts as not shown. Only scans whose flag really differs are
        // collected, so the model update below leaves the others out.
        if (scan && scan->isLODEnabled() != shown) {
            scan->setLODEnabled(shown);
            changed.append(scan);
        }
    }
    model->updateElements(changed, false);

    // An element that is still processable is taken as having a run under way. The flags set above
    // stay, but neither the search for stored data nor a second start takes place.
    if (element->isProcessable()) {
        qDebug() << element->typeName() + QStringLiteral(" is Running already");
    } else {
        int missing = 0;
        // Looks at all scans of the project, not just those changed now, so a scan enabled earlier
        // that still lacks data is picked up too. Scans that already have a container and virtual
        // scans need nothing.
        for (const auto &item : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(item);
            if (!scan || !scan->isLODEnabled() || scan->getLODContainer() || scan->isVirtual()) {
                continue;
            }
            const QString folder = indexFolder(scan->getZRDx());
            const QString uuid = scan->getUuid().toString();
            // Each scan has its own subfolder, giving folder/LevelOfDetail/uuid/uuid.zrdx. arg
            // works on the last literal alone, so a "%1" in the project's folder name is not
            // replaced.
            const QString path =
                folder + QStringLiteral("/LevelOfDetail/") + uuid + QStringLiteral("/%1.zrdx").arg(uuid);
            if (!folder.isEmpty() && QFileInfo::exists(path)) {
                // Only the path is set; the 3D viewer reads the index.
                auto container = std::make_shared<zrd::ZRDx>(QString());
                container->create(path);
                scan->setLODContainer(container);
                model->updateElement(scan, false);
            } else {
                // A scan whose index has no file path ends up here too, since an empty folder
                // gives no usable place to look.
                ++missing;
            }
        }
        // One run serves all missing scans: with three enabled scans of which one has its index on
        // disk, missing is 2 and the element is started once. The job status belongs to the view
        // element, not to the scans.
        if (missing > 0) {
            qDebug() << "Start LOD Processing: " << missing;
            element->setProcessable(true);
            element->setProcessStatus(int(qvdefs::JOB_AUTOSTART));
            model->updateElement(element, false);
            // Pending events are handled within this call, before the final update below.
            QApplication::processEvents();
        }
    }
    // Reached whether or not a run was started, so the view element is updated for a mere change
    // of check marks as well.
    model->updateElement(element, false);
    return items;
}
