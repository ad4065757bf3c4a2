/*
 * Builds the property page of a job that colours a scan from a panorama image, and keeps page and
 * job in step. updateView shows the job's scan, image file, HDR flag and preview;
 * onPropertyChanged writes edits back and then calls pagepattern::updateModel. The preview image
 * is held by the job: chooseImage creates it once per chosen file, while updateView and
 * resizeEvent only draw it again through updatePreview.
 */
#include "pages/PropColorize.h"

#include "pages/PagePattern.h"

#include "defs/ElementTypes.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"

#include "ProjectManager.h"
#include "elements/ElementColorize.h"
#include "elements/ElementScan.h"
#include "io/ImageFiles.h"
#include "mvc/MVCModelBase.h"
#include "task/NCTechTask.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

void PropColorizeForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropColorizeForm", scrollAreaWidgetContents);

    auto *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                             QObject::tr("Colorize Parameter"), "w_module", "gridLayout_5", t_param,
                                             w_module);

    grid->addWidget(new QLabel(QObject::tr("Scan ID:"), w_module), 0, 0);
    sb_scanid = new QSpinBox(w_module);
    sb_scanid->setObjectName(QStringLiteral("sb_scanid"));
    // The range includes 0 because updateView shows 0 for a job without a scan.
    sb_scanid->setRange(0, 100000000);
    sb_scanid->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(sb_scanid, 0, 1);
    grid->addWidget(new QLabel(QObject::tr("Scanname:"), w_module), 1, 0);
    le_scanname = new QLineEdit(w_module);
    le_scanname->setObjectName(QStringLiteral("le_scanname"));
    // Display only: the name follows from the scan ID. The image path below is likewise read-only
    // and changes through the Browse button.
    le_scanname->setEnabled(false);
    le_scanname->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    le_scanname->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(le_scanname, 1, 1);
    grid->addWidget(new QLabel(QObject::tr("File:"), w_module), 2, 0);
    auto *fileRow = new QHBoxLayout();
    le_image = new QLineEdit(w_module);
    le_image->setObjectName(QStringLiteral("le_image"));
    le_image->setEnabled(false);
    pb_image = new QPushButton(QObject::tr("Browse"), w_module);
    pb_image->setObjectName(QStringLiteral("pb_image"));
    fileRow->addWidget(le_image);
    fileRow->addWidget(pb_image);
    grid->addLayout(fileRow, 2, 1);
    grid->addWidget(new QLabel(QObject::tr("Preview:"), w_module), 3, 0);
    w_image = new QWidget(w_module);
    w_image->setObjectName(QStringLiteral("w_image"));
    w_image->setMinimumSize(50, 25);
    // The preview has no paint code of its own; it is drawn as the widget's background brush,
    // which needs the background to be filled.
    w_image->setAutoFillBackground(true);
    grid->addWidget(w_image, 3, 1);

    auto *pgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                              QObject::tr("Processing"), "w_process", "gridLayout_6", t_process,
                                              w_process);
    pgrid->addWidget(new QLabel(QObject::tr("Options:"), w_process), 7, 0);
    cb_HDR = new QCheckBox(QObject::tr("HDR"), w_process);
    cb_HDR->setObjectName(QStringLiteral("cb_HDR"));
    pgrid->addWidget(cb_HDR, 7, 1);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget::setTabOrder(sb_scanid, le_scanname);
    QWidget::setTabOrder(le_scanname, le_image);
    QWidget::setTabOrder(le_image, pb_image);
    QWidget::setTabOrder(pb_image, cb_HDR);

    area->setWidget(scrollAreaWidgetContents);
}

