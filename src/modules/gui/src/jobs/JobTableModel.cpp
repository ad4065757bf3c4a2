/*
 * Keeps a time-ordered list of jobs for a table view and shows each as a row of three widgets: a
 * start/stop button, a name label and a progress bar. Four lists, one for the jobs and one for
 * each widget kind, share the row index, so rows must be added to and removed from all of them
 * together. insertJob builds a row and updateRows turns the job's process status into its icons,
 * styles and texts. Stop and failure marks are kept beside the lists by element pointer and become
 * visible at the next updateRows. A button press leaves the model as startStopIndex with the row
 * the button has at that moment.
 */
#include "jobs/JobTableModel.h"

#include "defs/ElementTypes.h"
#include "defs/Styles.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/Processable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace {

// Must equal the context written in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation and returns the source text.
const char *const kContext = "JobTableModel";
const QString kButtonStyle = QStringLiteral("QPushButton{color: #FFFFFF;background-color: #5c5c5b;}");

// Row widgets are shown by the table, which parents them to its viewport
// and may delete them first (with the view or when it drops an index
// widget); the row's pointer then deletes nothing.
template <class W>
std::shared_ptr<W> rowWidget(W *widget)
{
    // Taken while the widget is alive: a QPointer turns null by itself when the widget is
    // destroyed, which a raw pointer can't tell.
    QPointer<W> guard(widget);
    // The deleter ignores the pointer it is handed and deletes what the guard still holds; after
    // the table has deleted the widget that is null, and deleting null does nothing.
    return std::shared_ptr<W>(widget, [guard](W *) { delete guard.data(); });
}

// Whether the row's button itself is enabled. The table is disabled while a
// stop of all jobs runs; its buttons then report disabled too, and a row
// restyled meanwhile must not take that for a finished job.
bool ownEnabled(const QPushButton *button)
{
    // isEnabled() would also be false because of a disabled ancestor; asking relative to the
    // direct parent leaves only the button's own flag.
    return button->isEnabledTo(button->parentWidget());
}

} // namespace

JobTableModel::JobTableModel(QObject *parent) : QAbstractTableModel(parent) {}

JobTableModel::~JobTableModel() = default;

int JobTableModel::rowCount(const QModelIndex &) const
{
    return jobElements.size();
}

int JobTableModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant JobTableModel::data(const QModelIndex &, int) const
{
    // Cells carry no data of their own, because the index widgets set in insertJob cover them.
    return QVariant();
}

bool JobTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return QAbstractTableModel::setData(index, value, role);
}

QVariant JobTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return QVariant();
    }
    switch (section) {
    case 0: return tr("");
    case 1: return tr("Name");
    case 2: return tr("Progress");
    default: return QVariant();
    }
}

// Only announces the rows to the views. It adds nothing to the lists, so a caller has to fill all
// four itself, as insertJob does.
bool JobTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    beginInsertRows(parent, row, row + count - 1);
    endInsertRows();
    return true;
}

bool JobTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // The range is refused as a whole: with 5 jobs, row 4 and count 2 gives 6 > 5, and nothing is
    // removed.
    if (count <= 0 || row < 0 || row + count > jobElements.size()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // The marks go first, while the row still names this job. They are keyed by raw pointer,
        // so one left behind could be taken for that of a later element created at the same
        // address.
        stoppedJobs.remove(jobElements.at(row).get());
        failedJobs.remove(jobElements.at(row).get());
        // The index stays at row because later entries move up: row 2 with count 2 removes the
        // former entries 2 and 3.
        jobElements.removeAt(row);
        if (row < startButtons.size()) {
            startButtons.removeAt(row);
        }
        if (row < progressBars.size()) {
            progressBars.removeAt(row);
        }
        if (row < nameLabels.size()) {
            nameLabels.removeAt(row);
        }
    }
    endRemoveRows();
    return true;
}

