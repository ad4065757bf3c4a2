#include "strategies/MeasureToolSupport.h"

#include "controller/Strategy.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/Element.h"
#include "elements/ElementLinePointFind.h"
#include "elements/ElementViewAble.h"

#include <QMouseEvent>

namespace measuretool {

QPointF pressPosition(Strategy *tool, MVCViewer2d *view, QMouseEvent *event, bool linePoint)
{
    QPointF position = view->getScenePos(event->pos(), true);
    if (linePoint) {
        std::shared_ptr<ElementLinePointFind> found = tool->getLinePointElement();
        if (found && !found->getMatrix().empty()) {
            position = found->getPoint();
        }
    }
    return position;
}

void adoptInView(MVCViewer2d *view, const std::shared_ptr<Element> &element, bool addToBase)
{
    if (std::shared_ptr<ElementViewAble> shown = view->getViewElement()) {
        element->setLivesProjM(shown->getViewMatrix().clone());
        element->setProjection(shown->getViewProjection());
    }
    if (addToBase) {
        if (std::shared_ptr<Element> base = view->getBaseElement()) {
            base->addChild(element);
        }
    }
    element->setSelected(true);
    element->setActive(true);
}

cv::Mat_<double> viewMatrixOf(MVCViewer2d *view)
{
    if (const std::shared_ptr<ElementViewAble> shown = view ? view->getViewElement() : nullptr) {
        const cv::Mat_<double> m = shown->getViewMatrix();
        if (m.rows == 4 && m.cols == 4) {
            return m;
        }
    }
    return cv::Mat_<double>::eye(4, 4);
}

int viewProjectionOf(MVCViewer2d *view)
{
    const std::shared_ptr<ElementViewAble> shown = view ? view->getViewElement() : nullptr;
    return shown ? shown->getViewProjection() : 0;
}

} // namespace measuretool
