// The pixels of a sheet viewer showing vector lines, points and curves at
// several zoom levels, compared with reference images kept beside the tests.
// The references hold what the items drew before their zoom work was made
// cheaper; a change of the drawing shows here as differing pixels.
// KV_UPDATE_REFERENCE_IMAGES=1 writes the current images as new references.
#include "items/ItemTestSupport.h"
#include "viewer2d/Viewer2dTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

namespace kvt_viewer2d_VectorZoomPixelsTest {

using namespace viewtest;

namespace {

cv::Mat pos(double x, double y)
{
    return (cv::Mat_<double>(4, 1) << x, y, 0, 1);
}

std::shared_ptr<ElementVecPoint> vecPoint(double x, double y)
{
    auto p = std::dynamic_pointer_cast<ElementVecPoint>(make(1042));
    p->setPosition(pos(x, y));
    return p;
}

std::shared_ptr<Element> vecLine(const std::shared_ptr<Element> &group, std::shared_ptr<ElementVecPoint> a,
                                 std::shared_ptr<ElementVecPoint> b)
{
    auto line = make(1043);
    line->addChild(a);
    line->addChild(b);
    group->addChild(line);
    return line;
}

std::shared_ptr<Curve> curveOf(int kind, const QList<QPointF> &points)
{
    auto curve = Curve::create(kind);
    QList<cv::Mat> mats;
    for (const QPointF &p : points) {
        mats << pos(p.x(), p.y());
    }
    curve->setControlPoints(mats);
    return curve;
}

// Every element below `element`, depth first, parents before children.
void collect(const std::shared_ptr<Element> &element, QList<std::shared_ptr<Element>> &out)
{
    for (const std::shared_ptr<Element> &child : element->getChildList()) {
        if (!out.contains(child)) {
            out << child;
            collect(child, out);
        }
    }
}

// Two groups on a 40 x 30 sheet: one at work (free and shared points, a
// selected line, a line in a coloured layer, a line far below a pixel when
// zoomed out, a spline and a polygon curve) and one whose job is done
// (dotted black lines, half-size points).
void buildSheet(const std::shared_ptr<Element> &base)
{
    auto working = make(1041);
    base->addChild(working);
    auto a = vecPoint(2, 2);
    auto b = vecPoint(14, 5);
    auto c = vecPoint(18, 16);
    vecLine(working, a, b);
    vecLine(working, b, c); // b is shared: a square
    auto selected = vecLine(working, vecPoint(4, 20), vecPoint(12, 27));
    selected->setSelected(true);
    auto walls = vecLine(working, vecPoint(22, 3), vecPoint(37, 9));
    walls->setCadLayer(QStringLiteral("walls"));
    vecLine(working, vecPoint(30, 20), vecPoint(30.05, 20.03));
    vecLine(working, vecPoint(25, 14), vecPoint(25, 14)); // coinciding ends

    auto spline = std::dynamic_pointer_cast<ElementVecCurve>(make(1044));
    spline->setCurve(curveOf(1, {{20, 22}, {24, 30}, {30, 30}, {34, 24}, {36, 20}, {38, 26}, {39, 28}}));
    spline->setCadLayer(QStringLiteral("edges"));
    working->addChild(spline);
    auto polygon = std::dynamic_pointer_cast<ElementVecCurve>(make(1044));
    polygon->setCurve(curveOf(0, {{2, 12}, {6, 10}, {9, 14}, {5, 17}}));
    working->addChild(polygon);

    auto done = std::dynamic_pointer_cast<ElementVectorizerGroup>(make(1041));
    done->setProcessStatus(2);
    base->addChild(done);
    auto d = vecPoint(20, 8);
    vecLine(done, vecPoint(16, 10), d);
    vecLine(done, d, vecPoint(27, 12));
}

struct Zoom {
    const char *name;
    QPointF centre;
    double resolution; // sheet units per view pixel
};

QImage renderAt(MVCViewer2d &viewer, const Zoom &zoom)
{
    viewer.setTransform(QTransform::fromScale(1 / zoom.resolution, -1 / zoom.resolution));
    viewer.centerOn(zoom.centre);
    viewer.updateViewRes();
    QApplication::processEvents();
    QImage image(viewer.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    viewer.render(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString referencePath(const char *name)
{
    return QStringLiteral(KV_TEST_DATA_DIR "/viewer2d/data/vector-zoom-%1.png").arg(QLatin1String(name));
}

// The largest difference of one colour channel over all pixels and how
// many pixels differ at all.
struct Difference {
    int largest = 0;
    int pixels = 0;
};

Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q) {
                continue;
            }
            ++d.pixels;
            const int m = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, m);
        }
    }
    return d;
}

} // namespace

TEST(VectorZoomPixels, ZoomedViewsMatchTheReferenceImages)
{
    auto config = ConfigFileHandler::getInstance();
    config->setDouble(QStringLiteral("Vectorizer_PointSize"), 7.0);
    config->setDouble(QStringLiteral("Vectorizer_LineWidth"), 3.0);
    config->setQVariantMap(QStringLiteral("GeneralLayers2Colors"),
                           {{QStringLiteral("walls"), QStringLiteral("#00a000")},
                            {QStringLiteral("edges"), QStringLiteral("#c00000")}});
    MVCViewer2d viewer;
    viewer.setColorSetting(itemtest::distinctStyle());
    auto base = flatSheetIn(viewer, QSize(200, 150), MVCViewBase::WTYPE_LAYOUT);
    buildSheet(base);
    viewer.show();
    viewer.scene()->setSceneRect(QRectF(-500, -500, 1000, 1000));
    QList<std::shared_ptr<Element>> elements;
    collect(base, elements);
    for (const std::shared_ptr<Element> &e : elements) {
        viewer.updateElement(e);
    }

    // Far out (every line a few pixels, one far below a pixel), the whole
    // sheet, steps in where lines and curves leave the view (a spline's top,
    // a shared point's square), very close on the shortest line, and back
    // out to the whole sheet. Small steps after large ones, as a wheel
    // makes them, and large jumps both.
    const Zoom zooms[] = {{"far", {20, 15}, 1.3},        {"sheet", {20, 15}, 0.23},
                          {"sheet-in", {20, 15}, 0.19},  {"near", {14, 6}, 0.06},
                          {"spline", {28, 28}, 0.05},    {"square", {14, 5}, 0.04},
                          {"close", {30.02, 20.01}, 0.004}, {"sheet", {20, 15}, 0.23}};
    const bool update = qEnvironmentVariableIntValue("KV_UPDATE_REFERENCE_IMAGES") == 1;
    for (const Zoom &zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        const QImage image = renderAt(viewer, zoom);
        if (update) {
            ASSERT_TRUE(image.save(referencePath(zoom.name)));
            continue;
        }
        QImage reference(referencePath(zoom.name));
        ASSERT_FALSE(reference.isNull()) << referencePath(zoom.name).toStdString();
        reference = reference.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(reference.size(), image.size());
        // Blending may round one step apart between processors' vector
        // units; anything drawn differently shows as larger differences.
        const Difference d = compare(reference, image);
        EXPECT_LE(d.largest, 2) << d.pixels << " pixels differ";
        if (d.largest > 2) {
            image.save(QDir::temp().filePath(QStringLiteral("vector-zoom-%1.png").arg(QLatin1String(zoom.name))));
        }
    }
    config->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
}

} // namespace kvt_viewer2d_VectorZoomPixelsTest
