/*
 * Builds and drives the card of one scan. setupUi creates the widgets and their texts, then the
 * constructor connects the edits to onPropertyChanged. Data runs two ways: updateGUI copies the
 * scan into the widgets with signals blocked, and onPropertyChanged writes one edit back to the
 * scan, its index or the registration and then tells the model. Both use scanElement and do
 * nothing until it is set. The preview has its own path: updateGUI hands a pyramid image to the
 * cache once the file exists, and pyrcomputed puts the result on the label later.
 */
#include "import/ScanRepresentationWidget.h"

#include "import/MVCImportHelper.h"
#include "import/MVCImportView.h"

#include "ProjectManager.h"
#include "cache/PyramideImageCache.h"
#include "cache/QImageTile.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/Styles.h"
#include "defs/Units.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "MainWindowServices.h"
#include "reader/ScanSource.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// The empty title leaves just the frame, so the box groups its widgets without a heading.
QGroupBox *box(QWidget *parent, const char *name)
{
    auto *g = namedWidget<QGroupBox>(parent, name);
    g->setTitle(QString());
    return g;
}

QGridLayout *tightGrid(QGroupBox *g)
{
    auto *layout = new QGridLayout(g);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    return layout;
}

// Adds a stretching spacer in the row after the last one, so spare height collects at the bottom
// and the rows stay together at the top. It has to run after the last addWidget, because
// rowCount() is read here: with rows 0 to 3 filled it is 4, and the spacer goes into row 4.
void endGrid(QGridLayout *layout)
{
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), layout->rowCount(), 0);
}

// Position fields are display only: they are disabled here, updateGUI fills them, and
// onPropertyChanged has no branch for them.
QMetricDoubleSpinBox *position(QWidget *parent, const char *name)
{
    auto *s = namedWidget<QMetricDoubleSpinBox>(parent, name);
    s->setEnabled(false);
    s->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    s->setDecimals(4);
    // QDoubleSpinBox clamps setValue to its range, which by default is 0 to 99.99, so negative or
    // large site coordinates need these wide limits to be shown unchanged.
    s->setMinimum(-9.9e8);
    s->setMaximum(9.9e8);
    return s;
}

// Returns the label it was given, so that creating and aligning fit into one assignment.
QLabel *right(QLabel *label)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

} // namespace

