// The import dock's import: adding scan files (file dialog and drops),
// starting and aborting a run, and its end.

#include "import/MVCImportView.h"

#include "import/ImportConstants.h"
#include "import/ImportHelper.h"
#include "import/MVCImportHelper.h"
#include "import/ScanRepresentationWidget.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/BlockSizes.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/Units.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "files/FileSystemHelpers.h"
#include "index/ZRDx.h"
#include "matrix/MatMetaType.h"
#include "messages/MessageCodes.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "platform/NetworkDrive.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"
#include "status/StatusSlaveHelper.h"
#include "task/LayoutTask.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QUrl>

#include <algorithm>

namespace {

// Questions of the import.
constexpr int kQuestionRegistered = 504;
constexpr int kQuestionNameTaken = 507;

// Scan-source types with rules of their own here.
constexpr int kSourcePtx = 2;
constexpr int kSourceRiegl = 4;
constexpr int kSourceLas = 5;
constexpr int kSourceE57 = 6;
constexpr int kSourceZF = 7;
// The type that onStart merges through startImportMergeZRDx; the others go through startImport.
constexpr int kSourceIndex = 12;

// Rows of cb_unit. writeScanSourceProperties casts the row to qvdefs::UNITS, so these numbers and
// the order of the entries must agree with that enum.
constexpr int kUnitMeter = 0;
constexpr int kUnitMillimeter = 2;

// Takes the part after the last dot: "Scan.01.PTX" gives "ptx", and a name without a dot gives an
// empty string.
QString lowerSuffix(const QString &file)
{
    return QFileInfo(file).suffix().toLower();
}

} // namespace

// keys() comes in ascending order and the stable sort keeps it between equal names, so {1: "B", 2:
// "A", 3: "A"} gives 2, 3, 1. Names compare as plain text, which puts "S10" before "S2".
QList<qint64> MVCImportView::scansByName() const
{
    QList<qint64> positions = importHelper->scanNames.keys();
    const QMap<qint64, QString> &names = importHelper->scanNames;
    std::stable_sort(positions.begin(), positions.end(),
                     [&names](qint64 a, qint64 b) { return names.value(a) < names.value(b); });
    return positions;
}

// Looks up the scan's data in the importHelper maps by position, so onAddFiles may call it only
// after setUpScans. The name is passed separately because it can differ from the one in scanNames
// when that was already taken.
void MVCImportView::createImportCard(const QString &name, qint64 position, int status)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    if (!scan) {
        qDebug() << "MVCImportView::onAddFiles" << " No scan element for " << name;
        return;
    }
    // With the list as its parent the item is a row at once, which is why the scan is checked
    // first: a failed creation must not leave a blank row.
    auto *item = new QListWidgetItem(ui.lw_scans);
    auto *card = new ScanRepresentationWidget(this);
    card->scanElement = scan;
    scan->setName(name);
    scan->setSourceFile(importHelper->scanFiles.value(position));
    scan->setSourceIndex(importHelper->scanFileIndices.value(position));
    scan->setSourceType(importHelper->scanSourceType);
    scan->setPanoRows(importHelper->rowCounts.value(position));
    scan->setPanoCols(importHelper->colCounts.value(position));
    scan->setRegStatus(status);
    // A position without an entry in scanGrids counts as rectLinear.
    scan->setRectLinear(importHelper->scanGrids.value(position, true));
    card->updateGUI(scan);
    // Taken after updateGUI so that the row fits the filled card; a list item does not follow the
    // size of its widget by itself.
    item->setSizeHint(card->sizeHint());
    ui.lw_scans->setItemWidget(item, card);
}

