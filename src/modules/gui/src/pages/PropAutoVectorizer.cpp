/*
 * Builds the property page of an automatic vectorizer job and prepares the points its threshold
 * selects. updateView fills the widgets from the job; when it meets a histogram buffer other than
 * the one last shown, it first derives a threshold by Otsu's method and then selects the points
 * for it. The user can change the threshold with the histogram marker or the level field, and both
 * routes store it before the points are selected again, because updatePointSel reads it from the
 * job. Threshold and selection both need an open layout window for the sheet; without one the job
 * keeps what it has.
 */
#include "pages/PropAutoVectorizer.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"
#include "pages/VectorPageSupport.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/StandardMessagesHelper.h"
#include "widgets/FormBuilders.h"
#include "widgets/QHistogramEditor.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "cache/CImgCache.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "layout/KvoFileHandler.h"
#include "matrix/MatFilters.h"
#include "task/VectorizerTask.h"
#include "util/Timing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Upper end of the level field, and the cap for both the Otsu result and the level shown.
constexpr int kHighestLevel = 254;
constexpr int kProgressMessage = 309;

QMetricDoubleSpinBox *metricSpin(QWidget *parent, const char *name)
{
    auto *spin = new QMetricDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    return spin;
}

// The layout window that shows the sheet the job lies on, or null (logged).
QCustomMdiSubWindow *layoutWindowOf(const ElementAutoVectorizer &job, const char *caller)
{
    // The cast also gives null when the job has no parent at all, so both cases end in the same
    // warning.
    auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(job.getViewAbleParent());
    if (!sheet) {
        qWarning().noquote() << caller << "the job lies on no sheet";
        return nullptr;
    }
    // The reference layout takes precedence; the sheet's own layout path is used only if no
    // reference is set.
    QString file = sheet->getReferenceLayout();
    if (file.isEmpty()) {
        file = sheet->getLayoutPath();
    }
    // With neither path set, the project manager is not asked and the result is null, which both
    // callers take as a reason to stop.
    QCustomMdiSubWindow *window = file.isEmpty() ? nullptr : ProjectManager::getInstance()->getSubWindow(file);
    if (!window) {
        qDebug().noquote() << caller << "no layout window is open for" << file;
    }
    return window;
}

} // namespace