// Run this once per card, since a widget takes only one layout, and before any other use of the
// members, which are null until then.
void ScanImportElementForm::setupUi(QWidget *card)
{
    // A name that the card's creator has already set is kept.
    if (card->objectName().isEmpty()) {
        card->setObjectName(QStringLiteral("ScanImportElementForm"));
    }
    card->resize(1072, 170);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    horizontalLayout = new QHBoxLayout(card);
    horizontalLayout->setSpacing(3);
    horizontalLayout->setContentsMargins(1, 1, 1, 1);

    gb_preview = box(card, "gb_preview");
    auto *previewLayout = new QVBoxLayout(gb_preview);
    previewLayout->setSpacing(0);
    previewLayout->setContentsMargins(3, 3, 3, 3);
    l_preview = namedWidget<QLabel>(gb_preview, "l_preview");
    // Equal minimum and maximum sizes fix the label at 200 x 100, and the scaled contents below
    // stretch any preview to exactly that, whatever its own aspect ratio.
    l_preview->setMinimumSize(200, 100);
    l_preview->setMaximumSize(200, 100);
    l_preview->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    l_preview->setLineWidth(0);
    l_preview->setScaledContents(true);
    l_preview->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(l_preview);
    horizontalLayout->addWidget(gb_preview);

    gb_scantype = box(card, "gb_scantype");
    QGridLayout *g = tightGrid(gb_scantype);
    label = namedWidget<QLabel>(gb_scantype, "label");
    g->addWidget(label, 0, 0);
    le_scanname = namedWidget<QLineEdit>(gb_scantype, "le_scanname");
    QFont bold = le_scanname->font();
    bold.setBold(true);
    le_scanname->setFont(bold);
    le_scanname->setMaxLength(255);
    le_scanname->setFrame(true);
    le_scanname->setClearButtonEnabled(true);
    g->addWidget(le_scanname, 0, 1, 1, 3);
    label_17 = namedWidget<QLabel>(gb_scantype, "label_17");
    g->addWidget(label_17, 1, 0);
    cb_clusterName = namedWidget<QComboBox>(gb_scantype, "cb_clusterName");
    // The box has to be editable: lineEdit() is null otherwise, and both the constructor and
    // updateGUI use it without a check.
    cb_clusterName->setEditable(true);
    // A new name confirmed with Enter is inserted into the box's model. With a dock that is the
    // shared cluster list, so the name can then turn up on other cards too.
    cb_clusterName->setInsertPolicy(QComboBox::InsertAlphabetically);
    cb_clusterName->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    g->addWidget(cb_clusterName, 1, 1);
    label_4 = namedWidget<QLabel>(gb_scantype, "label_4");
    g->addWidget(label_4, 1, 2);
    l_id = right(namedWidget<QLabel>(gb_scantype, "l_id"));
    l_id->setMinimumWidth(40);
    g->addWidget(l_id, 1, 3);
    label_6 = namedWidget<QLabel>(gb_scantype, "label_6");
    g->addWidget(label_6, 3, 0);
    pb_status = namedWidget<QProgressBar>(gb_scantype, "pb_status");
    pb_status->setValue(0);
    pb_status->setAlignment(Qt::AlignCenter);
    pb_status->setTextVisible(true);
    pb_status->setMinimumWidth(200);
    pb_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pb_status->setStyleSheet(qvdefs::ProgressBarStyle);
    g->addWidget(pb_status, 3, 1, 1, 3);
    endGrid(g);
    horizontalLayout->addWidget(gb_scantype);

    gb_scaninfo = box(card, "gb_scaninfo");
    g = tightGrid(gb_scaninfo);
    label_11 = namedWidget<QLabel>(gb_scaninfo, "label_11");
    l_scanimporttype = namedWidget<QLabel>(gb_scaninfo, "l_scanimporttype");
    label_2 = namedWidget<QLabel>(gb_scaninfo, "label_2");
    l_scantype = namedWidget<QLabel>(gb_scaninfo, "l_scantype");
    label_5 = namedWidget<QLabel>(gb_scaninfo, "label_5");
    l_points = namedWidget<QLabel>(gb_scaninfo, "l_points");
    label_16 = namedWidget<QLabel>(gb_scaninfo, "label_16");
    cb_upsideDown = namedWidget<QCheckBox>(gb_scaninfo, "cb_upsideDown");
    g->addWidget(label_11, 1, 0);
    g->addWidget(l_scanimporttype, 1, 1);
    g->addWidget(label_2, 2, 0);
    g->addWidget(l_scantype, 2, 1);
    g->addWidget(label_5, 3, 0);
    g->addWidget(l_points, 3, 1);
    g->addWidget(label_16, 4, 0);
    g->addWidget(cb_upsideDown, 4, 1);
    endGrid(g);
    horizontalLayout->addWidget(gb_scaninfo);

    groupBox = box(card, "groupBox");
    g = tightGrid(groupBox);
    label_3 = namedWidget<QLabel>(groupBox, "label_3");
    label_7 = namedWidget<QLabel>(groupBox, "label_7");
    label_8 = namedWidget<QLabel>(groupBox, "label_8");
    sb_lposX = position(groupBox, "sb_lposX");
    sb_lposY = position(groupBox, "sb_lposY");
    sb_lposZ = position(groupBox, "sb_lposZ");
    l_posY = right(namedWidget<QLabel>(groupBox, "l_posY"));
    l_posZ = right(namedWidget<QLabel>(groupBox, "l_posZ"));
    metriclabel = namedWidget<QMetricLabel>(groupBox, "metriclabel");
    metriclabel_2 = namedWidget<QMetricLabel>(groupBox, "metriclabel_2");
    metriclabel_3 = namedWidget<QMetricLabel>(groupBox, "metriclabel_3");
    label_9 = namedWidget<QLabel>(groupBox, "label_9");
    sb_accuracy = namedWidget<QMetricDoubleSpinBox>(groupBox, "sb_accuracy");
    sb_accuracy->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sb_accuracy->setDecimals(1);
    // The lower limit keeps an entered accuracy above zero: the smallest value the user can set is
    // 0.5 mm, which is stored as 0.0005 m.
    sb_accuracy->setMinimum(0.5);
    sb_accuracy->setValue(1);
    label_10 = namedWidget<QLabel>(groupBox, "label_10");
    g->addWidget(label_3, 0, 0);
    g->addWidget(sb_lposX, 0, 1);
    g->addWidget(metriclabel, 0, 3);
    g->addWidget(label_7, 1, 0);
    g->addWidget(sb_lposY, 1, 1);
    g->addWidget(l_posY, 1, 2);
    g->addWidget(metriclabel_2, 1, 3);
    g->addWidget(label_8, 2, 0);
    g->addWidget(sb_lposZ, 2, 1);
    g->addWidget(l_posZ, 2, 2);
    g->addWidget(metriclabel_3, 2, 3);
    g->addWidget(label_9, 3, 0);
    g->addWidget(sb_accuracy, 3, 1);
    g->addWidget(label_10, 3, 3);
    endGrid(g);
    horizontalLayout->addWidget(groupBox);

    gb_features = box(card, "gb_features");
    gb_features->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    g = tightGrid(gb_features);
    label_14 = namedWidget<QLabel>(gb_features, "label_14");
    l_numTargets = right(namedWidget<QLabel>(gb_features, "l_numTargets"));
    label_13 = namedWidget<QLabel>(gb_features, "label_13");
    l_numSpheres = right(namedWidget<QLabel>(gb_features, "l_numSpheres"));
    label_15 = namedWidget<QLabel>(gb_features, "label_15");
    l_numPoints = right(namedWidget<QLabel>(gb_features, "l_numPoints"));
    label_12 = namedWidget<QLabel>(gb_features, "label_12");
    l_numPlanes = right(namedWidget<QLabel>(gb_features, "l_numPlanes"));
    g->addWidget(label_14, 0, 0);
    g->addWidget(l_numTargets, 0, 1);
    g->addWidget(label_13, 1, 0);
    g->addWidget(l_numSpheres, 1, 1);
    g->addWidget(label_15, 3, 0);
    g->addWidget(l_numPoints, 3, 1);
    g->addWidget(label_12, 4, 0);
    g->addWidget(l_numPlanes, 4, 1);
    endGrid(g);
    horizontalLayout->addWidget(gb_features);
    horizontalLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Comes last because it sets texts on nearly all the widgets made above and would dereference
    // null pointers any earlier.
    retranslateUi(card);
}

