#pragma once

#include <opencv2/core.hpp>

// Mix-in of elements that define a view of their own (scans, sections and
// layouts): a view-direction code and a 4x4 view matrix. Listed after
// Element in the bases; destroyed with the element.
class ElementViewAble
{
public:
    ElementViewAble();

    // View-direction code, separate from Element::getProjection.
    virtual int getViewProjection() const { return m_viewProjection; }
    virtual void setViewProjection(int projection) { m_viewProjection = projection; }
    virtual cv::Mat_<double> getViewMatrix() const { return m_viewMatrix; }
    virtual void setViewMatrix(cv::Mat_<double> matrix) { m_viewMatrix = matrix; }

    void print(bool full);

protected:
    // Not deleted through this base; elements are owned as Element.
    ~ElementViewAble() = default;

private:
    int m_viewProjection = 0;
    cv::Mat_<double> m_viewMatrix;
};
