/*
 * Builds the registration editor and keeps its two panoramas, quality bar and adjacency graph in
 * step with the project's scans. The model hands scans to updateElement, which lists them in one
 * item model shared by both combo boxes and keeps their handles in a map by id. A choice made by
 * combo box, arrow button or graph cell ends in setScanSelection, which opens the panorama,
 * refreshes the arrows and recomputes the bar. The chosen pair is not stored: it is looked up from
 * the combo boxes' texts. Code that sets a combo box's index therefore blocks its signals, or the
 * choice would run twice.
 */
#include "registration/MVCRegistrationView.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "defs/Styles.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementGHMRelative12.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "mvc/MVCControllerBase.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ScanMetaType.h"
#include "overlay/QControlOverlay.h"
#include "task/ConstellationTask.h"
#include "task/PointCloudTask.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "widgets/FormBuilders.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Role of the handle that updateElement puts on a row; the lookups in this view go by the row's
// text instead.
constexpr int ScanRole = Qt::UserRole + 1;

// Passing the owner to the constructor installs the layout on it, so an owner can go through here
// once.
QVBoxLayout *column(QWidget *owner, const char *name)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Made without a parent: the caller must hand it to addLayout, which takes ownership.
QHBoxLayout *row(const char *name)
{
    auto *layout = new QHBoxLayout();
    layout->setObjectName(QLatin1String(name));
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A relative pose needs at least this many common features: with fewer
// the pair has no pose at all, not merely no estimate of its precision.
constexpr int kMinPoseFeatures = 3;

} // namespace

// The bar's two looks are the program's own progress-bar styles.
const QString &MVCRegistrationView::BlueBarStyle = qvdefs::ProgressBarStyle;
const QString &MVCRegistrationView::GreyBarStyle = qvdefs::ProgressBarStyleDisabled;

