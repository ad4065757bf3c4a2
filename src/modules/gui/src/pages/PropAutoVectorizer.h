#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/VectorPageSupport.h"

#include <QList>
#include <QPointF>

#include <opencv2/core.hpp>

#include <memory>

class ElementAutoVectorizer;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QHistogramEditor;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSpinBox;

// The widgets of the automatic vectorizer page.
struct PropVectorizerForm : vectorpages::CornerForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QMetricDoubleSpinBox *sp_minLineLength = nullptr;
    QMetricLabel *label_17 = nullptr;
    QCheckBox *cb_intercorners = nullptr;
    QHistogramEditor *w_histogram = nullptr;
    QSpinBox *sb_bin_th = nullptr;
    QWidget *w_autovecadvanced = nullptr;
    QMetricDoubleSpinBox *sp_gapdist = nullptr;
    QMetricLabel *label_4 = nullptr;
    QMetricDoubleSpinBox *sp_traceDist = nullptr;
    QMetricLabel *label_11 = nullptr;
    QMetricDoubleSpinBox *sp_traceMinLength = nullptr;
    QMetricLabel *label_13 = nullptr;
    QDoubleSpinBox *sp_mergeMaxAngle = nullptr;
    QMetricDoubleSpinBox *sp_mergeMaxDist = nullptr;
    QMetricLabel *label_15 = nullptr;
    QPushButton *pb_optimal = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of an automatic vectorizer job: the sheet region, layer,
// minimum line length, corner intersection, the binarisation threshold with
// the histogram of the region's edge levels, and the tracing and merging
// parameters. Keeps the job's selected points (the edge pixels at or above
// the threshold) in step with the threshold, and sets the threshold by
// Otsu's method whenever the job brings a histogram the page has not shown.
class PropAutoVectorizer : public PropertyBase
{
    Q_OBJECT
public:
    // The most points a job keeps selected; larger selections are thinned.
    static constexpr int MAX_SELECTED_POINTS = 131072;
    // One 8-bit edge level as a threshold fraction (the double nearest 1/255).
    static constexpr double LEVEL_STEP = 0.00392156862745098;

    explicit PropAutoVectorizer(QWidget *parent = nullptr);
    ~PropAutoVectorizer() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVectorizerForm &form() const { return ui; }

    // Selects the edge pixels of the layout window's sheet for the current
    // threshold inside the region and stores them in the job. Nothing
    // changes without a layout window, layout sheet or importable sheet.
    void updatePointSel();
    // Sets the job's threshold from its histogram by Otsu's method, after
    // giving bin 0 the count of bin 1 (in the job's own histogram).
    void updateOtsuThreshold();

    // Even thinning of a selection to at most MAX_SELECTED_POINTS: entry i
    // is the point at floor(i * n / MAX_SELECTED_POINTS + 0.5).
    static QList<QPointF> thinSelection(const QList<QPointF> &points);
    // The lowest edge level a threshold selects: the level the level field
    // shows for it, 255 for a threshold of 1.
    static int selectionLevel(double threshold);
    // The threshold of an Otsu bin index, clamped to the levels 0 to 254.
    static double otsuThreshold(const cv::Mat &histogram);

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementAutoVectorizer> element;
    // The histogram last given to the editor (sharing the job's data): a
    // job histogram that is not this one is new.
    cv::Mat shownHistogram;
    PropVectorizerForm ui;
};
