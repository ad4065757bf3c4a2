// What the transform calculator computes and changes: the fit of the paired
// rows, the pairing run of the constellation task, handing the result to the
// project, and the protocol file.
#include "registration/TransformCalculator.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementTransform.h"
#include "files/AtomicFile.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "index/ZRDx.h"
#include "widgets/FileChooser.h"
#include "matrix/MatText.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "task/ConstellationTask.h"
#include "task/RegistrationTask.h"
#include "util/Timing.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QtMath>

#include <cmath>

namespace {

// Constellation task errors that mean no pairing was found.
constexpr uint kNoConstellation = 0x4000000;
constexpr uint kTooFewPoints = 0x1000;

// Standard deviation of parameter i, the root of its diagonal entry: 0.0004 gives 0.02. The clamp
// turns a diagonal that rounding left slightly negative into 0 instead of NaN.
double sigmaOf(const cv::Mat_<double> &covariance, int i)
{
    return std::sqrt(std::max(0.0, covariance(i, i)));
}

// The text of a number box as shown, with a decimal point.
QString shown(const QAbstractSpinBox *box)
{
    // Works on the text rather than the value, so the protocol carries the decimals the user sees;
    // "1,250" from a comma locale becomes "1.250".
    return box->text().replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace

// Discards the last result in the display and in the working element. The emptied motion is what
// makes onApply return early until a new fit succeeds. Needs a non-null element.
void TransformCalculator::resetParameters()
{
    deltaModel->removeRows(0, deltaModel->rowCount());
    // Scale and its sigma rest at 1.0, not 0, because a six-parameter fit never writes them and
    // must show "no scaling".
    ui.sp_scale->setValue(1.0);
    ui.sp_sscale->setValue(1.0);
    for (QMetricDoubleSpinBox *box : {ui.sp_X, ui.sp_Y, ui.sp_Z, ui.sp_sX, ui.sp_sY, ui.sp_sZ, ui.sp_rms}) {
        box->setValue(0.0);
    }
    for (QDoubleSpinBox *box : {ui.sp_omega, ui.sp_phi, ui.sp_kappa, ui.sp_sOmega, ui.sp_sPhi, ui.sp_sKappa}) {
        box->setValue(0.0);
    }
    element->setMotion(cv::Mat_<double>());
    element->setParameterCovariance(cv::Mat_<double>());
}

// Fits the motion that takes point-cloud rows onto reference rows, then fills the parameter boxes,
// sigmas and residual table from it. Returns true only when a motion was stored in the element.
// With no element or fewer than three pairs it returns before touching an earlier result.
bool TransformCalculator::onCalculate()
{
    TicTocHelper timing(QStringLiteral("TransformCalculator::onCalculate"));
    // Surplus rows of the longer table are ignored: 5 reference rows and 4 point-cloud rows give 4
    // pairs.
    const int n = std::min(scanModelPtr->rowCount(), refModel->rowCount());
    if (!element || n < 3) {
        return false;
    }
    // Pairs are rows in model order; the display follows it again.
    for (QTableView *table : {ui.tw_refxyz, ui.tw_scanxyz, ui.tw_delta}) {
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        if (QSortFilterProxyModel *proxy = proxyOf(table)) {
            // Sorting by column -1 puts the proxy back into source model order, so the row shown
            // at i is again the pair i used below.
            proxy->sort(-1);
            proxy->invalidate();
        }
    }
    qDebug().noquote() << "Points: " << n;
    const int method = ui.cb_transformationType->currentIndex();
    // One homogeneous point per column. The fourth row stays 1, which lets a single product with
    // the 4x4 motion apply rotation and translation to all points.
    cv::Mat_<double> scan(4, n, 1.0);
    cv::Mat_<double> reference(4, n, 1.0);
    for (int i = 0; i < n; ++i) {
        qDebug().noquote() << "Row: " << i;
        for (int k = 0; k < 3; ++k) {
            // Column 0 holds the name, so coordinate k sits in column k + 1.
            scan(k, i) = cellMeters(scanModelPtr, i, k + 1);
            reference(k, i) = cellMeters(refModel, i, k + 1);
        }
    }
    // The 2D method flattens both sets to Z = 0, so height differences between the systems
    // influence neither the fit nor the residuals.
    if (method == METHOD_2D) {
        scan.row(2).setTo(0.0);
        reference.row(2).setTo(0.0);
    }

    cv::Mat_<double> corrections;
    std::shared_ptr<ElementGHMCorresRelative12> result;
    // Only this branch asks for a scale, returned as a seventh parameter p(6); the other methods
    // are fitted with the six pose parameters.
    if (method == METHOD_3D_SCALE) {
        result = RegistrationTask::computeCorresRelativeScale(scan, reference, corrections, {}, {});
        if (result && result->p.total() > 6) {
            qDebug().noquote() << "Scale: " << QString::number(result->p(6), 'g', 16);
        }
    } else {
        result = RegistrationTask::computeCorresRelative(scan, reference, corrections, {}, {});
    }

    // Runs after the fit but before its check, so a failed fit also removes the previous motion,
    // and stale values cannot be applied or read as the new result.
    resetParameters();
    if (!result || result->p.total() < 6) {
        qWarning().noquote() << "Failed to compute Relative/Scale";
        ui.pb_align->setEnabled(false);
        return false;
    }

    cv::Mat_<double> p = result->p.clone();
    // With the Helmert box off, a non-linear method drops the fitted pose and continues with six
    // zeros; the zero pose then supplies the stored motion, the boxes and the residuals. The fit
    // still has to succeed, since its covariance and sigma are used below.
    if ((method == METHOD_2D_NONLINEAR || method == METHOD_3D_NONLINEAR) && !ui.cb_Helmert->isChecked()) {
        p = cv::Mat_<double>::zeros(6, 1);
    }
    const cv::Mat_<double> motion = cv::Pose2Motion(p, true);
    element->setMotion(motion);
    // A cv::Mat copy shares its data, so the clone gives the element a covariance independent of
    // the task's result.
    element->setParameterCovariance(result->Cpp.clone());

    ui.sp_X->setValue(p(0));
    ui.sp_Y->setValue(p(1));
    ui.sp_Z->setValue(p(2));
    // Angles are radians in p and degrees in the boxes: 0.01 becomes about 0.573.
    ui.sp_omega->setValue(qRadiansToDegrees(p(3)));
    ui.sp_phi->setValue(qRadiansToDegrees(p(4)));
    ui.sp_kappa->setValue(qRadiansToDegrees(p(5)));
    // Sig0 is handled as a variance, so the box shows its root: 0.000004 gives 0.002.
    ui.sp_sigma0->setValue(std::sqrt(std::max(0.0, result->Sig0)));
    if (p.total() > 6) {
        ui.sp_scale->setValue(p(6));
    }
    const cv::Mat_<double> &cpp = result->Cpp;
    // Without a covariance of at least 6x6 the sigma boxes keep the zeros set by resetParameters.
    if (!cpp.empty() && cpp.rows >= 6 && cpp.cols >= 6) {
        ui.sp_sX->setValue(sigmaOf(cpp, 0));
        ui.sp_sY->setValue(sigmaOf(cpp, 1));
        ui.sp_sZ->setValue(sigmaOf(cpp, 2));
        ui.sp_sOmega->setValue(qRadiansToDegrees(sigmaOf(cpp, 3)));
        ui.sp_sPhi->setValue(qRadiansToDegrees(sigmaOf(cpp, 4)));
        ui.sp_sKappa->setValue(qRadiansToDegrees(sigmaOf(cpp, 5)));
        if (p.total() > 6 && cpp.rows > 6 && cpp.cols > 6) {
            ui.sp_sscale->setValue(sigmaOf(cpp, 6));
        }
    }

    // Residuals of each pair: the motion of the point-cloud point minus
    // the reference point; the non-linear methods leave out what their
    // resampling absorbs.
    const cv::Mat_<double> differences = motion * scan - reference;
    const int decimals = qvdefs::unitPrec(4, unit, 1);
    double sumSquares = 0.0;
    for (int i = 0; i < n; ++i) {
        double d[3] = {differences(0, i), differences(1, i), differences(2, i)};
        // Zeroed components also leave delta and the RMS. For differences of 0.003, 0.004 and
        // 0.012 the delta is 0.013 with a linear method, 0.012 with the 2D non-linear one and 0
        // with the 3D non-linear one.
        if (method == METHOD_2D_NONLINEAR || method == METHOD_3D_NONLINEAR) {
            d[0] = d[1] = 0.0;
        }
        if (method == METHOD_3D_NONLINEAR) {
            d[2] = 0.0;
        }
        const double delta = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Summed in metres, before the conversion to the table unit that the cells get.
        sumSquares += delta * delta;
        QList<QStandardItem *> row;
        for (double value : {delta, d[0], d[1], d[2]}) {
            auto *item = new QStandardItem(fixedText(qvdefs::meter2Unit(value, unit, 1), decimals));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row << item;
        }
        deltaModel->appendRow(row);
    }
    // Mean over the pairs, not over the redundancy: deltas of 0.001, 0.002 and 0.002 give the root
    // of 0.000009 / 3, about 0.0017. The check for three pairs keeps n above zero.
    ui.sp_rms->setValue(std::sqrt(sumSquares / n));
    ui.tw_delta->resizeColumnsToContents();
    ui.tw_delta->resizeRowsToContents();
    ui.pb_align->setEnabled(true);
    return true;
}

void TransformCalculator::setTransformPoints()
{
    if (!element) {
        return;
    }
    // Both lists are emptied first, so repeated calls replace the points rather than add to them.
    // Lists copied to the applied element earlier keep their own old points, because new ones are
    // created here.
    element->referenceElements.clear();
    element->scanElements.clear();
    // Takes every row of the model, including rows without a partner in the other table, and
    // stores its position as a homogeneous column in metres.
    auto fill = [this](QStandardItemModel *model, int type, QList<std::shared_ptr<Element>> &into) {
        for (int row = 0; row < model->rowCount(); ++row) {
            auto point = std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(type));
            if (!point) {
                continue;
            }
            const QStandardItem *name = model->item(row, 0);
            point->setName(name ? name->text() : QString());
            cv::Mat_<double> position(4, 1, 1.0);
            for (int k = 0; k < 3; ++k) {
                position(k) = cellMeters(model, row, k + 1);
            }
            point->setPosition(position);
            into.append(point);
        }
    };
    fill(refModel, qvdefs::TYPE_GEODETIC, element->referenceElements);
    fill(scanModelPtr, qvdefs::TYPE_TARGET, element->scanElements);
}

// Lets the task look for the pairing, refills both tables from the element it worked on and
// calculates from them. The same slot stops a running search: a second call while the task runs
// only requests the stop and returns.
void TransformCalculator::onFindConstellation()
{
    std::shared_ptr<ConstellationTask> task = ConstellationTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return;
    }
    // A fresh element keeps the task from changing one that an earlier search used. Any motion
    // calculated before is gone from here on, even if the search fails.
    element = newElement();
    // The project keeps an element handed over before; the next Apply hands
    // over a new one.
    applied.reset();
    if (!element) {
        return;
    }
    // The points, method and maximum difference must be in the element before the task starts, as
    // the element is all it is given.
    setTransformPoints();
    element->setTransformType(ui.cb_transformationType->currentIndex());
    element->setMaxDifference(ui.sp_maxdiffauto->value());

