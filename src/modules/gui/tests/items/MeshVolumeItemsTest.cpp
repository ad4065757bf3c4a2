/*
 * Checks how mesh and volume items draw an outline in progress, a computed mesh and a volume
 * label, by reading the items' geometry and counting pixels of exact style colours. The fixture's
 * add() gives an item the shared style and a sheet whose view matrix is a quarter turn, then
 * notifies it before and after it joins the scene. Tests change the element and notify again. The
 * item decides by the mesh object itself whether to project anew, so replacing the mesh matters
 * and altering it in place does not.
 */
#include "items/QGMarkerItem.h"
#include "items/QGMeshItem.h"
#include "items/QGTextItem.h"
#include "items/QGVolumeItem.h"

#include "ItemTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "defs/Units.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementText.h"
#include "elements/product/ElementMesh.h"
#include "elements/product/ElementVolume.h"
#include "mesh/Mesh.h"
#include "mesh/Triangle.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QLocale>

namespace kvt_items_MeshVolumeItemsTest {

using itemtest::countColour;
using itemtest::outlined;

inline namespace local {

cv::Mat_<double> h(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1);
}

// A mesh of one part: the unit square split into two triangles sharing the
// diagonal's vertices (four distinct vertices).
std::shared_ptr<Mesh> squareMesh(double size)
{
    auto mesh = std::make_shared<Mesh>();
    QList<cv::Mat_<double>> vertices = {h(0, 0, 1), h(size, 0, 1), h(size, size, 2), h(0, size, 2)};
    // Copies of a cv::Mat share their data, so triangles with the same vertex id refer to the same
    // numbers. The ids are what tells four vertices from six corners.
    auto triangle = [&](int a, int b, int c) {
        auto t = std::make_shared<Triangle>();
        t->p1 = vertices[a];
        t->p2 = vertices[b];
        t->p3 = vertices[c];
        t->vertexIds[0] = a;
        t->vertexIds[1] = b;
        t->vertexIds[2] = c;
        return t;
    };
    // The part lists run in parallel: index 0 of vertices, triangles and motions describes the
    // same part.
    mesh->partVertices << vertices;
    mesh->partTriangles << QList<std::shared_ptr<Triangle>>{triangle(0, 1, 2), triangle(0, 2, 3)};
    mesh->partMotions << cv::Mat_<double>::eye(4, 4);
    return mesh;
}

// The style is shared with the items, so colour(n) is exactly what they draw with. Items belong to
// the scene, and pointers from add() end with scene.clear().
struct MeshItems : ::testing::Test {
    void SetUp() override
    {
        sheet = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
        sheet->setViewProjection(1);
        // The view turns project x into sheet y: a projection that is not
        // the identity shows whether the view matrix was used.
        cv::Mat_<double> v = cv::Mat_<double>::eye(4, 4);
        v(0, 0) = 0;
        v(0, 1) = -1;
        v(1, 0) = 1;
        v(1, 1) = 0;
        // A point (x, y) lands at (-y, x): (1, 0) becomes (0, 1), and (1, 1) becomes (-1, 1).
        sheet->setViewMatrix(v);
    }
    template <class Item>
    Item *add(const std::shared_ptr<Element> &element, double vres)
    {
        auto *item = new Item;
        item->setStyle(style);
        // The sheet comes before the first notify, because a mesh is projected through its view
        // matrix.
        item->setViewContext(sheet);
        item->setViewResolution(vres);
        item->notify(element);
        scene.addItem(item);
        item->notify(element);
        return item;
    }
    QColor colour(int n) const { return QGBaseItem::styleColor(style.get(), n); }

    std::shared_ptr<colorSetting> style = itemtest::distinctStyle();
    std::shared_ptr<ElementBaseSection> sheet;
    QGraphicsScene scene;
};

} // namespace

