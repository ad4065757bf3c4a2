/*
 * Builds the property page of a photo match, brings the chosen photo into the project and fits it
 * to its handles. updateView fills the widgets from the element with signals blocked, and every
 * widget reports to onPropertyChanged, which writes the value and decides whether the picture must
 * be rendered again. A new photo passes through chooseImage: it is copied, read, stored in the
 * element and given fresh image corners. Whenever the corners or handles are replaced,
 * updateHomography has to follow. Fade and cut exclude each other, and the slot enforces that
 * after each edit.
 */
#include "pages/PropPhotoMatch.h"
#include "defs/ExportTypes.h"

#include "messages/MessageCodes.h"
#include "pages/PageHelpers.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "InitQuarvind.h"
#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"
#include "messages/StandardMessages.h"
#include "widgets/CopyDir.h"
#include "widgets/FormBuilders.h"
#include "widgets/QFileTypeSelection.h"

#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/product/ElementPhotoMatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The upper end is fixed at 100; the minimum is 0 for shares and -100 for values that can go
// either way, such as brightness. With tracking on, valueChanged is emitted during the drag, so
// the element follows the handle and not just its release.
QSlider *slider(QWidget *parent, const char *name, int minimum)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(minimum, 100);
    s->setValue(0);
    s->setTracking(true);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

// Has the same 0 to 100 range as the transparency and fade sliders, so neither widget of a pair
// can hold a value the other would clip.
QSpinBox *percentSpin(QWidget *parent, const char *name)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, 100);
    s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return s;
}

// The percentage a stored share is shown as. Rounded, so that a value the
// page wrote (v * 0.01) comes back as v and a refill never moves it.
int percentOf(double share)
{
    // For example 0.29 * 100.0 is slightly below 29 in floating point; a plain cast would give 28,
    // while lround gives 29.
    return int(std::lround(share * 100.0));
}

// Whether two files hold the same bytes.
bool sameContent(const QString &a, const QString &b)
{
    // A file that cannot be opened counts as different, so the caller never takes it for an
    // existing copy. Comparing the sizes first avoids reading files that cannot match.
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Reading 1 MiB at a time keeps large photos from being loaded whole.
    const qint64 chunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(chunk);
        // An empty block before the end means that reading failed. Treating it as a difference
        // also keeps the loop from running forever.
        if (x.isEmpty() || x != fb.read(chunk)) {
            return false;
        }
    }
    // Both files have to end together. Two empty files skip the loop and count as equal here.
    return fb.atEnd();
}

} // namespace

void PropPhotoMatchForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropPhotoMatchForm", scrollAreaWidgetContents);

    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("PhotoMatch Parameter"), "w_module", "gridLayout_5",
                                                    t_param, w_module);
    QWidget *m = w_module;
    grid->addWidget(label(m, "label_31", QObject::tr("Layer:")), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(m);
    grid->addWidget(cb_cadLayer, 0, 1);
    grid->addWidget(label(m, "label_39", QObject::tr("Image:")), 2, 0);
    auto *imageRow = new QHBoxLayout();
    le_image = new QLineEdit(m);
    le_image->setObjectName(QStringLiteral("le_image"));
    // The line only displays the path; a new one comes in through the browse button, which also
    // copies and loads the photo.
    le_image->setEnabled(false);
    pb_image = new QPushButton(QObject::tr("Browse"), m);
    pb_image->setObjectName(QStringLiteral("pb_image"));
    imageRow->addWidget(le_image);
    imageRow->addWidget(pb_image);
    grid->addLayout(imageRow, 2, 1);
    pb_handles = new QPushButton(QObject::tr("Change handles"), m);
    pb_handles->setObjectName(QStringLiteral("pb_handles"));
    // Being checkable, the button emits toggled, and its state is the handle mode that the slot
    // stores.
    pb_handles->setCheckable(true);
    grid->addWidget(pb_handles, 4, 1);
    // Builds one row with a slider, a spin box and a percent sign. The two widgets are returned
    // through reference parameters, so the form's members are set by the call. They are not
    // connected to each other; updateView gives both the same stored value.
    const auto percentRow = [grid, m](int row, const char *labelName, const QString &text, const char *sliderName,
                                      const char *spinName, const char *unitName, QSlider *&s, QSpinBox *&spin) {
        grid->addWidget(label(m, labelName, text), row, 0);
        auto *line = new QHBoxLayout();
        s = slider(m, sliderName, 0);
        spin = percentSpin(m, spinName);
        line->addWidget(s, 1);
        line->addWidget(spin);
        line->addWidget(label(m, unitName, QStringLiteral("%")));
        grid->addLayout(line, row, 1);
    };
    percentRow(6, "label_2", QObject::tr("Transparency:"), "sl_transparency", "sp_transparency", "label_5",
               sl_transparency, sp_transparency);
    percentRow(7, "label_3", QObject::tr("Fade:"), "sl_fade", "sp_fade", "label_8", sl_fade, sp_fade);
    grid->addWidget(label(m, "label_4", QObject::tr("Brightness:")), 9, 0);
    // The range of -100 to 100 is stored as -1.0 to 1.0, with 0 in the middle.
    sl_brightness = slider(m, "sl_brightness", -100);
    grid->addWidget(sl_brightness, 9, 1);
    grid->addWidget(label(m, "label_6", QObject::tr("Contrast:")), 10, 0);
    sl_contast = slider(m, "sl_contast", -100);
    grid->addWidget(sl_contast, 10, 1);
    pb_aspect = new QPushButton(QObject::tr("Fit aspect ratio"), m);
    pb_aspect->setObjectName(QStringLiteral("pb_aspect"));
    grid->addWidget(pb_aspect, 11, 1);

    QGridLayout *pgrid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process",
                                                     QObject::tr("Processing"), "w_process", "gridLayout_6",
                                                     t_process, w_process);
    pgrid->addWidget(label(w_process, "label_13", QObject::tr("Cut on Polygon:")), 0, 0);
    cb_cut = new QCheckBox(w_process);
    cb_cut->setObjectName(QStringLiteral("cb_cut"));
    pgrid->addWidget(cb_cut, 0, 1);
    pgrid->addWidget(label(w_process, "label_14", QObject::tr("Scaler:")), 1, 0);
    cb_scaler = new QCheckBox(w_process);
    cb_scaler->setObjectName(QStringLiteral("cb_scaler"));
    pgrid->addWidget(cb_scaler, 1, 1);
    pgrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);

    const char *const cadLabels[] = {"label_17", "label_15", "label_40"};
    pagepattern::addImageCadSection(layout, scrollAreaWidgetContents, t_CAD, w_cad, cb_projection, cb_imgType,
                                    cb_dxfunit, cadLabels);

    pagepattern::addFileSection(layout, scrollAreaWidgetContents, t_file, w_file, le_file, pb_file,
                                &lw_fileselection);
    lw_fileselection->setMinimumHeight(80);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The list copies the pointers at this moment, so the call has to come after every section has
    // created its widgets.
    pagepattern::chainTabOrder({le_image, pb_image, pb_handles, sl_transparency, sp_transparency, sl_fade, sp_fade,
                                sl_brightness, sl_contast, pb_aspect, cb_cut, cb_scaler, cb_projection, cb_imgType,
                                cb_dxfunit, le_file, pb_file, lw_fileselection});
    area->setWidget(scrollAreaWidgetContents);
}

