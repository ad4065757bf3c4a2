/*
 * Creates a project from scan files in three steps. onImport analyses the chosen files and sets
 * the options from the result, onOutput takes the project name and arms startTimer, and onStart
 * creates the project and hands the scans to importHelper. The helper reports back through
 * onFinished, while aborting, rejecting and closing all go through stopImport. The steps share
 * scanFiles, projectFile and scanIndexFiles, and projectCreated decides whether stopping deletes
 * the project. The dialog result is 0 or 3 after success, 1 when stopped, 2 on failure and 4 for
 * pb_advanced.
 */
#include "import/ImportDlg.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "StatisticsHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/BlockSizes.h"
#include "defs/Constants.h"
#include "defs/Styles.h"
#include "defs/Units.h"
#include "expander/QExpanderWidget.h"
#include "import/ImportConstants.h"
#include "import/ImportHelper.h"
#include "index/ZRDx.h"
#include "layout/KvoFileHandler.h"
#include "widgets/FileChooser.h"
#include "MainWindowServices.h"
#include "import/NewProjectFile.h"
#include "matrix/MatMetaType.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"
#include "platform/NetworkDrive.h"
#include "platform/TaskbarProgress.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ScanSource.h"
#include "settings/ConfigSave.h"
#include "source/ScanSourceProperties.h"
#include "task/LayoutTask.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCodec>
#include <QTimer>

namespace {

// Scan-source types with their own file-name rules.
constexpr int kSourceLatin1Only = 4;
// For these types a single character above 0x7F anywhere in the path is refused. Type 4 is less
// strict: "Köln" passes there, since Latin-1 has the letter, but not here.
constexpr int kSourcesAsciiOnly[] = {8, 13, 16, 17};

const QString kStyleOk = QStringLiteral("QLineEdit{color: #F0F0F0; border: 1px solid #1e1e1e; border-radius: 5;}");
const QString kStyleBad = QStringLiteral("QLineEdit{color: #F0F0F0; border: 1px solid red; border-radius: 5;}");
const QString kStyleMatch = QStringLiteral("QLineEdit{color: #F0F0F0; border: 1px solid green; border-radius: 5;}");
const QString kLabelBad = QStringLiteral("QLabel{color: red; border: 1px solid red; border-radius: 5;}");
const QString kLabelMatch = QStringLiteral("QLabel{color: green; border: 1px solid green; border-radius: 5;}");

void showMessage(int code, QWidget *parent)
{
    StandardMessages::getInstance()->showMessage(code, parent);
}

// A missing codec counts as not encodable.
bool latin1Encodable(const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("latin1");
    return codec && codec->canEncode(text);
}

// Looks at the first entry alone and deletes it only if it has the ending of a generated
// workspace; scans under other names stay on disk. Both the successful end and stopImport call it.
void removeGeneratedWorkspace(const QStringList &scanFiles)
{
    if (!scanFiles.isEmpty() && scanFiles.first().endsWith(kGeneratedWorkspace)) {
        QFile::remove(scanFiles.first());
    }
}

} // namespace

