// The annotation import dialog: its form, the file choices of its four
// tabs and the dispatch of "Import" to the import of the current tab.
#include "dialogs/AnnotationImportDlg.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "dialogs/AnnotationKeys.h"
#include "elements/Element.h"
#include "elements/ElementTransform.h"
#include "widgets/FileChooser.h"
#include "mvc/MVCModelBase.h"
#include "task/PanoTask.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Upper bound for the two image count boxes. It only has to exceed every count a parser may
// return, as a spin box clamps larger values.
constexpr int kMaxImages = 10000000;

// Builds a read-only path display. The slots write to it with setText, and onTabChange and
// onImport read the path back from it, so the field itself holds the chosen path; no separate
// member does.
QLineEdit *pathField(QWidget *parent, const char *name)
{
    auto *field = named(new QLineEdit(parent), name);
    // Only the "Browse" buttons fill the path fields.
    field->setEnabled(false);
    return field;
}

// Builds a count display the user cannot edit. Its value doubles as state: onTabChange enables
// "Import" on the camera and TIMMs tabs from this number without parsing the file again.
QSpinBox *imageCountBox(QWidget *parent, const char *name)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setEnabled(false);
    box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // QSpinBox stops at 99 by default and setValue clamps silently, so without this a file with
    // 250 images would show 99.
    box->setMaximum(kMaxImages);
    return box;
}

// A tab page: a grid with a vertical spacer below it.
QGridLayout *tabGrid(QTabWidget *tabs, const char *name, const QString &text)
{
    auto *page = named(new QWidget(tabs), name);
    auto *outer = new QVBoxLayout(page);
    // The grid hangs in the page's layout, so widgets added to it later are reparented to the
    // page, whatever parent they were created with.
    auto *grid = new QGridLayout();
    outer->addLayout(grid);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // addTab appends, so the order of the tabGrid calls in buildForm decides each tab's index.
    // That order has to match enum Tab, which onTabChange and onImport switch on.
    tabs->addTab(page, text);
    return grid;
}

} // namespace

// Builds the widgets, wires them and fills the two type lists. buildForm has to run first: the
// widget pointers are null until then, and both the connects and the list setup use them.
AnnotationImportDlg::AnnotationImportDlg(QWidget *parent) : QDialog(parent)
{
    buildForm();

    connect(pb_import, &QPushButton::pressed, this, &AnnotationImportDlg::onImport);
    // "Abort" shares the slot with "Import"; onImport tells them apart by sender().
    connect(pb_abort, &QPushButton::pressed, this, &AnnotationImportDlg::onImport);
    connect(pb_file_QVP, &QPushButton::pressed, this, &AnnotationImportDlg::onImportQVP);
    connect(pb_file_dwg, &QPushButton::pressed, this, &AnnotationImportDlg::onImportDwg);
    connect(pb_file_Brevask, &QPushButton::pressed, this, &AnnotationImportDlg::onImportBrevask);
    connect(pb_file_TIMMs, &QPushButton::pressed, this, &AnnotationImportDlg::onImportTIMMs);
    // Both TIMMs buttons lead to one slot, because a change of either path calls for a new image
    // count.
    connect(pb_imgpath_TIMMs, &QPushButton::pressed, this, &AnnotationImportDlg::onImportTIMMs);
    // Connected only after buildForm has selected its start tab, so onTabChange does not run
    // during construction.
    connect(tab_import, &QTabWidget::currentChanged, this, &AnnotationImportDlg::onTabChange);

    // QT_TR_NOOP only marks the literals for the translation tools; the translation itself happens
    // in tr(row.text) below. A new importable type needs just a row here, since parseQVP filters
    // by the codes collected from this table.
    const struct {
        const char *text;
        int type;
    } elementRows[] = {
        {QT_TR_NOOP("Layout & Section"), qvdefs::TYPE_SECTION},
        {QT_TR_NOOP("Merger"), qvdefs::TYPE_MERGER},
        {QT_TR_NOOP("Web export"), qvdefs::TYPE_WEB},
        {QT_TR_NOOP("Meshes"), qvdefs::TYPE_MESH},
        {QT_TR_NOOP("Volumes"), qvdefs::TYPE_VOLUME},
        {QT_TR_NOOP("Cylindrical Section"), qvdefs::TYPE_CYLINDRICALSECTION},
        {QT_TR_NOOP("Polygonal Section"), qvdefs::TYPE_POLYSECTION},
        {QT_TR_NOOP("Curved Section"), qvdefs::TYPE_CURVESECTION},
        {QT_TR_NOOP("Vectorizer"), qvdefs::TYPE_VECTORIZERGROUP},
        {QT_TR_NOOP("3D-Points"), qvdefs::TYPE_HEIGHTPOINT},
        {QT_TR_NOOP("Distance"), qvdefs::TYPE_DIST},
        {QT_TR_NOOP("Area"), qvdefs::TYPE_AREA},
        {QT_TR_NOOP("Angles"), qvdefs::TYPE_ANGLE},
        {QT_TR_NOOP("Text"), qvdefs::TYPE_TEXT},
        {QT_TR_NOOP("PhotoMatch"), qvdefs::TYPE_PHOTOMATCH},
        {QT_TR_NOOP("Cloud Export"), qvdefs::TYPE_CLOUDEXPORT},
        {QT_TR_NOOP("Align Tool"), qvdefs::TYPE_TRANSFORM},
    };
    cb_types_QVP->setDisplayText(tr("Element types"));
    for (const auto &row : elementRows) {
        // count() is read before addItem, so it is the row the new entry is about to get: "Layout
        // & Section" is stored under 0, "Merger" under 1. Swapping the two lines would shift every
        // key by one.
        elementTypes.insert(cb_types_QVP->count(), row.type);
        cb_types_QVP->addItem(tr(row.text), true);
    }
    cb_types_DWG->setDisplayText(tr("Element types"));
    // Same pairing as above: row 0 stands for height points and row 1 for vector lines. parseDWG
    // walks this map in key order, so points are imported before lines.
    cadTypes.insert(cb_types_DWG->count(), qvdefs::TYPE_HEIGHTPOINT);
    cb_types_DWG->addItem(tr("3D Points"), true);
    cadTypes.insert(cb_types_DWG->count(), qvdefs::TYPE_VECLINE);
    cb_types_DWG->addItem(tr("Vectorlines"), true);
}

