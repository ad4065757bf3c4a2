#pragma once

#include <QList>
#include <QPointF>
#include <QScrollArea>

#include <opencv2/core.hpp>

#include <memory>

class Element;
class QStandardItem;

// Base of the property pages of the job editor: each page shows and edits
// the parameters of one kind of element. Pages with a scan tree share the
// scan selection here; sketch and vector pages share the mapping between
// view and page coordinates.
class PropertyBase : public QScrollArea
{
    Q_OBJECT
public:
    explicit PropertyBase(QWidget *parent = nullptr);
    ~PropertyBase() override;

    // Takes the element (cast to the page's class), keeps it and fills the
    // page's widgets with their signals blocked.
    virtual void updateView(std::shared_ptr<Element> element) = 0;

    // A point of the element's view as the page shows it, and back; code is
    // the element's view direction (4 left and 32 back mirror x, 64 custom
    // takes the depth from the inverse motion), motion its 4x4 element matrix.
    static QPointF mapToView(QPointF point, const cv::Mat &motion, int code);
    static QPointF mapFromView(QPointF point, const cv::Mat &motion, int code);

public slots:
    // Fills the page's scan tree for a job element.
    virtual void updateScanSelection(std::shared_ptr<Element> element);
    // Spreads a changed check state over the selected items of the same kind,
    // the scans of a cluster and the cluster of a scan, and updates the used
    // scans of the job being edited. Returns the scan items it set.
    virtual QList<QStandardItem *> onScanItemChanged(QStandardItem *item);
};
