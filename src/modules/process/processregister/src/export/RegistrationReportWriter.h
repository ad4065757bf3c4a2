#pragma once

#include "pdf/PDFWriter.h"

#include <QBrush>
#include <QList>
#include <QPair>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <memory>

class Element;
class ElementRegistration;
class ElementScan;

// The PDF protocol of a registration: front page, registration info, the plan
// of scans and features with their connections, the final pose of every
// scan, the relative quality of every scan pair and the residuals of
// features, planes and geodetic points. Everything is painted with the page
// writer's painter, without widgets, so the report can be written on a
// worker thread. A value the registration has not computed is shown as
// "not computed" (or its cell is left out), never as a zero.
//
// Reported scans are those neither disabled nor virtual. One writer serves
// one report; the PDF is complete once the writer closes it or is destroyed.
class RegistrationReportWriter : public PDFWriter
{
    Q_OBJECT
public:
    RegistrationReportWriter();
    ~RegistrationReportWriter() override;

    // Opens the registration's output file and draws every section. False,
    // with nothing drawn, when the path is empty or cannot be written.
    bool writeRegistration(std::shared_ptr<ElementRegistration> registration,
                           QList<std::shared_ptr<ElementScan>> scans, QList<std::shared_ptr<Element>> geodetics);

    // The pages, in report order. Each draws on the open document.
    void writeFront();
    bool writeRegistrationInfo(std::shared_ptr<ElementRegistration> registration,
                               QList<std::shared_ptr<ElementScan>> scans);
    bool writeFeatConGraph(QList<std::shared_ptr<ElementScan>> scans, QList<std::shared_ptr<Element>> geodetics);
    void writeFinalReg(QList<std::shared_ptr<ElementScan>> scans);
    bool writeQualityPages(std::shared_ptr<ElementRegistration> registration,
                           QList<std::shared_ptr<ElementScan>> scans);
    void writeFeatResiduals(QList<std::shared_ptr<ElementScan>> scans);
    void writeGeodResiduals(QList<std::shared_ptr<Element>> geodetics);

    // Quality (metres; NaN where the pair was not computed, 0 on the
    // diagonal) and number of common features of every pair of reported
    // scan names, in ascending name order.
    bool computeQualityMatrix(std::shared_ptr<ElementRegistration> registration,
                              QList<std::shared_ptr<ElementScan>> scans, cv::Mat_<double> &quality,
                              cv::Mat_<int> &counts, QStringList &names);
    // 4 x 8 corner box over the plan scans' positions and, with features,
    // their children's global positions; empty when there is no plan scan.
    cv::Mat computeGraphBounds(QList<std::shared_ptr<ElementScan>> scans, double margin, bool withFeatures);

    // Whether the registration holds an adjustment result (a parameter
    // vector); without one, its variance factor and components are not
    // computed values.
    static bool hasAdjustmentResult(const ElementRegistration &registration);
    // The (row start, column start) of every quality page for count names
    // and perPage names per page, in drawing order.
    static QList<QPair<int, int>> qualityBlocks(int count, int perPage);

    // Translated "not computed".
    static QString notComputed();

private:
    struct Column {
        QString caption;
        double width; // fraction of the content width
    };
    // One cell of a table row: text, width fraction, alignment; an undrawn
    // cell only takes its place.
    struct Cell {
        QString text;
        double width;
        int alignment;
        bool drawn = true;
    };
    // Draws a table of rows below header, page by page.
    void writeTable(const QString &title, const QList<Column> &header, const QList<QList<Cell>> &rows,
                    const QList<QBrush> &brushes);

    // Position x, y, z in the unit; residual length, x, y, z in millimetres.
    // Cells without three values are not drawn.
    static void appendPositionCells(QList<Cell> &row, const cv::Mat_<double> &position, int unit, int decimals);
    // Without an adjustment result the residuals are not computed values:
    // their cells say so.
    void appendResidualCells(QList<Cell> &row, const cv::Mat_<double> &residual) const;

    QRectF contentRect() const;
    // Page position of a plan point.
    QPointF planPoint(double x, double y) const;

    QMap<QString, std::shared_ptr<ElementScan>> scansByName;
    QMap<std::shared_ptr<ElementScan>, int> parameterOffsets;

    // Whether the report's registration holds an adjustment result.
    bool m_adjusted = false;
    // Plan mapping of the current graph page.
    double m_planLeft = 0, m_planBottom = 0, m_planScale = 1, m_planXmin = 0, m_planYmin = 0;
};