ImportDlg::ImportDlg(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinimizeButtonHint);

    importHelper = std::make_shared<ImportHelper>();
    auto config = ConfigFileHandler::getInstance();
    importHelper->scanSourceProperties->insert(QStringLiteral("ssp_maxerror"),
                                               config->getDouble(QStringLiteral("ZRDMaxError"), 0.0005));
    importHelper->maxParallelImports =
        int(config->getLong(QStringLiteral("Import_ZRDConvertRestriction"), 48));
    // The destructor undoes both this link and the connection below, because the helper is held by
    // a shared_ptr and may outlive the dialog.
    CStatusAdapter::link(this, importHelper.get());
    connect(importHelper.get(), &ImportHelper::finished, this, &ImportDlg::onFinished);

    setWindowTitle(tr("Create new %1 project").arg(QCoreApplication::applicationName()));
    ui.progressBar->setStyleSheet(qvdefs::ProgressBarStyle);
    ui.progressBar->setEnabled(false);
    ui.tb_advanced->setWidget(ui.w_advanced);
    ui.tb_advanced->setEnabled(false);
    // An expander starts expanded, so this is a real change and hides w_advanced, which was
    // attached just before.
    ui.tb_advanced->setExpanded(false);
    ui.w_advanced->setEnabled(false);
    ui.cb_maxerror->setCurrentIndex(2);
    ui.cb_cubesize->setCurrentIndex(1);
    ui.cb_scanPositions->setDisplayText(tr("Select scanner positions"));
    ui.pb_project->setEnabled(false);
    ui.pb_start->hide();
    ui.cb_scansregistered->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(ui.w_mesh), static_cast<QWidget *>(ui.w_zf),
                       static_cast<QWidget *>(ui.w_las), static_cast<QWidget *>(ui.cb_ptx_orderRowCol),
                       static_cast<QWidget *>(ui.l_ptx_order), static_cast<QWidget *>(ui.w_riegl),
                       static_cast<QWidget *>(ui.w_ordered), static_cast<QWidget *>(ui.w_cube)}) {
        w->hide();
    }
    ui.label_pw_interaction->setEnabled(false);
    ui.l_pw->setEchoMode(QLineEdit::Password);
    ui.l_pw_valid_check->setEchoMode(QLineEdit::Password);
    ui.l_pw_valid_check->setEnabled(false);

    // The connections follow the initial values above, so setting those does not run onAdvanced.
    // Several controls share that slot, which tells them apart by sender().
    connect(ui.l_pw, &QLineEdit::textEdited, this, &ImportDlg::onAdvanced);
    connect(ui.l_pw, &QLineEdit::editingFinished, this, &ImportDlg::checkPassword);
    connect(ui.l_pw_valid_check, &QLineEdit::editingFinished, this, &ImportDlg::checkPassword);
    connect(ui.tb_advanced, &QExpanderWidget::expanderChanged, this, &ImportDlg::onAdvanced);
    connect(ui.cb_scanPositions, &QMultiComboBox::itemChanged, this, &ImportDlg::onAdvanced);
    connect(ui.cb_projectType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ImportDlg::onAdvanced);
    connect(ui.pb_ws, &QPushButton::pressed, this, &ImportDlg::onImport);
    connect(ui.pb_project, &QPushButton::pressed, this, &ImportDlg::onOutput);
    connect(ui.pb_start, &QPushButton::pressed, this, &ImportDlg::onStart);
    connect(ui.pb_advanced, &QPushButton::pressed, this, &ImportDlg::onAdvanced);

    // onOutput starts this timer, and onStart follows 100 ms later without another click. It must
    // fire once only, since a second onStart during a running import means abort.
    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    startTimer->setInterval(100);
    connect(startTimer, &QTimer::timeout, this, &ImportDlg::onStart);

    setMinimumWidth(500);
    updateGeometry();
    adjustSize();
}

ImportDlg::~ImportDlg()
{
    if (importHelper) {
        CStatusAdapter::unlink(this, importHelper.get());
        disconnect(importHelper.get(), &ImportHelper::finished, this, &ImportDlg::onFinished);
    }
    // Progress 0 hides the taskbar display, which comes from the main window's services and would
    // otherwise remain after the dialog is gone.
    SetProgressStatus(QString(), 0, 0);
}

// Stores the values in the adapter first and displays what it then reports, not the raw arguments.
// The qualified call is needed: a plain setStatus would call this method again.
void ImportDlg::setStatus(QString text, float progress, float maximum)
{
    CStatusAdapter::setStatus(text, progress, maximum);
    QString shown;
    float p = 0;
    float m = 0;
    CStatusAdapter::getStatus(shown, p, m);
    SetProgressStatus(shown, p, m);
}

// "/scans/hall_generatedByQuarvind.fws" gives "hall.qvp". completeBaseName cuts at the last dot
// only, so "site.v2.e57" gives "site.v2.qvp". No files, or nothing left after the removal, gives
// "Project.qvp".
QString ImportDlg::proposedProjectName(const QStringList &scanFiles)
{
    if (scanFiles.isEmpty()) {
        return QStringLiteral("Project.qvp");
    }
    QString base = QFileInfo(scanFiles.first()).completeBaseName();
    base.remove(QStringLiteral("_generatedByQuarvind"));
    if (base.isEmpty()) {
        base = QStringLiteral("Project");
    }
    return base + QStringLiteral(".qvp");
}

// Divides the scale by the number of units in a metre: if a metre is 1000 units, scale 2 gives
// 0.002. A result of 0 from the conversion leaves the scale undivided.
double ImportDlg::unitMultiplier(double scale, int unitIndex)
{
    const double perMetre = qvdefs::meter2Unit(1.0, static_cast<qvdefs::UNITS>(unitIndex), 1);
    return perMetre != 0 ? scale / perMetre : scale;
}

