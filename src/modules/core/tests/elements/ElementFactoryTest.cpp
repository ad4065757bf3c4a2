#include "elements/Element.h"
#include "elements/ElementFactory.h"

#include "LogCapture.h"
#include "PendingWiring.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <typeinfo>

namespace kvt_elements_ElementFactoryTest {

namespace {

enum class Row { Created, NotCreated, Pending };

const char *const kRegistration = "registration model (subsystem 14)";

struct FactoryCase {
    int code;
    Row row;
    const char *className; // class the factory makes (or will make)
    const char *icon;
    const char *layer;
    const char *owner; // pending rows: who builds the class
};

// Every code from 1000 to 1072. Pending rows name a class of a later
// subsystem: the factory must give nothing for them until that class exists,
// and once it exists the row must move to Created with the class wired.
const FactoryCase kCases[] = {
    {1000, Row::Created, "Element", "", "QuarvindLayer", nullptr},
    {1001, Row::Created, "ElementRoot", "", "QuarvindLayer", nullptr},
    {1002, Row::NotCreated, nullptr, "", "", nullptr},
    {1003, Row::Created, "ElementGrid", "", "QuarvindLayer", nullptr},
    {1004, Row::Created, "ElementTile", "", "QuarvindLayer", nullptr},
    {1005, Row::Created, "ElementDist", "Normal/Distance.svg", "QuarvindDist", nullptr},
    {1006, Row::Created, "ElementArea", "Normal/Area.svg", "QuarvindArea", nullptr},
    {1007, Row::Created, "ElementText", "Normal/Text.svg", "QuarvindText", nullptr},
    {1008, Row::Created, "ElementBaseSection", "Normal/Section.svg", "QuarvindSection", nullptr},
    {1009, Row::Created, "ElementAngle", "Normal/Angle.svg", "QuarvindAngle", nullptr},
    {1010, Row::NotCreated, nullptr, "", "", nullptr},
    {1011, Row::NotCreated, nullptr, "", "", nullptr},
    {1012, Row::Created, "ElementVolume", "Normal/Volume.svg", "QuarvindVolume", nullptr},
    {1013, Row::Created, "ElementMesh", "Normal/Mesh.svg", "QuarvindMesh", nullptr},
    {1014, Row::Created, "ElementBrush", "", "QuarvindLayer", nullptr},
    {1015, Row::Created, "ElementHeightPoint", "Normal/3DPoints.svg", "QuarvindHeightPoint", nullptr},
    {1016, Row::NotCreated, nullptr, "", "", nullptr},
    {1017, Row::NotCreated, nullptr, "", "", nullptr},
    {1018, Row::Created, "ElementSelect", "Normal/Select.svg", "QuarvindLayer", nullptr},
    {1019, Row::Created, "ElementMerger", "Normal/Merger.svg", "QuarvindMerger", nullptr},
    {1020, Row::Created, "ElementWeb", "Normal/WebExport.svg", "QuarvindWeb export", nullptr},
    {1021, Row::Created, "ElementTransform", "Normal/Transform.svg", "QuarvindLayer", nullptr},
    {1022, Row::Created, "ElementConvert", "", "QuarvindLayer", nullptr},
    {1023, Row::NotCreated, nullptr, "", "", nullptr},
    {1024, Row::Created, "ElementCylindricalSection", "Normal/UnfoldEllipse.svg", "QuarvindCylindricalSection",
     nullptr},
    {1025, Row::Created, "ElementPolySection", "Normal/UnfoldPolygon.svg", "QuarvindPolySection", nullptr},
    {1026, Row::Created, "ElementCurveSection", "Normal/UnfoldCurve.svg", "QuarvindCurveSection", nullptr},
    {1027, Row::Created, "ElementRegistration", "Normal/RegistrationEditor.svg", "QuarvindLayer", nullptr},
    {1028, Row::Created, "ElementCloudExport", "Normal/PointCloudExport.svg", "QuarvindCloudExport", nullptr},
    {1029, Row::Created, "ElementPhotoMatch", "Normal/Photomatch.svg", "QuarvindPhotoMatch", nullptr},
    {1030, Row::Created, "ElementContourVectorizer", "Normal/VecProfile.svg", "QuarvindContour", nullptr},
    {1031, Row::Created, "ElementScan", "Normal/Panorama.svg", "QuarvindLayer", nullptr},
    {1032, Row::Created, "ElementSphereFeature", "Normal/Sphere.svg", "QuarvindLayer", nullptr},
    {1033, Row::Created, "ElementTargetFeature", "Normal/Target.svg", "QuarvindLayer", nullptr},
    {1034, Row::Created, "ElementPointFeature", "Normal/Correspondence.svg", "QuarvindLayer", nullptr},
    {1035, Row::Created, "ElementPlaneFeature", "", "QuarvindLayer", nullptr},
    {1036, Row::Created, "ElementFeatureFind", "", "QuarvindLayer", nullptr},
    {1037, Row::Created, "ElementGeodeticPoint", "", "QuarvindLayer", nullptr},
    {1038, Row::Created, "ElementCorrespondence", "Normal/Correspondence.svg", "QuarvindLayer", nullptr},
    {1039, Row::NotCreated, nullptr, "", "", nullptr},
    {1040, Row::Created, "ElementAutoVectorizer", "Normal/AutoVectorizer.svg", "QuarvindVectorizerGroup", nullptr},
    {1041, Row::Created, "ElementVectorizerGroup", "Normal/AutoVectorizer.svg", "QuarvindVectorizerGroup",
     nullptr},
    {1042, Row::Created, "ElementVecPoint", "Normal/VecInsert.svg", "QuarvindLayer", nullptr},
    {1043, Row::Created, "ElementVecLine", "Normal/VecLine.svg", "QuarvindVectorizerGroup", nullptr},
    {1044, Row::Created, "ElementVecCurve", "Normal/VecCurve.svg", "QuarvindVectorizerGroup", nullptr},
    {1045, Row::Created, "ElementVecInsertPoint", "Normal/VecInsert.svg", "QuarvindLayer", nullptr},
    {1046, Row::Created, "ElementMergeLines", "Normal/VecConnect.svg", "QuarvindLayer", nullptr},
    {1047, Row::Created, "ElementIntersectLines", "Normal/VecIntersect.svg", "QuarvindLayer", nullptr},
    {1048, Row::Created, "ElementForceAngle", "Normal/VecAngle.svg", "QuarvindLayer", nullptr},
    {1049, Row::Created, "ElementProfileLines", "Normal/VecProfile.svg", "QuarvindLayer", nullptr},
    {1050, Row::Created, "ElementLinePointFind", "", "QuarvindLayer", nullptr},
    {1051, Row::Created, "ElementTicket", "", "QuarvindLayer", nullptr},
    {1052, Row::Created, "Element3DView", "Normal/3DView.svg", "QuarvindLayer", nullptr},
    {1053, Row::Created, "ElementColorize", "", "QuarvindLayer", nullptr},
    {1054, Row::Created, "ElementSearchCorres", "", "QuarvindLayer", nullptr},
    {1055, Row::Created, "ElementGHMPoint", "", "QuarvindLayer", nullptr},
    {1056, Row::Created, "ElementGHMHelmert", "", "QuarvindLayer", nullptr},
    {1057, Row::Created, "ElementGHMHelmertPlane", "", "QuarvindLayer", nullptr},
    {1058, Row::Created, "ElementGHMHelmertRef", "", "QuarvindLayer", nullptr},
    {1059, Row::Created, "ElementGHMHelmert7", "", "QuarvindLayer", nullptr},
    {1060, Row::Created, "ElementGHMAbsolute6", "", "QuarvindLayer", nullptr},
    {1061, Row::Created, "ElementGHMPlanePointGlobal", "", "QuarvindLayer", nullptr},
    {1062, Row::Created, "ElementGHMPlanePointLocal", "", "QuarvindLayer", nullptr},
    {1063, Row::Created, "ElementGHMRelative12", "", "QuarvindLayer", nullptr},
    {1064, Row::Created, "ElementGHMCorresRelative12", "", "QuarvindLayer", nullptr},
    {1065, Row::NotCreated, nullptr, "", "", nullptr},
    {1066, Row::Created, "ElementGHMAbsoluteCameraByLineCorrespondence", "", "QuarvindLayer", nullptr},
    {1067, Row::Created, "ElementGHMSphere", "", "QuarvindLayer", nullptr},
    {1068, Row::Created, "ElementGHMPlaneH", "", "QuarvindLayer", nullptr},
    {1069, Row::Created, "ElementGHMPlaneHPseudo", "", "QuarvindLayer", nullptr},
    {1070, Row::Created, "ElementGHMPlanePatchlet", "", "QuarvindLayer", nullptr},
    {1071, Row::NotCreated, nullptr, "", "", nullptr},
    {1072, Row::Created, "ElementGHMInclinometer", "", "QuarvindLayer", nullptr},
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

const FactoryCase *caseOf(int code)
{
    for (const FactoryCase &c : kCases) {
        if (c.code == code) {
            return &c;
        }
    }
    return nullptr;
}

std::string dynamicClassName(const Element &element)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(element).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(element).name();
    std::free(name);
    return out;
}

// Class name -> header that declares it as a derived class, for every header
// of the source tree.
const std::map<std::string, std::string> &declaredClasses()
{
    static const std::map<std::string, std::string> classes = [] {
        std::map<std::string, std::string> out;
        const QRegularExpression declaration(
            QStringLiteral(R"(\bclass\s+(?:[A-Z_]+_EXPORT\s+)?(\w+)\s*(?:final\s*)?:\s*(?:public|protected|private))"));
        kvtest::forEachSourceHeader(kvtest::modulesRoot(), [&](const QString &path, const QString &text) {
            auto matches = declaration.globalMatch(text);
            while (matches.hasNext()) {
                out[matches.next().captured(1).toStdString()] = path.toStdString();
            }
            return true;
        });
        return out;
    }();
    return classes;
}

} // namespace

TEST(ElementFactoryTest, TableCoversEveryCodeOnce)
{
    int expected = 1000;
    for (const FactoryCase &c : kCases) {
        EXPECT_EQ(c.code, expected);
        ++expected;
    }
    EXPECT_EQ(expected, 1073);
}

TEST(ElementFactoryTest, EveryCode)
{
    const auto factory = ElementFactory::getInstance();
    ASSERT_TRUE(factory);
    // The scan over the source tree must see this module's own classes.
    ASSERT_EQ(declaredClasses().count("ElementTicket"), 1u);

    for (const FactoryCase &c : kCases) {
        SCOPED_TRACE(c.code);
        kvtest::LogCapture log;
        const std::shared_ptr<Element> e = factory->createElement(c.code);
        switch (c.row) {
        case Row::Created:
            ASSERT_TRUE(e) << c.className;
            EXPECT_EQ(dynamicClassName(*e), c.className);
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
            EXPECT_TRUE(log.lines()[1].contains(QString::number(c.code)));
            EXPECT_TRUE(log.lines()[1].contains("not defined in factory"));
            break;
        case Row::Pending:
            EXPECT_FALSE(declaredClasses().count(c.className))
                << c.className << " now exists (" << declaredClasses().at(c.className)
                << "): wire it in the factory table and mark row " << c.code << " as created";
            EXPECT_FALSE(e) << c.className << " is created: mark row " << c.code << " as created";
            break;
        }
    }
}

TEST(ElementFactoryTest, EveryKey)
{
    const auto factory = ElementFactory::getInstance();
    for (const auto &k : kKeys) {
        SCOPED_TRACE(k.first);
        const FactoryCase *c = caseOf(k.second);
        ASSERT_TRUE(c);
        const std::shared_ptr<Element> e = factory->createElement(QString::fromLatin1(k.first));
        if (c->row == Row::Created) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->getType(), k.second);
            EXPECT_EQ(dynamicClassName(*e), c->className);
        } else {
            EXPECT_EQ(c->row, Row::Pending);
            EXPECT_FALSE(e);
        }
    }
}