AnnotationImportDlg::~AnnotationImportDlg() = default;

// Creates the widgets and layouts and assigns the member pointers. It connects nothing; the
// constructor does that afterwards.
void AnnotationImportDlg::buildForm()
{
    setObjectName(QStringLiteral("AnnotationImportForm"));
    // The element and CAD imports run processEvents while they work. Being modal keeps the main
    // window from taking user input in the meantime.
    setModal(true);
    resize(761, 305);
    setWindowTitle(tr("Import Elements from other project"));

    auto *outer = new QVBoxLayout(this);
    tab_import = named(new QTabWidget(this), "tab_import");
    outer->addWidget(tab_import);

    // The first tabGrid call makes index 0, TAB_PROJECT; the three further calls follow the enum.
    // The variable grid is reused, so each block of addWidget calls fills the tab created just
    // above it.
    QGridLayout *grid = tabGrid(tab_import, "t_importElements", tr("Import Elements"));
    grid->addWidget(named(new QLabel(tr("File:")), "label_7"), 1, 0);
    grid->addWidget(le_fpath_QVP = pathField(this, "le_fpath_QVP"), 1, 1);
    grid->addWidget(pb_file_QVP = named(new QPushButton(tr("Browse")), "pb_file_QVP"), 1, 2);
    grid->addWidget(named(new QLabel(tr("Types:")), "label"), 3, 0);
    grid->addWidget(cb_types_QVP = named(new QMultiComboBox(this), "cb_types_QVP"), 3, 1);
    cb_types_QVP->setMinimumWidth(220);

    grid = tabGrid(tab_import, "t_importDwg", tr("Import CAD"));
    grid->addWidget(named(new QLabel(tr("File:")), "label_12"), 1, 0);
    grid->addWidget(le_fpath_dwg = pathField(this, "le_fpath_dwg"), 1, 1);
    grid->addWidget(pb_file_dwg = named(new QPushButton(tr("Browse")), "pb_file_dwg"), 1, 2);
    grid->addWidget(named(new QLabel(tr("Types:")), "label_10"), 3, 0);
    grid->addWidget(cb_types_DWG = named(new QMultiComboBox(this), "cb_types_DWG"), 3, 1);
    cb_types_DWG->setMinimumWidth(220);

    grid = tabGrid(tab_import, "t_importBrevask", tr("Import Brevask"));
    grid->addWidget(named(new QLabel(tr("File:")), "label_8"), 1, 0);
    grid->addWidget(le_fpath_Brevask = pathField(this, "le_fpath_Brevask"), 1, 1);
    grid->addWidget(pb_file_Brevask = named(new QPushButton(tr("Browse")), "pb_file_Brevask"), 1, 2);
    grid->addWidget(named(new QLabel(tr("Images:")), "label_4"), 2, 0);
    grid->addWidget(sp_imagesNumBrevask = imageCountBox(this, "sp_imagesNumBrevask"), 2, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("[#]")), "label_5"), 2, 2);
    grid->addWidget(cb_copyImagesBrevask = named(new QCheckBox(tr("Copy images into project")), "cb_copyImagesBrevask"),
                    3, 1);

    grid = tabGrid(tab_import, "t_importTIMMs", tr("Import TIMMs"));
    grid->addWidget(named(new QLabel(tr("Area file:")), "label_11"), 1, 0);
    grid->addWidget(le_fpath_TIMMs = pathField(this, "le_fpath_TIMMs"), 1, 1);
    grid->addWidget(pb_file_TIMMs = named(new QPushButton(tr("Browse")), "pb_file_TIMMs"), 1, 2);
    grid->addWidget(named(new QLabel(tr("Image folder:")), "label_9"), 2, 0);
    grid->addWidget(le_imgpath_TIMMs = pathField(this, "le_imgpath_TIMMs"), 2, 1);
    grid->addWidget(pb_imgpath_TIMMs = named(new QPushButton(tr("Browse")), "pb_imgpath_TIMMs"), 2, 2);
    grid->addWidget(named(new QLabel(tr("Images:")), "label_2"), 3, 0);
    grid->addWidget(sp_imagesNumTIMMs = imageCountBox(this, "sp_imagesNumTIMMs"), 3, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("[#]")), "label_3"), 3, 2);
    grid->addWidget(cb_copyImagesTIMMs = named(new QCheckBox(tr("Copy images into project")), "cb_copyImagesTIMMs"), 4,
                    1);

    auto *buttons = new QHBoxLayout();
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(pb_import = named(new QPushButton(tr("Import")), "pb_import"));
    buttons->addWidget(pb_abort = named(new QPushButton(tr("Abort")), "pb_abort"));
    outer->addLayout(buttons);
    // Nothing is chosen yet. From here on the file slots and onTabChange decide when the button
    // becomes available.
    pb_import->setEnabled(false);

    // Each setTabOrder call places its second widget right after its first, so the calls form a
    // chain in which each one starts at the widget the previous one placed. A widget inserted into
    // the chain needs both neighbouring calls adapted. The disabled path fields at the end are
    // skipped by keyboard focus.
    setTabOrder(tab_import, pb_file_QVP);
    setTabOrder(pb_file_QVP, cb_types_QVP);
    setTabOrder(cb_types_QVP, pb_file_Brevask);
    setTabOrder(pb_file_Brevask, pb_file_TIMMs);
    setTabOrder(pb_file_TIMMs, pb_imgpath_TIMMs);
    setTabOrder(pb_imgpath_TIMMs, pb_import);
    setTabOrder(pb_import, pb_abort);
    setTabOrder(pb_abort, le_imgpath_TIMMs);
    setTabOrder(le_imgpath_TIMMs, le_fpath_TIMMs);
    setTabOrder(le_fpath_TIMMs, le_fpath_Brevask);
    setTabOrder(le_fpath_Brevask, le_fpath_QVP);

    // The form opens on the camera tab; the main window switches to the
    // first one right after construction.
    const QSignalBlocker block(tab_import);
    // The blocker only silences the tab widget's own currentChanged signal; the page still
    // switches.
    tab_import->setCurrentIndex(TAB_CAMERA);
}