Qt::ItemFlags JobTableModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// A row within the list replaces that entry; any other value, such as -1, inserts the job by its
// creation time. Returns the job's row, or -1 for a null element. Without a view the widgets are
// built but not placed.
int JobTableModel::insertJob(std::shared_ptr<Element> element, QTableView *view, int row)
{
    if (!element) {
        return -1;
    }
    auto button = rowWidget(new QPushButton);
    button->setIcon(QIcon(qvdefs::IconPlay));
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet(kButtonStyle);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    button->setContextMenuPolicy(Qt::NoContextMenu);
    // Connected without a row number, since later inserts and removals shift the rows;
    // onStartPressed looks the row up by the button.
    connect(button.get(), &QPushButton::pressed, this, &JobTableModel::onStartPressed);

    auto bar = rowWidget(new QProgressBar);
    bar->setMinimumWidth(150);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->setTextVisible(true);
    bar->setContextMenuPolicy(Qt::NoContextMenu);
    bar->setStyleSheet(qvdefs::ProgressBarStyle);

    auto label = rowWidget(new QLabel);
    label->setMinimumWidth(50);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setContextMenuPolicy(Qt::NoContextMenu);
    label->setText(QStringLiteral("  ") + element->getName() + QStringLiteral("  "));
    label->setStyleSheet(qvdefs::LabelStyleDisabled);

    int at = row;
    if (row >= 0 && row < jobElements.size()) {
        jobElements[row] = element;
        startButtons[row] = button;
        nameLabels[row] = label;
        progressBars[row] = bar;
    } else {
        // Before the first row created strictly later: equal times keep the
        // order of arrival.
        const qint64 time = element->getTime();
        // Without a later job the new one goes to the end. With times 10, 20, 20, 30 a new job of
        // time 20 stops at index 3, behind both equal ones.
        at = jobElements.size();
        for (int i = 0; i < jobElements.size(); ++i) {
            if (jobElements.at(i)->getTime() > time) {
                at = i;
                break;
            }
        }
        jobElements.insert(at, element);
        insertRows(at, 1);
        startButtons.insert(at, button);
        nameLabels.insert(at, label);
        progressBars.insert(at, bar);
    }
    if (view) {
        view->setIndexWidget(index(at, 0), button.get());
        view->setIndexWidget(index(at, 1), label.get());
        view->setIndexWidget(index(at, 2), bar.get());
    }
    // Comes after all four lists hold the row, since updateRows returns early when one of them is
    // too short.
    updateRows(element);
    if (view) {
        // Sized only now, because updateRows may have replaced the element's name with that of its
        // output file.
        view->resizeColumnsToContents();
        view->resizeRowToContents(at);
        view->repaint();
    }
    return findRow(element);
}

std::shared_ptr<Element> JobTableModel::getElement(int row) const
{
    if (row < 0 || row >= jobElements.size()) {
        return nullptr;
    }
    return jobElements.at(row);
}

// Compares by identity, not by name or content. insertJob refuses null elements, so a null
// argument gives -1.
int JobTableModel::findRow(const std::shared_ptr<Element> &element) const
{
    for (int i = 0; i < jobElements.size(); ++i) {
        if (jobElements.at(i) == element) {
            return i;
        }
    }
    return -1;
}

// Null outside the list. The row keeps ownership and the table may delete the widget too, so the
// pointer should not be stored beyond the immediate use; the same holds for the two getters below.
QPushButton *JobTableModel::getStartButton(int row) const
{
    return row >= 0 && row < startButtons.size() ? startButtons.at(row).get() : nullptr;
}

QProgressBar *JobTableModel::getProgressBar(int row) const
{
    return row >= 0 && row < progressBars.size() ? progressBars.at(row).get() : nullptr;
}

QLabel *JobTableModel::getNameLabel(int row) const
{
    return row >= 0 && row < nameLabels.size() ? nameLabels.at(row).get() : nullptr;
}

QString JobTableModel::jobKindText(const Element &element)
{
    const char *text = "UNKNOWN";
    switch (element.getType()) {
    // One element type covers two kinds of job: projection 1 is named a section, any other
    // projection a layout.
    case qvdefs::TYPE_SECTION: text = element.getProjection() == 1 ? QT_TRANSLATE_NOOP("JobTableModel", "Section")
                                                    : QT_TRANSLATE_NOOP("JobTableModel", "Layout");
        break;
    case qvdefs::TYPE_VOLUME: text = QT_TRANSLATE_NOOP("JobTableModel", "Volume"); break;
    case qvdefs::TYPE_MESH: text = QT_TRANSLATE_NOOP("JobTableModel", "Mesh"); break;
    case qvdefs::TYPE_MERGER: text = QT_TRANSLATE_NOOP("JobTableModel", "Merger"); break;
    case qvdefs::TYPE_WEB: text = QT_TRANSLATE_NOOP("JobTableModel", "Web export"); break;
    case qvdefs::TYPE_TRANSFORM: text = QT_TRANSLATE_NOOP("JobTableModel", "Transform"); break;
    case qvdefs::TYPE_CYLINDRICALSECTION: text = QT_TRANSLATE_NOOP("JobTableModel", "Cylindrical Section"); break;
    case qvdefs::TYPE_POLYSECTION: text = QT_TRANSLATE_NOOP("JobTableModel", "Polygonal Section"); break;
    case qvdefs::TYPE_CURVESECTION: text = QT_TRANSLATE_NOOP("JobTableModel", "Curved Section"); break;
    case qvdefs::TYPE_REGISTRATION: text = QT_TRANSLATE_NOOP("JobTableModel", "Registration"); break;
    case qvdefs::TYPE_CLOUDEXPORT: text = QT_TRANSLATE_NOOP("JobTableModel", "Cloud Export"); break;
    case qvdefs::TYPE_PHOTOMATCH: text = QT_TRANSLATE_NOOP("JobTableModel", "PhotoMatch"); break;
    case qvdefs::TYPE_CONTOUR: text = QT_TRANSLATE_NOOP("JobTableModel", "Contour"); break;
    case qvdefs::TYPE_SCAN: text = QT_TRANSLATE_NOOP("JobTableModel", "Virtual Panorama"); break;
    case qvdefs::TYPE_FEATUREFIND: text = QT_TRANSLATE_NOOP("JobTableModel", "Feature Find"); break;
    case qvdefs::TYPE_AUTOVECTORIZER: text = QT_TRANSLATE_NOOP("JobTableModel", "Vectorize"); break;
    case qvdefs::TYPE_VECTORIZERGROUP: text = QT_TRANSLATE_NOOP("JobTableModel", "Vectorization export"); break;
    case qvdefs::TYPE_3DVIEW: text = QT_TRANSLATE_NOOP("JobTableModel", "View 3D"); break;
    case qvdefs::TYPE_COLORIZE: text = QT_TRANSLATE_NOOP("JobTableModel", "Colorize"); break;
    default: text = QT_TRANSLATE_NOOP("JobTableModel", "UNKNOWN"); break;
    }
    // The marks above only make the literals known to the translation tools and return them
    // unchanged; the actual translation happens here, in the language installed at the time of the
    // call.
    return QCoreApplication::translate(kContext, text);
}