    task->setElement(element);
    task->start(QThread::InheritPriority);
    while (!task->isFinished()) {
        // Handling events here keeps the window alive and lets the second click reach this slot.
        // The short wait keeps the loop from spinning at full load.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        task->wait(25);
    }

    if (!task->hasError()) {
        auto positions = [](const QList<std::shared_ptr<Element>> &points, QList<cv::Mat_<double>> &positions,
                            QStringList &names) {
            for (const std::shared_ptr<Element> &point : points) {
                auto feature = std::dynamic_pointer_cast<ElementFeature>(point);
                // A point that is no feature still adds an empty position, so positions and names
                // stay equally long and index i means the same point in both.
                positions << (feature ? feature->getPosition() : cv::Mat_<double>());
                names << (point ? point->getName() : QString());
            }
        };
        QList<cv::Mat_<double>> referencePoints;
        QList<cv::Mat_<double>> scanPoints;
        QStringList referenceNames;
        QStringList scanNames;
        positions(element->referenceElements, referencePoints, referenceNames);
        positions(element->scanElements, scanPoints, scanNames);
        setTablePoints(refModel, referencePoints, referenceNames);
        setTablePoints(scanModelPtr, scanPoints, scanNames);
        for (QTableView *table : {ui.tw_refxyz, ui.tw_scanxyz}) {
            table->resizeColumnsToContents();
            table->resizeRowsToContents();
        }
        // Reads its coordinates from the tables, so it must follow their refill. The apply rule
        // comes last because onCalculate switches the Apply button itself.
        onCalculate();
        applyApplyRule();
        return;
    }
    const uint code = task->getErrorCode();
    if (code == kNoConstellation || code == kTooFewPoints) {
        StandardMessages::getInstance()->showMessage(368, this);
    }
}