// Until a file is chosen and a network drive is confirmed, returning leaves the earlier selection
// in place. After that the new files replace it, and a failed analysis ends with no scans
// selected.
void ImportDlg::onImport()
{
    auto config = ConfigFileHandler::getInstance();
    auto plugins = ScanReaderPlugInManager::getInstance();
    const QString filter = plugins->getImportFilter();
    QString folder = config->getQString(QStringLiteral("ScanSourcePath"), QString());
    if (!ui.l_ws->text().isEmpty()) {
        folder = ui.l_ws->text();
    }
    const QStringList chosen = filechooser::openFiles(this, tr("Open"), folder, filter);
    if (chosen.isEmpty()) {
        return;
    }
    const QString first = chosen.first();
    if (qvplatform::isOnNetworkDrive(first)) {
        auto messages = StandardMessages::getInstance();
        messages->showMessage(kMessageNetworkDrive, QApplication::activeWindow());
        if (messages->finalize(kMessageNetworkDrive) != kAnswerYes) {
            return;
        }
    }
    // Read again for each selection, so a setting changed while the dialog is open takes effect.
    importHelper->maxParallelImports = int(config->getLong(QStringLiteral("Import_ZRDConvertRestriction"), 48));

    ui.pb_advanced->setEnabled(false);
    scanFiles = chosen;
    standardLayoutFiles.clear();
    ui.le_output->clear();
    config->setQString(QStringLiteral("ScanSourcePath"), QFileInfo(first).absolutePath());
    ui.l_ws->setText(chosen.size() == 1 ? first : tr("Multiple files"));

    ui.pb_ws->setEnabled(false);
    // A maximum of 0 turns the bar into a busy indicator; it is set back to 1 after the analysis.
    ui.progressBar->setMaximum(0);
    ui.progressBar->setValue(0);
    ui.progressBar->setFormat(tr("Analyzing ... please wait"));

    // Failures are collected here instead of returning, because the code after the analysis has to
    // release the scan source and enable the controls again in either case.
    bool ok = true;
    std::shared_ptr<LayoutTask> task = LayoutTask::instance();
    if (task->isRunning()) {
        showMessage(kMessageBusy, this);
        ok = false;
    }
    const QRegularExpression nonAscii(QStringLiteral("[^\\x{0000}-\\x{007F}]"));
    // One unsuitable file rejects the whole selection, but the loop goes on and checks the others
    // too.
    for (const QString &file : qAsConst(scanFiles)) {
        const std::shared_ptr<ScanSource> reader = plugins->getScanSource(QFileInfo(file).suffix().toLower());
        if (!reader) {
            // A typed name with a suffix no reader takes: nothing can be
            // determined from it.
            qDebug() << "ImportDlg::onImport" << " No reader for " << file;
            ok = false;
            continue;
        }
        const int type = reader->getType();
        if (type == kSourceLatin1Only && !latin1Encodable(file)) {
            showMessage(kMessageNotAscii, this);
            ok = false;
        } else if (std::find(std::begin(kSourcesAsciiOnly), std::end(kSourcesAsciiOnly), type) !=
                       std::end(kSourcesAsciiOnly) &&
                   file.contains(nonAscii)) {
            showMessage(kMessageNotAscii, this);
            ok = false;
        }
    }

    if (ok) {
        ok = importHelper->setUpScans(scanFiles);
        if (ok) {
            std::shared_ptr<ScanSource> source = task->getScanSource();
            if (source) {
                const QRectF area = source->getScansBoundingRect();
                // This is a notice only: an extent above 1000 in either direction does not stop
                // the import.
                if (area.width() > 1000 || area.height() > 1000) {
                    showMessage(kMessageWideArea, this);
                }
                const int type = source->getProjectType();
                // The type comes from the scan source and is used only if the box has an entry for
                // it.
                if (type >= 0 && type < ui.cb_projectType->count()) {
                    ui.cb_projectType->setCurrentIndex(type);
                }
                // Called directly because setCurrentIndex emits nothing when the index stays the
                // same, and the presets would then not be applied.
                onChangeProjectType(ui.cb_projectType->currentIndex());
            }
        }
    }
    task->releaseScanSource();
    if (!ok) {
        // The helper keeps the scans of an earlier analysis when this one
        // fails; they belong to other files, so none stays selected.
        importHelper->scanList.clear();
        importHelper->scanPositions.clear();
        QSignalBlocker block(ui.cb_scanPositions);
        ui.cb_scanPositions->clear();
    }

    ui.progressBar->setMaximum(1);
    ui.progressBar->setValue(0);
    ui.progressBar->setFormat(QString());
    ui.pb_ws->setEnabled(true);
    // A password waits for its confirmation before the project can be named.
    const QString password = ui.l_pw->text();
    // Repeats the rule of checkPassword, so that choosing new files does not let an unconfirmed
    // password through: "abcd" needs "abcd" in the second field, and no password needs nothing.
    ui.pb_project->setEnabled(password.isEmpty() ||
                              (password.size() >= 4 && password == ui.l_pw_valid_check->text()));
    ui.cb_projectType->setEnabled(true);
    ui.tb_advanced->setEnabled(true);
    ui.w_advanced->setEnabled(true);

    if (!ok) {
        if (first.endsWith(QLatin1String(".lsproj"))) {
            showMessage(kMessageLsprojUnreadable, this);
        } else if (first.endsWith(QLatin1String(".fws"))) {
            showMessage(kMessageFwsUnreadable, this);
        } else {
            showMessage(kMessageScansUnreadable, this);
        }
        return;
    }

    // The first file alone decides which options appear, even when several files were chosen. The
    // lower-cased copy makes ".E57" and ".e57" equal.
    const QString lower = first.toLower();
    const bool origin = importHelper->originAvailable;
    const auto endsWith = [&lower](std::initializer_list<const char *> suffixes) {
        for (const char *s : suffixes) {
            if (lower.endsWith(QLatin1String(s))) {
                return true;
            }
        }
        return false;
    };
    const bool ptx = endsWith({".ptx"});
    ui.w_mesh->setVisible(endsWith({".dae", ".3ds", ".ifc", ".ply", ".stl"}));
    ui.w_zf->setVisible(endsWith({".zfs", ".zfprj"}));
    ui.w_las->setVisible(endsWith({".las", ".laz"}));
    ui.l_ptx_order->setVisible(ptx);
    ui.cb_ptx_orderRowCol->setVisible(ptx);
    // The cube options appear for ".ptx" in any case, and for other files only when no origin is
    // available.
    ui.w_cube->setVisible(ptx || !origin);
    ui.w_ordered->setVisible(endsWith({".e57"}) && origin);
    ui.cb_scansregistered->setEnabled(origin);
    if (endsWith({".zrdx"})) {
        // For a ".zrdx" the index itself knows whether the scans are registered, so the user can't
        // change the box. If the index can't be read, the box keeps its tick.
        ui.cb_scansregistered->setEnabled(false);
        zrd::ZRDx index;
        if (index.readZRDxXMLFile(first)) {
            ui.cb_scansregistered->setChecked(index.isRegistered());
        }
    }
    ui.w_riegl->setVisible(endsWith({".rsp"}));
    ui.cb_cubesize->setEnabled(!origin);
    ui.sb_importsingledist->setValue(
        config->getDouble(QStringLiteral("Import_SinglePointFilterDistance"), 0.5));
    if (ptx) {
        // Replaces the configured distance set just above, so the order of the two calls matters.
        ui.sb_importsingledist->setValue(0);
    }
    {
        // Filling the box must not reach onAdvanced, which would rebuild scanList from the
        // half-filled box while this loop still reads it for the check marks.
        QSignalBlocker block(ui.cb_scanPositions);
        ui.cb_scanPositions->clear();
        for (auto it = importHelper->scanPositions.cbegin(); it != importHelper->scanPositions.cend(); ++it) {
            ui.cb_scanPositions->addItem(it.key(), importHelper->scanList.contains(it.value()));
        }
    }
    const std::shared_ptr<ScanSource> reader = plugins->getScanSource(QFileInfo(first).suffix().toLower());
    // Unit entry 2 is chosen for the source type in millimetres, entry 0 for the others and when
    // no reader is found.
    ui.cb_unit->setCurrentIndex(reader && reader->getType() == kSourceMillimetre ? 2 : 0);
    adjustSize();
}