// Fills the form's pointers, so it has to run before anything else touches the form. The outer
// splitter stacks two panes: the panoramas with the quality row above, the graph below.
void RegistrationViewForm::setupUi(QWidget *view)
{
    view->resize(961, 632);
    view->setWindowTitle(QCoreApplication::translate("RegistrationViewForm", "Registration Editor"));
    QVBoxLayout *verticalLayout_3 = column(view, "verticalLayout_3");

    splitter_2 = namedWidget<QSplitter>(view, "splitter_2");
    splitter_2->setOrientation(Qt::Vertical);
    verticalLayout_3->addWidget(splitter_2);

    widget = namedWidget<QWidget>(splitter_2, "widget");
    QVBoxLayout *verticalLayout_2 = column(widget, "verticalLayout_2");
    splitter = namedWidget<QSplitter>(widget, "splitter");
    splitter->setOrientation(Qt::Horizontal);
    splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(splitter);

    // Builds one half of the upper pane and writes the new widgets back through the reference
    // parameters. It uses the inner splitter, which must exist by now. The left half is built
    // before the right because a QSplitter lines up its children in the order they join it.
    auto side = [this](const char *name, const char *rowName, const char *box, const char *up, const char *down,
                       const char *viewer, QComboBox *&cb, QToolButton *&tbUp, QToolButton *&tbDown,
                       MVCPanoViewer2d *&pano) {
        QWidget *pane = namedWidget<QWidget>(splitter, name);
        pane->setMinimumSize(50, 50);
        // QLatin1String makes this a comparison of characters; two bare char pointers would
        // compare addresses.
        QVBoxLayout *layout = column(pane, name == QLatin1String("widget_2") ? "verticalLayout_4" : "verticalLayout_5");
        layout->setSpacing(0);
        QHBoxLayout *line = row(rowName);
        cb = namedWidget<QComboBox>(pane, box);
        cb->setMaxVisibleItems(15);
        // The policy concerns entries a user types into an editable box. The order of the scans
        // comes from the sort in updateElement.
        cb->setInsertPolicy(QComboBox::InsertAlphabetically);
        tbUp = namedWidget<QToolButton>(pane, up);
        tbUp->setText(QStringLiteral("<"));
        tbDown = namedWidget<QToolButton>(pane, down);
        tbDown->setText(QStringLiteral(">"));
        line->addWidget(cb);
        line->addWidget(tbUp);
        line->addWidget(tbDown);
        layout->addLayout(line);
        pano = new MVCPanoViewer2d(pane);
        pano->setObjectName(QLatin1String(viewer));
        pano->setMinimumHeight(100);
        layout->addWidget(pano);
        return pane;
    };
    widget_2 = side("widget_2", "horizontalLayout_2", "cb_left", "tb_leftUp", "tb_leftDown", "mvc2d_leftview", cb_left,
                    tb_leftUp, tb_leftDown, mvc2d_leftview);
    widget_3 = side("widget_3", "horizontalLayout_3", "cb_right", "tb_rightUp", "tb_rightDown", "mvc2d_rightview",
                    cb_right, tb_rightUp, tb_rightDown, mvc2d_rightview);

    QHBoxLayout *horizontalLayout = row("horizontalLayout");
    label = namedWidget<QLabel>(widget, "label");
    label->setText(QCoreApplication::translate("RegistrationViewForm", "Quality:"));
    pb_quality = namedWidget<QProgressBar>(widget, "pb_quality");
    pb_quality->setValue(0);
    pb_quality->setAlignment(Qt::AlignCenter);
    pb_quality->setTextVisible(true);
    pb_searchCorres = namedWidget<QPushButton>(widget, "pb_searchCorres");
    pb_searchCorres->setText(QCoreApplication::translate("RegistrationViewForm", "Auto search"));
    pb_searchC2C = namedWidget<QPushButton>(widget, "pb_searchC2C");
    pb_searchC2C->setText(QCoreApplication::translate("RegistrationViewForm", "C2C Relative"));
    horizontalLayout->addWidget(label);
    horizontalLayout->addWidget(pb_quality);
    horizontalLayout->addWidget(pb_searchCorres);
    horizontalLayout->addWidget(pb_searchC2C);
    verticalLayout_2->addLayout(horizontalLayout);

    widget_4 = namedWidget<QWidget>(splitter_2, "widget_4");
    QVBoxLayout *verticalLayout = column(widget_4, "verticalLayout");
    w_adjeditor = new MVCAdjGraphView(widget_4);
    w_adjeditor->setObjectName(QStringLiteral("w_adjeditor"));
    w_adjeditor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    w_adjeditor->setMinimumSize(50, 50);
    QVBoxLayout *verticalLayout_11 = column(w_adjeditor, "verticalLayout_11");
    verticalLayout_11->setSpacing(0);
    verticalLayout->addWidget(w_adjeditor);
}

