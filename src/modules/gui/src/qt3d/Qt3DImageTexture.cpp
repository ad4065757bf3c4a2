/*
 * Carries one QImage from a texture node to Qt3D's back end. The node stores the picture,
 * dataGenerator wraps it in a new functor on each call, and running the functor fills the texture
 * data from its own QImage.
 */
#include "qt3d/Qt3DImageTexture.h"

#include <QDebug>
#include <Qt3DRender/QTextureImageData>

// The generator base is marked deprecated in Qt 5.15 (see the header).
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

Qt3DImageTextureDataFunctor::Qt3DImageTextureDataFunctor(const QImage &image) : m_image(image) {}

Qt3DImageTextureDataFunctor::~Qt3DImageTextureDataFunctor() = default;

Qt3DRender::QTextureImageDataPtr Qt3DImageTextureDataFunctor::operator()()
{
    auto data = Qt3DRender::QTextureImageDataPtr::create();
    data->setImage(m_image);
    return data;
}

bool Qt3DImageTextureDataFunctor::operator==(const Qt3DRender::QTextureImageDataGenerator &other) const
{
    // functor_cast gives null for a generator of another type, which never equals this.
    const auto *same = Qt3DRender::functor_cast<Qt3DImageTextureDataFunctor>(&other);
    return same == this;
}

QT_WARNING_POP

Qt3DImageTexture::Qt3DImageTexture(QImage image, Qt3DCore::QNode *parent) : QAbstractTextureImage(parent)
{
    // Called by its qualified name: no virtual dispatch during construction.
    Qt3DImageTexture::setImage(image);
}

void Qt3DImageTexture::setImage(QImage image)
{
    qDebug() << image;
    m_image = image;
}

Qt3DRender::QTextureImageDataGeneratorPtr Qt3DImageTexture::dataGenerator() const
{
    // The shared pointer owns the functor, so it can outlive this node.
    return Qt3DRender::QTextureImageDataGeneratorPtr(new Qt3DImageTextureDataFunctor(m_image));
}