// Brings one row in line with its job's current status; a job not in the list is ignored. It works
// on widgets, so it belongs on the GUI thread. The bar restarts at 0 on each call, so progress
// shown before is lost until it is set again.
void JobTableModel::updateRows(std::shared_ptr<Element> element)
{
    const int row = findRow(element);
    if (row < 0 || row >= nameLabels.size() || row >= progressBars.size() || row >= startButtons.size()) {
        return;
    }
    QLabel *label = nameLabels.at(row).get();
    QProgressBar *bar = progressBars.at(row).get();
    QPushButton *button = startButtons.at(row).get();
    if (!label || !bar || !button) {
        return;
    }
    const bool selected = element->isSelected();
    const bool enabled = ownEnabled(button);
    const QString &chosen = selected ? (enabled ? qvdefs::LabelStyleActive : qvdefs::LabelStyleSelected)
                                     : (enabled ? qvdefs::LabelStyleNormal : qvdefs::LabelStyleDisabled);
    QString labelStyle = chosen;

    const ElementProcessable *job = processableOf(*element);
    const QString output = job ? job->getOutputFile() : QString();
    // A job with an output file is listed under that file's name without the folder: /out/plan.dwg
    // shows as plan.dwg.
    const QString name = output.isEmpty() ? element->getName() : QFileInfo(output).fileName();
    label->setText(QStringLiteral("  ") + name + QStringLiteral("  "));
    bar->setMaximum(1000); // progress in per mille
    bar->setValue(0);

    // An element that can't be processed counts as status 0, the only status under which a stop or
    // failure mark is kept and shown.
    const int status = job ? job->getProcessStatus() : 0;
    if (status != 0) {
        // Queued again, or ended otherwise: the stop or failure is history.
        stoppedJobs.remove(element.get());
        failedJobs.remove(element.get());
    }
    // Cleared for every status, so a hint about missing exports doesn't outlive the done state
    // that set it.
    button->setToolTip(QString());
    switch (status) {
    case ElementProcessable::JOB_RUNS:
        labelStyle = qvdefs::LabelStyleError;
        button->setEnabled(true);
        button->setIcon(QIcon(qvdefs::IconStop));
        break;
    case ElementProcessable::JOB_DONE: {
        bar->setStyleSheet(qvdefs::ProgressBarStyleDisabled);
        bar->setValue(1000); // per mille: complete
        if (!selected) {
            labelStyle = qvdefs::LabelStyleDisabled;
        }
        // A computed layout whose ticked exports are not there can run to
        // write them.
        const auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
        // For a job that is no section the cast gives null and the list stays empty, so its button
        // is disabled once it is done.
        const QStringList missing = section ? JobProcessHelper::missingExports(*section) : QStringList();
        button->setEnabled(!missing.isEmpty());
        if (!missing.isEmpty()) {
            button->setIcon(QIcon(qvdefs::IconPlay));
        }
        button->setToolTip(missing.isEmpty() ? QString()
                                             : QCoreApplication::translate("JobTableModel", "Write the missing exports: %1")
                                                   .arg(missing.join(QStringLiteral(", "))));
        break;
    }
    case ElementProcessable::JOB_NOTCOMPUTED:
        // Ran without a result: the row says so and the job can run again.
        bar->setStyleSheet(qvdefs::ProgressBarStyleDisabled);
        button->setEnabled(true);
        button->setIcon(QIcon(qvdefs::IconPlay));
        break;
    case ElementProcessable::JOB_AUTOSTART:
        bar->setStyleSheet(qvdefs::ProgressBarStyle);
        labelStyle = qvdefs::LabelStyleError;
        button->setEnabled(true);
        button->setIcon(QIcon(qvdefs::IconStop));
        break;
    default: // failed (8) and every other value
        bar->setStyleSheet(qvdefs::ProgressBarStyle);
        button->setEnabled(true);
        button->setIcon(QIcon(qvdefs::IconPlay));
        break;
    }
    label->setStyleSheet(labelStyle);
    // The other branches enable the button, so this holds just for a done job with no export left
    // to write: its button shows the icon of the element instead of play or stop.
    if (!ownEnabled(button)) {
        button->setIcon(QIcon(qvdefs::IconFolderLight + element->getIconPath()));
    }
    const bool notComputed = status == ElementProcessable::JOB_NOTCOMPUTED;
    const bool stopped = status == 0 && stoppedJobs.contains(element.get());
    const bool failed = status == 0 && failedJobs.contains(element.get());
    // Has to follow the general style set above, which would otherwise cover the error look.
    if (failed) {
        label->setStyleSheet(qvdefs::LabelStyleError);
    }
    if (notComputed) {
        bar->setFormat(jobKindText(*element) + QStringLiteral(": ") +
                       QCoreApplication::translate(kContext, "not computed in this edition"));
    } else if (stopped) {
        bar->setFormat(jobKindText(*element) + QStringLiteral(": ") + QCoreApplication::translate(kContext, "stopped"));
    } else if (failed) {
        bar->setFormat(jobKindText(*element) + QStringLiteral(": ") + QCoreApplication::translate(kContext, "failed"));
    } else {
        bar->setFormat(jobKindText(*element));
    }
    // A narrow list cuts the bar's text: the row's tool tips carry it whole.
    const bool told = notComputed || stopped || failed;
    // The reason goes into the tool tips only, not onto the bar. A failed mesh job with the reason
    // "disk full" reads "Mesh: failed" on the bar and "Mesh: failed: disk full" in its tip.
    const QString why = failed ? QStringLiteral(": ") + failedJobs.value(element.get()) : QString();
    bar->setToolTip(told ? bar->format() + why : QString());
    label->setToolTip(told ? name + QLatin1Char('\n') + bar->format() + why : name);
    // Painted now; no events are run here: callers update rows in the middle
    // of their own work (a project load, a job's progress) and do not expect
    // timers or input to run inside this call.
    bar->repaint();
}