// The order matters: the form first, then the overlay on its graph, the connections, the shared
// scan list and the viewers' registration. The closing clearViewBase needs both the form and the
// list.
MVCRegistrationView::MVCRegistrationView(QWidget *parent)
    : QWidget(parent)
    , QFullScreenAdapter(this)
    , quality(&ConstellationTask::computeRelativeQuality)
{
    // Queued signals and QVariant can carry these handles once their types are registered.
    qRegisterMetaType<std::shared_ptr<Element>>("std::shared_ptr<Element>");
    qRegisterMetaType<std::shared_ptr<ElementScan>>("std::shared_ptr<ElementScan>");

    ui.setupUi(this);
    overlay = new QControlOverlay(ui.w_adjeditor, 0x20 | 0x40);
    const QString tip = tr("Switch between overlap and quality view");
    // Either button may be null, hence the check. The queued connection runs the slot after the
    // press has been handled, and sender() still names the button there.
    for (QPushButton *button : {overlay->overlapButton.data(), overlay->qualityButton.data()}) {
        if (button) {
            button->setToolTip(tip);
            connect(button, &QPushButton::pressed, this, &MVCRegistrationView::onMatrixViewChange,
                    Qt::QueuedConnection);
        }
    }
    // A direct connection runs the slot inside setCurrentIndex itself, which is why showScan and
    // removeElement block signals around that call.
    connect(ui.cb_left, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MVCRegistrationView::onScanSelectChanged, Qt::DirectConnection);
    connect(ui.cb_right, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MVCRegistrationView::onScanSelectChanged, Qt::DirectConnection);
    // The four arrows share one slot, which tells side and direction from sender().
    for (QToolButton *button : {ui.tb_leftUp, ui.tb_leftDown, ui.tb_rightUp, ui.tb_rightDown}) {
        connect(button, &QToolButton::pressed, this, &MVCRegistrationView::onScanSelectSwitch);
    }
    connect(ui.mvc2d_leftview, &MVCPanoViewer2d::backGroundChanged, this, &MVCRegistrationView::onBackgroundAvailable);
    connect(ui.mvc2d_rightview, &MVCPanoViewer2d::backGroundChanged, this,
            &MVCRegistrationView::onBackgroundAvailable);
    connect(ui.pb_searchCorres, &QPushButton::pressed, this, &MVCRegistrationView::onSearchCorrespondences);
    connect(ui.pb_searchC2C, &QPushButton::pressed, this, &MVCRegistrationView::onSearchC2C);
    connect(ui.w_adjeditor, &MVCAdjGraphView::openScans, this, &MVCRegistrationView::setScanSelection);

    // One model serves both boxes, so a row added or removed shows on both sides while each box
    // keeps its own current index.
    scanList = new QStandardItemModel(this);
    ui.cb_left->setModel(scanList);
    ui.cb_right->setModel(scanList);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    setViewType(MVCViewBase::WTYPE_REG_SPLIT);

    ui.pb_quality->setStyleSheet(BlueBarStyle);
    ui.pb_quality->setValue(0);
    ui.pb_quality->setMaximum(100);

    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    MVCController2d *controller2d = manager->getMVCController2d();
    MVCModelBase *projectModel = manager->getMVCModel();
    // The panoramas join the project's model and controller here, whereas the graph gets its model
    // in setModel. Without a controller or a model both viewers stay unattached.
    for (MVCPanoViewer2d *viewer : {ui.mvc2d_leftview, ui.mvc2d_rightview}) {
        if (!controller2d || !projectModel) {
            break;
        }
        viewer->setController(controller2d);
        projectModel->registerView(viewer);
        viewer->setModel(projectModel);
        controller2d->attachView(viewer);
        viewer->viewport()->setCursor(controller2d->getCursor());
    }

    // Hidden as well as disabled: setScanSelection later changes the enabled state but not the
    // visibility.
    ui.pb_searchCorres->hide();
    ui.pb_searchCorres->setEnabled(false);
    ui.pb_searchC2C->hide();
    ui.pb_searchC2C->setEnabled(false);

    clearViewBase();
}

// Signals are cut first, so that a combo box or the graph changing during teardown cannot call
// into a view that is going away. Then the views leave the model and controller while their
// widgets still exist, since the child widgets are deleted after this body.
MVCRegistrationView::~MVCRegistrationView()
{
    disconnect();
    for (QObject *child : {static_cast<QObject *>(ui.cb_left), static_cast<QObject *>(ui.cb_right),
                           static_cast<QObject *>(ui.w_adjeditor)}) {
        child->disconnect(this);
    }
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    // This view leaves the model it was given, which need not be the project's current one; the
    // child views leave the project's model below.
    if (MVCModelBase *projectModel = model.data()) {
        projectModel->unregisterView(this);
    }
    if (MVCModelBase *projectModel = manager->getMVCModel()) {
        projectModel->unregisterView(ui.mvc2d_leftview);
        projectModel->unregisterView(ui.mvc2d_rightview);
        projectModel->unregisterView(ui.w_adjeditor);
    }
    if (MVCController2d *controller2d = manager->getMVCController2d()) {
        controller2d->detachView(ui.mvc2d_leftview);
        controller2d->detachView(ui.mvc2d_rightview);
    }
    scans.clear();
}