// Copies the last calculated result into the project's element, then either describes a job that
// writes a new project or aligns the open project and writes the protocol. Does nothing without a
// calculated motion.
void TransformCalculator::onApply()
{
    if (!element || element->getMotion().empty()) {
        qDebug().noquote() << "TransformCalculator::onApply: no transformation calculated";
        return;
    }
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    if (MVCController2d *controller = manager->getMVCController2d()) {
        controller->clearSelection();
    }
    const std::shared_ptr<Element> layout = manager->getStandardLayout(1);
    const int method = ui.cb_transformationType->currentIndex();

    // The project's own element: the calculated motion stays here.
    if (!applied) {
        // Created once and reused by later calls, so applying again updates the same project
        // element instead of adding another. A new search resets it.
        applied = newElement();
        if (!applied) {
            return;
        }
    }
    applied->setTransformType(method);
    applied->setParameterCovariance(element->getParameterCovariance().clone());
    applied->setMaxDifference(element->getMaxDifference());
    applied->referenceElements = element->referenceElements;
    applied->scanElements = element->scanElements;
    if (layout) {
        applied->setProjection(layout->getProjection());
        applied->setLivesProjM(layout->getLivesProjM());
    }
    applied->setScale(20.0);
    // Remembered before adding, so that cancelling the file dialog removes only an element this
    // call added.
    const bool wasChild = layout && layout->getChildList().contains(applied);
    if (layout && !wasChild) {
        layout->addChild(applied);
    }
    MVCModelBase *model = projectModel();

    // The scaled and both non-linear methods go to a new project whatever the check box says. The
    // comparison relies on the order of the Method values.
    if (ui.cb_newProject->isChecked() || method > METHOD_3D) {
        QString project;
        if (manager->getQvpFile()) {
            project = QFileInfo(manager->getQvpFile()->getPath()).completeBaseName();
        }
        const QString proposed =
            ConfigFileHandler::getInstance()->getQString(QStringLiteral("ScanSourcePath"), QString()) +
            QLatin1Char('/') + project + QStringLiteral("_transformed.qvp");
        QString file = filechooser::saveFile(this, tr("Save Project File"), proposed,
                                             tr("All supported") + QStringLiteral(" (") + QStringLiteral("*.qvp") +
                                                 QStringLiteral(")"));
        qDebug().noquote() << "Save Project File: " << file;
        if (file.isEmpty()) {
            // Nothing reaches the project: an element added just now goes.
            if (layout && !wasChild) {
                layout->getChildList().removeAll(applied);
            }
            return;
        }
        if (!file.endsWith(QLatin1String(".qvp"))) {
            file += QStringLiteral(".qvp");
        }
        // Rereads the tables, so rows edited since the lists were last built reach the job; the
        // lists copied above are replaced.
        setTransformPoints();
        applied->referenceElements = element->referenceElements;
        applied->scanElements = element->scanElements;
        applied->setMotion(element->getMotion().clone());
        applied->setOutputFile(file);
        applied->setProcessable(true);
        applied->setFlags(256);
        if (model) {
            model->updateElement(applied, false);
        }
        return;
    }

    // In place: the project moves by the inverse of the calculated motion.
    applied->setMotion(cv::getInverseMotion(element->getMotion(), false));
    applied->setSelected(true);
    applied->setActive(true);
    if (model) {
        model->updateElement(applied, false);
    }
    // The timer fires only once control is back in the event loop, so the protocol below still
    // reads the project motion from before the alignment.
    QTimer::singleShot(200, manager.get(), &ProjectManager::onAlign);
    if (!writeTransformationProtocol()) {
        qWarning().noquote() << "Failed to write transformation protocol";
    }
}