// These connections name signals and slots as text, which Qt resolves at run time. A misspelt name
// or argument list still compiles and only gives a warning when the page is created. A widget
// connected here also needs its own branch in onPropertyChanged.
PropPhotoMatch::PropPhotoMatch(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, false);
    pagepattern::openSection(ui.t_CAD, ui.w_cad, false);
    pagepattern::openSection(ui.t_file, ui.w_file, false);

    connect(ui.cb_cadLayer, SIGNAL(textActivated(QString)), this, SLOT(onPropertyChanged()));
    // valueChanged is also emitted when code sets a value, so updateView has to block these four
    // before it fills them.
    for (QObject *field : std::initializer_list<QObject *>{ui.sl_transparency, ui.sp_transparency, ui.sl_fade,
                                                           ui.sp_fade}) {
        connect(field, SIGNAL(valueChanged(int)), this, SLOT(onPropertyChanged()));
    }
    connect(ui.pb_image, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    connect(ui.sl_brightness, SIGNAL(valueChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.sl_contast, SIGNAL(valueChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.pb_handles, SIGNAL(toggled(bool)), this, SLOT(onPropertyChanged()));
    connect(ui.pb_aspect, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    connect(ui.cb_cut, SIGNAL(stateChanged(int)), this, SLOT(onPropertyChanged()));
    connect(ui.cb_scaler, SIGNAL(stateChanged(int)), this, SLOT(onPropertyChanged()));
    for (QComboBox *combo : {ui.cb_imgType, ui.cb_projection, ui.cb_dxfunit}) {
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    }
    connect(ui.pb_file, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    // The photo match writes no text file: the entry is shown, grey.
    ui.lw_fileselection->addType(qvdefs::EXPORT_TXT, qvdefs::FileFormatNames.value(qvdefs::EXPORT_TXT), false, false);
    // Connected last, so adding the entry above cannot reach the slot.
    connect(ui.lw_fileselection, SIGNAL(checkStateChanged(int)), this, SLOT(onPropertyChanged()));
}

PropPhotoMatch::~PropPhotoMatch()
{
    element.reset();
}

// Reads everything anew from the element, which is also what brings a slider and its spin box back
// to the same number after one of them was moved. An element of another type clears the pointer
// and leaves the widgets as they are.
void PropPhotoMatch::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementPhotoMatch>(newElement);
    if (!element) {
        return;
    }
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process, ui.w_cad, ui.w_file});
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());

    // Without the blocker, setting sl_fade would run onPropertyChanged halfway through the fill.
    // The slot would write the rounded percentage back, could switch the cut off and would render
    // the picture again.
    pagepattern::EditorBlocker blocked(ui.sl_transparency, ui.sp_transparency, ui.sl_fade, ui.sp_fade,
                                       ui.sl_brightness, ui.sl_contast, ui.le_image, ui.pb_handles, ui.cb_cut,
                                       ui.cb_scaler, ui.cb_imgType);
    ui.sl_transparency->setValue(percentOf(element->getTransparency()));
    ui.sp_transparency->setValue(percentOf(element->getTransparency()));
    ui.sl_fade->setValue(percentOf(element->getFade()));
    ui.sp_fade->setValue(percentOf(element->getFade()));
    ui.sl_brightness->setValue(percentOf(element->getBrightness()));
    ui.sl_contast->setValue(percentOf(element->getContrast()));
    ui.le_image->setText(element->getImagePath());
    ui.pb_handles->setChecked(element->isHandleMode());
    // There are two cases without a picture: a null pointer when no photo is loaded, and an image
    // without pixels when reading failed. The handles need only the pointer, the aspect button
    // needs pixels.
    const bool hasImage = element->rawImage != nullptr;
    ui.pb_handles->setEnabled(hasImage);
    // Fitting to the aspect ratio of an image without pixels divides by zero.
    ui.pb_aspect->setEnabled(hasImage && !element->rawImage->isNull());

    ui.cb_cut->setChecked(element->isCut());
    ui.cb_scaler->setChecked(element->isScaler());
    ui.cb_imgType->setCurrentIndex(element->getImageExt());
    // The fields are filled by position, with the unit before the projection. Both are combo
    // boxes, so swapping them would still compile.
    pagepattern::fillJobFields({ui.cb_dxfunit, ui.cb_projection, ui.lw_fileselection, kOfferedExports, ui.le_file},
                               *element);
}

// Selects the whole photo, in pixels with the origin at the upper left and y pointing down. A 4000
// x 3000 photo gets (0,0), (4000,0), (4000,3000) and (0,3000); without an image all four fall on
// (0,0). The caller has to run updateHomography afterwards.
void PropPhotoMatch::resetImageCorners()
{
    const double w = element->rawImage ? element->rawImage->width() : 0;
    const double h = element->rawImage ? element->rawImage->height() : 0;
    element->imageCorners.insert(ElementPhotoMatch::LEFT_UPPER, QPointF(0, 0));
    element->imageCorners.insert(ElementPhotoMatch::RIGHT_UPPER, QPointF(w, 0));
    element->imageCorners.insert(ElementPhotoMatch::RIGHT_BOTTOM, QPointF(w, h));
    element->imageCorners.insert(ElementPhotoMatch::LEFT_BOTTOM, QPointF(0, h));
}

// Tries the photo's own name, then numbered ones, until a name is free or already holds this
// photo. If the folder has a different "hall.jpg", the result is "hall_1.jpg"; choosing the same
// photo again finds that copy and sets present, so no second one is made. A folder with a matching
// name is passed over as well.
QString PropPhotoMatch::projectCopyPath(const QString &folder, const QString &photo, bool &present)
{
    const QFileInfo source(photo);
    const QString base = source.completeBaseName();
    // The dot belongs to the suffix, so a name without one gives "hall_1" and not "hall_1.".
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    QString name = source.fileName();
    for (int n = 1;; ++n) {
        const QString candidate = QDir(folder).filePath(name);
        const QFileInfo there(candidate);
        if (!there.exists()) {
            present = false;
            return candidate;
        }
        // Comparing the resolved paths first settles the case of a photo picked from the project
        // folder itself without reading it.
        if (there.isFile()
            && (there.canonicalFilePath() == source.canonicalFilePath() || sameContent(candidate, photo))) {
            present = true;
            return candidate;
        }
        name = base + QLatin1Char('_') + QString::number(n) + suffix;
    }
}

