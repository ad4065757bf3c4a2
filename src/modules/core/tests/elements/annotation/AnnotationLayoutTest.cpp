// Annotation nodes of a hand-written layout file: read through the layout
// reader, written back by the elements, checked by xmllint and read again.

#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementArea.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/ElementText.h"

#include "AnnotationTestUtil.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "layout/KvoFileHandler.h"
#include "files/XmlFiles.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kvt_elements_annotation_AnnotationLayoutTest {

namespace {

// A front view: sheet x = project x - 100, sheet y = project z - 20.
const char *const kLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<KVO version="4">
 <Project><Created>Hand-written</Created></Project>
 <Sheet id="0" type="layout" projection="front" unit="m">
  <ProjectionMatrix rows="4" cols="4" type="double">1 0 0 -100 0 0 1 -20 0 -1 0 7 0 0 0 1</ProjectionMatrix>
 </Sheet>
 <Annotation>
  <Element type="area" name="Floor" flags="saveable,printable,fixable,editable,areatext" time="1765700000001"
           uuid="{11111111-2222-4333-8444-555555555501}" cadlayer="Rooms">
   <Color areacolor="#40ff8000"/>
   <Point2d x="0.5" y="1.25"/><Point2d x="12" y="1.25"/><Point2d x="12" y="8.5"/><Point2d x="0.5" y="1.25"/>
   <Font family="DejaVu Sans" pointsize="12"/>
  </Element>
  <Element type="DIST" name="Span" flags="saveable,disttest,distarrowend" time="1765700000002"
           uuid="{11111111-2222-4333-8444-555555555502}" cadlayer="QuarvindDist">
   <Color linecolor="#ff0000ff"/>
   <Point2d x="1" y="2"/><Point2d x="4" y="6"/>
   <Font family="DejaVu Serif" pointsize="10"/>
  </Element>
  <Element type=" angle " name="Corner" flags="saveable,angletext" time="1765700000003"
           uuid="{11111111-2222-4333-8444-555555555503}" cadlayer="QuarvindAngle">
   <Point2d x="0" y="0"/><Point2d x="1" y="0"/><Point2d x="0" y="1"/>
   <Font family="DejaVu Sans Mono" pointsize="8"/>
  </Element>
  <Element type="text" name="Label" flags="saveable,textbold,textitalic,textcenter" time="1765700000004"
           uuid="{11111111-2222-4333-8444-555555555504}" cadlayer="QuarvindText">
   <Point2d x="3.5" y="-1"/>
   <Text color="#336699" angle="30">Wall &amp; door</Text>
   <Font family="DejaVu Sans" pointsize="16"/>
  </Element>
  <Element type="point" name="P1" flags="saveable,duplicateable" time="1765700000005"
           uuid="{11111111-2222-4333-8444-555555555505}" cadlayer="QuarvindHeightPoint"
           number="1099511627776" interpolation="nearest">
   <Point3d>101.5 -3.25 22.125 1</Point3d>
   <Origin3d>100 0 20 1</Origin3d>
  </Element>
 </Annotation>
</KVO>
)";

// The QFile closes at the end of the scope, which flushes the bytes, so a reader can open the
// returned path at once. A failed open is recorded, but the path is still returned.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = kvtest::makeTempDir("layout") + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The layout of `reader` with its Annotation node written by the elements.
QString writeBack(KvoFileHandler &reader)
{
    // QDomDocument copies share their nodes, so the deep clone keeps the replacement below from
    // altering the document held by the reader. The Sheet node is carried over unchanged, and the
    // next reading therefore uses the same projection matrix.
    QDomDocument document = reader.getDom().cloneNode(true).toDocument();
    QDomElement root = document.documentElement();
    QDomElement old = root.firstChildElement("Annotation");
    QDomElement annotation = document.createElement("Annotation");
    const QString path = kvtest::makeTempDir("written") + "/Written.kvo";
    // List order becomes node order, which lets expectSameElements pair the elements of two
    // readings by index.
    for (const auto &element : reader.annoElements) {
        annotation.appendChild(element->toDomElement(document, path));
    }
    // replaceChild needs the old node to be a direct child of the root, so the input must already
    // contain an Annotation node.
    root.replaceChild(annotation, old);
    EXPECT_TRUE(qvdefs::saveDomToFile(document, path, 1));
    return path;
}