bool TransformCalculator::writeTransformationProtocol()
{
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    if (!manager->getQvpFile()) {
        return false;
    }
    const QString folder = QDir::cleanPath(manager->getQvpFile()->getDocumentationFolder());
    if (!QDir().mkpath(folder)) {
        return false;
    }

    QString text;
    const QString tab = QStringLiteral("\t");
    const QString nl = QStringLiteral("\n");
    text += ui.groupBox->title() + QStringLiteral(":\t") + QStringLiteral("ID\tX\tY\tZ\t") + ui.groupBox_2->title() +
            QStringLiteral(":\t") + QStringLiteral("ID\tX\tY\tZ\t") + ui.groupBox_5->title() + QStringLiteral(":\t") +
            QStringLiteral("Delta\tdX\tdY\tdZ\t") + nl;
    // Rows missing in the point-cloud or residual table leave empty cells.
    auto cells = [&](QStandardItemModel *model, int row) {
        for (int column = 0; column < 4; ++column) {
            const QStandardItem *item = row < model->rowCount() ? model->item(row, column) : nullptr;
            text += (item ? item->text() : QString()) + tab;
        }
    };
    // The reference table sets the number of lines; point-cloud rows beyond its end are not
    // written.
    for (int row = 0; row < refModel->rowCount(); ++row) {
        cells(refModel, row);
        cells(scanModelPtr, row);
        cells(deltaModel, row);
        text += nl;
    }
    text += tr("Name") + tab + ui.label_2->text() + tab + ui.label_3->text() + nl;
    // The common base class lets metric and plain number boxes share one row type.
    const struct {
        const char *name;
        QLabel *unitText;
        QAbstractSpinBox *value;
        QAbstractSpinBox *sigma;
    } rows[] = {{"X ", ui.label_11, ui.sp_X, ui.sp_sX},           {"Y ", ui.label_12, ui.sp_Y, ui.sp_sY},
                {"Z ", ui.label_13, ui.sp_Z, ui.sp_sZ},           {"Omega ", ui.label_14, ui.sp_omega, ui.sp_sOmega},
                {"Phi ", ui.label_15, ui.sp_phi, ui.sp_sPhi},     {"Kappa ", ui.label_16, ui.sp_kappa, ui.sp_sKappa}};
    for (const auto &row : rows) {
        text += QString::fromLatin1(row.name) + row.unitText->text() + QStringLiteral(":\t") + shown(row.value) + tab +
                shown(row.sigma) + nl;
    }
    text += QStringLiteral("Scale:\t") + shown(ui.sp_scale) + tab + shown(ui.sp_sscale) + nl;
    text += QStringLiteral("Sigma 0:\t") + shown(ui.sp_sigma0) + nl;
    text += QStringLiteral("RMS ") + ui.label_23->text() + QStringLiteral(":\t") + shown(ui.sp_rms) + nl;
    text += QStringLiteral("Model:\t") + QStringLiteral("X_r = sRX_c + T") + nl;
    text += QStringLiteral("Transformation:\t") + ui.cb_transformationType->currentText() + nl;

    // The applied element comes first, so after an in-place Apply the protocol shows the inverse
    // motion given to the project, not the calculated one.
    const std::shared_ptr<ElementTransform> written = applied ? applied : element;
    const cv::Mat_<double> motion = written ? written->getMotion() : cv::Mat_<double>();
    text += QStringLiteral("Transformation Motion:\t") + cv::mat2QString(motion) + nl;
    cv::Mat_<double> projectMotion;
    if (manager->getScanIndex()) {
        projectMotion = manager->getScanIndex()->getProjectMotion();
    }
    // Without a usable project motion the identity stands in, and the new project motion equals
    // the transformation itself.
    if (projectMotion.rows != 4 || projectMotion.cols != 4) {
        projectMotion = cv::Mat_<double>::eye(4, 4);
    }
    // Points are columns, so the existing project motion acts first and the transformation second:
    // a shift of 10 in X followed by one of -2 gives 8.
    const cv::Mat_<double> combined =
        (motion.rows == 4 && motion.cols == 4) ? cv::Mat_<double>(motion * projectMotion) : cv::Mat_<double>();
    text += QStringLiteral("New Project Motion:\t") + cv::mat2QString(combined) + nl;

    // One file per protocol: a name taken in the same minute gets "_1",
    // "_2", ...; an existing file is never replaced.
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = folder + QStringLiteral("/Transformation_") + now.toString(QStringLiteral("yyyy-MM-dd_")) +
                         now.toString(QStringLiteral("HH-mm"));
    const QByteArray bytes = text.toUtf8();
    for (int k = 0; k < 1000; ++k) {
        const QString path = base + (k ? QStringLiteral("_%1").arg(k) : QString()) + QStringLiteral(".txt");
        if (QFileInfo::exists(path)) {
            continue;
        }
        AtomicFile out(path);
        // A failure to open or write ends the attempt at once; only a name already taken moves on
        // to the next k.
        if (!out.open() || !out.write(bytes)) {
            qWarning().noquote() << "Transformation protocol: " << out.errorString();
            return false;
        }
        if (out.commitNew()) {
            protocolFile = path;
            return true;
        }
        // Another writer may take the name between the check above and the commit. If the file
        // exists now, the next suffix is tried; otherwise the commit failed for another reason and
        // is reported.
        if (!QFileInfo::exists(path)) {
            qWarning().noquote() << "Transformation protocol: " << out.errorString();
            return false;
        }
    }
    // Reached only when all 1000 names for this minute are taken.
    return false;
}