// Each pair holds the entry for cb_maxerror and then for cb_cubesize: type 1 selects entries 3 and
// 2. Types outside the six pairs change nothing.
void ImportDlg::onChangeProjectType(int type)
{
    static const int presets[][2] = {{0, 0}, {3, 2}, {5, 4}, {6, 5}, {3, 3}, {3, 4}};
    if (type < 0 || type >= int(sizeof(presets) / sizeof(presets[0]))) {
        return;
    }
    QSignalBlocker blockError(ui.cb_maxerror);
    QSignalBlocker blockCube(ui.cb_cubesize);
    ui.cb_maxerror->setCurrentIndex(presets[type][0]);
    ui.cb_cubesize->setCurrentIndex(presets[type][1]);
    if (type == QvpFileHandler::PROJECT_BREVASK) {
        ui.sp_las_maxintensity->setValue(255);
        ui.sp_las_maxcolor->setValue(255);
    }
}

// Works only as a slot: called directly, sender() does not name one of these controls and no
// branch is taken.
void ImportDlg::onAdvanced()
{
    QObject *from = sender();
    if (from == ui.pb_advanced) {
        done(4);
    } else if (from == ui.tb_advanced) {
        QRect frame = geometry();
        // Shrinks the dialog to a height of 20 (top to top + 19) before adjustSize, so that it
        // also gets smaller when the section is folded.
        frame.setBottom(frame.top() + 19);
        setGeometry(frame);
        adjustSize();
    } else if (from == ui.cb_scanPositions) {
        // Rebuilt from the check marks on every change. The row text is the key in scanPositions,
        // so it has to match the key the row was added with.
        importHelper->scanList.clear();
        for (int row = 0; row < ui.cb_scanPositions->count(); ++row) {
            if (ui.cb_scanPositions->itemCheckState(row).toBool()) {
                importHelper->scanList.append(importHelper->scanPositions[ui.cb_scanPositions->itemText(row)]);
            }
        }
        qDebug() << "Scan pos Changed Num: " << importHelper->scanList.size();
    } else if (from == ui.cb_projectType) {
        onChangeProjectType(ui.cb_projectType->currentIndex());
    } else if (from == ui.l_pw) {
        // Typing a password blocks naming and starting until checkPassword confirms it; emptying
        // the field lifts the block.
        const bool empty = ui.l_pw->text().isEmpty();
        ui.pb_project->setEnabled(empty);
        ui.pb_start->setEnabled(empty);
    }
}