// Returns the largest absolute difference between two entries, for example 0.5 for (1, 2) against
// (1, 2.5). Two empty matrices count as equal, while one empty matrix gives 1e300, so that a
// comparison with 0.0 fails instead of cv::norm throwing. Non-empty inputs must agree in size and
// type.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty() ? 0.0 : 1e300;
    }
    return cv::norm(a, b, cv::NORM_INF);
}

// Compares just these four properties; QFont's own equality would also take in others, such as
// underline.
void expectSameFont(const QFont &a, const QFont &b)
{
    EXPECT_EQ(a.family(), b.family());
    EXPECT_EQ(a.pointSize(), b.pointSize());
    EXPECT_EQ(a.bold(), b.bold());
    EXPECT_EQ(a.italic(), b.italic());
}

// Compares two readings pairwise, first the properties common to all elements, then those of the
// concrete class. Uuid and time are left to the caller. Matrices must match exactly, which the
// front view allows: its matrix only swaps, negates and shifts axes, and the coordinates in
// kLayout are exact binary fractions. A failed ASSERT leaves this helper, not the calling test.
void expectSameElements(const QList<std::shared_ptr<Element>> &first, const QList<std::shared_ptr<Element>> &second)
{
    ASSERT_EQ(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i) {
        // Adds the type name to each failure message inside this iteration, since the line number
        // alone would not tell which element differed.
        SCOPED_TRACE(first[i]->typeName().toStdString());
        Element &a = *first[i];
        Element &b = *second[i];
        EXPECT_EQ(a.getType(), b.getType());
        EXPECT_EQ(a.getName(), b.getName());
        EXPECT_EQ(a.getFlags(), b.getFlags());
        EXPECT_EQ(a.getCadLayer(), b.getCadLayer());
        expectSameFont(a.getFont(), b.getFont());
        // The first cast that succeeds decides the branch, so a class derived from one tested
        // earlier would be compared as its base.
        if (auto *area = dynamic_cast<ElementArea *>(&a)) {
            auto *other = dynamic_cast<ElementArea *>(&b);
            // A null pointer means the second reading produced another class; stopping here avoids
            // dereferencing it.
            ASSERT_TRUE(other);
            EXPECT_EQ(area->getPolygon(), other->getPolygon());
            EXPECT_EQ(area->getAreaColor(), other->getAreaColor());
            EXPECT_EQ(area->getCursorPoint(), other->getCursorPoint());
            // Equal sizes are required before the loop indexes both lists with the same k.
            ASSERT_EQ(area->getPoints().size(), other->getPoints().size());
            for (int k = 0; k < area->getPoints().size(); ++k) {
                EXPECT_EQ(maxDiff(area->getPoints()[k], other->getPoints()[k]), 0.0);
            }
        } else if (auto *dist = dynamic_cast<ElementDist *>(&a)) {
            auto *other = dynamic_cast<ElementDist *>(&b);
            ASSERT_TRUE(other);
            EXPECT_EQ(dist->getLineColor(), other->getLineColor());
            EXPECT_EQ(maxDiff(dist->getStartPoint(), other->getStartPoint()), 0.0);
            EXPECT_EQ(maxDiff(dist->getEndPoint(), other->getEndPoint()), 0.0);
            // The sheet coordinates are compared in addition to the project points, so an error in
            // either representation is seen.
            EXPECT_EQ(maxDiff(dist->getStartPointProj(), other->getStartPointProj()), 0.0);
            EXPECT_EQ(maxDiff(dist->getEndPointProj(), other->getEndPointProj()), 0.0);
            EXPECT_EQ(dist->getLength(), other->getLength());
        } else if (auto *angle = dynamic_cast<ElementAngle *>(&a)) {
            auto *other = dynamic_cast<ElementAngle *>(&b);
            ASSERT_TRUE(other);
            EXPECT_EQ(angle->getOriginPoint(), other->getOriginPoint());
            EXPECT_EQ(angle->getStartPoint(), other->getStartPoint());
            EXPECT_EQ(angle->getEndPoint(), other->getEndPoint());
        } else if (auto *text = dynamic_cast<ElementText *>(&a)) {
            auto *other = dynamic_cast<ElementText *>(&b);
            ASSERT_TRUE(other);
            EXPECT_EQ(text->getText(), other->getText());
            EXPECT_EQ(text->getPosition(), other->getPosition());
            EXPECT_EQ(text->getTextColor(), other->getTextColor());
            EXPECT_EQ(text->getAngle(), other->getAngle());
            EXPECT_EQ(text->getScaleY(), other->getScaleY());
        } else if (auto *point = dynamic_cast<ElementHeightPoint *>(&a)) {
            auto *other = dynamic_cast<ElementHeightPoint *>(&b);
            ASSERT_TRUE(other);
            EXPECT_EQ(point->getNumber(), other->getNumber());
            EXPECT_EQ(point->getInterpolation(), other->getInterpolation());
            EXPECT_EQ(maxDiff(point->getPoint3d(), other->getPoint3d()), 0.0);
            EXPECT_EQ(maxDiff(point->getOrigin3d(), other->getOrigin3d()), 0.0);
        } else {
            // An element class without a branch above fails here instead of passing on the common
            // properties alone.
            ADD_FAILURE() << "unexpected element";
        }
    }
}

} // namespace

