#include "elements/ElementBaseSection.h"

#include <QDebug>

ElementBaseSection::ElementBaseSection() = default;

ElementBaseSection::~ElementBaseSection() = default;

void ElementBaseSection::print(bool full)
{
    if (!full) {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
        return;
    }
    Element::print(full);
    ElementProcessable::print(full);
    ElementViewAble::print(full);
    qDebug().nospace().noquote() << "MixRefl: " << m_mixRefl;
    qDebug().nospace().noquote() << "MixColor: " << m_mixColor;
    qDebug().nospace().noquote() << "TileRes: " << m_tileRes << " ImgTileSize: " << m_imgTileSize;
    qDebug().nospace().noquote() << "Background: " << m_background.name(QColor::HexArgb);
    qDebug().nospace() << "ProjectM: " << m_projectM.rows << "x" << m_projectM.cols;
}

void ElementBaseSection::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    ElementProcessable::clone(target);
    auto *other = dynamic_cast<ElementBaseSection *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setViewProjection(getViewProjection());
    other->setViewMatrix(getViewMatrix().clone());
    other->setBackground(m_background);
    other->setImgTileSize(m_imgTileSize);
    other->setMixColor(m_mixColor);
    other->setMixRefl(m_mixRefl);
    other->setProjectM(m_projectM.clone());
    other->setTileRes(m_tileRes);
}