// Sets the fixed captions and the values shown until updateGUI has run. Calling it again puts
// those start values back, so the card then needs another updateGUI.
void ScanImportElementForm::retranslateUi(QWidget *card)
{
    // This class is no QObject and has no tr() of its own. The context string is the key under
    // which the translations are looked up, so changing it would leave the texts untranslated.
    auto tr = [](const char *text) { return QCoreApplication::translate("ScanImportElementForm", text); };
    card->setWindowTitle(tr("Form"));
    l_preview->setText(tr("Not available yet"));
    label->setText(tr("Name:"));
    label_17->setText(tr("Cluster:"));
    // clear() empties whatever model the box holds. During setupUi that is still the box's own, as
    // the constructor sets the shared cluster model only afterwards.
    cb_clusterName->clear();
    // The empty first entry becomes the current one, so no cluster name appears to be chosen
    // before a scan is shown.
    cb_clusterName->addItems({QString(), tr("Base"), tr("Outside"), tr("Inside"), tr("Level 1"), tr("Level 2")});
    label_4->setText(tr("ID:"));
    l_id->setText(tr("0"));
    label_6->setText(tr("Status:"));
    label_11->setText(tr("Importformat:"));
    l_scanimporttype->setText(tr("Faro (Raw)"));
    label_2->setText(tr("Type:"));
    // More than a start value: updateGUI writes this label only for an unordered scan, so this is
    // the text shown for a scan with a grid.
    l_scantype->setText(tr("Rectlinear"));
    label_5->setText(tr("Points:"));
    l_points->setText(tr("Unknown"));
    label_16->setText(tr("Upside down:"));
    label_3->setText(tr("X:"));
    label_7->setText(tr("Y:"));
    label_8->setText(tr("Z:"));
    l_posY->setText(tr("-"));
    l_posZ->setText(tr("-"));
    label_9->setText(tr("Accuracy:"));
    label_10->setText(tr("[mm]"));
    label_14->setText(tr("Targets:"));
    l_numTargets->setText(tr("0"));
    label_13->setText(tr("Spheres:"));
    l_numSpheres->setText(tr("0"));
    label_15->setText(tr("Points:"));
    l_numPoints->setText(tr("0"));
    label_12->setText(tr("Planes:"));
    l_numPlanes->setText(tr("0"));
}

