/*
 * Checks the element factory against a table that gives, for each code from 1000 to 1072, the
 * expected class, icon and layer or says that nothing is made. One test proves that the table has
 * no gaps; others walk it by code, or look up the code of a text key in it, so that both routes
 * must agree. Failed calls are also judged by their log output. The remaining tests cover the
 * defaults of one class, the shared factory instance and the linking of created elements.
 */
#include "elements/Element.h"
#include "elements/ElementFactory.h"

#include "LogCapture.h"
#include "ClassName.h"

#include <gtest/gtest.h>

namespace kvt_elements_ElementFactoryTest {

namespace {

// NotCreated marks codes inside the range for which createElement must return null and log an
// error.
enum class Row { Created, NotCreated };

// One expected result. In a NotCreated row className is null, so row has to be checked before it
// is read; icon and layer are not compared for such rows.
struct FactoryCase {
    int code;
    Row row;
    const char *className; // class the factory makes
    const char *icon;
    const char *layer;
};

// Every code from 1000 to 1072.
const FactoryCase kCases[] = {
    {1000, Row::Created, "Element", "", "QuarvindLayer"},
    {1001, Row::Created, "ElementRoot", "", "QuarvindLayer"},
    {1002, Row::NotCreated, nullptr, "", ""},
    {1003, Row::Created, "ElementGrid", "", "QuarvindLayer"},
    {1004, Row::Created, "ElementTile", "", "QuarvindLayer"},
    {1005, Row::Created, "ElementDist", "Normal/Distance.svg", "QuarvindDist"},
    {1006, Row::Created, "ElementArea", "Normal/Area.svg", "QuarvindArea"},
    {1007, Row::Created, "ElementText", "Normal/Text.svg", "QuarvindText"},
    {1008, Row::Created, "ElementBaseSection", "Normal/Section.svg", "QuarvindSection"},
    {1009, Row::Created, "ElementAngle", "Normal/Angle.svg", "QuarvindAngle"},
    {1010, Row::NotCreated, nullptr, "", ""},
    {1011, Row::NotCreated, nullptr, "", ""},
    {1012, Row::Created, "ElementVolume", "Normal/Volume.svg", "QuarvindVolume"},
    {1013, Row::Created, "ElementMesh", "Normal/Mesh.svg", "QuarvindMesh"},
    {1014, Row::Created, "ElementBrush", "", "QuarvindLayer"},
    {1015, Row::Created, "ElementHeightPoint", "Normal/3DPoints.svg", "QuarvindHeightPoint"},
    {1016, Row::NotCreated, nullptr, "", ""},
    {1017, Row::NotCreated, nullptr, "", ""},
    {1018, Row::Created, "ElementSelect", "Normal/Select.svg", "QuarvindLayer"},
    {1019, Row::Created, "ElementMerger", "Normal/Merger.svg", "QuarvindMerger"},
    {1020, Row::Created, "ElementWeb", "Normal/WebExport.svg", "QuarvindWeb export"},
    {1021, Row::Created, "ElementTransform", "Normal/Transform.svg", "QuarvindLayer"},
    {1022, Row::Created, "ElementConvert", "", "QuarvindLayer"},
    {1023, Row::NotCreated, nullptr, "", ""},
    {1024, Row::Created, "ElementCylindricalSection", "Normal/UnfoldEllipse.svg", "QuarvindCylindricalSection"},
    {1025, Row::Created, "ElementPolySection", "Normal/UnfoldPolygon.svg", "QuarvindPolySection"},
    {1026, Row::Created, "ElementCurveSection", "Normal/UnfoldCurve.svg", "QuarvindCurveSection"},
    {1027, Row::Created, "ElementRegistration", "Normal/RegistrationEditor.svg", "QuarvindLayer"},
    {1028, Row::Created, "ElementCloudExport", "Normal/PointCloudExport.svg", "QuarvindCloudExport"},
    {1029, Row::Created, "ElementPhotoMatch", "Normal/Photomatch.svg", "QuarvindPhotoMatch"},
    {1030, Row::Created, "ElementContourVectorizer", "Normal/VecProfile.svg", "QuarvindContour"},
    {1031, Row::Created, "ElementScan", "Normal/Panorama.svg", "QuarvindLayer"},
    {1032, Row::Created, "ElementSphereFeature", "Normal/Sphere.svg", "QuarvindLayer"},
    {1033, Row::Created, "ElementTargetFeature", "Normal/Target.svg", "QuarvindLayer"},
    {1034, Row::Created, "ElementPointFeature", "Normal/Correspondence.svg", "QuarvindLayer"},
    {1035, Row::Created, "ElementPlaneFeature", "", "QuarvindLayer"},
    {1036, Row::Created, "ElementFeatureFind", "", "QuarvindLayer"},
    {1037, Row::Created, "ElementGeodeticPoint", "", "QuarvindLayer"},
    {1038, Row::Created, "ElementCorrespondence", "Normal/Correspondence.svg", "QuarvindLayer"},
    {1039, Row::NotCreated, nullptr, "", ""},
    {1040, Row::Created, "ElementAutoVectorizer", "Normal/AutoVectorizer.svg", "QuarvindVectorizerGroup"},
    {1041, Row::Created, "ElementVectorizerGroup", "Normal/AutoVectorizer.svg", "QuarvindVectorizerGroup"},
    {1042, Row::Created, "ElementVecPoint", "Normal/VecInsert.svg", "QuarvindLayer"},
    {1043, Row::Created, "ElementVecLine", "Normal/VecLine.svg", "QuarvindVectorizerGroup"},
    {1044, Row::Created, "ElementVecCurve", "Normal/VecCurve.svg", "QuarvindVectorizerGroup"},
    {1045, Row::Created, "ElementVecInsertPoint", "Normal/VecInsert.svg", "QuarvindLayer"},
    {1046, Row::Created, "ElementMergeLines", "Normal/VecConnect.svg", "QuarvindLayer"},
    {1047, Row::Created, "ElementIntersectLines", "Normal/VecIntersect.svg", "QuarvindLayer"},
    {1048, Row::Created, "ElementForceAngle", "Normal/VecAngle.svg", "QuarvindLayer"},
    {1049, Row::Created, "ElementProfileLines", "Normal/VecProfile.svg", "QuarvindLayer"},
    {1050, Row::Created, "ElementLinePointFind", "", "QuarvindLayer"},
    {1051, Row::Created, "ElementTicket", "", "QuarvindLayer"},
    {1052, Row::Created, "Element3DView", "Normal/3DView.svg", "QuarvindLayer"},
    {1053, Row::Created, "ElementColorize", "", "QuarvindLayer"},
    {1054, Row::Created, "ElementSearchCorres", "", "QuarvindLayer"},
    {1055, Row::Created, "ElementGHMPoint", "", "QuarvindLayer"},
    {1056, Row::Created, "ElementGHMHelmert", "", "QuarvindLayer"},
    {1057, Row::Created, "ElementGHMHelmertPlane", "", "QuarvindLayer"},
    {1058, Row::Created, "ElementGHMHelmertRef", "", "QuarvindLayer"},
    {1059, Row::Created, "ElementGHMHelmert7", "", "QuarvindLayer"},
    {1060, Row::Created, "ElementGHMAbsolute6", "", "QuarvindLayer"},
    {1061, Row::Created, "ElementGHMPlanePointGlobal", "", "QuarvindLayer"},
    {1062, Row::Created, "ElementGHMPlanePointLocal", "", "QuarvindLayer"},
    {1063, Row::Created, "ElementGHMRelative12", "", "QuarvindLayer"},
    {1064, Row::Created, "ElementGHMCorresRelative12", "", "QuarvindLayer"},
    {1065, Row::NotCreated, nullptr, "", ""},
    {1066, Row::Created, "ElementGHMAbsoluteCameraByLineCorrespondence", "", "QuarvindLayer"},
    {1067, Row::Created, "ElementGHMSphere", "", "QuarvindLayer"},
    {1068, Row::Created, "ElementGHMPlaneH", "", "QuarvindLayer"},
    {1069, Row::Created, "ElementGHMPlaneHPseudo", "", "QuarvindLayer"},
    {1070, Row::Created, "ElementGHMPlanePatchlet", "", "QuarvindLayer"},
    {1071, Row::NotCreated, nullptr, "", ""},
    {1072, Row::Created, "ElementGHMInclinometer", "", "QuarvindLayer"},
};

// The 23 text keys and their codes.
const std::pair<const char *, int> kKeys[] = {
    {"layout", 1008},      {"section", 1008},     {"merger", 1019},
    {"webexport", 1020},   {"mesh", 1013},        {"contour", 1030},
    {"dist", 1005},        {"area", 1006},        {"text", 1007},
    {"angle", 1009},       {"point", 1015},       {"volume", 1012},
    {"cylindricalsection", 1024}, {"polysection", 1025}, {"curvesection", 1026},
    {"photomatch", 1029},  {"align", 1021},       {"transform", 1021},
    {"vectorizergroup", 1041}, {"cloudexport", 1028}, {"sphere", 1032},
    {"target", 1033},      {"ticket", 1051},
};

// Linear search through the table. Returns a pointer into kCases, which stays valid for the whole
// run, or null for a code outside the table: 1051 gives the ElementTicket row, 1073 gives null.
const FactoryCase *caseOf(int code)
{
    for (const FactoryCase &c : kCases) {
        if (c.code == code) {
            return &c;
        }
    }
    return nullptr;
}

} // namespace

TEST(ElementFactoryTest, TableCoversEveryCodeOnce)
{
    // Goes up by one with each row, so a missing, doubled or misplaced row shows up as a mismatch:
    // without the row for 1002, the row for 1003 would be compared with 1002.
    int expected = 1000;
    for (const FactoryCase &c : kCases) {
        EXPECT_EQ(c.code, expected);
        ++expected;
    }
    // 73 rows starting at 1000 leave expected at 1073, one past the last code; this catches rows
    // missing at the end.
    EXPECT_EQ(expected, 1073);
}

TEST(ElementFactoryTest, EveryCode)
{
    const auto factory = ElementFactory::getInstance();
    ASSERT_TRUE(factory);
    for (const FactoryCase &c : kCases) {
        // Adds the code to failure messages from this pass, as most of the expectations below do
        // not name it.
        SCOPED_TRACE(c.code);
        // Declared inside the loop so that each code starts with its own capture; the count of two
        // lines further down depends on that.
        kvtest::LogCapture log;
        const std::shared_ptr<Element> e = factory->createElement(c.code);
        switch (c.row) {
        case Row::Created:
            // A null result must end the test here, as the next checks dereference e. The codes
            // after it are then not tried in this run.
            ASSERT_TRUE(e) << c.className;
            // The class is compared as well as the type code, because a plain Element given the
            // code with setType would pass the type check alone.
            EXPECT_EQ(kvtest::className(*e), c.className);
            EXPECT_EQ(e->getType(), c.code);
            EXPECT_EQ(e->getCadLayer().toStdString(), c.layer);
            EXPECT_EQ(e->getIconPath().toStdString(), c.icon);
            // Constructors may read settings (and the store may log); the
            // factory itself says nothing.
            EXPECT_TRUE(log.lines().filter("ElementFactory").isEmpty());
            break;
        case Row::NotCreated:
            EXPECT_FALSE(e);
            ASSERT_EQ(log.lines().size(), 2);
            EXPECT_TRUE(log.lines()[0].contains("ElementFactory::createElement"));
            EXPECT_TRUE(log.lines()[0].contains(" By Type " + Element::typeToString(c.code)));
            EXPECT_TRUE(log.lines()[1].contains(QString(" Error: Element type ")));
            // For 1002 the second line must hold the error prefix, the number 1002 and the closing
            // words. They are checked apart, so the text between them is free.
            EXPECT_TRUE(log.lines()[1].contains(QString::number(c.code)));
            EXPECT_TRUE(log.lines()[1].contains("not defined in factory"));
            break;
        }
    }
}

TEST(ElementFactoryTest, EveryKey)
{
    const auto factory = ElementFactory::getInstance();
    for (const auto &k : kKeys) {
        SCOPED_TRACE(k.first);
        // Takes the expected class from the table of codes, so a key must lead to the same class
        // as its code. Several keys may share one code: layout and section both give 1008, align
        // and transform both give 1021.
        const FactoryCase *c = caseOf(k.second);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->row, Row::Created);
        const std::shared_ptr<Element> e = factory->createElement(QString::fromLatin1(k.first));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->getType(), k.second);
        EXPECT_EQ(kvtest::className(*e), c->className);
    }
}