// An empty function brings the default back for the bar, while the graph receives the argument as
// it came. The bar keeps its present value until the next updatePrecision.
void MVCRegistrationView::setQualityFunction(MVCAdjGraphView::QualityFunction function)
{
    quality = function ? function : MVCAdjGraphView::QualityFunction(&ConstellationTask::computeRelativeQuality);
    ui.w_adjeditor->setQualityFunction(function);
}

std::shared_ptr<ElementScan> MVCRegistrationView::getScanByName(const QString &name) const
{
    // QMap iterates by ascending key, so of scans with ids 3 and 7 and the same name, 3 is
    // returned. The comparison uses the scan's current name, not the text of its row.
    for (auto it = scans.cbegin(); it != scans.cend(); ++it) {
        if (it.value() && it.value()->getName() == name) {
            return it.value();
        }
    }
    return nullptr;
}

// With nothing selected the text is empty, which normally matches no scan, so callers must expect
// null.
std::shared_ptr<ElementScan> MVCRegistrationView::leftScan() const
{
    return getScanByName(ui.cb_left->currentText());
}

std::shared_ptr<ElementScan> MVCRegistrationView::rightScan() const
{
    return getScanByName(ui.cb_right->currentText());
}

// ------------------------------------------------------------- model events

void MVCRegistrationView::clearViewBase()
{
    ui.mvc2d_leftview->clearViewBase();
    ui.mvc2d_rightview->clearViewBase();
    ui.w_adjeditor->clearViewBase();
    // The map is emptied before the rows, so a selection change reported while the list clears
    // finds no scan to open.
    scans.clear();
    scanList->clear();
    // The viewers stay disabled until updateElement has listed enough scans: one for the left, two
    // for the right.
    ui.mvc2d_leftview->setEnabled(false);
    ui.mvc2d_rightview->setEnabled(false);
    for (QToolButton *button : {ui.tb_leftUp, ui.tb_leftDown, ui.tb_rightUp, ui.tb_rightDown}) {
        button->setEnabled(false);
    }
}

// The graph follows the model of this view. A null model reaches the base class but leaves the
// graph with the one it had.
void MVCRegistrationView::setModel(MVCModelBase *newModel)
{
    MVCViewBase::setModel(newModel);
    if (newModel) {
        newModel->registerView(ui.w_adjeditor);
        ui.w_adjeditor->setModel(newModel);
    }
}

// Works in two steps: a scan that qualifies is listed and perhaps opened, then the bar is
// recomputed if the element bears on the shown pair. Other elements take the second step alone.
void MVCRegistrationView::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    const int type = element->getType();
    if (type == qvdefs::TYPE_SCAN) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        // Virtual scans and scans that are not rectilinear get no row and no map entry, so they
        // cannot be chosen here.
        if (scan && scan->isRectLinear() && !(scan->getRegStatus() & ElementScan::REG_VIRTUAL)) {
            const QString name = scan->getName();
            // Rows are unique by name but map entries by id: two scans with the same name share
            // one row and have two entries.
            if (scanList->findItems(name, Qt::MatchExactly).isEmpty()) {
                auto *item = new QStandardItem(name);
                // Stored as a handle to Element, so it must be read back as that type; a QVariant
                // does not convert between shared pointer types by itself.
                item->setData(QVariant::fromValue(std::shared_ptr<Element>(scan)), ScanRole);
                scanList->appendRow(item);
                scanList->sort(0, Qt::AscendingOrder);
            }
            if (!scans.contains(scan->getScanID())) {
                // Inserted before events are processed, so a nested update for the same scan finds
                // it known and does not open it again.
                scans.insert(scan->getScanID(), scan);
                // Many scans arrive in a row; the window stays responsive.
                QCoreApplication::processEvents();
                // The counts are rows in the list. When the first scan A arrives the count is 1
                // and A opens on the left; with B it is 2 and B opens on the right. Later scans
                // are listed without changing the choice.
                if (ui.cb_left->count() == 1) {
                    ui.mvc2d_leftview->setEnabled(true);
                    setScanSelection(scan, nullptr);
                }
                if (ui.cb_right->count() == 2) {
                    ui.mvc2d_rightview->setEnabled(true);
                    setScanSelection(nullptr, scan);
                }
            }
            // A new or re-sorted row can change whether a neighbour exists on either side.
            refreshArrows();
        }
    }
    const std::shared_ptr<ElementScan> left = leftScan();
    const std::shared_ptr<ElementScan> right = rightScan();
    // Compares handles, not names, so a second scan with a shown scan's name does not count as
    // shown.
    const auto shown = [&](const std::shared_ptr<Element> &e) {
        return e && ((left && e == left) || (right && e == right));
    };
    // The precision rests on common features, so a changed point, sphere or target counts through
    // the scan that is its parent.
    if (shown(element)) {
        updatePrecision(left, right);
    } else if ((type == qvdefs::TYPE_POINT || type == qvdefs::TYPE_SPHERE || type == qvdefs::TYPE_TARGET)
               && shown(element->getParent())) {
        updatePrecision(left, right);
    }
}