ScanRepresentationWidget::ScanRepresentationWidget(MVCImportView *dock) : QWidget(dock)
{
    ui.setupUi(this);
    ui.pb_status->setStyleSheet(qvdefs::ProgressBarStyle);
    // Without a dock the box keeps its own list, filled in retranslateUi.
    if (dock) {
        ui.cb_clusterName->setModel(dock->getClusterNameModel());
    }
    // A QLabel has no double-click signal, so its mouse events are caught in eventFilter.
    ui.l_preview->installEventFilter(this);
    connect(ui.cb_upsideDown, &QCheckBox::stateChanged, this, &ScanRepresentationWidget::onPropertyChanged);
    connect(ui.le_scanname, &QLineEdit::editingFinished, this, &ScanRepresentationWidget::onPropertyChanged);
    // The cluster list is shared by all cards and grows and shrinks with the
    // project; only a name the user picks or types moves the scan, never an
    // index shift caused by that list changing.
    connect(ui.cb_clusterName, QOverload<int>::of(&QComboBox::activated), this,
            &ScanRepresentationWidget::onPropertyChanged);
    connect(ui.cb_clusterName->lineEdit(), &QLineEdit::editingFinished, this,
            &ScanRepresentationWidget::onPropertyChanged);
    connect(ui.sb_accuracy, &QDoubleSpinBox::editingFinished, this, &ScanRepresentationWidget::onPropertyChanged);
}

// Takes the preview out of the shared cache along with the card. The signal is disconnected first,
// so a finished raised during the removal can not reach a card that is being destroyed. A caller
// that kept the pointer from getPreviewImage still holds a valid image.
ScanRepresentationWidget::~ScanRepresentationWidget()
{
    if (previewImage) {
        disconnect(previewImage.get(), &PyramideImageRunnable::finished, this, &ScanRepresentationWidget::pyrcomputed);
        PyramideImageCache::getInstance()->removePyramideImage(previewImage);
    }
    previewImage.reset();
    scanElement.reset();
}