// Returns the path the element should use: the photo itself when there is no project file,
// otherwise its place in the documentation folder. An empty string means that the copy failed, and
// the caller must then leave the element alone.
QString PropPhotoMatch::copyIntoProject(const QString &photo)
{
    const std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile();
    if (!qvp) {
        return photo;
    }
    const QString folder = qvp->getDocumentationFolder();
    // mkpath also succeeds when the folder already exists, so only a real failure ends here.
    if (!QDir().mkpath(folder)) {
        qWarning() << "PropPhotoMatch: cannot create" << folder;
        return QString();
    }
    bool present = false;
    const QString target = projectCopyPath(folder, photo, present);
    if (present) {
        return target;
    }
    CopyDir copy;
    copy.addDir(photo);
    copy.setTarget(target);
    copy.setMode(0);
    copy.QThread::start(QThread::LowestPriority);
    // The copy runs in its own thread, and waiting in steps of 10 ms with event processing between
    // them keeps the window responsive. The loop ends only when the thread has finished, which
    // must happen before the local copy object is destroyed.
    while (!copy.wait(10)) {
        QCoreApplication::processEvents();
    }
    // Checks the file itself as well as the error code, so that no path to a missing file is
    // returned.
    if (copy.getErrorCode() != 0 || !QFileInfo(target).isFile()) {
        return QString();
    }
    return target;
}

// Returns true when the element has received a new image and the picture must be rendered again.
// The copy comes first, so a cancelled dialog or a failed copy changes nothing. A copied file that
// cannot be read still counts: its path is stored with an image without pixels.
bool PropPhotoMatch::chooseImage()
{
    // value(0) gives an empty start folder instead of failing when the platform reports no desktop
    // location.
    const QString photo =
        filechooser::openFile(this, tr("Open Image File"),
                              QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0),
                              InitQuarvind::getImageFileFilter());
    if (photo.isEmpty()) {
        return false;
    }
    const QString kept = copyIntoProject(photo);
    if (kept.isEmpty()) {
        // The element keeps its previous photo.
        StandardMessages::getInstance()->showMessage(kMessageNotWritten, QApplication::activeWindow(),
                                                     {QVariant(photo)});
        return false;
    }
    QImageReader reader(kept);
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning() << "PropPhotoMatch: cannot read" << kept << reader.errorString();
    }
    // From here on rawImage is set even if reading failed, so code that needs pixels must test
    // isNull() and not just the pointer. Loaded photos are brought to one format with 8 bits per
    // channel and alpha, whatever the file used.
    element->rawImage =
        std::make_shared<QImage>(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32));
    element->setImagePath(kept);
    // An image without pixels keeps the corners it had.
    if (!element->rawImage->isNull()) {
        resetImageCorners();
    }
    // Comes after the corners, so that the homography is computed from those of the new photo.
    element->updateHomography();
    return true;
}

// Turns the handles into an upright rectangle with the photo's proportions. The left, right and
// top extremes of the old corners stay and only the bottom moves. With x from 2 to 10, the top at
// 5 and a 4000 x 2000 photo, the width 8 gives a height of 4, so the bottom is at 1 and the centre
// at (6, 3).
void PropPhotoMatch::fitAspectRatio()
{
    if (!element->rawImage || element->rawImage->isNull()) {
        return;
    }
    const double w = element->rawImage->width();
    const double h = element->rawImage->height();
    double xmin = 0.0;
    double xmax = 0.0;
    double ytop = 0.0;
    bool first = true;
    for (const int key : {ElementPhotoMatch::LEFT_BOTTOM, ElementPhotoMatch::RIGHT_BOTTOM,
                          ElementPhotoMatch::RIGHT_UPPER, ElementPhotoMatch::LEFT_UPPER}) {
        // A missing key yields an empty matrix, which the size test below catches. Converting to
        // double makes the reads valid for other element types too. Leaving here changes nothing,
        // as the handles are written only after all four corners are read.
        cv::Mat_<double> corner;
        element->handles.value(key).convertTo(corner, CV_64F);
        if (corner.total() < 2) {
            qWarning() << "PropPhotoMatch: sheet corner" << key << "missing";
            return;
        }
        const double x = corner(0);
        const double y = corner(1);
        xmin = first ? x : std::min(xmin, x);
        xmax = first ? x : std::max(xmax, x);
        // On the sheet y points up, so the top is the largest y, unlike in the image corners.
        ytop = first ? y : std::max(ytop, y);
        first = false;
    }
    const double ybottom = ytop - (xmax - xmin) / (w / h);
    // Handles are stored as 4 x 1 columns of doubles: x, y, 0 for the height and 1 as the
    // homogeneous coordinate.
    const auto point = [](double x, double y) { return cv::Mat((cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0)); };
    element->handles.insert(ElementPhotoMatch::LEFT_UPPER, point(xmin, ytop));
    element->handles.insert(ElementPhotoMatch::RIGHT_UPPER, point(xmax, ytop));
    element->handles.insert(ElementPhotoMatch::RIGHT_BOTTOM, point(xmax, ybottom));
    element->handles.insert(ElementPhotoMatch::LEFT_BOTTOM, point(xmin, ybottom));
    element->handles.insert(ElementPhotoMatch::CENTER, point((xmin + xmax) / 2.0, (ytop + ybottom) / 2.0));
    // The whole photo now belongs to the new rectangle, so an earlier choice of image corners is
    // dropped. The homography follows once both sets are complete.
    resetImageCorners();
    element->updateHomography();
}

