/*
 * Checks how Qt3DImageTexture passes its picture to Qt3D through a data generator. A small
 * subclass opens the protected factory, so generators can be compared and run directly, without a
 * scene or a renderer. The tests cover the identity of generators, the log line written at
 * construction and the size of the data, including that of a null picture.
 */
#include "qt3d/Qt3DImageTexture.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <Qt3DRender/QTextureImageData>

namespace kvt_qt3d_Qt3DImageTextureTest {

namespace {

// Reaches the protected generator factory as Qt3D's back end does.
class ProbeTexture : public Qt3DImageTexture
{
public:
    using Qt3DImageTexture::Qt3DImageTexture;
    Qt3DRender::QTextureImageDataGeneratorPtr generator() const { return dataGenerator(); }
};

// Claims to equal anything, so the false result expected below must come from the texture's own
// generator noticing the foreign type.
class OtherGenerator : public Qt3DRender::QTextureImageDataGenerator
{
public:
    QT3D_FUNCTOR(OtherGenerator)
    Qt3DRender::QTextureImageDataPtr operator()() override { return {}; }
    bool operator==(const Qt3DRender::QTextureImageDataGenerator &) const override { return true; }
};

} // namespace

TEST(Qt3DImageTexture, GeneratorsEqualOnlyThemselves)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    ProbeTexture texture(image);
    const auto a = texture.generator();
    const auto b = texture.generator();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.data(), b.data());
    // The same texture and picture still give unequal generators: equality means the same object,
    // not the same content.
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*a == *a);
    OtherGenerator other;
    EXPECT_FALSE(*a == other);
}

TEST(Qt3DImageTexture, ConstructionLogsTheImageOnceAndDataKeepTheSize)
{
    QImage image(4096, 2048, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    std::unique_ptr<ProbeTexture> texture;
    {
        // The capture lives in its own block, so that the single expected line belongs to the
        // construction and not to the later generator call.
        kvtest::LogCapture log;
        texture = std::make_unique<ProbeTexture>(image);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("QImage(")));
        EXPECT_TRUE(log.lines().first().contains(QStringLiteral("4096")));
    }
    const Qt3DRender::QTextureImageDataPtr data = (*texture->generator())();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width(), 4096);
    EXPECT_EQ(data->height(), 2048);
    EXPECT_EQ(data->depth(), 1);
    // Four bytes per pixel are the minimum.
    EXPECT_GE(data->data().size(), 4096 * 2048 * 4);

    // A null picture is handed on: no texels.
    ProbeTexture empty{QImage()};
    const Qt3DRender::QTextureImageDataPtr none = (*empty.generator())();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->width(), 0);
    EXPECT_EQ(none->height(), 0);
}

} // namespace kvt_qt3d_Qt3DImageTextureTest