TEST(ElementFactoryTest, UnknownCodesAndKeysGiveNothing)
{
    const auto factory = ElementFactory::getInstance();
    for (int code : {999, 1073, -1, 0}) {
        kvtest::LogCapture log;
        EXPECT_FALSE(factory->createElement(code)) << code;
        ASSERT_EQ(log.lines().size(), 2) << code;
        EXPECT_TRUE(log.lines()[0].contains(QString("UnknownElement %1").arg(code)));
    }
    for (const char *key : {"Layout", " layout", "layout ", "", "Transform", "scan", "1021"}) {
        kvtest::LogCapture log;
        EXPECT_FALSE(factory->createElement(QString::fromLatin1(key))) << key;
        ASSERT_EQ(log.lines().size(), 1) << key;
        EXPECT_TRUE(log.lines()[0].contains("By String")) << key;
    }
}

TEST(ElementFactoryTest, BrushKeepsElementDefaults)
{
    const std::shared_ptr<Element> brush = ElementFactory::getInstance()->createElement(1014);
    ASSERT_TRUE(brush);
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
    EXPECT_EQ(ElementFactory::getInstance(), ElementFactory::getInstance());
}

TEST(ElementFactoryTest, ElementsComeOwnedAndLinkable)
{
    const auto factory = ElementFactory::getInstance();
    auto root = factory->createElement(1001);
    auto ticket = factory->createElement("ticket");
    ASSERT_TRUE(root && ticket);
    root->addChild(ticket);
    EXPECT_EQ(ticket->getParent(), root);
    root->removeChild(ticket);
}

} // namespace kvt_elements_ElementFactoryTest