// Decides more than the look of the dock: writeScanSourceProperties asks isHidden() of gb_ordered
// and gb_riegl, and a hidden group changes the options that are written.
void MVCImportView::showOptionGroups()
{
    const int type = importHelper->scanSourceType;
    const bool origin = importHelper->originAvailable;
    // Type 2 shows this group even with an origin. Type 6 with an origin hides it and shows
    // gb_ordered instead; without an origin it is the other way round.
    ui.gb_unordered->setVisible(!origin || type == kSourcePtx);
    ui.gb_ordered->setVisible(type == kSourceE57 && origin);
    ui.gb_zf->setVisible(type == kSourceZF);
    ui.gb_las->setVisible(type == kSourceLas);
    ui.gb_riegl->setVisible(type == kSourceRiegl || type == kSourceIndex);
}

// The first file settles the reader and the type for the whole batch. The refusals come first,
// then the question about registration, then setUpScans fills importHelper, and at last each
// position becomes a card. The list is taken by value, so narrowing it here leaves the caller's
// list alone; dropEvent relies on that when it tests its own list afterwards.
void MVCImportView::onAddFiles(QStringList files)
{
    if (files.isEmpty()) {
        return;
    }
    const QString first = files.first();
    std::shared_ptr<StandardMessages> messages = StandardMessages::getInstance();
    if (qvplatform::isOnNetworkDrive(first)) {
        messages->showMessage(kMessageNetworkDrive, QApplication::activeWindow());
        if (messages->finalize(kMessageNetworkDrive) != kAnswerYes) {
            return;
        }
    }
    std::shared_ptr<ScanReaderPlugInManager> plugins = ScanReaderPlugInManager::getInstance();
    const std::shared_ptr<ScanSource> reader = plugins->getScanSource(lowerSuffix(first));
    if (!reader) {
        // Only a name typed into the file dialog gets here.
        qDebug() << "MVCImportView::onAddFiles" << " No reader for " << first;
        messages->showMessage(kMessageUnknownFormat, QApplication::activeWindow());
        return;
    }
    const int type = reader->getType();
    // Type 0 means that no type is settled yet, so a batch of any type may begin. Otherwise only
    // more files of the same type can join those already waiting.
    if (importHelper->scanSourceType != 0 && importHelper->scanSourceType != type) {
        qDebug() << "A: " << type << ScanSource::getScanSourceTypeName(type);
        messages->showMessage(kMessageOtherType, QApplication::activeWindow());
        return;
    }
    if (type == kSourceIndex) {
        // Another project's index is merged into the open project's.
        const std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex();
        if (!index || !ProjectManager::getInstance()->getQvpFile()) {
            qDebug() << "MVCImportView::onAddFiles" << " ... no project to merge into";
            messages->showMessage(kMessageNoProject, QApplication::activeWindow());
            return;
        }
        // One scan reported as double refuses the whole index, not just that scan.
        const QStringList doubles = index->getDoubleScans(first);
        if (!doubles.isEmpty()) {
            qDebug() << "MVCImportView::onAddFiles" << " ... double files" << doubles;
            messages->showMessage(kMessageDoubleScans, QApplication::activeWindow(), {QVariant(doubles)});
            return;
        }
    }
    importHelper->originAvailable = reader->isAvailable(-1);
    importHelper->scanSourceType = type;
    // Starts at 1 because the first file set the type. A file without a reader counts as type 0.
    for (int i = 1; i < files.size(); ++i) {
        const std::shared_ptr<ScanSource> other = plugins->getScanSource(lowerSuffix(files.at(i)));
        const int otherType = other ? other->getType() : 0;
        if (otherType != type) {
            qDebug() << "B: " << otherType << ScanSource::getScanSourceTypeName(otherType);
            messages->showMessage(kMessageOtherType, QApplication::activeWindow());
            return;
        }
    }

    ui.pb_add->setEnabled(false);
    ui.pb_start->setEnabled(false);
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("ScanSourcePath"), QFileInfo(first).absolutePath());
    // onFinished deletes a generated workspace only when it lies in one of these folders.
    for (const QString &file : qAsConst(files)) {
        addedFilesFolders.insert(QFileInfo(file).absolutePath());
    }

    // One flag for the whole run, not one per card: onStart reads it to decide on the standard
    // layouts, and onFinished to set the state of the new scans. Without an origin no question is
    // asked and it stays true.
    importRegistered = true;
    int status = ElementScan::REG_UNIMPORTED | ElementScan::REG_EXTERN;
    if (importHelper->originAvailable &&
        QuestionMessage::question(kQuestionRegistered, this, QMessageBox::Yes | QMessageBox::No) == QMessageBox::No) {
        importRegistered = false;
        status = ElementScan::REG_UNIMPORTED;
    }

    // Narrows the batch to the suffix of the first file: "a.E57" gives the pattern "*.e57".
    files = qvdefs::filterFilesBySuffix(files, {QStringLiteral("*.") + lowerSuffix(first)});
    // The worker's progress shows in the dock's bar while this call runs.
    const StatusSlaveHelper statusLink(this, importHelper);
    ui.cb_unit->setCurrentIndex(type == kSourceMillimetre ? kUnitMillimeter : kUnitMeter);

    if (!files.isEmpty()) {
        ui.cb_projectType->setEnabled(true);
        ui.w_advanced->setEnabled(true);
        ui.pb_add->setEnabled(true);
        if (!importHelper->setUpScans(files)) {
            int code = kMessageScansUnreadable;
            if (first.endsWith(QLatin1String(".lsproj"))) {
                code = kMessageLsprojUnreadable;
            } else if (first.endsWith(QLatin1String(".fws"))) {
                code = kMessageFwsUnreadable;
            } else if (first.endsWith(QLatin1String(".zrdx"))) {
                code = kMessageIntoItself;
            }
            // Nothing of this type waits for import: another type may come.
            if (countScansWithStatus(ElementScan::REG_UNIMPORTED) == 0) {
                importHelper->scanSourceType = 0;
            }
            messages->showMessage(code, this);
            return;
        }
        std::shared_ptr<LayoutTask> task = LayoutTask::instance();
        const std::shared_ptr<ScanSource> source = task->getScanSource();
        qDebug() << "MVCImportView::onAddFiles" << " Number of scans: " << importHelper->scanList.size();
        // Without a source the project type chosen in the dock stays.
        if (source) {
            ui.cb_projectType->setCurrentIndex(source->getProjectType());
        }
        // Called by hand because a combo box sends no change signal when the new index equals the
        // old one.
        onChangeProjectType(ui.cb_projectType->currentIndex());

        for (const qint64 position : scansByName()) {
            const QString found = importHelper->scanNames.value(position);
            QString name = found;
            // Cards made earlier in this loop count too, so two scans of the same name within one
            // batch also lead to the question.
            if (findScanCard(name)) {
                const int answer = QuestionMessage::question(kQuestionNameTaken, this,
                                                             QMessageBox::Yes | QMessageBox::No, {QVariant(found)});
                // Anything but Yes leaves out this one scan; the rest of the batch goes on.
                if (answer != QMessageBox::Yes) {
                    continue;
                }
                // Looks for the first free number: with cards "A" and "A_1" present, a further "A"
                // becomes "A_2". The loop needs no upper limit, since the list holds a finite
                // number of cards.
                for (int i = 1;; ++i) {
                    name = QStringLiteral("%1_%2").arg(found).arg(i);
                    if (!findScanCard(name)) {
                        break;
                    }
                }
            }
            createImportCard(name, position, status);
        }
        showOptionGroups();
        task->releaseScanSource();
        ui.w_advanced->adjustSize();
    }
    // Counted over all cards, so scans waiting from earlier batches keep the start button on even
    // if every scan of this batch was declined.
    const int waiting = countScansWithStatus(ElementScan::REG_UNIMPORTED);
    ui.l_unimportednum->setText(QString::number(waiting));
    ui.pb_start->setEnabled(waiting > 0);
}