// Creates two sections, one for layer and corners and one for processing. The second holds a
// nested grid with the advanced fields, which has its own row counter r beside the outer counter
// row. In both grids the counter moves on with the last widget of a row, so new widgets belong
// before that call.
void PropVectorizerForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropVectorizerForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Vectorizer Parameter"), "w_module", "gridLayout",
                                                    t_param, w_module);
    grid->addWidget(new QLabel(QObject::tr("Layer:"), w_module), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w_module);
    grid->addWidget(cb_cadLayer, 0, 1, 1, 2);
    addCorners(grid, 1, w_module, 4, 1000000000.0);

    QGridLayout *process = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                                       QObject::tr("Processing"), "w_process", "gridLayout_2",
                                                       t_process, w_process);
    QWidget *w = w_process;
    int row = 0;
    process->addWidget(new QLabel(QObject::tr("Minimum line length:"), w), row, 0);
    sp_minLineLength = metricSpin(w, "sp_minLineLength");
    // The minimum is set before the value, since a spin box clips a value to the limits in force
    // when it is set.
    sp_minLineLength->setMinimum(0.01);
    sp_minLineLength->setSingleStep(0.1);
    sp_minLineLength->setValue(0.2);
    label_17 = unitLabel(w, "label_17");
    process->addWidget(sp_minLineLength, row, 1);
    process->addWidget(label_17, row++, 2);

    process->addWidget(new QLabel(QObject::tr("Corners:"), w), row, 0);
    cb_intercorners = new QCheckBox(QObject::tr("Intersect"), w);
    cb_intercorners->setObjectName(QStringLiteral("cb_intercorners"));
    process->addWidget(cb_intercorners, row++, 1);

    process->addWidget(new QLabel(QObject::tr("Threshold (1-254):"), w), row++, 0);

    auto *histogramLabel = new QLabel(QObject::tr("Histogram:"), w);
    histogramLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    process->addWidget(histogramLabel, row, 0);
    w_histogram = new QHistogramEditor(w);
    w_histogram->setObjectName(QStringLiteral("w_histogram"));
    w_histogram->setMinimumSize(100, 80);
    process->addWidget(w_histogram, row, 1);
    sb_bin_th = new QSpinBox(w);
    sb_bin_th->setObjectName(QStringLiteral("sb_bin_th"));
    sb_bin_th->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // The range must precede the value: a QSpinBox ends at 99 by default, so 128 would be clipped
    // to 99. Level 0 cannot be entered, as the range starts at 1.
    sb_bin_th->setRange(1, kHighestLevel);
    sb_bin_th->setValue(128);
    sb_bin_th->setKeyboardTracking(true);
    // Stays disabled until updateView has a job to show; the constructor does the same for the
    // histogram.
    sb_bin_th->setEnabled(false);
    process->addWidget(sb_bin_th, row++, 2, Qt::AlignTop);

    w_autovecadvanced = new QWidget(w);
    w_autovecadvanced->setObjectName(QStringLiteral("w_autovecadvanced"));
    w_autovecadvanced->setMinimumSize(20, 20);
    auto *advanced = new QGridLayout(w_autovecadvanced);
    advanced->setObjectName(QStringLiteral("gridLayout_3"));
    advanced->setContentsMargins(0, 0, 0, 0);
    // The block spans all three columns of the outer grid, and its own grid has no margins, so its
    // rows line up with the left and right edges of the rows above.
    process->addWidget(w_autovecadvanced, row++, 0, 1, 3);
    QWidget *a = w_autovecadvanced;
    int r = 0;
    // Takes finished widgets and only places them; r is captured by reference, so each call uses
    // up one row.
    const auto addMetricRow = [&](const QString &text, QMetricDoubleSpinBox *field, QMetricLabel *unit) {
        advanced->addWidget(new QLabel(text, a), r, 0);
        advanced->addWidget(field, r, 1);
        advanced->addWidget(unit, r++, 2);
    };
    sp_gapdist = metricSpin(a, "sp_gapdist");
    sp_gapdist->setMaximum(2.0);
    sp_gapdist->setSingleStep(0.05);
    sp_gapdist->setValue(0.1);
    label_4 = unitLabel(a, "label_4");
    addMetricRow(QObject::tr("Close gap distance:"), sp_gapdist, label_4);

    sp_traceDist = metricSpin(a, "sp_traceDist");
    sp_traceDist->setDecimals(3);
    sp_traceDist->setMinimum(0.01);
    sp_traceDist->setSingleStep(0.01);
    label_11 = unitLabel(a, "label_11");
    addMetricRow(QObject::tr("Trace distance:"), sp_traceDist, label_11);

    sp_traceMinLength = metricSpin(a, "sp_traceMinLength");
    sp_traceMinLength->setDecimals(3);
    sp_traceMinLength->setMinimum(0.05);
    sp_traceMinLength->setSingleStep(0.01);
    label_13 = unitLabel(a, "label_13");
    addMetricRow(QObject::tr("Trace minimum length:"), sp_traceMinLength, label_13);

    advanced->addWidget(new QLabel(QObject::tr("Merge maximum angle:"), a), r, 0);
    sp_mergeMaxAngle = new QDoubleSpinBox(a);
    sp_mergeMaxAngle->setObjectName(QStringLiteral("sp_mergeMaxAngle"));
    sp_mergeMaxAngle->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // No decimals, so the merge angle is entered in whole degrees from 1 to 45.
    sp_mergeMaxAngle->setDecimals(0);
    sp_mergeMaxAngle->setRange(1.0, 45.0);
    sp_mergeMaxAngle->setValue(10.0);
    advanced->addWidget(sp_mergeMaxAngle, r, 1);
    advanced->addWidget(new QLabel(QStringLiteral("[\u00b0]"), a), r++, 2);

    sp_mergeMaxDist = metricSpin(a, "sp_mergeMaxDist");
    // The decimals come before the limits because QDoubleSpinBox rounds its limits to the decimals
    // in force: with two of them the minimum of 0.001 would become 0.
    sp_mergeMaxDist->setDecimals(3);
    sp_mergeMaxDist->setMinimum(0.001);
    sp_mergeMaxDist->setMaximum(1.0);
    sp_mergeMaxDist->setSingleStep(0.01);
    sp_mergeMaxDist->setValue(0.05);
    label_15 = unitLabel(a, "label_15");
    addMetricRow(QObject::tr("Merge maximum dist:"), sp_mergeMaxDist, label_15);

    pb_optimal = new QPushButton(QObject::tr("Set optimal values"), a);
    pb_optimal->setObjectName(QStringLiteral("pb_optimal"));
    advanced->addWidget(pb_optimal, r++, 1);
    process->setColumnStretch(1, 1);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropAutoVectorizer::PropAutoVectorizer(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    // Hides the gap, trace and merge fields together with the button for optimal values. They stay
    // connected and updateView still fills them, so they hold the job's values while hidden.
    ui.w_autovecadvanced->hide();
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropAutoVectorizer::onPropertyChanged);
    for (QMetricDoubleSpinBox *field : {ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropAutoVectorizer::onPropertyChanged);
    }
    // The list type is spelled out because the fields have two pointer types, QDoubleSpinBox and
    // QMetricDoubleSpinBox, from which the compiler could not deduce a common one.
    for (QDoubleSpinBox *field : std::initializer_list<QDoubleSpinBox *>{
             ui.sp_gapdist, ui.sp_mergeMaxAngle, ui.sp_mergeMaxDist, ui.sp_traceMinLength, ui.sp_traceDist,
             ui.sp_minLineLength}) {
        // A value counts once it is entered (Return, leaving the field, a
        // step): each stored keystroke would refresh the page and rewrite
        // the text being typed (0.75 became 0.7).
        field->setKeyboardTracking(false);
        connect(field, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &PropAutoVectorizer::onPropertyChanged);
    }
    connect(ui.pb_optimal, &QPushButton::pressed, this, &PropAutoVectorizer::onPropertyChanged);
    connect(ui.cb_intercorners, &QCheckBox::stateChanged, this, &PropAutoVectorizer::onPropertyChanged);
    connect(ui.sb_bin_th, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropAutoVectorizer::onPropertyChanged);
    // Only the release of the marker reaches the page, not every move.
    connect(ui.w_histogram, &QHistogramEditor::editFinished, this, &PropAutoVectorizer::onPropertyChanged);
    ui.w_histogram->setEnabled(false);
}

