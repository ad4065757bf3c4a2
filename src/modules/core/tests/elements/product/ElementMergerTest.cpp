/*
 * Checks a merger element, type 1019: defaults, outline and attributes in XML, cloning, snapping
 * the outline to layout tiles, and deleting its output image. newMerger() supplies an element with
 * an identity projection and read() fills one from XML text. The snapping test writes layout files
 * to a temporary folder and reaches them through a parent section, which holds the layout path.
 * The deletion test compares folder listings taken before and after, so that a file removed by
 * mistake shows up as well.
 */
#include "elements/product/ElementMerger.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"

#include "../annotation/AnnotationTestUtil.h"
#include "ProductTestUtil.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>

#include <algorithm>

namespace kvt_elements_product_ElementMergerTest {

namespace {

std::shared_ptr<ElementMerger> newMerger()
{
    auto merger = std::dynamic_pointer_cast<ElementMerger>(ElementFactory::getInstance()->createElement("merger"));
    EXPECT_TRUE(merger);
    merger->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    return merger;
}

QDomElement parse(QDomDocument &doc, const QString &xml)
{
    return annotest::node(doc, xml);
}

std::shared_ptr<ElementMerger> read(const QString &xml, bool expected = true)
{
    auto merger = newMerger();
    QDomDocument doc;
    const QDomElement node = parse(doc, xml);
    EXPECT_EQ(merger->fromDomElement(doc, node, kvtest::makeTempDir("merger") + "/L.kvo"), expected);
    return merger;
}

// The last point repeats the first to close the ring. The corners run along y first, the same
// order in which fitToTileBounds() builds its result.
QPolygonF square5()
{
    return QPolygonF({QPointF(0, 0), QPointF(0, 2), QPointF(3, 2), QPointF(3, 0), QPointF(0, 0)});
}

// 2 x 2 tiles of 5 m from (0, 0) to (10, 10), identity projection.
QByteArray tiledLayout()
{
    QByteArray tiles;
    for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 2; ++r) {
            // Ids count up within a column first: column 1, row 0 gets id 2 and covers x 5 to 10
            // and y 0 to 5.
            const QByteArray x0 = QByteArray::number(5 * c), x1 = QByteArray::number(5 * c + 5);
            const QByteArray y0 = QByteArray::number(5 * r), y1 = QByteArray::number(5 * r + 5);
            tiles += "<Tile id='" + QByteArray::number(c * 2 + r) + "'><CornerLeftBottom>" + x0 + " " + y0 +
                     " 0</CornerLeftBottom><CornerRightBottom>" + x1 + " " + y0 +
                     " 0</CornerRightBottom><CornerLeftUpper>" + x0 + " " + y1 +
                     " 0</CornerLeftUpper><CornerRightUpper>" + x1 + " " + y1 + " 0</CornerRightUpper></Tile>";
        }
    }
    // The text width='5' must keep this spelling and occur once, since the tile fitting test
    // replaces it to build a layout with zero width.
    return "<KVO version='4'><Sheet id='0' type='layout' projection='top'><Size u='2' v='2'/>"
           "<ProjectionMatrix rows='4' cols='4'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix>"
           "<TileGeometry width='5'/>" +
           tiles + "</Sheet></KVO>";
}

} // namespace

TEST(ElementMerger, NewElementTakesConfiguredDefaults)
{
    auto merger = newMerger();
    EXPECT_EQ(merger->getType(), 1019);
    EXPECT_EQ(merger->getCadLayer(), "QuarvindMerger");
    EXPECT_TRUE(merger->getFlags() & Element::DUPLICATEABLE);
    EXPECT_EQ(merger->getSheetTypes(), 1u);
    EXPECT_FALSE(merger->getImgTransparent());
    EXPECT_FALSE(merger->getScanMarker());
    EXPECT_EQ(merger->getDownsample(), 1);
    EXPECT_TRUE(merger->isExportType(14));
    EXPECT_EQ(merger->getForceProjection(), 0);
}

