#pragma once

#include <QList>
#include <QRectF>

#include <memory>

class Element;
class MVCModelBase;
class QGridLayout;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QWidget;

// What the vectorizer pages share beyond the page pattern: the two corner
// rows of a sheet region, and the refresh of the lines and curves that
// share an edited vector point.
namespace vectorpages {

struct CornerFields {
    QMetricDoubleSpinBox *startX = nullptr;
    QMetricDoubleSpinBox *startY = nullptr;
    QMetricLabel *startUnit = nullptr;
    QMetricDoubleSpinBox *endX = nullptr;
    QMetricDoubleSpinBox *endY = nullptr;
    QMetricLabel *endUnit = nullptr;
};

// From row on: the "U" / "V" column titles, "Start point:" sp_leftX /
// sp_leftY with metriclabel and "End point:" sp_rightX / sp_rightY with
// metriclabel_2. Fields: right-aligned, keyboard tracking off, the given
// decimals and range in metres. Returns the row after the last.
int addCornerRows(QGridLayout *grid, int row, QWidget *parent, CornerFields &fields, int decimals, double limit);

// The corner fields of a form under their object names.
struct CornerForm {
    QMetricDoubleSpinBox *sp_leftX = nullptr;
    QMetricDoubleSpinBox *sp_leftY = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sp_rightX = nullptr;
    QMetricDoubleSpinBox *sp_rightY = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;

    // addCornerRows into these fields.
    int addCorners(QGridLayout *grid, int row, QWidget *parent, int decimals, double limit);
    CornerFields corners() const;
};

// Shows a sheet region: the start point (left, top + height) and the end
// point (left + width, top), mapped to the page as the element's sheet
// shows them.
void showRegion(const CornerFields &fields, const QRectF &region, const Element &element);
// The region the two corners span, mapped back to the sheet and normalised
// (width and height never negative).
QRectF readRegion(const CornerFields &fields, const Element &element);

// Logs a job's region before and after an edit of its corners.
void logRegion(const char *page, const QRectF &before);
void logNewRegion(const char *page, const QRectF &after);
// Makes the region the corners span the job's region, logged.
template <typename Job> void writeRegion(const CornerFields &fields, Job &job, const char *page)
{
    logRegion(page, job.getRegion());
    job.setRegion(readRegion(fields, job));
    logNewRegion(page, job.getRegion());
}

// The elements that hold any of the points as a child (lines, curves), each
// once, in the order met; the points themselves are not listed.
QList<std::shared_ptr<Element>> parentsOf(const QList<std::shared_ptr<Element>> &points);
// Hands those parents, with their children, to the model in one batch.
void refreshNeighbours(MVCModelBase *model, const QList<std::shared_ptr<Element>> &points);

} // namespace vectorpages
