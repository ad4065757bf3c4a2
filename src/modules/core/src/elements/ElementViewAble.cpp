#include "elements/ElementViewAble.h"

#include "defs/EnumTexts.h"

#include <QDebug>

ElementViewAble::ElementViewAble()
    : m_viewMatrix(cv::Mat_<double>::eye(4, 4))
{
}

void ElementViewAble::print(bool full)
{
    Q_UNUSED(full);
    qDebug().nospace().noquote() << "View ------------------";
    qDebug().nospace().noquote() << "ViewProjection: " << qvdefs::projection2QString(m_viewProjection);
}