// The first field checks the length and hands the password to the ProjectManager; the second one
// confirms it and enables the buttons. An empty password needs no confirmation and is left to
// onAdvanced.
void ImportDlg::checkPassword()
{
    if (ui.l_pw->text().isEmpty()) {
        return;
    }
    QObject *from = sender();
    if (from == ui.l_pw) {
        // Finishing the first field withdraws an earlier confirmation, so the second field has to
        // be filled in again.
        ui.pb_project->setEnabled(false);
        ui.pb_start->setEnabled(false);
        ui.l_pw_valid_check->clear();
        // Four characters are the minimum: "abc" is marked red, "abcd" opens the second field.
        if (ui.l_pw->text().size() >= 4) {
            ui.l_pw->setStyleSheet(kStyleOk);
            ProjectManager::getInstance()->setPassword(ui.l_pw->text());
            ui.l_pw_valid_check->setEnabled(true);
            ui.label_pw_interaction->setEnabled(false);
        } else {
            ui.l_pw->setStyleSheet(kStyleBad);
            ui.label_pw_interaction->setStyleSheet(kLabelBad);
            ui.label_pw_interaction->setEnabled(true);
            ui.label_pw_interaction->setText(tr("Password needs atleast\n4 characters."));
            ui.label_pw_interaction->setWordWrap(true);
        }
    } else if (from == ui.l_pw_valid_check) {
        if (ui.l_pw_valid_check->text() != ui.l_pw->text()) {
            ui.label_pw_interaction->setEnabled(true);
            ui.label_pw_interaction->setStyleSheet(kLabelBad);
            ui.label_pw_interaction->setText(tr("Passwords not\nmatching."));
            ui.label_pw_interaction->setWordWrap(true);
            ui.l_pw_valid_check->setStyleSheet(kStyleBad);
        } else {
            ui.l_pw->setStyleSheet(kStyleMatch);
            ui.l_pw_valid_check->setStyleSheet(kStyleMatch);
            ui.pb_project->setEnabled(true);
            ui.pb_start->setEnabled(true);
            ui.label_pw_interaction->setEnabled(true);
            ui.label_pw_interaction->setStyleSheet(kLabelMatch);
            ui.label_pw_interaction->setText(tr("Passwords match.\n"));
            ui.label_pw_interaction->setWordWrap(true);
        }
    }
}

// pb_start stays disabled until a name has passed all checks, so cancelling or a rejected name
// can't lead to a run.
void ImportDlg::onOutput()
{
    ui.pb_start->setEnabled(false);
    ui.le_output->clear();
    auto config = ConfigFileHandler::getInstance();
    const QString filter = tr("All supported") + QStringLiteral(" (*.qvp)");
    const QString start = config->getQString(QStringLiteral("ScanSourcePath"), QString()) + QLatin1Char('/') +
                          proposedProjectName(scanFiles);
    projectFile = filechooser::saveFile(this, tr("Save Project File"), start, filter);
    if (projectFile.isEmpty()) {
        return;
    }
    // The dialog may return a name without the ending: "hall" becomes "hall.qvp".
    if (!projectFile.endsWith(QLatin1String(".qvp"))) {
        projectFile += QStringLiteral(".qvp");
    }
    ui.le_output->setText(projectFile);
    // Tests the file name alone; the folder may contain other characters.
    if (!latin1Encodable(QFileInfo(projectFile).fileName())) {
        showMessage(kMessageNameNotAscii, this);
        return;
    }
    // An existing project of this name stays until the run has written the
    // new project file (newproject::create).
    config->setQString(QStringLiteral("QVPPath"), QFileInfo(projectFile).absolutePath());
    saveConfigurationLogged();
    ui.pb_start->setEnabled(true);
    ui.progressBar->setEnabled(true);
    startTimer->start();
}