// Copies the scan's state into the widgets. An update for another element, or a null one, is
// ignored by comparing addresses, so the caller may offer every changed element to every card.
void ScanRepresentationWidget::updateGUI(std::shared_ptr<Element> element)
{
    if (!scanElement || element.get() != static_cast<Element *>(scanElement.get())) {
        return;
    }
    const std::shared_ptr<ElementScan> scan = scanElement;
    // Checked on each update until the file exists, so a preview written later is still picked up.
    // Once previewImage is set it is never loaded again by this card.
    if (!previewImage && QFileInfo::exists(scan->getPreviewFile())) {
        previewImage = PyramideImageCache::getInstance()->createPyramideFromFile(scan->getPreviewFile(), 1);
        // Connected before the image is handed to the cache, so no finished signal after that
        // point is missed. The queued connection makes the slot run from the event loop of the
        // card's thread, where widgets may be touched, even if the signal comes from a worker
        // thread.
        connect(previewImage.get(), &PyramideImageRunnable::finished, this, &ScanRepresentationWidget::pyrcomputed,
                Qt::QueuedConnection);
        PyramideImageCache::getInstance()->addPyramideImage(previewImage);
    }

    // Painting is held back until all fields are set and is switched on again in the last line; a
    // return added in between would leave the card frozen.
    setUpdatesEnabled(false);
    const QSignalBlocker blockName(ui.le_scanname);
    // Needed because setChecked emits stateChanged: without the block, showing a scan would run
    // onPropertyChanged as if the user had clicked, reset the group number and save the
    // registration.
    const QSignalBlocker blockUpside(ui.cb_upsideDown);
    const QSignalBlocker blockCluster(ui.cb_clusterName);
    const QSignalBlocker blockClusterEdit(ui.cb_clusterName->lineEdit());
    const QSignalBlocker blockAccuracy(ui.sb_accuracy);

    ui.l_id->setText(QString::number(scan->getScanID()));
    ui.le_scanname->setText(scan->getName());
    // A bit test, so the other status bits play no part. The accuracy field is left out on purpose
    // of this switch and stays editable.
    const bool editable = !(scan->getRegStatus() & ElementScan::REG_UNIMPORTED);
    ui.le_scanname->setEnabled(editable);
    ui.cb_upsideDown->setEnabled(editable);
    ui.cb_clusterName->setEnabled(editable);
    // In an editable box setCurrentText writes the edit text, so the parent's name is shown even
    // if the list lacks it. A scan without a parent leaves the text as it was.
    if (const std::shared_ptr<Element> parent = scan->getParent()) {
        ui.cb_clusterName->setCurrentText(parent->getName());
    }
    // An ordered scan has a row/column grid.
    const bool grid = scan->isRectLinear();
    if (!grid) {
        ui.l_scantype->setText(tr("Unordered"));
    }
    // 64-bit values keep the product below from overflowing: 40000 rows by 60000 columns give
    // 2400000000 points, more than a 32-bit int can hold.
    const qint64 rows = scan->getPanoRows();
    const qint64 cols = scan->getPanoCols();
    if (grid && rows > 0 && cols > 0) {
        // Columns come first, as width x height: 5000 rows and 10000 columns read "10000 x 5000".
        // An unordered scan shows the product instead, and a dash stands for an unknown size.
        ui.l_points->setText(QStringLiteral("%1 x %2").arg(cols).arg(rows));
    } else if (rows > 0 && cols > 0) {
        ui.l_points->setText(qvdefs::number2GroupedQString(rows * cols));
    } else {
        ui.l_points->setText(QStringLiteral("-"));
    }
    ui.l_scanimporttype->setText(ScanSource::getScanSourceTypeName(scan->getSourceType()));
    ui.pb_status->setFormat(scan->getRegStatusText());
    ui.pb_status->setEnabled(true);
    // The bar reports no progress here; it is filled completely and serves as the background of
    // the status text set as its format.
    ui.pb_status->setValue(100);
    ui.pb_status->setStyleSheet(qvdefs::ProgressBarStyle);

    const cv::Mat_<double> pose = scan->getMotion();
    // The translation is the fourth column of the first three rows, so a 3x4 and a 4x4 matrix both
    // fit. An empty or smaller matrix would be read out of bounds, hence zeros are shown for it.
    const bool posed = pose.rows >= 3 && pose.cols >= 4;
    ui.sb_lposX->setValue(posed ? pose(0, 3) : 0.0);
    ui.sb_lposY->setValue(posed ? pose(1, 3) : 0.0);
    ui.sb_lposZ->setValue(posed ? pose(2, 3) : 0.0);
    // The scan holds metres and the field shows millimetres: 0.002 becomes 2.0. A value under the
    // field's minimum of 0.5 is displayed as 0.5, while the scan keeps its own.
    ui.sb_accuracy->setValue(qvdefs::meter2Unit(scan->getPointAccuracy(), qvdefs::UNIT_MILLIMETER, 1));

    ui.l_numSpheres->setText(QString::number(scan->getChildren(qvdefs::TYPE_SPHERE).size()));
    ui.l_numTargets->setText(QString::number(scan->getChildren(qvdefs::TYPE_TARGET).size()));
    ui.l_numPoints->setText(QString::number(scan->getChildren(qvdefs::TYPE_POINT).size()));
    ui.l_numPlanes->setText(QString::number(scan->getChildren(qvdefs::TYPE_PLANE).size()));
    // The box states the opposite of the scan's flag, and onPropertyChanged inverts it again when
    // storing.
    ui.cb_upsideDown->setChecked(!scan->isUpright());
    setUpdatesEnabled(true);
}

