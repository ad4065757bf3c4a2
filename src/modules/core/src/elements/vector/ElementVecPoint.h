#pragma once

#include "elements/Element.h"

// A point of a vector drawing (qvdefs::TYPE_VECPOINT): a 4x1 CV_64F position in the
// frame of the sheet the drawing lives on (x, y on the sheet) and a run-wide
// id. Points are shared: every line and curve that uses a point holds it as
// a child, and its parent list names them all.
class ElementVecPoint : public Element
{
public:
    ElementVecPoint();
    ~ElementVecPoint() override;

    // Element part, id (int64), position in the matrix stream form. Reading
    // takes the id from the stream.
    qint64 serialize(QDataStream &stream) override;
    qint64 deserialize(QDataStream &stream) override;
    void print(bool full) override;
    // A point target gets a deep copy of the position; it keeps its id.
    void clone(std::shared_ptr<Element> target) override;

    // Shares the matrix data with the caller (no copy).
    virtual void setPosition(cv::Mat position);
    virtual qint64 getId() const { return m_id; }
    virtual void setId(qint64 id) { m_id = id; }
    // A header sharing the point's data: writing through it moves the point.
    virtual cv::Mat getPosition() const { return m_position; }
    // The position itself, for read-only scans.
    const cv::Mat &positionData() const { return m_position; }

    // x and y of the position without copying it; false when it has fewer
    // than two values. For the hit tests that run per mouse move.
    bool planar(double &x, double &y) const
    {
        if (m_position.type() == CV_64F && m_position.isContinuous() && m_position.total() >= 2) {
            const double *p = m_position.ptr<double>();
            x = p[0];
            y = p[1];
            return true;
        }
        return planarSlow(x, y);
    }

    // (x, y, 1) as a 3x1 CV_64F column.
    cv::Mat get2dHomogeneous() const;
    // The position mapped back through the rigid inverse of LivesProjM (the
    // identity, logged, when that is not 4x4).
    cv::Mat getLocalPosition() const;

private:
    bool planarSlow(double &x, double &y) const;

    qint64 m_id = 0;
    cv::Mat m_position;
};
