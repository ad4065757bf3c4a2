// A screenshot of the sheet viewer with the area job items, for looking at
// it by eye; skipped unless KV_WIDGET_SCREENSHOTS names a folder.
#include "items/ItemTestSupport.h"
#include "viewer2d/Viewer2dTestSupport.h"
#include "widgets/WidgetScreenshots.h"

#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementMerger.h"
#include "elements/product/ElementMesh.h"
#include "elements/product/ElementVolume.h"
#include "elements/product/ElementWeb.h"
#include "mesh/Mesh.h"
#include "mesh/Triangle.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace kvt_items_ProductAreaScreenshotTest {

using namespace viewtest;

using itemtest::outlined;

namespace {

QPolygonF ring(std::initializer_list<QPointF> points)
{
    QPolygonF p{QVector<QPointF>(points)};
    p << p.first();
    return p;
}

// A small terrain patch: a grid of triangles over the rectangle.
std::shared_ptr<Mesh> gridMesh(QRectF r, int n)
{
    auto mesh = std::make_shared<Mesh>();
    QList<cv::Mat_<double>> vertices;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            vertices << cv::Mat_<double>((cv::Mat_<double>(4, 1) << r.x() + r.width() * i / n,
                                          r.y() + r.height() * j / n, 0.1 * ((i * 7 + j * 3) % 5), 1));
        }
    }
    QList<std::shared_ptr<Triangle>> triangles;
    auto id = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            for (auto corners : {std::array<int, 3>{id(i, j), id(i + 1, j), id(i + 1, j + 1)},
                                 std::array<int, 3>{id(i, j), id(i + 1, j + 1), id(i, j + 1)}}) {
                auto t = std::make_shared<Triangle>();
                t->p1 = vertices[corners[0]];
                t->p2 = vertices[corners[1]];
                t->p3 = vertices[corners[2]];
                triangles << t;
            }
        }
    }
    mesh->partVertices << vertices;
    mesh->partTriangles << triangles;
    mesh->partMotions << cv::Mat_<double>::eye(4, 4);
    return mesh;
}

} // namespace

TEST(ProductAreaScreenshot, DISABLED_MergerWebCloudExportMeshAndVolume)
{
    MVCViewer2d viewer;
    auto base = flatSheetIn(viewer, QSize(760, 520), MVCViewBase::WTYPE_LAYOUT);

    // A selected, closed merger: its bounding box is tinted around it.
    auto merger = outlined<ElementMerger>(1019, ring({{-180, 40}, {-80, 60}, {-100, 130}, {-170, 110}}), {-180, 40});
    merger->setSelected(true);
    merger->setActive(true);
    base->addChild(merger);
    // A merger being drawn whose rubber band crosses its outline.
    auto drawing = outlined<ElementMerger>(1019, QPolygonF({{-180, -40}, {-90, -40}, {-90, 20}}), {-130, -60});
    drawing->setActive(true);
    base->addChild(drawing);
    // A done web export and a cloud export with its vertex handles.
    auto web = std::dynamic_pointer_cast<ElementWeb>(make(1020));
    web->setSheetRect(QRectF(-60, 40, 90, 80));
    web->setProcessStatus(ElementProcessable::JOB_DONE);
    base->addChild(web);
    auto box = outlined<ElementCloudExport>(1028, ring({{-60, -60}, {20, -70}, {30, 0}, {-40, 10}}), {-60, -60});
    box->setActive(true);
    base->addChild(box);
    // A computed mesh and a done volume with its label.
    auto mesh = outlined<ElementMesh>(1013, ring({{60, 40}, {170, 40}, {170, 130}, {60, 130}}), {60, 40});
    mesh->setMesh(gridMesh(QRectF(60, 40, 110, 90), 6));
    base->addChild(mesh);
    auto volume = outlined<ElementVolume>(1012, ring({{60, -80}, {180, -70}, {150, 10}, {70, 0}}), {60, -80});
    volume->setProcessStatus(ElementProcessable::JOB_DONE);
    volume->setMethod(1);
    volume->setVolume(1234.5678);
    base->addChild(volume);

    showChildrenCentred(viewer, base);
    widgettest::saveScreenshot(viewer, QStringLiteral("product-area-items"));
}

} // namespace kvt_items_ProductAreaScreenshotTest