TEST(ElementMerger, OutlineNodes)
{
    struct Case {
        const char *name;
        QPolygonF outline;
        int written;
        int readBack;
    };
    const Case cases[] = {
        {"closed five points", square5(), 4, 5},
        {"closed triangle", QPolygonF({QPointF(1, 1), QPointF(4, 1), QPointF(4, 5), QPointF(1, 1)}), 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto merger = newMerger();
        merger->setPolygon(c.outline);
        QDomDocument doc;
        const QDomElement node = merger->toDomElement(doc, kvtest::makeTempDir("merger") + "/L.kvo");
        EXPECT_EQ(node.attribute("type"), "merger");
        // The closing point is left out of the node and added again on reading: five points are
        // written as four Point2d children and come back as five.
        EXPECT_EQ(node.firstChildElement("Geometry").elementsByTagName("Point2d").size(), c.written);
        auto back = newMerger();
        ASSERT_TRUE(back->fromDomElement(doc, node, kvtest::makeTempDir("merger") + "/L.kvo"));
        EXPECT_EQ(back->getPolygon(), c.outline);
        EXPECT_EQ(back->getCursorPoint(), c.outline.first());
    }

    // Three equal points stay (repeats are dropped from the fourth on) and
    // the outline is closed.
    auto same = read("<Element type='merger'><Geometry><Point2d x='2' y='3'/><Point2d x='2' y='3'/>"
                     "<Point2d x='2' y='3'/><Point2d x='2' y='3'/></Geometry></Element>");
    // Of the four points read, three are kept and the fourth is dropped as a repeat; closing the
    // outline then adds one, 3 + 1 = 4.
    EXPECT_EQ(same->getPoints().size(), 4);

    // An empty outline reads as empty.
    auto empty = read("<Element type='merger'><Geometry/></Element>");
    EXPECT_TRUE(empty->getPoints().isEmpty());
    // Without Geometry the read fails.
    read("<Element type='merger'><Process/></Element>", false);
}

TEST(ElementMerger, AttributesAndDefaults)
{
    auto gray = read("<Element type='merger'><Process colormode=' Gray ' downsample='4' cut='false'/>"
                     "<Geometry/><Export extension='JPG' extra='planarorigin' unit='ft' dwg='true'/></Element>");
    // The value is trimmed and compared without regard to case, so " Gray " still gives 1; the
    // upper-case "JPG" below is recognised too.
    EXPECT_EQ(gray->getColorMode(), 1);
    EXPECT_EQ(gray->getDownsample(), 4);
    EXPECT_FALSE(gray->getImgCut());
    EXPECT_EQ(gray->getImgExt(), 1);
    EXPECT_EQ(gray->getForceProjection(), 2);
    EXPECT_EQ(gray->getCadUnit(), 4);

    // No Process: its attributes' defaults. No Export: switches kept, meter,
    // png, no force projection.
    auto bare = newMerger();
    // Reading without an Export child treats these two settings differently: switch 11 stays on,
    // whereas the force projection of 3 is reset to 0.
    bare->setExportType(11, true);
    bare->setForceProjection(3);
    QDomDocument doc;
    ASSERT_TRUE(bare->fromDomElement(doc, parse(doc, "<Element type='merger'><Geometry/></Element>"), QString()));
    EXPECT_TRUE(bare->getImgScaler());
    EXPECT_TRUE(bare->getImgGrid());
    EXPECT_TRUE(bare->getImgCut());
    // True here although a new element starts with false: a missing Process yields the defaults
    // for reading, not those for creation.
    EXPECT_TRUE(bare->getImgTransparent());
    EXPECT_FALSE(bare->getAnnotations());
    EXPECT_FALSE(bare->getScanMarker());
    EXPECT_EQ(bare->getDownsample(), 1);
    EXPECT_EQ(bare->getSheetTypes(), 1u);
    EXPECT_EQ(bare->getColorMode(), 0);
    EXPECT_TRUE(bare->isExportType(11));
    EXPECT_EQ(bare->getCadUnit(), 0);
    EXPECT_EQ(bare->getImgExt(), 0);
    EXPECT_EQ(bare->getForceProjection(), 0);

    // A colour mode of 0 writes no attribute; an unknown extra reads as the
    // configuration's default and is never written out of the list.
    auto odd = read("<Element type='merger'><Geometry/><Export extra='sideways'/></Element>");
    EXPECT_EQ(odd->getForceProjection(), 0);
    // -1 has no name in the list, so writing has to fall back to "none" instead of indexing with
    // it.
    odd->setForceProjection(-1);
    QDomDocument out;
    const QDomElement node = odd->toDomElement(out, QString());
    EXPECT_FALSE(node.firstChildElement("Process").hasAttribute("colormode"));
    EXPECT_EQ(node.firstChildElement("Export").attribute("extra"), "none");
}

TEST(ElementMerger, RoundTripAndCopy)
{
    const QString dir = kvtest::makeTempDir("merger");
    auto merger = newMerger();
    merger->setName("Ortho");
    merger->setPolygon(square5());
    merger->setOutputFile(dir + "/out/Ortho.tif");
    merger->setColorMode(2);
    merger->setDownsample(8);
    merger->setImgExt(2);
    merger->setImgCut(false);
    merger->setImgTransparent(true);
    merger->setImgGrid(false);
    merger->setScanMarker(true);
    merger->setImgScaler(false);
    merger->setAnnotations(true);
    merger->setForceProjection(1);
    merger->setCadUnit(2);
    QDomDocument doc;
    const QDomElement node = merger->toDomElement(doc, dir + "/L.kvo");
    annotest::expectXmllintAccepts(prodtest::saveNode(dir, "m.xml", node));
    EXPECT_EQ(node.firstChildElement("Process").attribute("colormode"), "indexed");
    // "layout" is the written form of sheet types value 1, the default, which this test leaves
    // unchanged.
    EXPECT_EQ(node.firstChildElement("Process").attribute("sheet"), "layout");
    EXPECT_EQ(node.firstChildElement("Export").attribute("extension"), "tif");

    auto back = newMerger();
    ASSERT_TRUE(back->fromDomElement(doc, node, dir + "/L.kvo"));
    QDomDocument again;
    QDomDocument d1, d2;
    // Comparing the nodes as text also catches attributes that have no check of their own here.
    // Each is imported because it belongs to another document.
    d1.appendChild(d1.importNode(node, true));
    d2.appendChild(d2.importNode(back->toDomElement(again, dir + "/L.kvo"), true));
    EXPECT_EQ(d2.toString(), d1.toString());

    auto copy = newMerger();
    merger->clone(copy);
    EXPECT_EQ(copy->getPolygon(), merger->getPolygon());
    EXPECT_EQ(copy->getColorMode(), 2);
    EXPECT_EQ(copy->getDownsample(), 8);
    EXPECT_EQ(copy->getImgExt(), 2);
    EXPECT_TRUE(copy->getScanMarker());
    EXPECT_TRUE(copy->getAnnotations());
    EXPECT_EQ(copy->getOutputFile(), merger->getOutputFile());
}

TEST(ElementMerger, FitToTileBounds)
{
    const QString dir = kvtest::makeTempDir("tiles");
    prodtest::writeText(dir + "/L.kvo", tiledLayout());
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    ASSERT_TRUE(section);
    // The merger is given no layout path itself; it finds the tiles through its parent, hence this
    // section and the addChild() calls below.
    section->setLayoutPath(dir + "/L.kvo");

    struct Case {
        const char *name;
        QPolygonF outline;
        QRectF expected;
    };
    // Each outline is fitted to the edges of the tiles it touches. x 6 to 8 and y 1 to 4 lie in
    // one tile, giving 5 to 10 by 0 to 5. x 1 to 7 touches both columns, giving the full width of
    // 10, while y 6 to 8 stays in the row from 5 to 10. An outline larger than the sheet shrinks
    // to its 10 x 10 m.
    const Case cases[] = {
        {"inside one tile", QPolygonF({QPointF(6, 1), QPointF(8, 1), QPointF(8, 4), QPointF(6, 1)}),
         QRectF(5, 0, 5, 5)},
        {"across two tiles", QPolygonF({QPointF(1, 6), QPointF(7, 6), QPointF(7, 8), QPointF(1, 6)}),
         QRectF(0, 5, 10, 5)},
        {"wider than the sheet", QPolygonF({QPointF(-3, -3), QPointF(30, -3), QPointF(30, 12), QPointF(-3, -3)}),
         QRectF(0, 0, 10, 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto merger = newMerger();
        section->addChild(merger);
        merger->setPolygon(c.outline);
        ASSERT_TRUE(merger->fitToTileBounds());
        const QRectF r = c.expected;
        // In a QRectF bottom is the larger y, so the ring runs (x0, y0), (x0, y1), (x1, y1), (x1,
        // y0) and closes on its start.
        EXPECT_EQ(merger->getPolygon(), QPolygonF({r.topLeft(), QPointF(r.left(), r.bottom()), r.bottomRight(),
                                                   QPointF(r.right(), r.top()), r.topLeft()}));
        EXPECT_EQ(merger->getCursorPoint(), r.topLeft());
        // Detached so that the next case starts with a section that has no other merger below it.
        section->removeChild(merger);
    }

    // Nothing to snap to: the outline stays and the result is false.
    prodtest::writeText(dir + "/NoLayoutSheet.kvo", "<KVO version='4'><Sheet type='delta'/></KVO>");
    prodtest::writeText(dir + "/ZeroWidth.kvo", QByteArray(tiledLayout()).replace("width='5'", "width='0'"));
    prodtest::writeText(dir + "/Broken.kvo", "<KVO version='4'><Sheet");
    struct Failure {
        const char *name;
        QString layout;
        bool parent;
        QPolygonF outline;
    };
    const QPolygonF inner({QPointF(6, 1), QPointF(8, 1), QPointF(8, 4), QPointF(6, 1)});
    // The first row has a good layout but no parent to lead to it. The others are attached and
    // differ from a working case in the layout file or, in the last row, in where the outline
    // lies.
    const Failure failures[] = {
        {"no parent", dir + "/L.kvo", false, inner},
        {"unreadable layout", dir + "/Broken.kvo", true, inner},
        {"missing layout", dir + "/Missing.kvo", true, inner},
        {"no layout sheet", dir + "/NoLayoutSheet.kvo", true, inner},
        {"zero tile width", dir + "/ZeroWidth.kvo", true, inner},
        {"outside the tiles", dir + "/L.kvo", true,
         QPolygonF({QPointF(40, 40), QPointF(45, 40), QPointF(45, 45), QPointF(40, 40)})},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        // The one section serves all rows, so its path is set anew on each pass.
        section->setLayoutPath(f.layout);
        auto merger = newMerger();
        if (f.parent) {
            section->addChild(merger);
        }
        merger->setPolygon(f.outline);
        // The capture starts after the setup, right before the call, so the message looked for
        // below stems from fitToTileBounds() itself.
        kvtest::LogCapture log;
        EXPECT_FALSE(merger->fitToTileBounds());
        EXPECT_EQ(merger->getPolygon(), f.outline);
        EXPECT_TRUE(log.contains("ElementMerger::fitToTileBounds"));
        if (f.parent) {
            section->removeChild(merger);
        }
    }
}

TEST(ElementMerger, CleanProcessedRemovesOnlyItsImage)
{
    const QString dir = kvtest::makeTempDir("mclean");
    for (const char *name : {"Ortho.png", "Ortho.jpg", "Ortho.png.bak", "other.png", "Ortho_web/a.txt"}) {
        prodtest::writeText(dir + "/" + name, name);
    }
    QStringList expected = kvtest::treeListing(dir);
    // The blank after the name matters: it drops the line for Ortho.png but keeps the one for
    // Ortho.png.bak, which must survive.
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const QString &line) { return line.startsWith("Ortho.png "); }),
                   expected.end());

    auto merger = newMerger();
    merger->setOutputFile(dir + "/Ortho.png");
    ASSERT_TRUE(merger->cleanProcessed());
    EXPECT_EQ(kvtest::treeListing(dir), expected);
    // Nothing left to remove, or no output: success.
    EXPECT_TRUE(merger->cleanProcessed());
    merger->setOutputFile(QString());
    EXPECT_TRUE(merger->cleanProcessed());

    // A link is removed as a link; its target stays.
    ASSERT_TRUE(QFile::link(dir + "/other.png", dir + "/Linked.png"));
    merger->setOutputFile(dir + "/Linked.png");
    ASSERT_TRUE(merger->cleanProcessed());
    // The same listing as before the link was made shows two things at once: Linked.png is gone
    // and other.png is still there.
    EXPECT_EQ(kvtest::treeListing(dir), expected);

    // A folder under the output's name is not removed.
    merger->setOutputFile(dir + "/Ortho_web");
    // Unlike a missing file, which counts as success, an existing folder under the output's name
    // makes the call return false.
    EXPECT_FALSE(merger->cleanProcessed());
    EXPECT_EQ(kvtest::treeListing(dir), expected);
}

} // namespace kvt_elements_product_ElementMergerTest