PropAutoVectorizer::~PropAutoVectorizer()
{
    element.reset();
}

void PropAutoVectorizer::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementAutoVectorizer>(newElement);
    // Without a job the widgets keep their last contents, and the null pointer keeps later edits
    // from being stored.
    if (!element) {
        return;
    }
    // Both sections are enabled or disabled together, according to whether the job can be edited.
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process});
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    vectorpages::showRegion(ui.corners(), element->getRegion(), *element);
    {
        // These fields report each valueChanged to onPropertyChanged, also when code sets them.
        // The blocker's scope encloses the fill, so that showing the job does not write it back.
        pagepattern::EditorBlocker blocked(ui.sp_gapdist, ui.sp_mergeMaxAngle, ui.sp_mergeMaxDist,
                                           ui.sp_traceMinLength, ui.sp_traceDist, ui.sp_minLineLength);
        ui.sp_gapdist->setValue(element->getGapDist());
        ui.sp_mergeMaxAngle->setValue(element->getMergeAngle());
        ui.sp_mergeMaxDist->setValue(element->getMergePointDist());
        ui.sp_traceMinLength->setValue(element->getPeuckerMinLength());
        ui.sp_traceDist->setValue(element->getPeuckerDist());
        ui.sp_minLineLength->setValue(element->getMinLineLength());
    }
    {
        pagepattern::EditorBlocker blocked(ui.sb_bin_th, ui.w_histogram);
        const cv::Mat histogram = element->getHistogram();
        // The buffer address tells whether this histogram was already handled. Without the test
        // each refresh would replace the threshold the user has set by the Otsu value.
        // shownHistogram keeps a counted reference to its buffer, so that a new histogram does not
        // get the same address while the old one is remembered.
        if (!histogram.empty() && histogram.data != shownHistogram.data) {
            // The order matters: updatePointSel selects with the threshold that
            // updateOtsuThreshold has just stored.
            updateOtsuThreshold();
            updatePointSel();
        }
        shownHistogram = element->getHistogram();
        ui.w_histogram->setHistogram(shownHistogram);
        ui.w_histogram->onSetThreshold(element->getBinThreshold());
        // The job holds the threshold as a fraction and the field shows a level: 0.5 gives
        // floor(127.5 + 0.5) = 128, while 1.0 gives 255 and is capped to 254. A level of 0 appears
        // as 1, the lowest value the field accepts.
        const double level = std::floor(element->getBinThreshold() * 255.0 + 0.5);
        ui.sb_bin_th->setValue(int(std::clamp(level, 0.0, double(kHighestLevel))));
        ui.sb_bin_th->setEnabled(true);
        ui.w_histogram->setEnabled(true);
    }
    pagepattern::EditorBlocker blocked(ui.cb_intercorners);
    ui.cb_intercorners->setChecked(element->getInterCorners());
}