// One slot serves all edits and picks the branch by the sending widget. A newly connected widget
// therefore needs its own branch here, or its edit only triggers the model update at the end.
void ScanRepresentationWidget::onPropertyChanged()
{
    if (!scanElement) {
        return;
    }
    const std::shared_ptr<ElementScan> scan = scanElement;
    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    // Null when the slot is called directly instead of through a signal; then nothing is stored
    // and just the model is told.
    QObject *origin = sender();
    // Picking an entry is sent by the box, finishing typed text by its line edit. Both can arrive
    // for one edit, and each reads the same current text, so the second assigns the same cluster
    // again.
    if (origin && (origin == ui.cb_clusterName || origin == ui.cb_clusterName->lineEdit())) {
        const QString cluster = ui.cb_clusterName->currentText().trimmed();
        qDebug() << "ScanRepresentationWidget::onPropertyChanged" << " Set ClusterName: " << cluster;
        // Without a registration the assignment is skipped, but the group number is still reset
        // and the save still requested.
        if (const std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement()) {
            registration->assignScanToGroup(cluster, scan);
        }
        scan->setGroupNumber(-1);
        manager->saveRegistration();
    } else if (origin && origin == ui.cb_upsideDown) {
        qDebug() << " Upside: " << ui.cb_upsideDown->checkState();
        scan->setUpright(!ui.cb_upsideDown->isChecked());
        scan->setGroupNumber(-1);
        manager->saveRegistration();
    } else if (origin && origin == ui.le_scanname) {
        const QString name = ui.le_scanname->text().trimmed();
        // editingFinished also comes when the field merely loses focus, so an unchanged name must
        // not start a rename. Blank input is ignored as well.
        if (!name.isEmpty() && name != scan->getName()) {
            const std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex();
            const QString fileName = MVCImportHelper::safeFileName(name) + QStringLiteral(".zrd");
            // The index is renamed first and the element only after that succeeded, so the two
            // names can not drift apart. A missing index takes the failure path too.
            if (index && index->renameScan(scan->getScanID(), name, fileName)) {
                scan->setName(name);
                qDebug() << "Set new Name: " << name;
            } else {
                qWarning() << "Rename Failed: " << ui.le_scanname->text();
                {
                    // Puts back the name that is still in force. The inner block ends the signal
                    // blocking before the message is shown.
                    const QSignalBlocker block(ui.le_scanname);
                    ui.le_scanname->setText(scan->getName());
                }
                StandardMessages::getInstance()->showMessage(380, QApplication::activeWindow());
            }
        }
    } else if (origin && origin == ui.sb_accuracy) {
        // The reverse of the conversion in updateGUI, with the same unit and last argument: 2.0 mm
        // is stored as 0.002 m.
        const double accuracy = qvdefs::unit2Meter(ui.sb_accuracy->value(), qvdefs::UNIT_MILLIMETER, 1);
        scan->setPointAccuracy(accuracy);
        // The scan has the new value even if there is no index to store it in.
        if (const std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex()) {
            index->setPointAccuracy(scan->getScanID(), accuracy);
        }
    }
    // Reached by every branch, also after a failed or skipped rename.
    if (MVCModelBase *model = manager->getMVCModel()) {
        model->updateElement(scan, false);
    }
}

// Shows the computed preview on the label. If there is no tile yet it returns with the signal
// still connected, so a later finished gets another try; once a tile has come, the level is freed
// and the signal disconnected, even if the tile held no usable image.
void ScanRepresentationWidget::pyrcomputed()
{
    if (!previewImage) {
        qDebug() << "ScanRepresentationWidget::pyrcomputed" << "No pyrImage";
        return;
    }
    const auto tile = std::dynamic_pointer_cast<QImageTile>(previewImage->requestTile(0));
    if (!tile) {
        qDebug() << "ScanRepresentationWidget::pyrcomputed" << "No QImageTile";
        return;
    }
    const std::shared_ptr<QImage> image = tile->getData();
    const QPixmap pixmap = image ? QPixmap::fromImage(*image) : QPixmap();
    if (pixmap.isNull()) {
        qDebug() << "ScanRepresentationWidget::pyrcomputed" << "No QPix";
    } else {
        // The pixmap replaces the label's "Not available yet", which stays visible if the image
        // was null.
        ui.l_preview->setPixmap(pixmap);
    }
    // Freed only after QPixmap::fromImage has made the card's own picture from the tile's data.
    previewImage->freeLevel(0);
    disconnect(previewImage.get(), &PyramideImageRunnable::finished, this, &ScanRepresentationWidget::pyrcomputed);
}

// The watched object is not compared, because the constructor installs this filter on the preview
// label alone; a second watched widget would open the panorama as well. The event is passed on in
// any case.
bool ScanRepresentationWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first, as the cast to QMouseEvent is valid only for a mouse event.
    if (event->type() == QEvent::MouseButtonDblClick && scanElement &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const std::shared_ptr<ElementScan> scan = scanElement;
        qDebug() << "Open Scan " << scan->getScanID() << scan->getMaxVisCols() << scan->getMaxVisRows();
        const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
        // Set just for this opening: the window sees true whatever the user's setting is, and the
        // configured value is put back after the call.
        scan->setOpenPlanar(true);
        scan->setMaxVisCols(0);
        scan->setMaxVisRows(0);
        quint64 render = 0x100000;
        const QString layer = config->getQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
        // The bit 0x100000 is set in either case, and a matching configured layer adds the second
        // one, giving 0x300000. Any other layer leaves 0x100000 alone.
        if (qvdefs::QString2PanoRenderType(layer) == 0x200000) {
            render = 0x200000 | 0x100000;
        }
        scan->setRenderTypes(render);
        if (MainWindowServices *window = ProjectManager::getInstance()->getWindowServices()) {
            window->openSinglePanoView(scan);
        }
        scan->setOpenPlanar(config->getBool(QStringLiteral("PanoramaOpenPlanar"), true));
    }
    return QWidget::eventFilter(watched, event);
}
