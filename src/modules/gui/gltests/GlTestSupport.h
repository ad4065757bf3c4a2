#pragma once

// Helpers of the OpenGL tests: a crisp surface format, a render capture at
// the end of a viewer's frame graph and pixel checks on the captured frame.
#include "qt3d/Qt3DAdvancedWindow.h"
#include "qt3d/Qt3DViewerBase.h"

#include <QImage>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QRenderCapture>

#include <cmath>
#include <memory>

namespace gltest {

// OpenGL 4.0 core as the program asks for, without multisampling so that
// pixel edges are exact.
inline void useCrispFormat()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setSamples(0);
    QSurfaceFormat::setDefaultFormat(format);
}

// A render capture below the deepest enabled node of the viewer's frame graph.
inline Qt3DRender::QRenderCapture *attachCapture(Qt3DViewerBase &viewer)
{
    Qt3DRender::QFrameGraphNode *leaf = viewer.window->frameGraph;
    for (;;) {
        Qt3DRender::QFrameGraphNode *next = nullptr;
        for (Qt3DCore::QNode *child : leaf->childNodes()) {
            auto *node = qobject_cast<Qt3DRender::QFrameGraphNode *>(child);
            if (node && node->isEnabled()) {
                next = node;
                break;
            }
        }
        if (!next) {
            break;
        }
        leaf = next;
    }
    return new Qt3DRender::QRenderCapture(leaf);
}

// One captured frame; a null image when none arrives within 60 s.
inline QImage grabOnce(Qt3DRender::QRenderCapture *capture)
{
    std::unique_ptr<Qt3DRender::QRenderCaptureReply> reply(capture->requestCapture());
    if (!reply->isComplete()) {
        QSignalSpy done(reply.get(), &Qt3DRender::QRenderCaptureReply::completed);
        done.wait(60000);
    }
    return reply->isComplete() ? reply->image().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The frame once the scene has settled: changes (new nodes, shaders,
// parameters) reach the renderer a frame or two after they are made, so
// frames are captured until two in a row are the same.
inline QImage grab(Qt3DRender::QRenderCapture *capture)
{
    QImage previous = grabOnce(capture);
    QImage image = previous;
    for (int i = 0; i < 8 && !previous.isNull(); ++i) {
        image = grabOnce(capture);
        if (image == previous) {
            break;
        }
        previous = image;
    }
    if (qEnvironmentVariableIsSet("KV_GL_DUMP")) {
        static int n = 0;
        image.save(qEnvironmentVariable("KV_GL_DUMP") + QStringLiteral("/frame%1.png").arg(n++));
    }
    return image;
}

// Shows the viewer at the size and sets an orthographic camera looking down
// the z axis in which one scene unit is one pixel.
inline bool showPixelCamera(Qt3DViewerBase &viewer, int width, int height)
{
    viewer.resize(width, height);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(viewer.window)) {
        return false;
    }
    Qt3DRender::QCamera *camera = viewer.getCamera();
    camera->setProjectionType(Qt3DRender::QCameraLens::OrthographicProjection);
    camera->setPosition(QVector3D(0, 0, 100));
    camera->setViewCenter(QVector3D(0, 0, 0));
    camera->setUpVector(QVector3D(0, 1, 0));
    return true;
}

// Pixel of the scene point (x, y) under the pixel camera.
inline QPoint pixelOf(Qt3DViewerBase &viewer, double x, double y)
{
    Qt3DRender::QCamera *camera = viewer.getCamera();
    return QPoint(int(std::floor(x - camera->left())), int(std::floor(camera->top() - y)));
}

inline bool near(QRgb a, QColor b, int tolerance = 2)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Bounding box of the pixels near the colour inside the square of the
// radius around the centre.
inline QRect boxOf(const QImage &image, QPoint centre, int radius, QColor color)
{
    QRect box;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (image.rect().contains(x, y) && near(image.pixel(x, y), color, 8)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace gltest