// QMap iterates in ascending key order, which is what makes the result follow the rows of the
// list.
QList<int> AnnotationImportDlg::checkedTypes(QMultiComboBox *box, const QMap<int, int> &types)
{
    QList<int> out;
    for (auto it = types.constBegin(); it != types.constEnd(); ++it) {
        if (box->itemCheckState(it.key()).toBool()) {
            out << it.value();
        }
    }
    return out;
}

// Returns an empty string on cancel and then leaves the stored folder alone. For
// "/data/jobs/a.qvp" it stores "/data/jobs". The file slots write the result into their field even
// when it is empty, so a cancelled dialog also discards the earlier choice.
QString AnnotationImportDlg::chooseFile(const QString &caption, const QString &filter)
{
    auto config = ConfigFileHandler::getInstance();
    const QString folder = config->getQString(kQvpPathKey, QString());
    const QString file = filechooser::openFile(QApplication::activeWindow(), caption, folder, filter);
    if (!file.isEmpty()) {
        config->setQString(kQvpPathKey, QFileInfo(file).path());
    }
    return file;
}

// Judges the path only: an existing file whose name does not end in ".dwg", in upper or lower
// case. Any other suffix passes, and whether the content is a drawing shows only when parseDWG
// reads it.
bool AnnotationImportDlg::readableDrawing(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return false;
    }
    // The converter reads DXF; DWG drawings have to be saved as DXF first.
    if (path.endsWith(QLatin1String(".dwg"), Qt::CaseInsensitive)) {
        qWarning().noquote() << QStringLiteral("DWG drawings cannot be read, save the drawing as DXF: ") + path;
        return false;
    }
    return true;
}