// Copies the option controls into the property map of the helper. onStart calls it right before
// startImport, so the run uses the values shown at that moment.
void ImportDlg::writeScanSourceProperties()
{
    ScanSourceProperties &p = *importHelper->scanSourceProperties;
    p.insert(QStringLiteral("ssp_zfminInt"), ui.sp_zf_minintensity->value());
    p.insert(QStringLiteral("ssp_zfmaxInt"), ui.sp_zf_maxintensity->value());
    p.insert(QStringLiteral("ssp_zfminRange"), ui.sp_zf_mindist->value());
    p.insert(QStringLiteral("ssp_zfmaxRange"), ui.sp_zf_maxdist->value());
    p.insert(QStringLiteral("ssp_zfsingleNum"), ui.sp_zf_singlenum->value());
    p.insert(QStringLiteral("ssp_zfsingleDist"), ui.sp_zf_singledist->value());
    p.insert(QStringLiteral("ssp_zfoverload"), ui.sp_zf_overload->value());
    p.insert(QStringLiteral("ssp_applyProjectMotion"), ui.cb_rieglPOP->isChecked());
    p.insert(QStringLiteral("ssp_readRDBX"), ui.cb_rieglRDBX->isChecked());
    const QString password = ui.l_pw->text();
    // The cipher entry follows from the password: an empty one gives "none".
    p.insert(QStringLiteral("ssp_zrdcrypto"), password.isEmpty() ? QStringLiteral("none") : QStringLiteral("AES-256"));
    p.insert(QStringLiteral("ssp_zrdEncrPWD"), password);
    p.insert(QStringLiteral("ssp_panoFlipH"), ui.cb_flipscanH->isChecked());
    p.insert(QStringLiteral("ssp_panoFlipV"), ui.cb_flipscanV->isChecked());
    p.insert(QStringLiteral("ssp_panoResample"), ui.cb_resamplePano->isChecked());
    p.insert(QStringLiteral("ssp_singlePointDist"), ui.sb_importsingledist->value());
    p.insert(QStringLiteral("ssp_lasminInt"), ui.sp_las_minintensity->value());
    p.insert(QStringLiteral("ssp_lasmaxInt"), ui.sp_las_maxintensity->value());
    p.insert(QStringLiteral("ssp_lasminColor"), ui.sp_las_mincolor->value());
    p.insert(QStringLiteral("ssp_lasmaxColor"), ui.sp_las_maxcolor->value());
    p.insert(QStringLiteral("ssp_lasfilterbound"), ui.cb_las_filterbound->isChecked());
    p.insert(QStringLiteral("ssp_xyzseparator"),
             ui.cb_xyzseparator->currentIndex() == 1 ? QStringLiteral(",") : QStringLiteral(" "));
    p.insert(QStringLiteral("ssp_ptx_order"),
             ui.cb_ptx_orderRowCol->currentIndex() == 0 ? QStringLiteral("cr") : QStringLiteral("rc"));
    p.insert(QStringLiteral("ssp_cubeSize"), qvdefs::importBlockSize(ui.cb_cubesize->currentIndex()));
    // The fallback 0.0005 covers an index outside the list, such as -1 for no selection.
    p.insert(QStringLiteral("ssp_maxerror"), qvdefs::MaxErrors.value(ui.cb_maxerror->currentIndex(), 0.0005));
    p.insert(QStringLiteral("ssp_unitMultiplier"), unitMultiplier(ui.sb_scalefac->value(), ui.cb_unit->currentIndex()));
    // A 3 x 1 column of doubles in the order x, y, z. The element type of at<double> has to match
    // CV_64F, and QVariant needs the matrix type declared as a metatype.
    cv::Mat shift(3, 1, CV_64F);
    shift.at<double>(0) = ui.sp_shiftX->value();
    shift.at<double>(1) = ui.sp_shiftY->value();
    shift.at<double>(2) = ui.sp_shiftZ->value();
    p.insert(QStringLiteral("ssp_shift"), QVariant::fromValue(shift));
    p.insert(QStringLiteral("ssp_density"), ui.sp_density->value());
    p.insert(QStringLiteral("ssp_importCluster"), ui.cb_importCluster->isChecked());
}

