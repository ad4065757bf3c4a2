/*
 * Checks the transform element, a coordinate frame made of a 4x4 motion and an axis length called
 * scale. The handle positions are calculated from both, and updateTransform goes the other way,
 * from a handle, a view matrix and a mouse point back to motion and scale. The drag tests
 * therefore read their results through getHandlePosition. Further tests cover the derived motion,
 * the XML form with its defaults, and cloning. The expected matrices come from the small helpers
 * at the top.
 */
#include "elements/ElementFactory.h"
#include "elements/ElementTransform.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_elements_ElementTransformTest {

namespace {

// The angle is counter-clockwise when seen from positive z, so 90 degrees turn the x axis onto the
// y axis. The translation is applied after the rotation and is thus the position of the frame's
// centre.
cv::Mat_<double> rotZ(double degrees, double tx, double ty, double tz)
{
    const double a = degrees * M_PI / 180.0;
    cv::Mat_<double> m = (cv::Mat_<double>(4, 4) << std::cos(a), -std::sin(a), 0, tx, //
                          std::sin(a), std::cos(a), 0, ty,                               //
                          0, 0, 1, tz,                                                   //
                          0, 0, 0, 1);
    return m;
}

// A homogeneous column with 1 as its last entry, so that a 4x4 motion also applies its
// translation.
cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1);
}

// The largest absolute difference of any single entry. Both matrices need the same size and type,
// otherwise OpenCV throws.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

// World (x, y, z) seen from the front: view x = x, view y = z, depth -y.
cv::Mat_<double> frontView()
{
    // For example, the point (7, 3, 9) becomes (7, 9, -3) in the view.
    return (cv::Mat_<double>(4, 4) << 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
}

} // namespace

TEST(ElementTransformTest, NewElement)
{
    ElementTransform t;
    // 998 is the 358 of a plain element plus 512 and 128.
    EXPECT_EQ(t.getFlags(), 998);
    EXPECT_FALSE(t.isProcessable());
    EXPECT_EQ(t.getTransformType(), 1);
    EXPECT_TRUE(t.isShiftOrigin());
    EXPECT_EQ(t.getScale(), 1.0);
    EXPECT_EQ(t.getMaxDifference(), 100.0);
    EXPECT_EQ(t.getClusterColor(), QColor(Qt::white));
    EXPECT_TRUE(t.isUseSpheres() && t.isUseTargets() && t.isUsePoints() && t.isUseGeodetics());
    EXPECT_EQ(t.getNLGridSize(), 5.0);
    EXPECT_EQ(t.getNLSmoothing(), 5.0);
    EXPECT_EQ(t.getNLInfluence(), 2.0);
    EXPECT_EQ(t.getNLLengthInfluence(), 0.5);
    EXPECT_TRUE(t.getParameterCovariance().empty());
    // CV_64F is needed here because the norm requires equal types, and the motion is stored in
    // doubles.
    EXPECT_EQ(maxDiff(t.getMotion(), cv::Mat::eye(4, 4, CV_64F)), 0.0);
    EXPECT_EQ(maxDiff(t.getDerivedMotion(), cv::Mat::eye(4, 4, CV_64F)), 0.0);
    EXPECT_FALSE(t.applyMotion(cv::Mat_<double>::eye(4, 4)));

    // A transform that is constructed directly has to be given its type by hand; the printed type
    // name depends on it.
    t.setType(1021);
    kvtest::LogCapture log;
    t.print(false);
    ASSERT_GE(log.lines().size(), 3);
    EXPECT_EQ(log.lines()[0], "Element Type: Transform");
    EXPECT_EQ(log.lines()[1], "ShiftO      : true");
    EXPECT_EQ(log.lines()[2], "AScale      : 1");
    EXPECT_TRUE(log.contains("NL Smoothing: 5"));
    // Both motions through the matrix printer, one "[ ... ]" line per row.
    const QString identity = "[ 1 0 0 0  ]\n[ 0 1 0 0  ]\n[ 0 0 1 0  ]\n[ 0 0 0 1  ]";
    EXPECT_TRUE(log.lines().contains("Tri Motion  : " + identity));
    EXPECT_TRUE(log.lines().contains("Align Motion: " + identity));
}