void JobTableModel::onStartPressed()
{
    // sender() is valid only while a signal is being delivered, so this slot has to be reached
    // through the button's signal and not by a direct call.
    QObject *origin = sender();
    for (int i = 0; i < startButtons.size(); ++i) {
        if (startButtons.at(i).get() == origin) {
            emit startStopIndex(i);
            return;
        }
    }
}

// Records the mark without repainting. It shows at the next updateRows, provided the job's process
// status is 0 by then; any other status makes that call erase the mark. Jobs not in the list are
// ignored, so no mark exists without a row to remove it with.
void JobTableModel::setStopped(const std::shared_ptr<Element> &element)
{
    if (findRow(element) >= 0) {
        stoppedJobs.insert(element.get());
    }
}

bool JobTableModel::isStopped(const std::shared_ptr<Element> &element) const
{
    return element && stoppedJobs.contains(element.get());
}

// Follows the same rules as setStopped; a second call for the same job replaces the earlier
// reason.
void JobTableModel::setFailed(const std::shared_ptr<Element> &element, const QString &why)
{
    if (findRow(element) >= 0) {
        failedJobs.insert(element.get(), why);
    }
}

bool JobTableModel::isFailed(const std::shared_ptr<Element> &element) const
{
    return element && failedJobs.contains(element.get());
}

// Changes the icon only, to play for true and stop for false; the button's enabled state is left
// alone. A button disabled by updateRows is skipped and keeps its element icon, while one that is
// merely inside a disabled table is still switched.
void JobTableModel::setEnableJob(int row, bool enable)
{
    QPushButton *button = getStartButton(row);
    if (button && ownEnabled(button)) {
        button->setIcon(QIcon(enable ? qvdefs::IconPlay : qvdefs::IconStop));
    }
}

void JobTableModel::setEnableAllJobs(bool enable)
{
    for (int i = 0; i < startButtons.size(); ++i) {
        setEnableJob(i, enable);
    }
}