TEST(AnnotationLayoutTest, HandWrittenLayoutReadsWritesAndReadsAgain)
{
    // Must be created before the reader, so that messages logged while parsing are captured.
    kvtest::LogCapture log;
    KvoFileHandler first(writeFile("Hand.kvo", kLayout));
    ASSERT_EQ(first.annoElements.size(), 5) << log.text().toStdString();
    EXPECT_FALSE(log.contains("No Element definition"));
    EXPECT_FALSE(log.contains("Error parsing"));
    // Expected types in node order. The second and third nodes spell their type as "DIST" and "
    // angle ", so this also shows that case and surrounding blanks do not matter.
    const int types[] = {1006, 1005, 1009, 1007, 1015};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first.annoElements[i]->getType(), types[i]);
        EXPECT_EQ(first.annoElements[i]->getProjection(), 16);
    }

    // What the reader made of the nodes.
    auto *area = dynamic_cast<ElementArea *>(first.annoElements[0].get());
    ASSERT_TRUE(area);
    EXPECT_EQ(area->getCadLayer(), "Rooms");
    // The text form #40ff8000 puts alpha first, while the QColor constructor takes it last.
    EXPECT_EQ(area->getAreaColor(), QColor(0xff, 0x80, 0x00, 0x40));
    EXPECT_TRUE(area->isClosed());
    // The fourth point repeats the first, which closes a right triangle with legs 12 - 0.5 = 11.5
    // and 8.5 - 1.25 = 7.25, so the area is 41.6875.
    EXPECT_DOUBLE_EQ(area->getArea(), 0.5 * 11.5 * 7.25);
    // Sheet (0.5, 1.25) lies at project (100.5, 7, 21.25).
    EXPECT_EQ(maxDiff(area->getPoints()[0], annotest::pt4(100.5, 7, 21.25)), 0.0);
    EXPECT_EQ(area->getCursorPoint(), QPointF(0.5, 1.25));

    auto *dist = dynamic_cast<ElementDist *>(first.annoElements[1].get());
    ASSERT_TRUE(dist);
    // From (1, 2) to (4, 6) the steps are 3 and 4, so the length is exactly 5.
    EXPECT_EQ(dist->getLength(), 5.0);
    EXPECT_EQ(maxDiff(dist->getStartPoint(), annotest::pt4(101, 7, 22)), 0.0);
    EXPECT_EQ(dist->getLineColor(), QColor(0, 0, 255, 255));
    // DISTTEXT is expected although the node spells it "disttest". The last three flags are not
    // listed in the node and are present after reading all the same.
    EXPECT_EQ(dist->getFlags(), Element::SAVEABLE | ElementDist::DISTTEXT | ElementDist::DISTARROWEND
                                    | Element::REMOVEABLE | Element::DUPLICATEABLE | Element::RENAMEABLE);

    auto *angle = dynamic_cast<ElementAngle *>(first.annoElements[2].get());
    ASSERT_TRUE(angle);
    // The right angle sits at (0, 0). The short way between the directions to (1, 0) and (0, 1) is
    // 90 degrees; the result is the remaining 270.
    EXPECT_EQ(angle->getAngle(), 270.0);

    auto *text = dynamic_cast<ElementText *>(first.annoElements[3].get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->getText(), "Wall & door");
    EXPECT_EQ(text->getTextColor(), QColor(0x33, 0x66, 0x99));
    // The file gives degrees and the element holds radians as a float. The cast rounds the
    // expected value in the same way, without which exact equality would fail.
    EXPECT_EQ(text->getAngle(), float(30 * 0.017453292519943295));
    // Bold and italic come from the textbold and textitalic flags, as the Font node has only a
    // family and a point size.
    EXPECT_TRUE(text->getFont().bold());
    EXPECT_TRUE(text->getFont().italic());
    EXPECT_EQ(text->getScaleY(), -1.0);

    auto *point = dynamic_cast<ElementHeightPoint *>(first.annoElements[4].get());
    ASSERT_TRUE(point);
    // The number 1099511627776 does not fit in 32 bits, so this catches narrowing during parsing.
    EXPECT_EQ(point->getNumber(), qint64(1) << 40);
    EXPECT_EQ(point->getInterpolation(), 2);
    // Point3d and Origin3d are already project coordinates, so they come back as written, without
    // passing through the sheet matrix.
    EXPECT_EQ(maxDiff(point->getPoint3d(), annotest::pt4(101.5, -3.25, 22.125)), 0.0);
    EXPECT_EQ(maxDiff(point->getOrigin3d(), annotest::pt4(100, 0, 20)), 0.0);

    const QString written = writeBack(first);
    annotest::expectXmllintAccepts(written);
    KvoFileHandler second(written);
    expectSameElements(first.annoElements, second.annoElements);
    // Identity and time stamp must be taken from the file; values newly generated while reading
    // would differ here.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(second.annoElements[i]->getUuid(), first.annoElements[i]->getUuid());
        EXPECT_EQ(second.annoElements[i]->getTime(), first.annoElements[i]->getTime());
    }

    // And a second generation writes the same nodes as the first.
    const QString again = writeBack(second);
    QFile a(written), b(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // Comparing bytes catches drift that the property checks could miss, such as changed number
    // formatting or flags that grow with each pass.
    EXPECT_EQ(a.readAll(), b.readAll());
}