int PropAutoVectorizer::selectionLevel(double threshold)
{
    // Rounded as the level field shows it: a level typed there is stored as
    // level * LEVEL_STEP, which times 255 falls just below the level for
    // some levels, and truncation would then select one level more.
    return int(std::floor(std::clamp(threshold, 0.0, 1.0) * 255.0 + 0.5));
}

// Gives the Otsu bin on the scale that setBinThreshold takes, using the same factor as the level
// field. The bin is limited first, so a result of 255 is treated as 254 and stays within what the
// field can show.
double PropAutoVectorizer::otsuThreshold(const cv::Mat &histogram)
{
    const double bin = cv::otsuThresholdHist(histogram);
    return std::clamp(bin, 0.0, double(kHighestLevel)) * LEVEL_STEP;
}

void PropAutoVectorizer::updateOtsuThreshold()
{
    // The window is only tested here, not used: with no open layout the job keeps its threshold.
    if (!element || !layoutWindowOf(*element, "PropAutoVectorizer::updateOtsuThreshold")) {
        return;
    }
    cv::Mat histogram = element->getHistogram();
    // The code below reads the buffer as one run of doubles and touches bins 0 and 1. It therefore
    // needs two or more elements, the type CV_64F and no gaps between rows.
    if (histogram.empty() || histogram.total() < 2 || histogram.type() != CV_64F || !histogram.isContinuous()) {
        qDebug().noquote() << "PropAutoVectorizer::updateOtsuThreshold: no histogram of doubles";
        return;
    }
    // Level 0 counts the pixels without any edge; left as it is it would
    // outweigh every other level.
    double *bins = histogram.ptr<double>();
    // Assigning a cv::Mat shares its data, so this changes the buffer that getHistogram handed
    // out, not a private copy.
    bins[0] = bins[1];
    element->setBinThreshold(otsuThreshold(histogram));
}

// Cuts a long selection down to MAX_SELECTED_POINTS by picking points at even steps, which keeps
// their order and spreads the loss over the whole list. A list within the limit comes back
// unchanged.
QList<QPointF> PropAutoVectorizer::thinSelection(const QList<QPointF> &points)
{
    const int n = points.size();
    if (n <= MAX_SELECTED_POINTS) {
        return points;
    }
    QList<QPointF> kept;
    kept.reserve(MAX_SELECTED_POINTS);
    // The step is n / 131072, so the picks reach the end of the list only while
    // MAX_SELECTED_POINTS has that same value; change the two together. For n = 196608 the step is
    // 1.5 and the indices run 0, 2, 3, 5.
    const double step = n * std::ldexp(1.0, -17);
    for (int i = 0; i < MAX_SELECTED_POINTS; ++i) {
        // Rounds to the nearest index; the min keeps the result inside the list.
        const int index = std::min(n - 1, int(std::floor(i * step + 0.5)));
        kept.append(points.at(index));
    }
    return kept;
}