TEST(ElementFactoryTest, UnknownCodesAndKeysGiveNothing)
{
    const auto factory = ElementFactory::getInstance();
    // 999 and 1073 lie just outside the table at either end; 0 and -1 are far from it.
    for (int code : {999, 1073, -1, 0}) {
        kvtest::LogCapture log;
        EXPECT_FALSE(factory->createElement(code)) << code;
        ASSERT_EQ(log.lines().size(), 2) << code;
        EXPECT_TRUE(log.lines()[0].contains(QString("UnknownElement %1").arg(code)));
    }
    // Keys must match exactly. layout is a valid key, but a capital letter or a space before or
    // after it makes it unknown. scan has a class, code 1031, but no key, and 1021 as text is not
    // read as a code.
    for (const char *key : {"Layout", " layout", "layout ", "", "Transform", "scan", "1021"}) {
        kvtest::LogCapture log;
        EXPECT_FALSE(factory->createElement(QString::fromLatin1(key))) << key;
        // An unknown key logs one line, where an unknown code logs two.
        ASSERT_EQ(log.lines().size(), 1) << key;
        EXPECT_TRUE(log.lines()[0].contains("By String")) << key;
    }
}

TEST(ElementFactoryTest, BrushKeepsElementDefaults)
{
    const std::shared_ptr<Element> brush = ElementFactory::getInstance()->createElement(1014);
    ASSERT_TRUE(brush);
    // A newly built Element supplies the expected name, flags, visibility and font, so these
    // checks keep holding if its defaults change.
    const Element plain;
    EXPECT_EQ(brush->getName(), plain.getName());
    EXPECT_EQ(brush->getFlags(), plain.getFlags());
    EXPECT_EQ(brush->isVisible(), plain.isVisible());
    EXPECT_EQ(brush->getFont(), plain.getFont());
    EXPECT_FALSE(brush->getColor().isValid());
    EXPECT_EQ(brush->typeName(), "Brush");
    EXPECT_EQ(brush->getCadLayer(), "QuarvindLayer");
}

TEST(ElementFactoryTest, SingleInstance)
{
    // Two calls must hand out the same object; equality here compares pointers, not contents.
    EXPECT_EQ(ElementFactory::getInstance(), ElementFactory::getInstance());
}

TEST(ElementFactoryTest, ElementsComeOwnedAndLinkable)
{
    const auto factory = ElementFactory::getInstance();
    auto root = factory->createElement(1001);
    auto ticket = factory->createElement("ticket");
    ASSERT_TRUE(root && ticket);
    root->addChild(ticket);
    // The parent must be the very object that root points to, not a copy of it.
    EXPECT_EQ(ticket->getParent(), root);
    // Undoes the link before the two pointers go out of scope.
    root->removeChild(ticket);
}

} // namespace kvt_elements_ElementFactoryTest