TEST(ElementTransformTest, DerivedMotionRotatesAboutTheCentreWithoutShift)
{
    ElementTransform t;
    t.setMotion(rotZ(90, 10, 0, 0));
    // With the shift the derived motion is the motion itself.
    EXPECT_LT(maxDiff(t.getDerivedMotion(), rotZ(90, 10, 0, 0)), 1e-12);

    // Without the shift the motion turns about its own centre (10, 0, 0). That point stays where
    // it is, and the point one unit further along x, (11, 0, 0), ends one unit along y at (10, 1,
    // 0). The full motion would have moved the centre to (10, 10, 0).
    t.setShiftOrigin(false);
    const cv::Mat_<double> d = t.getDerivedMotion();
    EXPECT_LT(maxDiff(d * pt(10, 0, 0), pt(10, 0, 0)), 1e-12);
    EXPECT_LT(maxDiff(d * pt(11, 0, 0), pt(10, 1, 0)), 1e-12);
    // The stored motion is left alone.
    EXPECT_EQ(t.getMotion()(0, 3), 10.0);
}

TEST(ElementTransformTest, HandlePositions)
{
    ElementTransform t;
    EXPECT_EQ(maxDiff(t.getHandlePosition(2), pt(1, 0, 0)), 0.0);
    t.setScale(20);
    t.setMotion(rotZ(0, 5, 5, 0));
    // The tip lies one axis length away from the centre: 5 + 20 = 25 along x. Handles 4 and 6 do
    // the same for y and z.
    EXPECT_EQ(maxDiff(t.getHandlePosition(2), pt(25, 5, 0)), 0.0);
    EXPECT_EQ(maxDiff(t.getHandlePosition(4), pt(5, 25, 0)), 0.0);
    EXPECT_EQ(maxDiff(t.getHandlePosition(6), pt(5, 5, 20)), 0.0);
    // Handle 3 has no tip of its own and falls back to the centre, just like handle 1.
    EXPECT_EQ(maxDiff(t.getHandlePosition(3), pt(5, 5, 0)), 0.0);
    EXPECT_EQ(maxDiff(t.getHandlePosition(1), pt(5, 5, 0)), 0.0);
    t.setMotion(rotZ(90, 1, 2, 3));
    // After the quarter turn the x axis points along y, so the tip is at y = 2 + 20. A tolerance
    // is needed here because the cosine of 90 degrees is not exactly 0 in floating point.
    EXPECT_LT(maxDiff(t.getHandlePosition(2), pt(1, 22, 3)), 1e-12);
}

TEST(ElementTransformTest, DraggingTheCentreMovesOnlyTheTranslation)
{
    struct Case {
        cv::Mat_<double> view;
        QPointF mouse;
        cv::Mat_<double> expected; // new centre in project coordinates
    } cases[] = {
        {cv::Mat_<double>::eye(4, 4), QPointF(7, 9), pt(7, 9, 4)},
        // Front view: the mouse sets x and z, the depth (y) stays.
        {frontView(), QPointF(7, 9), pt(7, 3, 9)},
    };
    for (const Case &c : cases) {
        ElementTransform t;
        t.setScale(3);
        t.setMotion(rotZ(30, 2, 3, 4));
        // In the front view the centre (2, 3, 4) is seen at (2, 4) with depth -3. The mouse
        // replaces the first two values, giving (7, 9, -3), and the way back through the view
        // yields (7, 3, 9).
        t.updateTransform(1, c.view, c.mouse);
        EXPECT_LT(maxDiff(t.getHandlePosition(1), c.expected), 1e-12);
        // The upper left 3x3 block is the rotation; the 30 degrees must survive the drag.
        EXPECT_LT(maxDiff(t.getMotion()(cv::Rect(0, 0, 3, 3)), rotZ(30, 0, 0, 0)(cv::Rect(0, 0, 3, 3))), 1e-12);
        EXPECT_EQ(t.getScale(), 3);
    }
}