// A drag with a source began inside this application and is left unaccepted. One local file among
// the URLs is enough to accept, because dropEvent skips the others.
void MVCImportView::dragEnterEvent(QDragEnterEvent *event)
{
    qDebug() << "MVCImportView::dragEnterEvent";
    if (event->source()) {
        return;
    }
    const QMimeData *data = event->mimeData();
    qDebug() << data->formats();
    if (!data->hasUrls()) {
        return;
    }
    const QList<QUrl> urls = data->urls();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); })) {
        qDebug() << "Accept Mime Data";
        event->acceptProposedAction();
    }
}

void MVCImportView::dragMoveEvent(QDragMoveEvent *event)
{
    Q_UNUSED(event)
    qDebug() << "MVCImportView::dragMoveEvent";
}

// Turns the drop into a plain list of files for onAddFiles: files are taken as they are, folders
// are searched, and the patterns of the import then sort out the rest. An empty result makes
// onAddFiles return at once, and the message about the unknown format is shown here.
void MVCImportView::dropEvent(QDropEvent *event)
{
    qDebug() << "MVCImportView::dropEvent";
    if (event->source()) {
        return;
    }
    qDebug() << "Source from oudside Quarvind";
    const QStringList patterns = ScanReaderPlugInManager::getInstance()->getImportExtensions();
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // A path that is neither a file nor a folder, such as one that has vanished, adds nothing.
        if (info.isFile()) {
            files << path;
        } else if (info.isDir()) {
            qvdefs::findFilesRecursive(path, patterns, files);
        }
    }
    files = qvdefs::filterFilesBySuffix(files, patterns);
    qDebug() << "Scan Files Found: " << files;
    onAddFiles(files);
    if (files.isEmpty()) {
        StandardMessages::getInstance()->showMessage(kMessageUnknownFormat, nullptr);
    }
    event->acceptProposedAction();
}