TEST_F(MeshItems, OutlineBeingDrawnShowsThreeMarkersAndTheBand)
{
    const QPolygonF three({QPointF(0, 0), QPointF(4, 0), QPointF(4, 4)});
    auto mesh = outlined<ElementMesh>(1013, three, QPointF(0, 4));
    mesh->setActive(true);
    auto *item = add<QGMeshItem>(mesh, 0.05);
    // Three vertices, the cursor and the first vertex again to close the ring.
    ASSERT_EQ(item->getOutline().size(), 5);
    EXPECT_EQ(item->getOutline()[3], QPointF(0, 4));
    EXPECT_EQ(item->getOutline()[4], QPointF(0, 0));
    ASSERT_EQ(item->getMarkers().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(item->getMarkers()[i]->isVisible());
        // The outline is compared unturned: it is in sheet coordinates already, unlike the mesh,
        // which goes through the view matrix.
        EXPECT_EQ(item->getMarkers()[i]->getPosition(), three[i]);
    }
    const QImage image = itemtest::renderScene(scene, QPointF(2, 2), 0.05, 140);
    EXPECT_GT(countColour(image, colour(13)), 50);
    // The band runs (4, 4), (0, 4), (0, 0) and meets no edge, so the crossing colour must be
    // missing.
    EXPECT_EQ(countColour(image, colour(12)), 0);
    // A band that would cross: only the band turns to colour 12.
    mesh->setCursorPoint(QPointF(2, -3));
    // From (4, 4) to (2, -3) the band meets y = 0 at x = 2.86, on the first edge. The image
    // reaches down to y = -1.5, so the crossing is in view.
    item->notify(mesh);
    const QImage crossing = itemtest::renderScene(scene, QPointF(2, 2), 0.05, 140);
    EXPECT_GT(countColour(crossing, colour(12)), 20);
    EXPECT_GT(countColour(crossing, colour(13)), 50);

    // One vertex less: the surplus marker is hidden; a done job shows none.
    mesh->setPolygon(QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(4, 0)}));
    item->notify(mesh);
    // Surplus markers stay in the list and are just hidden, so index 2 is still valid with two
    // vertices.
    EXPECT_FALSE(item->getMarkers()[2]->isVisible());
    EXPECT_TRUE(item->getMarkers()[1]->isVisible());
    mesh->setProcessStatus(ElementProcessable::JOB_DONE);
    item->notify(mesh);
    for (QGMarkerItem *marker : item->getMarkers()) {
        EXPECT_FALSE(marker->isVisible());
    }
}

TEST_F(MeshItems, ComputedMeshIsProjectedOncePerMeshObject)
{
    QPolygonF closed({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 0)});
    auto mesh = outlined<ElementMesh>(1013, closed, closed.first());
    std::shared_ptr<Mesh> data = squareMesh(1.0);
    mesh->setMesh(data);
    auto *item = add<QGMeshItem>(mesh, 0.02);
    // Two triangles with three edges of two end points each; the shared diagonal is counted twice.
    ASSERT_EQ(item->getEdges().size(), 12u);
    // (a, b), (a, c), (c, b) of the first triangle, turned by the view.
    EXPECT_EQ(item->getEdges()[0], QPointF(0, 0));
    EXPECT_EQ(item->getEdges()[1], QPointF(0, 1));
    // Entries 2 and 3 are the edge from a to c, and c = (1, 1) turns into (-1, 1).
    EXPECT_EQ(item->getEdges()[3], QPointF(-1, 1));
    EXPECT_EQ(item->getVertices().size(), 4);

    // Zoom steps and notifies with the same mesh object keep the projection,
    // however the object changed since.
    data->partTriangles.first().removeLast();
    // The mesh object now has one triangle, which would give 6 points if projected again. The 12
    // below show that the stored result is used.
    item->setViewResolution(0.01);
    item->notify(mesh);
    EXPECT_EQ(item->getEdges().size(), 12u);
    // A new mesh object is projected anew.
    mesh->setMesh(squareMesh(2.0));
    item->notify(mesh);
    EXPECT_EQ(item->getEdges().size(), 12u);
    // The count is the same as before, so the position proves the new projection: (2, 0) turns
    // into (0, 2).
    EXPECT_EQ(item->getEdges()[1], QPointF(0, 2));
    // Dropped (an edited outline): the region again.
    mesh->setMesh(nullptr);
    item->notify(mesh);
    EXPECT_TRUE(item->getEdges().empty());
}