TEST(ElementTransformTest, DraggingAnAxisTipTurnsTheFrameToTheMouse)
{
    // The new scale is the distance in the view between centre and mouse. In the top view the
    // centre is at (2, 3), so the mouse at (2, 8) gives 5. In the front view it is at (2, 4), and
    // (5, 7) gives hypot(3, 3). At (2.3, 3.4) the distance is only 0.5, which is raised to the
    // minimum of 1.
    struct Case {
        const char *what;
        cv::Mat_<double> view;
        int handle;
        QPointF mouse;
        double scale;
    } cases[] = {
        {"top view, x tip a quarter turn", cv::Mat_<double>::eye(4, 4), 2, QPointF(2, 8), 5},
        {"top view, y tip backwards", cv::Mat_<double>::eye(4, 4), 4, QPointF(2, -1), 4},
        {"top view, near the centre", cv::Mat_<double>::eye(4, 4), 2, QPointF(2.3, 3.4), 1},
        {"front view, x tip", frontView(), 2, QPointF(-4, 4), std::hypot(-6, 0)},
        {"front view, z tip", frontView(), 6, QPointF(5, 7), std::hypot(3, 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ElementTransform t;
        t.setMotion(rotZ(0, 2, 3, 4));
        const cv::Mat_<double> v = c.view;
        const cv::Mat_<double> centreBefore = t.getHandlePosition(1);
        t.updateTransform(c.handle, v, c.mouse);
        EXPECT_NEAR(t.getScale(), c.scale, 1e-12);
        // The centre stays, and the rotation stays a rotation.
        EXPECT_LT(maxDiff(t.getHandlePosition(1), centreBefore), 1e-12);
        const cv::Mat r = t.getMotion()(cv::Rect(0, 0, 3, 3));
        // A determinant of 1 rules out a mirrored or stretched frame; the length is kept in the
        // scale alone.
        EXPECT_NEAR(cv::determinant(r), 1.0, 1e-12);
        // Unless the mouse is closer than the minimal axis length, the
        // dragged tip now sits under the mouse.
        if (c.scale > 1) {
            // The tip is taken into view coordinates, where the first two entries can be compared
            // with the mouse.
            const cv::Mat_<double> tip = v * t.getHandlePosition(c.handle);
            EXPECT_NEAR(tip(0), c.mouse.x(), 1e-9);
            EXPECT_NEAR(tip(1), c.mouse.y(), 1e-9);
        }
    }

    // The quarter turn of the x axis in the top view in numbers.
    ElementTransform t;
    t.setMotion(rotZ(0, 2, 3, 4));
    t.updateTransform(2, cv::Mat_<double>::eye(4, 4), QPointF(2, 8));
    EXPECT_LT(maxDiff(t.getMotion(), rotZ(90, 2, 3, 4)), 1e-12);
}

TEST(ElementTransformTest, XmlForm)
{
    ElementTransform t;
    t.setType(1021);
    t.setName("Frame");
    t.setMotion(rotZ(33, 1.25, -2, 1e5));
    t.setScale(20.5);
    t.setShiftOrigin(false);
    // Status 1 has no text form: the Process node is written without attributes, and reading it
    // back gives 0.
    t.setProcessStatus(1);

    QDomDocument doc;
    const QDomElement node = t.toDomElement(doc, "/tmp/p/file.kvo");
    EXPECT_EQ(node.attribute("type"), "transform");
    const QDomElement process = node.firstChildElement();
    EXPECT_EQ(process.tagName(), "Process");
    EXPECT_FALSE(process.hasAttributes());
    EXPECT_FALSE(process.hasChildNodes());
    // The order of the nodes is part of the check: Geometry has to follow directly after Process.
    const QDomElement geometry = process.nextSiblingElement();
    EXPECT_EQ(geometry.tagName(), "Geometry");
    EXPECT_EQ(geometry.attribute("shift"), "false");
    EXPECT_EQ(geometry.attribute("scale").toDouble(), 20.5);
    EXPECT_EQ(geometry.firstChildElement("Motion").attribute("rows"), "4");

    // The node goes through text and a second parse, so number formatting and escaping are tested
    // too, not just the nodes in memory.
    doc.appendChild(node);
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(doc.toString()));
    ElementTransform back;
    EXPECT_TRUE(back.fromDomElement(reread, reread.documentElement(), "/tmp/p/file.kvo"));
    EXPECT_EQ(back.getName(), "Frame");
    EXPECT_EQ(back.getUuid(), t.getUuid());
    EXPECT_FALSE(back.isShiftOrigin());
    EXPECT_EQ(back.getScale(), 20.5);
    // The tolerance allows for digits lost in the text form, where 1e5 and small cosines stand
    // side by side.
    EXPECT_LT(maxDiff(back.getMotion(), t.getMotion()), 1e-9);
    EXPECT_EQ(back.getProcessStatus(), 0);

    t.setProcessStatus(2);
    QDomDocument done;
    EXPECT_EQ(t.toDomElement(done, QString()).firstChildElement("Process").attribute("status"), "done");
}

TEST(ElementTransformTest, XmlReadingRules)
{
    // The first case shows that the status ignores case and that a missing shift or scale reads as
    // true and 1. In the second, an unknown status gives 0, the shift is trimmed before it is
    // read, "abc" gives 0 and a missing Motion leaves an empty matrix, yet the result is true. In
    // the third, the missing Geometry makes the result false, but the status was read all the
    // same.
    struct Case {
        const char *xml;
        bool result;
        int status;
        bool shift;
        double scale;
        bool motionEmpty;
    } cases[] = {
        {"<Element><Process status=\"DONE\"/><Geometry><Motion rows=\"4\" cols=\"4\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 "
         "1</Motion></Geometry></Element>",
         true, 2, true, 1.0, false},
        {"<Element><Process status=\"extern\"/><Geometry shift=\" 0 \" scale=\"abc\"/></Element>", true, 0, false, 0.0,
         true},
        {"<Element><Process status=\"done\"/></Element>", false, 2, true, 7.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QString::fromLatin1(c.xml)));
        // A new transform has flags 998. These nodes carry no flags, and what remains after
        // reading is 512 + 256 + 64 = 832, so the initial flags are not kept.
        ElementTransform t;
        // 7 is not a default and marks an untouched scale: it survives only in the case without
        // Geometry.
        t.setScale(7.0);
        kvtest::LogCapture log;
        EXPECT_EQ(t.fromDomElement(doc, doc.documentElement(), QString()), c.result);
        EXPECT_EQ(t.getProcessStatus(), c.status);
        EXPECT_EQ(t.isShiftOrigin(), c.shift);
        EXPECT_EQ(t.getScale(), c.scale);
        EXPECT_EQ(t.getMotion().empty(), c.motionEmpty);
        // Read from XML: removable, duplicable and renameable.
        EXPECT_EQ(t.getFlags(), 832);
    }
}