// Repeats the round trip with a general matrix in place of the axis-aligned one. Project points
// now carry rounding errors, so lengths and areas are compared with tolerances.
TEST(AnnotationLayoutTest, RotatedSheetKeepsMeasurementsWithinRounding)
{
    // The fixed seed makes the test use the same matrix on each run of a build.
    std::mt19937 rng(21);
    const cv::Mat_<double> projection = annotest::randomProjection(rng);
    QString matrix;
    for (int i = 0; i < 16; ++i) {
        // Seventeen significant digits are enough to restore a double exactly. The entries go out
        // row by row: i = 7 is row 1, column 3.
        matrix += QString::number(projection(i / 4, i % 4), 'g', 17) + ' ';
    }
    QString xml = QString::fromLatin1(kLayout);
    // The search text must match the matrix in kLayout character for character, because replace
    // leaves the string unchanged when it finds nothing. Both have to be edited together.
    xml.replace("1 0 0 -100 0 0 1 -20 0 -1 0 7 0 0 0 1", matrix.trimmed());
    KvoFileHandler first(writeFile("Rotated.kvo", xml.toUtf8()));
    ASSERT_EQ(first.annoElements.size(), 5);
    KvoFileHandler second(writeBack(first));
    ASSERT_EQ(second.annoElements.size(), 5);
    auto *a1 = dynamic_cast<ElementArea *>(first.annoElements[0].get());
    auto *a2 = dynamic_cast<ElementArea *>(second.annoElements[0].get());
    EXPECT_NEAR(a1->getArea(), a2->getArea(), 1e-9);
    // The expected area is that of the front view, since a change of projection must not alter
    // what is measured on the sheet.
    EXPECT_NEAR(a1->getArea(), 0.5 * 11.5 * 7.25, 1e-9);
    auto *d1 = dynamic_cast<ElementDist *>(first.annoElements[1].get());
    auto *d2 = dynamic_cast<ElementDist *>(second.annoElements[1].get());
    EXPECT_NEAR(d1->getLength(), 5.0, 1e-12);
    EXPECT_NEAR(d2->getLength(), 5.0, 1e-12);
    // Sheet coordinates are still required to survive exactly, even though the project points
    // derived from them may be rounded.
    EXPECT_EQ(maxDiff(d1->getStartPointProj(), d2->getStartPointProj()), 0.0);
}

} // namespace kvt_elements_annotation_AnnotationLayoutTest