// Reached by the timer after naming and by pb_start, which doubles as the abort button: while an
// import runs, the call stops it. Otherwise it needs selected scans and a project file that can be
// created.
void ImportDlg::onStart()
{
    ui.pb_start->show();
    if (importHelper && importHelper->isImporting()) {
        stopImport();
        return;
    }
    if (importHelper->scanList.isEmpty()) {
        ui.pb_start->setText(tr("Create project"));
        showMessage(kMessageNoScans, this);
        return;
    }
    const int type = ui.cb_projectType->currentIndex();
    if (projectFile.isEmpty() || !newproject::create(projectFile, type)) {
        showMessage(kMessageNotCreated, this);
        return;
    }
    // Set as soon as the file exists, so that stopping from here on removes the project again.
    projectCreated = true;
    auto handler = std::make_shared<QvpFileHandler>(projectFile);

    ui.pb_start->setText(tr("Abort"));
    ui.progressBar->setValue(0);
    ui.progressBar->setMaximum(0);

    QString folder = handler->getOrthoFolder();
    // With the prefix on, "hall.qvp" names its layouts "hall_Standard_Top.kvo" and so on, which
    // keeps projects in one folder apart.
    if (ConfigFileHandler::getInstance()->getBool(QStringLiteral("Section_NamePrefix"), false)) {
        folder += QFileInfo(ui.le_output->text()).completeBaseName() + QLatin1Char('_');
    }
    standardLayoutFiles.clear();
    standardLayoutFiles << folder + QStringLiteral("Standard_Top.kvo") << folder + QStringLiteral("Standard_Front.kvo")
                        << folder + QStringLiteral("Standard_Left.kvo");
    for (const QString &layout : qAsConst(standardLayoutFiles)) {
        handler->addLayoutReference(QFileInfo(layout).fileName(), layout, true);
    }
    // The references are already added. Emptying the list makes stopImport skip the layout files
    // when the scans are not registered.
    if (!ui.cb_scansregistered->isChecked()) {
        standardLayoutFiles.clear();
    }

    const QFileInfo project(projectFile);
    const QString name = project.completeBaseName();
    scanIndexFiles.clear();
    // For "/data/hall.qvp" this is "/data/hall_PointCloud/hall.zrdx". onFinished reads the same
    // entry to mark the scans.
    scanIndexFiles << project.absolutePath() + QLatin1Char('/') + name + QStringLiteral("_PointCloud/") + name +
                          QStringLiteral(".zrdx");
    importHelper->inputFiles = scanFiles;
    // Must come before startImport, as must the input and target files, because the helper takes
    // its settings from them.
    writeScanSourceProperties();
    importHelper->targetIndexes = scanIndexFiles;
    // A stopped run disconnects the helper's signals.
    connect(importHelper.get(), &ImportHelper::finished, this, &ImportDlg::onFinished, Qt::UniqueConnection);

    if (!importHelper->startImport()) {
        return;
    }
    SetProgressStatus(tr("Please wait ..."), 1, 0);
    const QString analysed = importHelper->scanInputFiles.value(0);
    if (!analysed.isEmpty()) {
        StatisticsHandler::getInstance()->addToQueue(QStringLiteral("/Statistics/Importer"),
                                                     QFileInfo(analysed).suffix().toLower());
    }
    // Locks what would change the input during the run; pb_start stays usable as the abort button.
    ui.pb_ws->setEnabled(false);
    ui.pb_project->setEnabled(false);
    ui.cb_projectType->setEnabled(false);
    ui.w_advanced->setEnabled(false);
    ui.pb_advanced->setEnabled(false);
    // The index enters the project only after the import has started, and the save below writes
    // this reference to the project file.
    handler->addScanSource(scanIndexFiles.first(), QvpFileHandler::ScanSourceZrdx);
    handler->save(projectFile);
}

// Updates the bar of the dialog first and then the taskbar, which is skipped if there is no main
// window service. A negative progress or maximum leaves that value of the dialog's bar as it is.
void ImportDlg::SetProgressStatus(QString status, float progress, float maximum)
{
    if (maximum >= 0) {
        ui.progressBar->setMaximum(int(maximum));
    }
    if (progress >= 0) {
        ui.progressBar->setValue(int(progress));
    }
    ui.progressBar->setFormat(status);

    MainWindowServices *window = ProjectManager::getInstance()->getWindowServices();
    TaskbarProgress *taskbar = window ? window->getTaskbarProgress() : nullptr;
    if (!taskbar) {
        qDebug() << "ImportDlg::SetProgressStatus" << " No QWinTaskbarProgress";
        return;
    }
    if (progress > 0) {
        // The taskbar takes integers, so both values are scaled by 100: 0.25 of 1 is shown as 25
        // of 100.
        taskbar->setValue(int(progress * 100));
        taskbar->setMaximum(int(maximum * 100));
        taskbar->setVisible(true);
    } else {
        taskbar->setValue(0);
        taskbar->setMaximum(1);
        taskbar->setVisible(false);
    }
}