TEST_F(MeshItems, VerticesAreDrawnOnlyAtCloseZoom)
{
    QPolygonF closed({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 0)});
    struct Case {
        double vres;
        bool vertices;
    } cases[] = {{0.005, true}, {0.02, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vres);
        // Deletes the item of the case before, which would otherwise be drawn into this image too.
        scene.clear();
        auto mesh = outlined<ElementMesh>(1013, closed, closed.first());
        mesh->setMesh(squareMesh(1.0));
        add<QGMeshItem>(mesh, c.vres);
        // The pixel count makes up for the zoom, so both images show the same 1.6 unit square
        // around the turned mesh, with about 320 and 80 pixels a side.
        const QImage image = itemtest::renderScene(scene, QPointF(-0.5, 0.5), c.vres, int(1.6 / c.vres));
        EXPECT_GT(countColour(image, colour(22)), 20);
        EXPECT_EQ(countColour(image, colour(15)) > 0, c.vertices);
        // The region is not drawn under a mesh.
        EXPECT_EQ(countColour(image, colour(4)), 0);
    }
}

TEST_F(MeshItems, VolumeLabelTellsTheValueOnceDone)
{
    auto config = ConfigFileHandler::getInstance();
    const QString oldUnit = config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    const QString m3 = qvdefs::unit2shortQString(qvdefs::UNIT_METER, 3);
    // The last argument is the dimension, 3 for a volume.
    const int decimals = qvdefs::unitPrec(3, qvdefs::UNIT_METER, 3);

    QPolygonF closed({QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 0)});
    struct Case {
        int status;
        int method;
        double volume;
        QString text;
    } cases[] = {
        {ElementProcessable::JOB_DONE, 1, 12.34567,
         QStringLiteral("(REB_P) ") + QLocale().toString(12.34567, 'f', decimals) + QStringLiteral(" [%1]").arg(m3)},
        {ElementProcessable::JOB_DONE, 0, 2.5,
         QStringLiteral("(REB) ") + QLocale().toString(2.5, 'f', decimals) + QStringLiteral(" [%1]").arg(m3)},
        {ElementProcessable::JOB_DONE, 3, 2.5,
         QLocale().toString(2.5, 'f', decimals) + QStringLiteral(" [%1]").arg(m3)},
        {ElementProcessable::JOB_DONE, 1, ElementVolume::NOT_COMPUTED, QStringLiteral("--- [%1]").arg(m3)},
        {0, 1, 12.0, QString()},
    };
    // Method 1 puts "(REB_P) " before the value, 0 puts "(REB) " and 3 nothing. NOT_COMPUTED gives
    // dashes without the prefix even for method 1, and a job that is not done leaves the text
    // empty although a volume is set.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        scene.clear();
        auto volume = outlined<ElementVolume>(1012, closed, closed.first());
        volume->setProcessStatus(c.status);
        volume->setMethod(c.method);
        volume->setVolume(c.volume);
        auto *item = add<QGVolumeItem>(volume, 0.05);
        EXPECT_EQ(item->type(), 1012);
        std::shared_ptr<ElementText> label = item->getLabel()->getLabelElement();
        EXPECT_EQ(label->getText(), c.text);
        // Holds for the empty text as well: the label is blank, not hidden.
        EXPECT_TRUE(item->getLabel()->isVisible());
        // The middle of the outline's bounding box, 0 to 4 both ways. The triangle's centroid
        // would be (2.67, 1.33).
        EXPECT_EQ(label->getPosition(), QPointF(2, 2));
        EXPECT_EQ(label->getFont().family(), QStringLiteral("Arial"));
        EXPECT_EQ(label->getTextColor(), colour(18));
    }
    EXPECT_EQ(m3, QStringLiteral("m") + QChar(0x00B3));
    // The checks in the loop are EXPECTs, which carry on after a failure, so the unit is still put
    // back.
    config->setQString(QStringLiteral("GlobalUnit"), oldUnit);
}

} // namespace kvt_items_MeshVolumeItemsTest