void MVCImportView::writeScanSourceProperties(ScanSourceProperties &p) const
{
    p.insert(QStringLiteral("ssp_zfminInt"), ui.sp_zf_minintensity->value());
    p.insert(QStringLiteral("ssp_zfmaxInt"), ui.sp_zf_maxintensity->value());
    p.insert(QStringLiteral("ssp_zfminRange"), ui.sp_zf_mindist->value());
    p.insert(QStringLiteral("ssp_zfmaxRange"), ui.sp_zf_maxdist->value());
    p.insert(QStringLiteral("ssp_zfsingleNum"), ui.sp_zf_singlenum->value());
    p.insert(QStringLiteral("ssp_zfsingleDist"), ui.sp_zf_singledist->value());
    p.insert(QStringLiteral("ssp_zfoverload"), ui.sp_zf_overload->value());
    // Options of hidden groups do not apply to the files being imported.
    p.insert(QStringLiteral("ssp_applyProjectMotion"), ui.gb_riegl->isHidden() || ui.cb_rieglPOP->isChecked());
    // isHidden() tells what showOptionGroups set on the group itself. isVisible() would also be
    // false while the dock around it is hidden, and the chosen flips would be lost.
    const bool ordered = !ui.gb_ordered->isHidden();
    p.insert(QStringLiteral("ssp_panoFlipH"), ordered && ui.cb_flipscanH->isChecked());
    p.insert(QStringLiteral("ssp_panoFlipV"), ordered && ui.cb_flipscanV->isChecked());
    p.insert(QStringLiteral("ssp_lasminInt"), ui.sp_las_minintensity->value());
    p.insert(QStringLiteral("ssp_lasmaxInt"), ui.sp_las_maxintensity->value());
    p.insert(QStringLiteral("ssp_lasminColor"), ui.sp_las_mincolor->value());
    p.insert(QStringLiteral("ssp_lasmaxColor"), ui.sp_las_maxcolor->value());
    p.insert(QStringLiteral("ssp_lasfilterbound"), ui.cb_las_filterbound->isChecked());
    p.insert(QStringLiteral("ssp_xyzseparator"),
             ui.cb_xyzseparator->currentIndex() == 1 ? QStringLiteral(",") : QStringLiteral(" "));
    p.insert(QStringLiteral("ssp_ptx_order"),
             ui.cb_orderRowCol->currentIndex() == 0 ? QStringLiteral("cr") : QStringLiteral("rc"));
    p.insert(QStringLiteral("ssp_cubeSize"), qvdefs::importBlockSize(ui.cb_cubesize->currentIndex()));
    // A row outside MaxErrors, such as -1 for no selection, falls back to 0.0005.
    p.insert(QStringLiteral("ssp_maxerror"), qvdefs::MaxErrors.value(ui.cb_maxerror->currentIndex(), 0.0005));
    // Scale times metres per unit.
    const double perMetre =
        qvdefs::meter2Unit(1.0, static_cast<qvdefs::UNITS>(std::max(0, ui.cb_unit->currentIndex())), 1);
    // With 1000 units to the metre and a factor of 2 the multiplier is 2 / 1000 = 0.002. If
    // perMetre is 0 the factor is written alone, which avoids the division. A combo box without a
    // selection gives -1 and is taken as unit 0.
    const double scale = ui.sb_scalefac->value();
    p.insert(QStringLiteral("ssp_unitMultiplier"), perMetre != 0 ? scale / perMetre : scale);
    // A column of three doubles. The variant shares the matrix data instead of copying it, so
    // shift must not be written again after the insert.
    cv::Mat shift(3, 1, CV_64F);
    shift.at<double>(0) = ui.sp_shiftX->value();
    shift.at<double>(1) = ui.sp_shiftY->value();
    shift.at<double>(2) = ui.sp_shiftZ->value();
    p.insert(QStringLiteral("ssp_shift"), QVariant::fromValue(shift));
    p.insert(QStringLiteral("ssp_importCluster"), ui.cb_importCluster->isChecked());
    p.insert(QStringLiteral("ssp_readRDBX"), ui.cb_rieglRDBX->isChecked());
    // Both entries come from the same text and so agree: an empty field gives "none", any other
    // text "AES-256" together with that text.
    const QString password = ui.l_pw->text();
    p.insert(QStringLiteral("ssp_zrdcrypto"), password.isEmpty() ? QStringLiteral("none") : QStringLiteral("AES-256"));
    p.insert(QStringLiteral("ssp_zrdEncrPWD"), password);
}

