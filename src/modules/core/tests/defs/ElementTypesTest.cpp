/*
 * Checks two sets of qvdefs constants against the tables that give them meaning. The type codes
 * are looked up one by one in ElementTypeTable, and the class and type name found there must match
 * the ones written beside the constant in kNamed. The status bits are passed through
 * jobStatus2QString, whose text must name the constant. A renumbered constant therefore fails
 * here, as the expected strings are spelled out by hand and not taken from the tables.
 */
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/TaskStatus.h"
#include "elements/ElementTypeTable.h"

#include <gtest/gtest.h>

namespace kvt_defs_ElementTypesTest {

namespace {

// Each named code against the factory table's row: the class it stands for,
// or, for codes without a class, the internal type name. A name given the
// wrong number shows up here as a different class.
struct NamedCode {
    // The constant's value; it serves as the lookup key and labels failures.
    int code;
    // Null skips the class comparison, as for TYPE_SHEET; it does not demand that the row has no
    // class.
    const char *className;
    // Null is a claim of its own: the row's name must then be null too, as for TYPE_CONVERT.
    const char *typeName;
};

// An entry should carry a class or a type name, since with both null it would check no more than
// that a row without a name exists. The order is free, because each code is looked up separately.
// Type names can differ from the constant: TYPE_TICKET goes with "Remove" and TYPE_GHM_HELMERT7
// with "GHM_HelmertScale", so take them from the table, not from the constant's name.
const NamedCode kNamed[] = {
    {qvdefs::TYPE_ABSTRACT, "Element", "Abstract"},
    {qvdefs::TYPE_ROOT, "ElementRoot", "Root"},
    {qvdefs::TYPE_SHEET, nullptr, "Sheet"},
    {qvdefs::TYPE_GRID, "ElementGrid", "Grid"},
    {qvdefs::TYPE_TILE, "ElementTile", "Tile"},
    {qvdefs::TYPE_DIST, "ElementDist", "Dist"},
    {qvdefs::TYPE_AREA, "ElementArea", "Area"},
    {qvdefs::TYPE_TEXT, "ElementText", "Text"},
    {qvdefs::TYPE_SECTION, "ElementBaseSection", "Section"},
    {qvdefs::TYPE_ANGLE, "ElementAngle", "Angle"},
    {qvdefs::TYPE_ICON, nullptr, "Icon"},
    {qvdefs::TYPE_MARKER, nullptr, "Marker"},
    {qvdefs::TYPE_VOLUME, "ElementVolume", "Volume"},
    {qvdefs::TYPE_MESH, "ElementMesh", "Mesh"},
    {qvdefs::TYPE_BRUSH, "ElementBrush", "Brush"},
    {qvdefs::TYPE_HEIGHTPOINT, "ElementHeightPoint", "HeightPoint"},
    {qvdefs::TYPE_QUALITY, nullptr, "Quality"},
    {qvdefs::TYPE_MOVE, nullptr, "Move"},
    {qvdefs::TYPE_SELECT, "ElementSelect", "Select"},
    {qvdefs::TYPE_MERGER, "ElementMerger", "Merger"},
    {qvdefs::TYPE_WEB, "ElementWeb", "Web export"},
    {qvdefs::TYPE_TRANSFORM, "ElementTransform", "Transform"},
    {qvdefs::TYPE_CONVERT, "ElementConvert", nullptr},
    {qvdefs::TYPE_CYLINDRICALSECTION, "ElementCylindricalSection", "CylindricalSection"},
    {qvdefs::TYPE_POLYSECTION, "ElementPolySection", "PolySection"},
    {qvdefs::TYPE_CURVESECTION, "ElementCurveSection", "CurveSection"},
    {qvdefs::TYPE_REGISTRATION, "ElementRegistration", "Registration"},
    {qvdefs::TYPE_CLOUDEXPORT, "ElementCloudExport", "CloudExport"},
    {qvdefs::TYPE_PHOTOMATCH, "ElementPhotoMatch", "PhotoMatch"},
    {qvdefs::TYPE_CONTOUR, "ElementContourVectorizer", "Contour"},
    {qvdefs::TYPE_SCAN, "ElementScan", "Scan"},
    {qvdefs::TYPE_SPHERE, "ElementSphereFeature", "Sphere"},
    {qvdefs::TYPE_TARGET, "ElementTargetFeature", "Target"},
    {qvdefs::TYPE_POINT, "ElementPointFeature", "Point"},
    {qvdefs::TYPE_PLANE, "ElementPlaneFeature", "Plane"},
    {qvdefs::TYPE_FEATUREFIND, "ElementFeatureFind", "FeatureFind"},
    {qvdefs::TYPE_GEODETIC, "ElementGeodeticPoint", "Geodetic"},
    {qvdefs::TYPE_CORRESPONDENCE, "ElementCorrespondence", "Correspondence"},
    {qvdefs::TYPE_AUTOVECTORIZER, "ElementAutoVectorizer", "AutoVectorizer"},
    {qvdefs::TYPE_VECTORIZERGROUP, "ElementVectorizerGroup", "VectorizerGroup"},
    {qvdefs::TYPE_VECPOINT, "ElementVecPoint", "Vectorizer point"},
    {qvdefs::TYPE_VECLINE, "ElementVecLine", "Vectorizer line"},
    {qvdefs::TYPE_VECCURVE, "ElementVecCurve", "Vectorizer Curve"},
    {qvdefs::TYPE_VECINSERTPOINT, "ElementVecInsertPoint", "Vectorizer - InsertPoint element"},
    {qvdefs::TYPE_MERGELINES, "ElementMergeLines", "Vectorizer - MergeLines element"},
    {qvdefs::TYPE_INTERSECTLINES, "ElementIntersectLines", "Vectorizer - IntersectLines element"},
    {qvdefs::TYPE_FORCEANGLE, "ElementForceAngle", "Vectorizer - ForceAngle element"},
    {qvdefs::TYPE_PROFILELINES, "ElementProfileLines", "Profiler"},
    {qvdefs::TYPE_LINEPOINTFIND, "ElementLinePointFind", nullptr},
    {qvdefs::TYPE_TICKET, "ElementTicket", "Remove"},
    {qvdefs::TYPE_3DVIEW, "Element3DView", "3DView"},
    {qvdefs::TYPE_COLORIZE, "ElementColorize", "Colorize"},
    {qvdefs::TYPE_SEARCHCORRES, "ElementSearchCorres", "SearchCorresp"},
    {qvdefs::TYPE_GHM_POINT, "ElementGHMPoint", "GHM_Point"},
    {qvdefs::TYPE_GHM_HELMERT, "ElementGHMHelmert", "GHM_Helmert"},
    {qvdefs::TYPE_GHM_HELMERTPLANE, "ElementGHMHelmertPlane", "GHM_HelmertPlane"},
    {qvdefs::TYPE_GHM_HELMERTREF, "ElementGHMHelmertRef", "GHM_HelmertRef"},
    {qvdefs::TYPE_GHM_HELMERT7, "ElementGHMHelmert7", "GHM_HelmertScale"},
    {qvdefs::TYPE_GHM_ABSOLUTE6, "ElementGHMAbsolute6", "GHM_Absolute6"},
    {qvdefs::TYPE_GHM_PLANEPOINTGLOBAL, "ElementGHMPlanePointGlobal", "GHM_Plane Point Global"},
    {qvdefs::TYPE_GHM_PLANEPOINTLOCAL, "ElementGHMPlanePointLocal", "GHM_Plane Point Local"},
    {qvdefs::TYPE_GHM_RELATIVE12, "ElementGHMRelative12", "GHM_C2C Relative Global"},
    {qvdefs::TYPE_GHM_CORRESRELATIVE12, "ElementGHMCorresRelative12", "GHM_Correspondence"},
    {qvdefs::TYPE_GHM_QUATERNIONPSEUDO, nullptr, "GHM_Quaternion Pseudo"},
    {qvdefs::TYPE_GHM_ABSOLUTECAMERALINE, "ElementGHMAbsoluteCameraByLineCorrespondence", nullptr},
    {qvdefs::TYPE_GHM_SPHERE, "ElementGHMSphere", "GHM_Sphere"},
    {qvdefs::TYPE_GHM_PLANEH, "ElementGHMPlaneH", nullptr},
    {qvdefs::TYPE_GHM_PLANEHPSEUDO, "ElementGHMPlaneHPseudo", nullptr},
    {qvdefs::TYPE_GHM_PLANEPATCHLET, "ElementGHMPlanePatchlet", nullptr},
    {qvdefs::TYPE_GHM_INCLINOMETER, "ElementGHMInclinometer", "GHM_Inclinometer"},
};

// Walks kNamed and compares both strings of the row that find returns. A failed ASSERT ends the
// test at that entry, so later codes go unchecked until it passes; a failed EXPECT lets the loop
// go on.
TEST(ElementTypesTest, EachNameHasTheCodeOfItsClassInTheFactoryTable)
{
    for (const NamedCode &named : kNamed) {
        // The checks below are the same for each entry, so the code is added to their failure
        // messages to tell which one broke.
        SCOPED_TRACE(named.code);
        const ElementTypeInfo *row = ElementTypeTable::find(named.code);
        // A null row means the code is not in the table; stopping here keeps the accesses below
        // from going through it.
        ASSERT_NE(row, nullptr);
        if (named.className) {
            ASSERT_NE(row->className, nullptr);
            // STREQ compares the characters; EXPECT_EQ on two const char pointers would compare
            // addresses.
            EXPECT_STREQ(row->className, named.className);
        }
        if (named.typeName) {
            ASSERT_NE(row->name, nullptr);
            EXPECT_STREQ(row->name, named.typeName);
        } else {
            EXPECT_EQ(row->name, nullptr);
        }
    }
}

TEST(ElementTypesTest, TaskStatusBitsMatchTheirTexts)
{
    // The texts are matched letter for letter, so a new spelling in jobStatus2QString has to be
    // repeated here.
    const struct {
        unsigned bit;
        const char *text;
    } cases[] = {
        {qvdefs::JOB_RUNS, "JOB_RUNS"},
        {qvdefs::JOB_DONE, "JOB_DONE"},
        {qvdefs::JOB_FAILED, "JOB_FAILED"},
        {qvdefs::JOB_INTERRUPTED, "JOB_INTERRUPTED"},
        {qvdefs::JOB_AUTOSTART, "JOB_AUTOSTART"},
        {qvdefs::STATUSERROR_NONE, "STATUSERROR_NONE"},
        {qvdefs::STATUSERROR_UNKNOWN, "STATUSERROR_UNKNOWN"},
        {qvdefs::STATUSERROR_LOAD, "STATUSERROR_LOAD"},
        {qvdefs::STATUSERROR_SAVE, "STATUSERROR_SAVE"},
        {qvdefs::STATUSERROR_NOSCAN, "STATUSERROR_NOSCAN"},
        {qvdefs::STATUSERROR_NOSCANDATA, "STATUSERROR_NOSCANDATA"},
        {qvdefs::STATUSERROR_MEMORY, "STATUSERROR_MEMORY"},
        {qvdefs::STATUSERROR_MEM_SCANLOAD, "STATUSERROR_MEM_SCANLOAD"},
        {qvdefs::STATUSERROR_NOACCESS, "STATUSERROR_NOACCESS"},
        {qvdefs::STATUSERROR_NOTSUPPORTED, "STATUSERROR_NOTSUPPORTED"},
        {qvdefs::STATUSERROR_NOTRECTLINEAR, "STATUSERROR_NOTRECTLINEAR"},
        {qvdefs::STATUSERROR_INPUTERROR, "STATUSERROR_INPUTERROR"},
        {qvdefs::STATUSERROR_FETCH, "STATUSERROR_FETCH"},
        {qvdefs::STATUSERROR_LAYOUT, "STATUSERROR_LAYOUT"},
        {qvdefs::STATUSERROR_VOLUMEINTERPOLATION, "STATUSERROR_VOLUMEINTERPOLATION"},
        {qvdefs::STATUS_FETCH, "STATUS_FETCH"},
        {qvdefs::STATUS_LAYOUT, "STATUS_LAYOUT"},
        {qvdefs::STATUSERROR_NOTENOUTHFEATURES, "STATUSERROR_NOTENOUTHFEATURES"},
        {qvdefs::STATUSERROR_INDEPENDENTGRAPH, "STATUSERROR_INDEPENDENTGRAPH"},
        {qvdefs::STATUSERROR_UNINITSCANS, "STATUSERROR_UNINITSCANS"},
        {qvdefs::STATUSERROR_NOFILEACCESS, "STATUSERROR_NOFILEACCESS"},
    };
    // Passing one constant at a time shows that it is a single named bit. A bit worth 4 called X
    // would give "4 X " with a trailing space; a value with two named bits would add a second name
    // and fail, and two constants sharing a value could not both match.
    for (const auto &c : cases) {
        // The text is the status word in decimal, then the name of each set bit.
        EXPECT_EQ(qvdefs::jobStatus2QString(c.bit), QStringLiteral("%1 %2 ").arg(c.bit).arg(QLatin1String(c.text)))
            << c.text;
    }
}

} // namespace

} // namespace kvt_defs_ElementTypesTest
