/*
 * Supplies the building blocks of the property pages: layer, unit, projection and image format
 * combos, file sections, colour, font size and coordinate fields. Most fields come with a maker, a
 * fill function that shows the element's value with signals blocked, and a function that reads the
 * user's edit back. Output files follow one path: askSaveFile gets an accepted name, a suffix is
 * added where needed, and storeOutputFile updates job, element name and field together. Apart from
 * the layer colours, which live in the configuration, values are held by the element, the job or
 * the widgets.
 */
#include "pages/PageSections.h"

#include "pages/PagePattern.h"

#include "expander/QExpanderWidget.h"
#include "jobeditor/PropertyBase.h"
#include "widgets/FileChooser.h"
#include "messages/ModalAnswer.h"
#include "messages/StandardMessages.h"
#include "InitQuarvind.h"
#include "ProjectManager.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "files/FileNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace pagepattern {

const char *const LAYER_COLOUR = "#c0ff00ff";
const char *const HEIGHT_POINT_LAYER_COLOUR = "#408080FF";

namespace {

// Shared by fillLayerCombo and writeLayer. Both must use the same key, or layers added by one
// would not be offered by the other.
const QString kLayersKey = QStringLiteral("GeneralLayers2Colors");

} // namespace

// --- CAD layer ---------------------------------------------------------------

QComboBox *makeLayerCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    // Editable, so that the user can type a layer that is not in the list; writeLayer then adds it
    // to the configuration.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::InsertAlphabetically);
    return combo;
}

void fillLayerCombo(QComboBox *combo, const QString &layer)
{
    // clear, addItems and setCurrentText would each report a change, and a page listening to them
    // could write a half-filled combo back to the element.
    EditorBlocker blocked(combo);
    combo->clear();
    const QMap<QString, QVariant> layers =
        ConfigFileHandler::getInstance()->getQVariantMap(kLayersKey, QMap<QString, QVariant>());
    // QMap keeps its keys sorted, so the layers are listed in alphabetical order.
    combo->addItems(layers.keys());
    // On an editable combo this sets just the text. A layer that the configuration does not know
    // is therefore still shown, but not added to the list.
    combo->setCurrentText(layer);
}

bool writeLayer(QComboBox *combo, Element &element, const char *colour)
{
    QString name = combo->currentText().trimmed();
    // An empty or blank entry is refused before anything is written, and the element keeps its
    // layer.
    if (name.isEmpty()) {
        return false;
    }
    // Trimming has removed the outer blanks, so just the inner ones become underscores: " north
    // wall " is stored as "north_wall". The combo itself keeps the typed text until it is filled
    // again.
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    element.setCadLayer(name);
    const auto config = ConfigFileHandler::getInstance();
    QMap<QString, QVariant> layers = config->getQVariantMap(kLayersKey, QMap<QString, QVariant>());
    // The colour is merely a start value for a new layer; a layer that is already configured keeps
    // its own.
    if (!layers.contains(name)) {
        layers.insert(name, QString::fromLatin1(colour));
        config->setQVariantMap(kLayersKey, layers);
    }
    return true;
}

// --- Job pages -----------------------------------------------------------------

bool isEditable(const ElementProcessable &job)
{
    return job.getProcessStatus() != ElementProcessable::JOB_DONE;
}

void enableContents(bool editable, const QList<QWidget *> &contents)
{
    for (QWidget *content : contents) {
        if (content) {
            content->setEnabled(editable);
        }
    }
}

// --- CAD export combos -------------------------------------------------------

QStringList unitItems()
{
    // The order is part of the stored data: fillJobFields and writeJobField use the position in
    // the combo as the job's unit value. Inserting or moving an entry would change the meaning of
    // stored jobs. The last two kinds of foot differ slightly: 1200/3937 m is about 0.3048006 m.
    return {QObject::tr("Meter"),           QObject::tr("Centimeter"),    QObject::tr("Millimeter"),
            QObject::tr("Inch (0.0254 m)"), QObject::tr("Ft (0.3048 m)"), QObject::tr("Yard (0.9144 m)"),
            QObject::tr("Ft (US survey 1200/3937)")};
}

QStringList projectionItems()
{
    // As with the units, the position in this list is the value stored in the job, so the order
    // must stay.
    return {QObject::tr("3D"), QObject::tr("Planar"), QObject::tr("Planar & Origin"),
            QObject::tr("Projective planar")};
}

QStringList imageTypeItems()
{
    return {QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("TIFF"), QStringLiteral("BMP"),
            QStringLiteral("WEBP")};
}