void AnnotationImportDlg::onImportQVP()
{
    // sender() is null when the slot is called directly, so the file dialog opens only for a press
    // of this button. The other file slots guard themselves the same way.
    if (sender() != pb_file_QVP) {
        return;
    }
    const QString filter = tr("All supported") + QStringLiteral(" (") + QStringLiteral("*.qvp") + QStringLiteral(")") +
                           QStringLiteral(";; QVP file (*.qvp)");
    const QString file = chooseFile(tr("Open %1 project file").arg(QCoreApplication::applicationName()), filter);
    le_fpath_QVP->clear();
    le_fpath_QVP->setText(file);
    // A cancelled dialog gives an empty path and turns the button off, even if a file had been
    // chosen before.
    pb_import->setEnabled(!file.isEmpty());
}

void AnnotationImportDlg::onImportDwg()
{
    if (sender() != pb_file_dwg) {
        return;
    }
    const QString filter = tr("All supported") + QStringLiteral(" (*.dwg") + QStringLiteral(" ") +
                           QStringLiteral("*.dxf)") + QStringLiteral(";; Binary Drawing file (*.dwg)") +
                           QStringLiteral(";; Drawing Exchange Format (*.dxf)");
    const QString file = chooseFile(tr("Open %1 file").arg(QCoreApplication::applicationName()), filter);
    le_fpath_dwg->clear();
    le_fpath_dwg->setText(file);
    // The filter also lists DWG files. Such a choice stays visible in the field, but
    // readableDrawing logs the reason and "Import" stays disabled.
    pb_import->setEnabled(!file.isEmpty() && readableDrawing(file));
}

void AnnotationImportDlg::onImportBrevask()
{
    if (sender() != pb_file_Brevask) {
        return;
    }
    const QString filter = tr("All supported") + QStringLiteral(" (") + QStringLiteral("*.xml") + QStringLiteral(")") +
                           QStringLiteral(";; Brevask camera file (*.xml)");
    const QString file = chooseFile(tr("Open %1 file").arg(QCoreApplication::applicationName()), filter);
    le_fpath_Brevask->clear();
    le_fpath_Brevask->setText(file);
    // Called with false, the parser serves here only to get the number of images; onImport calls
    // it again with true to import them. An empty path is not parsed and counts as 0.
    const int count = file.isEmpty() ? 0 : PanoTask::parseBrevaskPanoXML(file, false, false);
    sp_imagesNumBrevask->setValue(count);
    pb_import->setEnabled(count > 0);
}