// Works in three steps: write the value of the sending widget, settle fade against cut, then
// render again if the change affects the picture. The model update comes last and also runs after
// a cancelled dialog; a layer that writeLayer does not accept leaves before any of this.
void PropPhotoMatch::onPropertyChanged()
{
    QObject *from = sender();
    if (!element || !from) {
        return;
    }
    // Set only by edits that go through the rendering below. Transparency, scaler, handles and
    // export settings leave it false.
    bool refresh = false;
    if (from == ui.pb_image) {
        refresh = chooseImage();
    } else if (from == ui.cb_cadLayer) {
        if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
            return;
        }
    } else if (from == ui.pb_aspect) {
        fitAspectRatio();
    } else if (from == ui.cb_cut) {
        qDebug() << "Set Poly Cut: " << ui.cb_cut->isChecked();
        element->setCut(ui.cb_cut->isChecked());
        // The fade must be cleared before the check further down, which would otherwise remove the
        // new cut at once. With a fade of 0.3, ticking the cut sets the fade to 0 and the cut
        // stays; moving the fade to 30 later switches the cut off again.
        if (element->isCut()) {
            element->setFade(0.0);
            element->updateFade(0.0);
        }
        refresh = true;
    } else if (from == ui.cb_scaler) {
        element->setScaler(ui.cb_scaler->isChecked());
    } else if (from == ui.sl_transparency) {
        // One slider step is one percent, so 35 is stored as 0.35 and percentOf turns it back into
        // 35.
        element->setTransparency(ui.sl_transparency->value() * 0.01);
    } else if (from == ui.sp_transparency) {
        element->setTransparency(ui.sp_transparency->value() * 0.01);
    } else if (from == ui.sl_fade) {
        element->setFade(ui.sl_fade->value() * 0.01);
        refresh = true;
    } else if (from == ui.sp_fade) {
        element->setFade(ui.sp_fade->value() * 0.01);
        refresh = true;
    } else if (from == ui.sl_brightness) {
        element->setBrightness(ui.sl_brightness->value() * 0.01);
        refresh = true;
    } else if (from == ui.sl_contast) {
        element->setContrast(ui.sl_contast->value() * 0.01);
        refresh = true;
    } else if (from == ui.pb_handles) {
        element->setHandleMode(ui.pb_handles->isChecked());
        element->updateHomography();
    } else if (from == ui.pb_file) {
        pagepattern::browseImageFile(this, *element, *element, ui.le_file,
                                     [this](int format) { element->setImageExt(format); });
    } else if (from == ui.cb_projection) {
        element->setForceProjection(ui.cb_projection->currentIndex());
    } else if (from == ui.cb_imgType) {
        pagepattern::writeImageFormat(element, *element, ui.cb_imgType->currentIndex(),
                                      [this](int format) { element->setImageExt(format); });
    } else if (from == ui.cb_dxfunit) {
        element->setCadUnit(ui.cb_dxfunit->currentIndex());
    } else if (from == ui.lw_fileselection) {
        for (const int id : kOfferedExports) {
            element->setExportType(id, ui.lw_fileselection->isChecked(id));
        }
    }

    // A fade and a cut never stay on together.
    if (element->getFade() > 0.0) {
        element->setCut(false);
    }
    // Without an image the values are only stored. Otherwise brightness and contrast are applied
    // first, followed by either the cut or the fade, never both.
    if (element->rawImage && refresh) {
        element->updateBrightnessContrast(element->getBrightness(), element->getContrast());
        if (element->isCut()) {
            element->updateCut(true);
        } else {
            element->updateFade(element->getFade());
        }
    }
    pagepattern::updateModel(element);
}