PropColorize::PropColorize(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    // Fires on Enter or loss of focus, not for each digit, so the scan search runs on a complete
    // ID: typing 12 does not first assign scan 1.
    connect(ui.sb_scanid, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    connect(ui.pb_image, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    connect(ui.cb_HDR, SIGNAL(stateChanged(int)), this, SLOT(onPropertyChanged()));
}

PropColorize::~PropColorize()
{
    element.reset();
}

// A job of another type leaves the element null, and the page keeps its last contents.
void PropColorize::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementColorize>(newElement);
    if (!element) {
        return;
    }
    // The whole page, Browse button included, is locked as soon as the process status differs from
    // 0.
    setEnabled(element->getProcessStatus() == 0);
    const auto scan = element->getScan();
    {
        // Setting the HDR box from code would emit stateChanged and send the loaded value back
        // through onPropertyChanged as if it were an edit.
        pagepattern::EditorBlocker blocked(ui.sb_scanid, ui.cb_HDR);
        ui.sb_scanid->setValue(scan ? int(scan->getScanID()) : 0);
        ui.le_scanname->setText(scan ? scan->getName() : QString());
        ui.le_image->setText(element->getImageFile());
        ui.cb_HDR->setChecked(element->isHDR());
    }
    updatePreview(element->getPreviewImage());
}

void PropColorize::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        if (from == ui.sb_scanid) {
            MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
            // Without a model the list is empty, and the search below simply finds nothing.
            const QList<std::shared_ptr<Element>> scans =
                model ? model->getElementsOfType(qvdefs::TYPE_SCAN) : QList<std::shared_ptr<Element>>();
            // The first scan with the typed ID is taken. If none matches, the job keeps its
            // present scan, and the field shows that scan's ID again at the next updateView.
            for (const auto &item : scans) {
                auto scan = std::dynamic_pointer_cast<ElementScan>(item);
                if (scan && scan->getScanID() == ui.sb_scanid->value()) {
                    element->setScan(scan);
                    break;
                }
            }
        } else if (from == ui.pb_image) {
            chooseImage();
        } else if (from == ui.cb_HDR) {
            element->setHDR(ui.cb_HDR->isChecked());
        }
    }
    pagepattern::updateModel(element);
}

// Cancelling the dialog returns an empty path and changes nothing. Otherwise the path goes to the
// field and the job first, then the preview is read from the file and stored in the job for later
// redraws.
void PropColorize::chooseImage()
{
    const QString filter = tr("Image files") + QStringLiteral(" (*.nctri)") + QStringLiteral(";; NCTech (*.nctri)");
    const QString path =
        filechooser::openFile(QApplication::activeWindow(), tr("Open panorama"), element->getImageFile(), filter);
    if (path.isEmpty()) {
        return;
    }
    ui.le_image->setText(path);
    element->setImageFile(path);
    // Without the camera maker's library the preview is empty: the file is
    // stored all the same.
    element->setPreviewImage(cv::Mat2QImage(NCTechTask::instance()->getNCTechPreview(path)));
}

// Shows the image at a 2:1 ratio across the current width: a width of 300 gives a height of 150.
// The height is fixed before scaling because size() below must already be the new one.
void PropColorize::updatePreview(QImage image)
{
    ui.w_image->setFixedHeight(ui.w_image->width() / 2);
    QPalette palette = ui.w_image->palette();
    // A background brush repeats its image as tiles, so the image is stretched to exactly the
    // widget's size to appear once. A null image is not scaled, as QImage would print a warning.
    const QImage scaled = image.isNull() ? QImage()
                                         : image.scaled(ui.w_image->size(), Qt::IgnoreAspectRatio,
                                                        Qt::FastTransformation);
    palette.setBrush(QPalette::All, ui.w_image->backgroundRole(), QBrush(scaled));
    ui.w_image->setAutoFillBackground(true);
    ui.w_image->setPalette(palette);
}

// The base class goes first so that the contents are fitted to the new size before the preview
// reads its width. Scaling starts from the job's stored image, not from the last scaled copy, so
// repeated resizing does not blur it. Resize events can come before a job is loaded, hence the
// test.
void PropColorize::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (element) {
        updatePreview(element->getPreviewImage());
    }
}
