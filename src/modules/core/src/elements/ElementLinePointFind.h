#pragma once

#include "elements/Element.h"

#include <QPointF>

// Result of the 2D line and point finding: the 4x4 pose of the point found.
// The 2D measuring and drawing tools take getPoint instead of the cursor
// position while the matrix is set.
class ElementLinePointFind : public Element
{
public:
    ElementLinePointFind();
    ~ElementLinePointFind() override;

    virtual cv::Mat_<double> getMatrix() const { return m_matrix; }
    virtual void setMatrix(cv::Mat_<double> matrix) { m_matrix = matrix; }

    // Translation x and y of the matrix; the matrix must not be empty.
    QPointF getPoint() const;

private:
    cv::Mat_<double> m_matrix;
};