TEST(ElementTransformTest, CloneCopiesAllButTheGridValues)
{
    auto factory = ElementFactory::getInstance();
    // The factory knows two names for the same class; "align" and "transform" both give a
    // transform.
    auto source = std::dynamic_pointer_cast<ElementTransform>(factory->createElement("align"));
    auto target = std::dynamic_pointer_cast<ElementTransform>(factory->createElement("transform"));
    ASSERT_TRUE(source && target);
    EXPECT_EQ(source->getType(), 1021);
    EXPECT_EQ(source->getIconPath(), "Normal/Transform.svg");

    source->setMotion(rotZ(45, 1, 2, 3));
    source->setParameterCovariance(cv::Mat_<double>::eye(6, 6) * 0.01);
    source->setScale(20);
    source->setShiftOrigin(false);
    source->setTransformType(4);
    source->setPlacePoint(QPointF(3, 4));
    source->setSearchDone(true);
    source->setMaxDifference(0.5);
    source->setSearchResidual(0.25);
    source->setSearchWeight(2);
    source->setClusterColor(Qt::blue);
    source->setUseTargets(false);
    source->setNLGridSize(1);
    source->setProcessStatus(2);
    source->referenceElements = {factory->createElement(1000)};
    source->scanElements = {factory->createElement(1014)};
    // The grid values of the target differ from the source's 1 and its default influence of 2, so
    // copying them would show.
    target->setNLGridSize(9);
    target->setNLInfluence(8);

    source->clone(target);
    EXPECT_LT(maxDiff(target->getMotion(), source->getMotion()), 0.0 + 1e-15);
    // Copied with its data, not shared.
    source->getMotion()(0, 3) = 100;
    EXPECT_EQ(target->getMotion()(0, 3), 1.0);
    EXPECT_EQ(target->getParameterCovariance().rows, 6);
    EXPECT_EQ(target->getScale(), 20);
    EXPECT_FALSE(target->isShiftOrigin());
    EXPECT_EQ(target->getTransformType(), 4);
    EXPECT_EQ(target->getPlacePoint(), QPointF(3, 4));
    EXPECT_TRUE(target->isSearchDone());
    EXPECT_EQ(target->getMaxDifference(), 0.5);
    EXPECT_EQ(target->getSearchResidual(), 0.25);
    EXPECT_EQ(target->getSearchWeight(), 2);
    EXPECT_EQ(target->getClusterColor(), QColor(Qt::blue));
    EXPECT_FALSE(target->isUseTargets());
    EXPECT_EQ(target->getProcessStatus(), 2);
    // The lists are compared by pointer: the target refers to the same elements as the source and
    // does not get copies of them.
    EXPECT_EQ(target->referenceElements, source->referenceElements);
    EXPECT_EQ(target->scanElements, source->scanElements);
    EXPECT_EQ(target->getNLGridSize(), 9);
    EXPECT_EQ(target->getNLInfluence(), 8);
    // The clone keeps its own identity, so both can exist in one project side by side.
    EXPECT_NE(target->getUuid(), source->getUuid());
}

} // namespace kvt_elements_ElementTransformTest
