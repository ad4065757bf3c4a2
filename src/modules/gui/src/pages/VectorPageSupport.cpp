/*
 * Builds, fills and reads the two corner rows of a sheet region, and finds the elements that share
 * edited points. A region travels from a rectangle to two corner points in showRegion and back in
 * readRegion, so both must agree on which corner is the start. CornerForm keeps the widget
 * pointers that addCornerRows creates and hands them out again as CornerFields for those two
 * functions.
 */
#include "pages/VectorPageSupport.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricLabel.h"

#include "elements/Element.h"
#include "mvc/MVCModelBase.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QSet>

namespace vectorpages {

namespace {

// The range is symmetric, so a limit of 100 accepts -100 to 100. With keyboard tracking off, a
// half-typed number is not reported as a value change.
QMetricDoubleSpinBox *cornerSpin(QWidget *parent, const char *name, int decimals, double limit)
{
    QMetricDoubleSpinBox *spin = pagepattern::makeCoordinateSpin(parent, name, -limit, limit);
    spin->setKeyboardTracking(false);
    spin->setDecimals(decimals);
    return spin;
}

} // namespace

// With row 4 the titles go to row 4, the start point to 5 and the end point to 6, and 7 is
// returned.
int addCornerRows(QGridLayout *grid, int row, QWidget *parent, CornerFields &fields, int decimals, double limit)
{
    grid->addWidget(new QLabel(QString(), parent), row, 0);
    for (int column : {1, 2}) {
        auto *title = new QLabel(column == 1 ? QStringLiteral("U") : QStringLiteral("V"), parent);
        title->setAlignment(Qt::AlignCenter);
        grid->addWidget(title, row, column);
    }
    ++row;
    grid->addWidget(new QLabel(QObject::tr("Start point:"), parent), row, 0);
    fields.startX = cornerSpin(parent, "sp_leftX", decimals, limit);
    fields.startY = cornerSpin(parent, "sp_leftY", decimals, limit);
    fields.startUnit = unitLabel(parent, "metriclabel");
    grid->addWidget(fields.startX, row, 1);
    grid->addWidget(fields.startY, row, 2);
    // The increment takes effect after this cell is placed, so the unit label has to stay the last
    // widget added to its row.
    grid->addWidget(fields.startUnit, row++, 3);
    grid->addWidget(new QLabel(QObject::tr("End point:"), parent), row, 0);
    fields.endX = cornerSpin(parent, "sp_rightX", decimals, limit);
    fields.endY = cornerSpin(parent, "sp_rightY", decimals, limit);
    fields.endUnit = unitLabel(parent, "metriclabel_2");
    grid->addWidget(fields.endX, row, 1);
    grid->addWidget(fields.endY, row, 2);
    grid->addWidget(fields.endUnit, row++, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return row;
}

int CornerForm::addCorners(QGridLayout *grid, int row, QWidget *parent, int decimals, double limit)
{
    CornerFields fields;
    row = addCornerRows(grid, row, parent, fields, decimals, limit);
    sp_leftX = fields.startX;
    sp_leftY = fields.startY;
    metriclabel = fields.startUnit;
    sp_rightX = fields.endX;
    sp_rightY = fields.endY;
    metriclabel_2 = fields.endUnit;
    return row;
}

// The pointers are null until addCorners has run, so call that first.
CornerFields CornerForm::corners() const
{
    CornerFields fields;
    fields.startX = sp_leftX;
    fields.startY = sp_leftY;
    fields.startUnit = metriclabel;
    fields.endX = sp_rightX;
    fields.endY = sp_rightY;
    fields.endUnit = metriclabel_2;
    return fields;
}

void logRegion(const char *page, const QRectF &before)
{
    qDebug().noquote() << QStringLiteral("%1: region").arg(QLatin1String(page)) << before << "start"
                       << QPointF(before.x(), before.y() + before.height()) << "end"
                       << QPointF(before.x() + before.width(), before.y());
}

void logNewRegion(const char *page, const QRectF &after)
{
    qDebug().noquote() << QStringLiteral("%1: new start").arg(QLatin1String(page))
                       << QPointF(after.x(), after.y() + after.height()) << "end"
                       << QPointF(after.x() + after.width(), after.y());
}

void showRegion(const CornerFields &fields, const QRectF &region, const Element &element)
{
    // The start has the larger y: a region at (2, 3), 10 wide and 5 high, shows start (2, 8) and
    // end (12, 3).
    pagepattern::showPoint(fields.startX, fields.startY, QPointF(region.x(), region.y() + region.height()), element);
    pagepattern::showPoint(fields.endX, fields.endY, QPointF(region.x() + region.width(), region.y()), element);
}

QRectF readRegion(const CornerFields &fields, const Element &element)
{
    const QPointF start = pagepattern::readPoint(fields.startX, fields.startY, element);
    const QPointF end = pagepattern::readPoint(fields.endX, fields.endY, element);
    // Start (2, 8) and end (12, 3) first give a height of -5; normalising turns this into (2, 3)
    // with size 10 by 5. Corners entered in swapped order give the same region.
    return QRectF(start, end).normalized();
}

QList<std::shared_ptr<Element>> parentsOf(const QList<std::shared_ptr<Element>> &points)
{
    QList<std::shared_ptr<Element>> parents;
    // Compares by address, so two points of one line yield that line once. The list beside it
    // keeps the order and holds the parents alive.
    QSet<const Element *> seen;
    for (const std::shared_ptr<Element> &point : points) {
        if (!point) {
            continue;
        }
        for (const std::shared_ptr<Element> &parent : point->getParentList()) {
            if (parent && !seen.contains(parent.get())) {
                seen.insert(parent.get());
                parents.append(parent);
            }
        }
    }
    return parents;
}

void refreshNeighbours(MVCModelBase *model, const QList<std::shared_ptr<Element>> &points)
{
    const QList<std::shared_ptr<Element>> parents = parentsOf(points);
    // Without a model, or when no point has a parent, nothing is updated.
    if (model && !parents.isEmpty()) {
        model->updateElements(parents, true);
    }
}

} // namespace vectorpages