void ImportDlg::enableAfterRun()
{
    ui.pb_ws->setEnabled(true);
    ui.pb_project->setEnabled(true);
    ui.cb_projectType->setEnabled(true);
    ui.progressBar->setValue(0);
}

// Code 0 is success, 2 a failure; other codes just unlock the controls and leave the dialog open.
// Success counts only after the scan index was marked and saved.
void ImportDlg::onFinished(int code)
{
    if (code == 0) {
        qDebug() << "ImportDlg::onFinished" << " ... success";
        zrd::ZRDx index;
        bool marked = index.readZRDxXMLFile(scanIndexFiles.value(0));
        if (marked) {
            const bool registered = ui.cb_scansregistered->isChecked();
            // Registered scans get status 8 and keep their motion. The others get status 0 and an
            // empty motion, so no position is left over from the scan data.
            for (qint64 id : index.getScanIDs()) {
                if (registered) {
                    index.setStatus(id, 8);
                } else {
                    index.setStatus(id, 0);
                    index.setScanMotion(id, cv::Mat_<double>());
                }
            }
            marked = index.saveZRDxXMLFile(QString());
        }
        if (!marked) {
            // A project whose scan index cannot be marked would open with
            // scans of the wrong registration state: the import failed.
            qWarning() << "ImportDlg::onFinished" << " The scan index can not be marked: " << scanIndexFiles.value(0);
            // Takes the failure path, which also removes the project, and must return so that the
            // success steps below don't run.
            onFinished(2);
            return;
        }
        enableAfterRun();
        QvpFileHandler reread{QString()};
        reread.readQVPXMLFile(projectFile);
        qDebug() << "Check Delete: " << scanFiles.value(0);
        removeGeneratedWorkspace(scanFiles);
        // The project is the user's now: nothing removes it any more.
        projectCreated = false;
        // These codes do not follow QDialog::Accepted: 0 means success with registered scans, 3
        // success with unregistered ones, and 1 that the run was stopped. Callers have to compare
        // the numbers.
        done(ui.cb_scansregistered->isChecked() ? 0 : 3);
    } else if (code == 2) {
        qDebug() << "ImportDlg::onFinished" << " ... crashed";
        showMessage(kMessageImportFailed, nullptr);
        // stopImport ends with done(1), so done(2) has to come after it for the failure to be the
        // final result.
        stopImport();
        enableAfterRun();
        done(2);
    } else {
        qDebug() << "ImportDlg::onFinished" << " ... UPS ... unknown code";
        enableAfterRun();
    }
}

// The common way out for abort, reject, close and failure. It also runs when no import was
// started; projectCreated then keeps it from deleting anything.
void ImportDlg::stopImport()
{
    // A start still pending from onOutput must not fire once the dialog is being closed.
    startTimer->stop();
    importHelper->stopImport();
    if (projectCreated) {
        QvpFileHandler::removeProject(projectFile, true);
        // The list holds the three standard layouts or is empty, so the fixed loop below stays in
        // range.
        if (standardLayoutFiles.size() >= 3) {
            for (int i = 0; i < 3; ++i) {
                KvoFileHandler::removeKVOProject(standardLayoutFiles[i], true);
            }
        }
        // Cleared so that a second call, such as closing after an abort, does not delete again.
        projectCreated = false;
    }
    ui.pb_start->setText(tr("Create project"));
    ui.progressBar->setValue(0);
    ui.progressBar->setMaximum(1);
    ui.progressBar->setFormat(QString());
    ui.pb_ws->setEnabled(true);
    ui.pb_project->setEnabled(true);
    ui.cb_projectType->setEnabled(true);
    ui.pb_advanced->setEnabled(true);
    ui.w_advanced->setEnabled(true);
    removeGeneratedWorkspace(scanFiles);
    done(1);
}

// Replaces the plain reject, so Esc also stops the helper and cleans up. The dialog is closed by
// done(1) inside stopImport.
void ImportDlg::reject()
{
    stopImport();
}

void ImportDlg::closeEvent(QCloseEvent *event)
{
    stopImport();
    event->accept();
}

// Minimizing the dialog minimizes the main window with it. With a parent that is no QMainWindow
// the cast gives null and the dialog is minimized alone.
void ImportDlg::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        auto *window = qobject_cast<QMainWindow *>(parentWidget());
        if (window && isMinimized()) {
            window->showMinimized();
        }
    }
    QWidget::changeEvent(event);
}