// The one button starts and aborts. While converter processes exist the call goes to stopImport
// and returns its result; otherwise the return value tells whether the run or the merge succeeded
// in starting.
bool MVCImportView::onStart()
{
    if (importHelper && !importHelper->getConverterProcesses().isEmpty()) {
        return stopImport();
    }
    auto manager = ProjectManager::getInstance();
    const std::shared_ptr<QvpFileHandler> qvp = manager->getQvpFile();
    const std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex();
    // Checked before any widget, list or helper is touched, so a refusal leaves the dock as it
    // was.
    if (!qvp || !index) {
        qDebug() << "MVCImportView::onStart" << " No open project";
        StandardMessages::getInstance()->showMessage(kMessageNoProject, QApplication::activeWindow());
        return false;
    }

    // Built anew for each run. Only registered scans get the standard layouts; in the other case
    // the list stays empty.
    standardLayoutFiles.clear();
    if (importRegistered) {
        QString folder = qvp->getOrthoFolder();
        // The prefix is the output name without its last suffix: "site.v2.qvp" gives
        // "site.v2_Standard_Top.kvo". The texts are joined as they stand, so the separator has to
        // come with the folder.
        if (ConfigFileHandler::getInstance()->getBool(QStringLiteral("Section_NamePrefix"), false)) {
            folder += QFileInfo(ui.le_output->text()).completeBaseName() + QLatin1Char('_');
        }
        standardLayoutFiles << folder + QStringLiteral("Standard_Top.kvo") << folder + QStringLiteral("Standard_Front.kvo")
                            << folder + QStringLiteral("Standard_Left.kvo");
        for (const QString &layout : qAsConst(standardLayoutFiles)) {
            qvp->addLayoutReference(QFileInfo(layout).fileName(), layout, true);
        }
    }
    // With minimum and maximum both at 0, Qt draws the bar as busy instead of showing a
    // percentage.
    ui.progressBar->setValue(0);
    ui.progressBar->setMaximum(0);
    // The cards are handed to the helper below, so the list is locked during the run; onFinished
    // unlocks it.
    ui.lw_scans->setEnabled(false);
    projectScanSources = qvp->getScanSources();

    // A fresh object for each run, so no option of an earlier run can linger in it.
    auto options = std::make_shared<ImportHelper>(nullptr);
    importHelper->importOptions = options;
    writeScanSourceProperties(*options->scanSourceProperties);
    importHelper->projectScanSources = projectScanSources;
    const QList<ScanRepresentationWidget *> list = cards();
    // Must be taken before either kind of start. onFinished treats ids missing from this set as
    // new; taken later, the set would hold the new scans too and they would never get their state.
    const QList<qint64> ids = index->getScanIDs();
    scanIdsBeforeRun = QSet<qint64>(ids.begin(), ids.end());

    if (importHelper->scanSourceType == kSourceIndex) {
        ui.pb_add->setEnabled(false);
        ui.pb_start->setEnabled(false);
        ui.w_advanced->setEnabled(false);
        // The worker's finished arrives queued, after this slot.
        runPending = true;
        // The link is needed only while the merge call lasts, so it is undone right after it.
        CStatusAdapter::link(this, importHelper.get());
        const bool merged = importHelper->startImportMergeZRDx(list);
        CStatusAdapter::unlink(importHelper.get(), this);
        if (merged) {
            clearViewBase();
        }
        return merged;
    }
    if (!importHelper->startImport(list)) {
        return false;
    }
    // Set once the start has succeeded. onFinished takes a report without this flag as a repeated
    // one and leaves the project alone.
    runPending = true;
    CStatusAdapter::link(this, importHelper.get());
    ui.pb_start->setText(tr("Abort"));
    ui.pb_add->setEnabled(false);
    ui.w_advanced->setEnabled(false);
    // Comes after the layout references were added, so the project file holds them.
    qvp->save(QString());
    qDebug() << "Import Helper started ... write qvp";
    return true;
}