// Handles both TIMMs buttons. Whichever path changed, the image count is taken again from both
// fields, so the order in which the user picks them does not matter.
void AnnotationImportDlg::onImportTIMMs()
{
    QObject *origin = sender();
    if (origin == pb_file_TIMMs) {
        const QString filter = tr("All supported") + QStringLiteral(" (") + QStringLiteral("*.txt") +
                               QStringLiteral(")") + QStringLiteral(";; TIMMs area file (*.txt)");
        const QString file = chooseFile(tr("Open TIMMs file"), filter);
        le_fpath_TIMMs->clear();
        le_fpath_TIMMs->setText(file);
    } else if (origin == pb_imgpath_TIMMs) {
        // The folder dialog starts in the stored folder but, unlike chooseFile, does not store the
        // chosen one.
        const QString folder = filechooser::openFolder(
            QApplication::activeWindow(), tr("Choose the image folder"),
            ConfigFileHandler::getInstance()->getQString(kQvpPathKey, QString()));
        le_imgpath_TIMMs->clear();
        le_imgpath_TIMMs->setText(folder);
    } else {
        return;
    }
    const QString area = le_fpath_TIMMs->text();
    // The area file is the one that matters for the count: with only an image folder chosen the
    // result is 0 and "Import" stays disabled.
    const int count = area.isEmpty() ? 0 : PanoTask::parseTIMMSPanoTXT(area, le_imgpath_TIMMs->text(), false, false);
    sp_imagesNumTIMMs->setValue(count);
    pb_import->setEnabled(count > 0);
}

// Runs on a tab click and can also be called directly with an index. The single "Import" button
// serves all tabs, so its state is worked out anew from the fields of the tab now shown.
void AnnotationImportDlg::onTabChange(int index)
{
    {
        // On a direct call setCurrentIndex really changes the tab, and its signal would enter this
        // slot a second time. After a click the index is already current and the call changes
        // nothing.
        const QSignalBlocker block(tab_import);
        tab_import->setCurrentIndex(index);
    }
    qDebug().noquote() << QStringLiteral("Tab: ") + tab_import->tabText(tab_import->currentIndex());
    bool enable = false;
    // Uses the widget's own index, not the argument, as QTabWidget ignores an index out of range.
    // Example: with 12 images counted on the camera tab, changing to an empty CAD tab disables the
    // button, and returning enables it again.
    switch (tab_import->currentIndex()) {
    case TAB_PROJECT:
        enable = QFileInfo(le_fpath_QVP->text()).isFile();
        break;
    case TAB_CAD:
        enable = readableDrawing(le_fpath_dwg->text());
        break;
    case TAB_CAMERA:
        enable = sp_imagesNumBrevask->value() > 0;
        break;
    case TAB_TIMMS:
        enable = sp_imagesNumTIMMs->value() > 0;
        break;
    default:
        break;
    }
    pb_import->setEnabled(enable);
}

// Runs the import of the current tab and closes the dialog with its result. The paths come from
// the fields, so the slot relies on the button having been enabled only for a usable choice.
void AnnotationImportDlg::onImport()
{
    QObject *origin = sender();
    if (origin == pb_abort) {
        done(1);
        return;
    }
    if (origin != pb_import) {
        return;
    }
    // Disabled before the work starts: the element and CAD imports run processEvents, which could
    // otherwise deliver another press into this slot.
    pb_import->setEnabled(false);
    int result = 0;
    bool panoramas = false;
    switch (tab_import->currentIndex()) {
    case TAB_PROJECT:
        result = parseQVP(le_fpath_QVP->text());
        break;
    case TAB_CAD:
        qDebug().noquote() << QStringLiteral("The import is: ") + le_fpath_dwg->text();
        result = parseDWG(le_fpath_dwg->text());
        break;
    case TAB_CAMERA:
        // The flag true makes this the real import, in contrast to the counting call in
        // onImportBrevask; the check box decides about copying the images.
        result = PanoTask::parseBrevaskPanoXML(le_fpath_Brevask->text(), true, cb_copyImagesBrevask->isChecked());
        panoramas = true;
        break;
    case TAB_TIMMS:
        result = PanoTask::parseTIMMSPanoTXT(le_fpath_TIMMs->text(), le_imgpath_TIMMs->text(), true,
                                             cb_copyImagesTIMMs->isChecked());
        panoramas = true;
        break;
    default:
        break;
    }
    // The views show the new virtual panoramas. Only the panorama imports
    // change them; asking for the group elsewhere would create an empty one.
    auto manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    if (panoramas && result > 0 && model) {
        if (const auto group = manager->getVirtualScans()) {
            model->updateElements(group->getChildren(qvdefs::TYPE_SCAN, false), false);
        }
    }
    // The dialog closes even when nothing was imported. The result is the import's return value,
    // not an accept or reject code: the project and CAD tabs give 0 after success too, the
    // panorama tabs what their parser returned.
    done(result);
}