// Takes a scan out of both the map and the list. Elements of other types are ignored, so removing
// a target does not recompute the bar here.
void MVCRegistrationView::removeElement(std::shared_ptr<Element> element)
{
    if (!element || element->getType() != qvdefs::TYPE_SCAN) {
        return;
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(element);
    if (!scan) {
        return;
    }
    // With signals live, resetting a box to row 0 would open that row's scan in the middle of the
    // removal. The previous blocking state is kept and put back, so a block set by a caller
    // survives.
    const bool leftBlocked = ui.cb_left->blockSignals(true);
    const bool rightBlocked = ui.cb_right->blockSignals(true);
    ui.cb_left->setCurrentIndex(0);
    ui.cb_right->setCurrentIndex(0);
    scans.remove(scan->getScanID());
    const QList<QStandardItem *> items = scanList->findItems(scan->getName(), Qt::MatchExactly);
    if (!items.isEmpty()) {
        scanList->removeRow(items.first()->row());
    }
    ui.cb_left->blockSignals(leftBlocked);
    ui.cb_right->blockSignals(rightBlocked);
}

// ------------------------------------------------------------ scan choice

void MVCRegistrationView::showScan(QComboBox *box, MVCPanoViewer2d *viewer, const std::shared_ptr<ElementScan> &scan)
{
    // The scan must not be null; setScanSelection checks that. Blocking keeps setCurrentIndex from
    // calling onScanSelectChanged, which would come back here for the same scan.
    const bool blocked = box->blockSignals(true);
    const int index = box->findText(scan->getName(), Qt::MatchExactly);
    if (index >= 0) {
        box->setCurrentIndex(index);
    }
    viewer->openScan(scan);
    MVCModelBase *projectModel = ProjectManager::getInstance()->getMVCModel();
    if (projectModel) {
        // The other scans' markers in the panorama.
        for (const std::shared_ptr<Element> &other : projectModel->getElementsOfType(qvdefs::TYPE_SCAN)) {
            viewer->updateElement(other);
        }
    }
    box->blockSignals(blocked);
}

// With three rows, row 0 enables only the forward arrow, row 1 both and row 2 only the backward
// one; a single selected row enables neither. Without a selection the index is -1 and the backward
// arrow stays enabled, but onScanSelectSwitch discards that step.
void MVCRegistrationView::refreshArrows()
{
    const auto refresh = [](QComboBox *box, QToolButton *up, QToolButton *down) {
        up->setEnabled(box->currentIndex() != 0);
        down->setEnabled(box->currentIndex() != box->count() - 1 && box->count() > 1);
    };
    refresh(ui.cb_left, ui.tb_leftUp, ui.tb_leftDown);
    refresh(ui.cb_right, ui.tb_rightUp, ui.tb_rightDown);
}

// A null side means "leave it as it is", so callers can change one side alone; two nulls change
// nothing.
void MVCRegistrationView::setScanSelection(std::shared_ptr<ElementScan> left, std::shared_ptr<ElementScan> right)
{
    if (left) {
        showScan(ui.cb_left, ui.mvc2d_leftview, left);
    }
    if (!left && !right) {
        return;
    }
    if (right) {
        showScan(ui.cb_right, ui.mvc2d_rightview, right);
    }
    refreshArrows();
    qDebug().noquote() << "Left/Right Ind: " << ui.cb_left->currentIndex() << ui.cb_right->currentIndex();
    // Both sides are read back from the boxes, because the side that was not passed still belongs
    // to the pair being measured.
    const std::shared_ptr<ElementScan> l = leftScan();
    const std::shared_ptr<ElementScan> r = rightScan();
    updatePrecision(l, r);
    const bool pair = l && r && l != r;
    ui.pb_searchCorres->setEnabled(pair);
    ui.pb_searchC2C->setEnabled(pair);
}

// Depends on sender(), so a plain call from outside a signal returns at once. An index of -1 gives
// an empty text, which ends in the warning unless a scan has an empty name.
void MVCRegistrationView::onScanSelectChanged(int index)
{
    auto *box = qobject_cast<QComboBox *>(sender());
    if (!box) {
        return;
    }
    const QString text = box->itemText(index);
    const std::shared_ptr<ElementScan> scan = getScanByName(text);
    if (!scan) {
        qWarning().noquote() << "MVCRegistrationView::onScanSelectChanged" << " ERROR: " << text << " not in map ";
        return;
    }
    if (box == ui.cb_left) {
        setScanSelection(scan, nullptr);
    } else if (box == ui.cb_right) {
        setScanSelection(nullptr, scan);
    }
}

void MVCRegistrationView::onScanSelectSwitch()
{
    QObject *button = sender();
    const bool leftSide = button == ui.tb_leftUp || button == ui.tb_leftDown;
    const bool forward = button == ui.tb_leftDown || button == ui.tb_rightDown;
    if (!leftSide && button != ui.tb_rightUp && button != ui.tb_rightDown) {
        return;
    }
    // From row 2 the backward arrow gives 1 and the forward arrow 3. The step follows the sorted
    // list, not the scan ids.
    const int current = (leftSide ? ui.cb_left : ui.cb_right)->currentIndex();
    const int next = current + (forward ? 1 : -1);
    // A step past either end finds no scan and changes nothing.
    QStandardItem *item = next >= 0 && next < scanList->rowCount() ? scanList->item(next) : nullptr;
    const std::shared_ptr<ElementScan> scan = item ? getScanByName(item->text()) : nullptr;
    if (leftSide) {
        setScanSelection(scan, nullptr);
    } else {
        setScanSelection(nullptr, scan);
    }
}

void MVCRegistrationView::fitInView()
{
    ui.mvc2d_leftview->fitInView();
    ui.mvc2d_rightview->fitInView();
}

// ------------------------------------------------------------ quality bar

const QString &MVCRegistrationView::barStyle(double value)
{
    // The limit itself still counts as blue: 0.66 is blue, 0.67 grey.
    return value > 0.66 ? GreyBarStyle : BlueBarStyle;
}

void MVCRegistrationView::updatePrecision(std::shared_ptr<ElementScan> left, std::shared_ptr<ElementScan> right)
{
    QProgressBar *bar = ui.pb_quality;
    // Needed on each call because onSearchC2C changes the maximum to suit its task.
    bar->setMaximum(100);
    // A pair lacking a side is treated like a scan paired with itself: the bar is full and nothing
    // is computed.
    if (!left || !right || left == right) {
        bar->setFormat(tr("Identity scan"));
        bar->setStyleSheet(BlueBarStyle);
        bar->setValue(100);
        return;
    }
    const double distance =
        ConfigFileHandler::getInstance()->getDouble(QStringLiteral("RegisterRelativeCheckDistance"), 20.0);
    int count = 0;
    // The call also fills count, the number of common features, which the texts below show.
    const double q = quality(left, right, count, distance);
    // A pose from fewer than four common point targets has too little
    // redundancy to estimate its precision: the bar says so rather than
    // showing an infinite precision.
    QString text = tr("#%1 Precision cannot be told from fewer than %2 common point targets")
                       .arg(count)
                       .arg(kMinPoseFeatures + 1);
    // The special results are compared before the test for q >= 0, so they are not taken for
    // precisions. The text above stands if no branch matches: QualityNoEstimate with a count of 3
    // keeps it, while a count of 2 reports that there is no pose.
    double f = q;
    if (q == ConstellationTask::QualityFailed) {
        // A pose whose corrections fail the test is no pose to show.
        text = tr("#%1 Failed: the residuals exceed the test").arg(count);
    } else if (q == ConstellationTask::QualityNotConverged) {
        text = tr("#%1 Failed: the adjustment did not converge").arg(count);
    } else if (q == ConstellationTask::QualityNoEstimate && count < kMinPoseFeatures) {
        text = tr("#%1 No pose: too few common targets").arg(count);
    } else if (q >= 0) {
        // The result is in metres: 0.0025 reads as 2.5 mm. The bar gets the converted value of the
        // next line, not the millimetres; a converted 0.734 shows as 73.
        text = QStringLiteral("#%1 Precision %2 mm").arg(count).arg(q * 1000.0, 0, 'g', 6);
        f = MVCAdjGraphView::qualityValue(q);
    }
    bar->setStyleSheet(barStyle(f));
    bar->setFormat(text);
    // A pair without an estimate shows 0, never the previous pair's value.
    bar->setValue(std::max(0, int(std::trunc(100.0 * f))));
}

// Both overlay buttons land here. The value -1 stands for an unknown sender, and pressing the
// button of the current mode does nothing.
void MVCRegistrationView::onMatrixViewChange()
{
    QObject *button = sender();
    int wanted = -1;
    if (overlay && button == overlay->overlapButton.data()) {
        wanted = MVCAdjGraphView::MODE_OVERLAP;
    } else if (overlay && button == overlay->qualityButton.data()) {
        wanted = MVCAdjGraphView::MODE_QUALITY;
    }
    if (wanted < 0 || wanted == ui.w_adjeditor->mode) {
        return;
    }
    // The mode is set before the scans are handed in again, so the graph handles those updates in
    // the new mode.
    ui.w_adjeditor->mode = wanted;
    if (MVCModelBase *projectModel = ProjectManager::getInstance()->getMVCModel()) {
        for (const std::shared_ptr<Element> &scan : projectModel->getElementsOfType(qvdefs::TYPE_SCAN)) {
            ui.w_adjeditor->updateElement(scan);
        }
    }
}

void MVCRegistrationView::onSearchCorrespondences() {}

void MVCRegistrationView::onBackgroundAvailable() {}

// Starts the task and stays in this function until it has finished, processing events meanwhile. A
// second press can therefore arrive during the wait; that nested call finds the task running, asks
// for a stop and returns, and the outer loop ends once the task has finished.
void MVCRegistrationView::onSearchC2C()
{
    std::shared_ptr<PointCloudTask> task = PointCloudTask::instance();
    if (task->isRunning()) {
        ProjectManager::stopProcessing(true);
        return;
    }
    auto relative = std::dynamic_pointer_cast<ElementGHMRelative12>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_GHM_RELATIVE12));
    if (!relative) {
        return;
    }
    relative->ScanRef = leftScan();
    relative->ScanTar = rightScan();
    task->setElement(relative);
    // Gives up the local handle before the thread starts, so this function does not keep the
    // element alive during the wait.
    relative.reset();
    task->start(QThread::InheritPriority);
    while (!task->isFinished()) {
        QString text;
        float progress = 0;
        float maximum = 0;
        ui.pb_quality->setStyleSheet(BlueBarStyle);
        task->getStatus(text, progress, maximum);
        ui.pb_quality->setFormat(text);
        ui.pb_quality->setValue(int(std::trunc(100.0 * progress)));
        // Value and maximum are scaled alike because the bar takes whole numbers: 0.25 of 1.0
        // becomes 25 of 100.
        ui.pb_quality->setMaximum(int(std::trunc(100.0 * maximum)));
        QCoreApplication::processEvents();
        // Waits at most 25 ms and returns sooner if the thread ends, so the loop neither spins nor
        // holds up the window for long.
        task->wait(25);
    }
}