// The names A and B give three lines: the heading, A and B. The result is that of the write;
// onFinished only logs a failure and goes on.
bool MVCImportView::writeMissingScanLog(const QString &path, const QStringList &names)
{
    QByteArray text = "# Missing scan names\n";
    for (const QString &name : names) {
        // Latin-1; characters outside it become "?".
        text += name.toLatin1() + '\n';
    }
    return writeByteArrayFile(path, text);
}

// Puts the dock back in order for every report and handles the project only for the first one of a
// run. Code 0 sets the state of the new scans, repairs and saves the index, tidies up and emits
// importDone; StatusFailed shows a message and calls stopImport. Other codes do no more than reset
// the dock.
void MVCImportView::onFinished(int code)
{
    const char *what = code == 0 ? " ... success" : code == MVCImportHelper::StatusFailed ? " ... crashed"
                                                                                          : " ... UPS ... unknown code";
    qDebug() << "MVCImportView::onFinished" << what << code;
    if (importHelper) {
        CStatusAdapter::unlink(importHelper.get(), this);
    } else {
        CStatusAdapter::unlink(this, nullptr);
    }
    ui.pb_start->setText(tr("Start import"));
    ui.pb_add->setEnabled(true);
    ui.lw_scans->setEnabled(true);
    ui.w_advanced->setEnabled(true);
    SetProgressStatus(QString(), 0, 1);
    if (!runPending) {
        // Every run ends once; a second report changes nothing.
        qDebug() << "MVCImportView::onFinished" << " ... no run to finish";
        return;
    }
    // Cleared before the work below, which opens messages and may call stopImport: a report that
    // arrives meanwhile then ends at the check above.
    runPending = false;

    auto manager = ProjectManager::getInstance();
    const std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex();
    if (code == 0) {
        if (!index) {
            qDebug() << "MVCImportView::onFinished" << " ... the project's scan index is gone";
            return;
        }
        // Only the scans this run added get the state of the import; the
        // project's earlier scans keep their registration.
        for (const qint64 id : index->getScanIDs()) {
            if (scanIdsBeforeRun.contains(id)) {
                continue;
            }
            // Without registration the scan gets status 0 and an empty motion, so no position read
            // from its file is kept.
            if (importRegistered) {
                index->setStatus(id, zrd::ZRDxBase::STATUS_EXTERN);
            } else {
                index->setStatus(id, 0);
                index->setScanMotion(id, cv::Mat_<double>());
            }
        }
        // The order matters: the names are gathered, logged and shown before repair(), and the
        // save comes after it so that the file holds the repaired index.
        const QStringList missing = index->getMissingFiles(true);
        if (!missing.isEmpty()) {
            // An index "p/site.zrdx" gets its log as "p/site.log".
            const QString logFile = qvdefs::changeSuffix(index->getFilePath(), QStringLiteral("log"));
            if (!writeMissingScanLog(logFile, missing)) {
                qWarning() << "MVCImportView::onFinished" << " Can not write " << logFile;
            }
            for (const QString &name : missing) {
                qDebug() << "Into Error File: " << name;
            }
            StandardMessages::getInstance()->showMessage(kMessageScansNotImported, QApplication::activeWindow(),
                                                         {QVariant(missing)});
            index->repair();
        }
        // A failed write is reported, yet the run still ends normally and importDone is emitted.
        if (!index->saveZRDxXMLFile(QString())) {
            qWarning() << "MVCImportView::onFinished" << " Can not write " << index->getFilePath();
            StandardMessages::getInstance()->showMessage(kMessageNotWritten, QApplication::activeWindow(),
                                                         {QVariant(index->getFilePath())});
        }
        int unimported = 0;
        for (const ScanRepresentationWidget *card : cards()) {
            if (!card->scanElement) {
                continue;
            }
            if (card->scanElement->getRegStatus() & ElementScan::REG_UNIMPORTED) {
                ++unimported;
            }
            // A workspace the reader generated for the added files goes;
            // one elsewhere is not this import's.
            const QString source = card->scanElement->getSourceFile();
            // Several cards can share one source file. The first of them removes it, and isFile()
            // then keeps the others from trying again.
            if (source.endsWith(kGeneratedWorkspace) &&
                addedFilesFolders.contains(QFileInfo(source).absolutePath()) && QFileInfo(source).isFile()) {
                QFile::remove(source);
            }
        }
        // 3 stands for a run without registration. With it, 5 means that at least one card was
        // imported and 0 that none was: of 4 cards, 4 still unimported give 0 and 1 still
        // unimported gives 5. An empty list also gives 0.
        int done = 3;
        if (importRegistered) {
            done = unimported == ui.lw_scans->count() ? 0 : 5;
        }
        const std::shared_ptr<QvpFileHandler> qvp = manager->getQvpFile();
        emit importDone(done, qvp ? qvp->getPath() : QString());
    } else if (code == MVCImportHelper::StatusFailed) {
        qDebug() << "MVCImportView::onFinished" << " ... crash";
        StandardMessages::getInstance()->showMessage(kMessageImportFailed, nullptr);
        stopImport();
    }
}
