/*
 * Takes the found point from the translation column; a matrix smaller than 2 x 4 gives (0, 0).
 */
#include "elements/ElementLinePointFind.h"

ElementLinePointFind::ElementLinePointFind() = default;

ElementLinePointFind::~ElementLinePointFind() = default;

QPointF ElementLinePointFind::getPoint() const
{
    if (m_matrix.rows < 2 || m_matrix.cols < 4) {
        return QPointF();
    }
    return QPointF(m_matrix(0, 3), m_matrix(1, 3));
}