// Selects the points of the job's region that match its threshold and stores them in the job. Each
// early return leaves the previous selection in place, so a failed step does not empty it.
void PropAutoVectorizer::updatePointSel()
{
    if (!element) {
        return;
    }
    QCustomMdiSubWindow *window = layoutWindowOf(*element, "PropAutoVectorizer::updatePointSel");
    if (!window) {
        return;
    }
    std::shared_ptr<KvoFileHandler> layout = window->kvoHandler;
    if (!layout || !layout->setActiveSheetType(qvdefs::SHEET_LAYOUT)) {
        qDebug().noquote() << "PropAutoVectorizer::updatePointSel"
                           << "No Layout Layer";
        return;
    }
    // Stored before the cache is looked at, so the job keeps this sheet type even if a later step
    // gives up.
    element->setSheetType(qvdefs::SHEET_LAYOUT);
    std::shared_ptr<CImgCache> cache = window->getImgCache();
    if (!cache) {
        return;
    }
    // The import runs only if the cache lacks the layout sheet, so repeated threshold changes
    // reuse what is loaded.
    if (!cache->hasSheet(qvdefs::SHEET_LAYOUT)) {
        bool imported = false;
        {
            // The inner scope ends the progress message and the timer as soon as the import
            // returns, before its result is examined.
            StandardMessagesHelper progress(kProgressMessage);
            TicTocHelper timer(QStringLiteral("Import Layer"));
            imported = cache->importKVOFile(layout, qvdefs::SHEET_LAYOUT, true);
        }
        if (!imported) {
            qWarning().noquote() << "PropAutoVectorizer::updatePointSel: the layout sheet cannot be imported";
            return;
        }
    }
    const auto level = static_cast<uchar>(selectionLevel(element->getBinThreshold()));
    // normalized() puts the corners in order, since a region whose right edge lies left of its
    // left edge would have a negative width.
    const QList<QPointF> points = VectorizerTask::selectPointsInSheet(
        cache, qvdefs::SHEET_FILTER3, layout->getResolution(), element->getRegion().normalized(), level, 255);
    qDebug().noquote() << "Sel Points: " << points.size();
    // Tested here as well as in thinSelection, so that the reduced count is logged only when
    // points were really dropped.
    if (points.size() > MAX_SELECTED_POINTS) {
        const QList<QPointF> kept = thinSelection(points);
        qDebug().noquote() << "Reduced Sel Points: " << kept.size();
        element->setSelPoints(kept);
        return;
    }
    element->setSelPoints(points);
}

// Writes the one property whose widget sent the signal, then updates the model. Called without a
// sender, or with no job set, it does only the latter.
void PropAutoVectorizer::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        if (from == ui.sp_leftX || from == ui.sp_leftY || from == ui.sp_rightX || from == ui.sp_rightY) {
            // The region is written as a whole from all four corner fields, whichever of them was
            // edited.
            vectorpages::writeRegion(ui.corners(), *element, "PropAutoVectorizer");
        } else if (from == ui.cb_cadLayer) {
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                // A layer that was not written ends the slot without a model update.
                return;
            }
        } else if (from == ui.sp_gapdist) {
            element->setGapDist(ui.sp_gapdist->value());
        } else if (from == ui.sp_mergeMaxAngle) {
            element->setMergeAngle(ui.sp_mergeMaxAngle->value());
        } else if (from == ui.sp_mergeMaxDist) {
            element->setMergePointDist(ui.sp_mergeMaxDist->value());
        } else if (from == ui.sp_traceMinLength) {
            element->setPeuckerMinLength(ui.sp_traceMinLength->value());
        } else if (from == ui.sp_traceDist) {
            element->setPeuckerDist(ui.sp_traceDist->value());
        } else if (from == ui.sp_minLineLength) {
            element->setMinLineLength(ui.sp_minLineLength->value());
        } else if (from == ui.pb_optimal) {
            // Sets the job, not the fields, which show the values at the next updateView. Each
            // number lies within its field's limits, so none is clipped on display. Threshold and
            // corner intersection stay as they are.
            element->setMinLineLength(0.2);
            element->setGapDist(0.1);
            element->setPeuckerDist(0.01);
            // The trace minimum length field starts at 0.05 m.
            element->setPeuckerMinLength(0.05);
            element->setMergeAngle(10.0);
            element->setMergePointDist(0.05);
        } else if (from == ui.w_histogram) {
            // The marker already delivers the threshold on the job's scale, whereas the level
            // field below needs the factor LEVEL_STEP. In both branches the threshold must be
            // stored before updatePointSel reads it.
            element->setBinThreshold(ui.w_histogram->getThreshold());
            qDebug().noquote() << "Update Prop Histogram: " << element->getBinThreshold();
            updatePointSel();
        } else if (from == ui.sb_bin_th) {
            element->setBinThreshold(ui.sb_bin_th->value() * LEVEL_STEP);
            qDebug().noquote() << "Update Prop Spinnerbox: " << element->getBinThreshold();
            updatePointSel();
        } else if (from == ui.cb_intercorners) {
            element->setInterCorners(ui.cb_intercorners->isChecked());
        }
    }
    pagepattern::updateModel(element);
}