QComboBox *makeUnitCombo(QWidget *parent)
{
    return makeCombo(parent, "cb_dxfunit", unitItems());
}

QComboBox *makeProjectionCombo(QWidget *parent)
{
    return makeCombo(parent, "cb_projection", projectionItems());
}

QComboBox *makeImageTypeCombo(QWidget *parent)
{
    return makeCombo(parent, "cb_imgType", imageTypeItems());
}

QString imageOutputFile(const QString &outputFile, int imageFormat)
{
    const QFileInfo info(outputFile);
    // completeBaseName cuts off just the last suffix: "/out/plan.v2.png" keeps "plan.v2" and gets
    // the suffix of the new format. A relative path comes back as an absolute one.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.')
           + qvdefs::imageFormat2Suffix(imageFormat);
}

// --- Export formats ------------------------------------------------------------

QFileTypeSelection *makeExportList(QWidget *parent, const char *name)
{
    auto *list = new QFileTypeSelection(parent);
    list->setObjectName(QLatin1String(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    return list;
}

void fillJobFields(const JobFields &fields, const ElementProcessable &job)
{
    // Fields that the page does not have are null; the blocker skips them, and so do the checks
    // below.
    EditorBlocker blocked(fields.unit, fields.projection, fields.exports, fields.file);
    if (fields.unit) {
        fields.unit->setCurrentIndex(job.getCadUnit());
    }
    if (fields.projection) {
        fields.projection->setCurrentIndex(job.getForceProjection());
    }
    if (fields.exports) {
        // Types outside offeredExports are not touched in the list.
        for (const int id : fields.offeredExports) {
            fields.exports->enableType(id, job.isExportType(id), true);
        }
    }
    if (fields.file) {
        fields.file->setText(job.getOutputFile());
    }
}

bool writeJobField(const JobFields &fields, const QObject *sender, ElementProcessable &job)
{
    // This check protects the comparisons below. A combo missing from the page is null, so a null
    // sender would match it and the null pointer would be used.
    if (!sender) {
        return false;
    }
    if (sender == fields.unit) {
        job.setCadUnit(fields.unit->currentIndex());
        return true;
    }
    if (sender == fields.projection) {
        job.setForceProjection(fields.projection->currentIndex());
        return true;
    }
    if (sender == fields.exports) {
        const QList<int> listed = fields.exports->getTypes();
        // An offered type that the list does not contain has no check state to read, so the job
        // keeps its flag for it.
        for (const int id : fields.offeredExports) {
            if (listed.contains(id)) {
                job.setExportType(id, fields.exports->isChecked(id));
            }
        }
        return true;
    }
    // The sender is none of these fields. The caller can tell from false that nothing was written
    // and handle the signal itself.
    return false;
}

// --- Output file -------------------------------------------------------------

bool acceptFileName(const QString &path)
{
    // Just the last part of the path is tested; folder names may contain other characters.
    if (qvdefs::isLatin1FileName(QFileInfo(path).fileName())) {
        return true;
    }
    StandardMessages::getInstance()->showMessage(qvdefs::MESSAGE_FILENAME_NOT_LATIN1, QApplication::activeWindow());
    return false;
}

QString askSaveFile(QWidget *page, const QString &title, const QString &start, const QString &filter)
{
    const QString answer = filechooser::saveFile(page, title, start, filter);
    // A refused name looks like a cancelled dialog to the caller. That is enough, because
    // acceptFileName has already shown its message.
    if (answer.isEmpty() || !acceptFileName(answer)) {
        return QString();
    }
    return answer;
}

QString withSuffix(const QString &path, const QString &suffix)
{
    // Upper and lower case count: with the suffix ".dxf", "plan.dxf" stays as it is, while
    // "plan.DXF" becomes "plan.DXF.dxf".
    return path.endsWith(suffix, Qt::CaseSensitive) ? path : path + suffix;
}

void storeOutputFile(Element &element, ElementProcessable &job, const QString &path, QLineEdit *field)
{
    job.setOutputFile(path);
    // The element is renamed after its file, less the last suffix: "/jobs/roof.v2.dxf" gives the
    // name "roof.v2". Any name it had before is replaced.
    element.setName(QFileInfo(path).completeBaseName());
    if (field) {
        // The job already has the path, so showing it must not trigger another edit.
        EditorBlocker blocked(field);
        field->setText(path);
    }
}

bool browseOutputFile(QWidget *page, Element &element, ElementProcessable &job, const QString &title,
                      const QString &filter, const QString &suffix, QLineEdit *field)
{
    const QString answer = askSaveFile(page, title, job.getOutputFile(), filter);
    if (answer.isEmpty()) {
        return false;
    }
    // The suffix is added before storing, so that job, element name and field all refer to the
    // same final file name.
    storeOutputFile(element, job, withSuffix(answer, suffix), field);
    return true;
}

QString browseFormatFile(QWidget *page, Element &element, ElementProcessable &job, const QString &title,
                         const QString &filter, const std::function<bool(const QString &)> &known,
                         const QString &fallbackSuffix, QLineEdit *field)
{
    QString answer = askSaveFile(page, title, job.getOutputFile(), filter);
    if (answer.isEmpty()) {
        return QString();
    }
    // Without a known function the fallback suffix is always appended. Otherwise it is appended to
    // names that the function rejects, without removing what is there: "plan.abc" with ".png"
    // becomes "plan.abc.png".
    if (!known || !known(answer)) {
        answer += fallbackSuffix;
    }
    storeOutputFile(element, job, answer, field);
    // Returns the path as stored, including an added suffix, so that the caller can derive the
    // format from it.
    return answer;
}

QGridLayout *addCadSection(QVBoxLayout *layout, QWidget *contents, QExpanderWidget *&section, QWidget *&content,
                           QComboBox **unit, QComboBox **projection, QComboBox **imageType)
{
    QGridLayout *grid =
        addGridSection(layout, contents, "t_CAD", QObject::tr("CAD"), "w_cad", "gridLayout_cad", section, content);
    int row = 0;
    // The row advances only when a combo is added, so combos left out leave no gap: without a
    // unit, the projection moves up to row 0. The next free row equals the number of combos
    // requested.
    const auto addRow = [&](const QString &label, QComboBox *combo) {
        grid->addWidget(new QLabel(label, content), row, 0);
        grid->addWidget(combo, row, 1);
        ++row;
    };
    if (unit) {
        *unit = makeUnitCombo(content);
        addRow(QObject::tr("Export Unit:"), *unit);
    }
    if (projection) {
        *projection = makeProjectionCombo(content);
        addRow(QObject::tr("Projection:"), *projection);
    }
    if (imageType) {
        *imageType = makeImageTypeCombo(content);
        addRow(QObject::tr("Image file format:"), *imageType);
    }
    return grid;
}

QGridLayout *addFileSection(QVBoxLayout *layout, QWidget *contents, QExpanderWidget *&section, QWidget *&content,
                            QLineEdit *&file, QPushButton *&browse, QFileTypeSelection **exports)
{
    QGridLayout *grid = addGridSection(layout, contents, "t_file", QObject::tr("File"), "w_file", "gridLayout_file",
                                       section, content);
    grid->addWidget(new QLabel(QObject::tr("File path:"), content), 0, 0);
    file = new QLineEdit(content);
    file->setObjectName(QStringLiteral("le_file"));
    // The path is for display; it changes through the browse button, where the name is checked and
    // the suffix added.
    file->setEnabled(false);
    grid->addWidget(file, 0, 1);
    browse = new QPushButton(QObject::tr("Browse"), content);
    browse->setObjectName(QStringLiteral("pb_file"));
    grid->addWidget(browse, 0, 2);
    if (exports) {
        *exports = makeExportList(content);
        // Spans the three columns below the path. A page that wants a label beside the list moves
        // it afterwards with outlinepages::labelExportList.
        grid->addWidget(*exports, 1, 0, 1, 3);
    }
    return grid;
}

QGridLayout *addImageCadSection(QVBoxLayout *layout, QWidget *contents, QExpanderWidget *&section,
                                QWidget *&content, QComboBox *&projection, QComboBox *&imageType, QComboBox *&unit,
                                const char *const *labelNames)
{
    QGridLayout *grid =
        addGridSection(layout, contents, "t_CAD", QObject::tr("CAD"), "w_cad", "gridLayout_cad", section, content);
    // The texts, the combos array and the choice of maker inside the loop all go by the same row
    // number. A change of order has to be made in all three, and in the labelNames that callers
    // pass.
    const QString texts[3] = {QObject::tr("Projection:"), QObject::tr("Image file format:"),
                              QObject::tr("Export Unit:")};
    QComboBox **combos[3] = {&projection, &imageType, &unit};
    for (int row = 0; row < 3; ++row) {
        auto *label = new QLabel(texts[row], content);
        // The names are optional, but an array that is passed must have three entries, one per
        // row.
        if (labelNames) {
            label->setObjectName(QLatin1String(labelNames[row]));
        }
        grid->addWidget(label, row, 0);
        *combos[row] = row == 0 ? makeProjectionCombo(content)
                                : row == 1 ? makeImageTypeCombo(content) : makeUnitCombo(content);
        grid->addWidget(*combos[row], row, 1);
    }
    return grid;
}

void writeImageFormat(const std::shared_ptr<Element> &element, ElementProcessable &job, int format,
                      const std::function<void(int)> &setFormat)
{
    // A combo without a selection has the index -1, which is no format; file and element then stay
    // as they are.
    if (format < 0) {
        return;
    }
    qDebug() << "ImageType changed";
    // Format and file suffix are both changed before initElement runs, so that the element is not
    // initialised with a format that disagrees with its file name.
    setFormat(format);
    job.setOutputFile(imageOutputFile(job.getOutputFile(), format));
    ProjectManager::getInstance()->initElement(element);
}

void browseImageFile(QWidget *page, Element &element, ElementProcessable &job, QLineEdit *field,
                     const std::function<void(int)> &setFormat)
{
    // A name with an unknown suffix, or none, is stored with ".png" added: "plan" becomes
    // "plan.png".
    const QString path = browseFormatFile(
        page, element, job, QObject::tr("Save Image File"), InitQuarvind::getImageFileFilter(),
        [](const QString &chosen) { return qvdefs::imageFormatFromFileName(chosen) >= 0; },
        QStringLiteral(".png"), field);
    if (!path.isEmpty()) {
        // The format is read from the stored path rather than from the user's raw answer, so an
        // added ".png" counts as well. With a cancelled dialog or a refused name the format is
        // left alone.
        setFormat(qvdefs::imageFormatFromFileName(path));
    }
}

// --- Form rows -------------------------------------------------------------------

QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    return combo;
}

QComboBox *addComboRow(QGridLayout *grid, int row, QWidget *parent, const QString &label, QComboBox *combo)
{
    grid->addWidget(new QLabel(label, parent), row, 0);
    grid->addWidget(combo, row, 1);
    return combo;
}

QComboBox *addComboRow(QGridLayout *grid, int row, QWidget *parent, const QString &label, const char *name,
                       const QStringList &items)
{
    grid->addWidget(new QLabel(label, parent), row, 0);
    QComboBox *combo = makeCombo(parent, name, items);
    grid->addWidget(combo, row, 1);
    return combo;
}

QCheckBox *addCheckRow(QGridLayout *grid, int row, QWidget *parent, const QString &label, const char *name)
{
    grid->addWidget(new QLabel(label, parent), row, 0);
    auto *check = new QCheckBox(parent);
    check->setObjectName(QLatin1String(name));
    grid->addWidget(check, row, 1);
    return check;
}

void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        // The first widget has no predecessor and is just remembered. For a, b, c the calls are
        // (a, b) and (b, c), in that order; Qt needs the widgets to be in the same window.
        if (previous) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

// --- Colour and opacity --------------------------------------------------------

void addColourRow(QGridLayout *grid, int row, QWidget *parent, const char *buttonName, const char *opacityName,
                  QPushButton *&button, QSpinBox *&opacity)
{
    auto *label = new QLabel(QObject::tr("Color/Opacity:"), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    auto *line = new QHBoxLayout();
    button = new QPushButton(QObject::tr("Choose"), parent);
    button->setObjectName(QLatin1String(buttonName));
    // Most styles do not paint the background of a flat button until it is pressed. Filling it
    // automatically makes the palette's button colour visible, and that colour is what the button
    // is there to show.
    button->setFlat(true);
    button->setAutoFillBackground(true);
    // Keeps the Enter key in a dialog from pressing this button and opening the colour choice.
    button->setAutoDefault(false);
    opacity = new QSpinBox(parent);
    opacity->setObjectName(QLatin1String(opacityName));
    opacity->setRange(0, 100);
    opacity->setValue(100);
    opacity->setMinimumWidth(50);
    opacity->setMaximumWidth(80);
    // Typing 75 would otherwise first report 7 and apply that opacity to the colour.
    opacity->setKeyboardTracking(false);
    opacity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(button, 1);
    line->addWidget(opacity);
    line->addWidget(new QLabel(QStringLiteral("[%]"), parent));
    // A column span of -1 extends the line to the right edge of the grid, however many columns it
    // has.
    grid->addLayout(line, row, 1, 1, -1);
}

namespace {

void showColour(QPushButton *button, const QColor &colour)
{
    QPalette palette = button->palette();
    // The palette is more than decoration: shownColour reads the current colour back from it, so
    // it has to be set along with the style rule below. That rule leaves out the alpha value and
    // paints the colour opaque.
    palette.setBrush(QPalette::All, QPalette::Button, QBrush(colour, Qt::SolidPattern));
    button->setPalette(palette);
    // The themes give every push button a background of their own, which
    // would cover the palette: the button's own rule shows the colour.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(colour.name(QColor::HexRgb)));
}

} // namespace

void fillColour(QPushButton *button, QSpinBox *opacity, const QColor &colour, OpacityShown shown)
{
    EditorBlocker blocked(button, opacity);
    showColour(button, colour);
    // The two ways of showing it differ for colours that were not set in whole percent: an alpha
    // of 191/255 is 74.9 %, shown as 75 when rounded and as 74 otherwise.
    const double percent = colour.alphaF() * 100.0;
    // QColor keeps alpha in 1/65535 steps, so a percentage typed here comes
    // back up to 0.0008 below itself: truncating must not lose that point.
    opacity->setValue(shown == OpacityShown::Rounded ? int(std::lround(percent))
                                                     : int(std::floor(percent + 1e-3)));
}

QColor shownColour(const QPushButton *button)
{
    return button->palette().brush(QPalette::Active, QPalette::Button).color();
}

bool changeColour(const QObject *sender, QWidget *page, QPushButton *button, QSpinBox *opacity, QColor &chosen)
{
    QColor colour;
    if (sender == button) {
        QColorDialog dialog(page);
        // Cancelling leaves button, opacity and chosen as they were; chosen is assigned only on
        // the way to returning true.
        if (ModalAnswer::exec(dialog) != QDialog::Accepted) {
            return false;
        }
        colour = dialog.selectedColor();
        if (!colour.isValid()) {
            return false;
        }
    } else if (sender == opacity) {
        // When the opacity was edited, the colour itself is taken from the button, and only its
        // alpha is replaced below.
        colour = shownColour(button);
    } else {
        return false;
    }
    // The alpha comes from the spin box in both cases, so picking a new colour keeps the opacity:
    // with 40 in the field it becomes 0.4, whatever the dialog returned.
    colour.setAlphaF(opacity->value() / 100.0);
    showColour(button, colour);
    chosen = colour;
    return true;
}

// --- Font size -----------------------------------------------------------------

QSpinBox *makeFontSizeSpin(QWidget *parent, int start, const char *name)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // The range starts at 0, which fontOfSize raises to 1 when it makes the font.
    spin->setRange(0, 99999);
    spin->setValue(start);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return spin;
}

void fillFontSize(QSpinBox *spin, const QFont &font)
{
    EditorBlocker blocked(spin);
    // For a font whose size was set in pixels, pointSize returns -1, and the spin box limits that
    // to its minimum.
    spin->setValue(font.pointSize());
}

QFont fontOfSize(int pointSize)
{
    // A size of 0 is not a valid point size for QFont; the pages allow it
    // and store the smallest one.
    return QFont(QStringLiteral("Arial"), qMax(1, pointSize));
}

// --- Coordinates -----------------------------------------------------------------

QMetricDoubleSpinBox *makeCoordinateSpin(QWidget *parent, const char *name, double minimum, double maximum)
{
    auto *spin = new QMetricDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // Set before the limits, which QDoubleSpinBox rounds to the decimals in force when they are
    // set.
    spin->setDecimals(3);
    spin->setMinimum(minimum);
    spin->setMaximum(maximum);
    // The range would make the field as wide as a billion with decimals;
    // the pages must fit the dock's width.
    spin->setMinimumWidth(60);
    return spin;
}

void showPoint(QMetricDoubleSpinBox *x, QMetricDoubleSpinBox *y, QPointF sheetPoint, const Element &element)
{
    const QPointF shown = PropertyBase::mapToView(sheetPoint, element.getLivesProjM(), element.getProjection());
    // Both fields form one point. Without the blocker, setting x would report a change while y
    // still shows the old point, and a page answering with readPoint would store a mixture of the
    // two.
    EditorBlocker blocked(x, y);
    x->setValue(shown.x());
    y->setValue(shown.y());
}

// The counterpart of showPoint: it uses the element's motion and projection as they are now. If
// either changed after the fields were filled, the same numbers lead to a different sheet point,
// so the fields have to be filled again first.
QPointF readPoint(const QMetricDoubleSpinBox *x, const QMetricDoubleSpinBox *y, const Element &element)
{
    return PropertyBase::mapFromView(QPointF(x->value(), y->value()), element.getLivesProjM(),
                                     element.getProjection());
}

} // namespace pagepattern
