#pragma once

#include <QImage>
#include <Qt3DRender/QAbstractTextureImage>

// Qt3D's generator base is a functor type marked deprecated in Qt 5.15, yet
// it is the only way to hand custom texel data to a texture.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <Qt3DRender/QTextureImageDataGenerator>

// Generator that Qt3D's back end runs to get the texel data of one picture.
// It reads only its own copy of the picture, so it may run on any thread.
class Qt3DImageTextureDataFunctor : public Qt3DRender::QTextureImageDataGenerator
{
public:
    explicit Qt3DImageTextureDataFunctor(const QImage &image);
    ~Qt3DImageTextureDataFunctor() override;

    QT3D_FUNCTOR(Qt3DImageTextureDataFunctor)

    Qt3DRender::QTextureImageDataPtr operator()() override;
    // Equal only to itself: every generator Qt3D receives counts as new.
    bool operator==(const Qt3DRender::QTextureImageDataGenerator &other) const override;

private:
    QImage m_image;
};
QT_WARNING_POP

// Texture image node that shows one fixed QImage; a texture whose picture
// changes gets a new node.
class Qt3DImageTexture : public Qt3DRender::QAbstractTextureImage
{
    Q_OBJECT
public:
    explicit Qt3DImageTexture(QImage image, Qt3DCore::QNode *parent = nullptr);

    // Stores the picture without telling Qt3D; meant for construction.
    virtual void setImage(QImage image);

protected:
    Qt3DRender::QTextureImageDataGeneratorPtr dataGenerator() const override;

private:
    QImage m_image;
};
