/*
 * Checks outputCandidate, which turns a job request, the project's folders and a counter into the
 * path of a possible output file. Besides the path it reports two flags through references, which
 * the table compares for each request. The paths are compared as text only, so none of the folders
 * has to exist.
 */
#include "project/OutputCandidate.h"

#include <gtest/gtest.h>

namespace kvt_project_OutputCandidateTest {

TEST(OutputCandidateTest, EveryKindOfJob)
{
    OutputFolders folders;
    folders.ortho = "/p/Site_Results/Orthophotos/";
    folders.threeD = "/p/Site_Results/3D/";
    folders.documentation = "/p/Site_Results/Documentation/";
    folders.indexFolder = "/p/Site_PointClouds";
    folders.projectBase = "Site";
    folders.cloudFormat = "LAS";

    // Sets the type alone; the other fields keep the defaults of OutputRequest, so a row built
    // directly from req() shows the plain form of its kind.
    auto req = [](int type) {
        OutputRequest r;
        r.type = type;
        return r;
    };
    // The projection decides the word for type 1008: with 1 it is Section, with the default it is
    // Layout.
    OutputRequest section = req(1008);
    section.projection = 1;
    // A mesh whose parent is a scan carries the parent's id before the counter: id 7 and counter 0
    // give ScanMesh_7_0.
    OutputRequest scanMesh = req(1013);
    scanMesh.parentType = 1031;
    scanMesh.parentScanId = 7;
    OutputRequest merger = req(1019);
    merger.imageFormat = 1;
    // Copied from merger, so image format 1 and with it the jpg suffix carry over; the parent's
    // name now leads the file name.
    OutputRequest sheetMerger = merger;
    sheetMerger.parentType = 1008;
    sheetMerger.parentName = "Ground floor";
    OutputRequest unrolledMerger = sheetMerger;
    unrolledMerger.parentType = 1025;
    // Two blanks in a row, to show that each becomes its own underscore: Wall__A.
    unrolledMerger.parentName = "Wall  A";
    OutputRequest photoMatch = req(1029);
    photoMatch.imageFormat = 4;
    OutputRequest html = req(1020);
    html.htmlExport = true;
    OutputRequest virtualScan = req(1031);
    // The name of a virtual scan comes from its scan id and not from the counter: its row passes 9
    // and still expects Site_V_5.
    virtualScan.virtualScan = true;
    virtualScan.scanId = 5;

    // An empty path does not by itself mean an unsupported type: 1031 without the virtual flag and
    // 1021 give no path but stay supported, unlike 1036 and 1052.
    struct Case {
        OutputRequest request;
        int n;
        const char *expected;
        bool ends;
        bool supported;
    } cases[] = {
        {req(1008), 0, "/p/Site_Results/Orthophotos/Layout_0.kvo", false, true},
        {section, 12, "/p/Site_Results/Orthophotos/Section_12.kvo", false, true},
        {req(1024), 1, "/p/Site_Results/Orthophotos/CylindricalSection_1.kvo", false, true},
        {req(1025), 0, "/p/Site_Results/Orthophotos/PolygonalSection_0.kvo", false, true},
        {req(1026), 0, "/p/Site_Results/Orthophotos/CurvedSection_0.kvo", false, true},
        {req(1028), 0, "/p/Site_Results/3D/Cloud_0.LAS", false, true},
        {scanMesh, 0, "/p/Site_Results/3D/ScanMesh_7_0.dwg", false, true},
        {req(1013), 3, "/p/Site_Results/3D/Mesh_3.dwg", false, true},
        {req(1041), 0, "/p/Site_Results/3D/Vectorize_0.dwg", false, true},
        {req(1012), 0, "/p/Site_Results/3D/Volume_0.pdf", false, true},
        {merger, 0, "/p/Site_Results/Documentation/Merger_0.jpg", false, true},
        {sheetMerger, 0, "/p/Site_Results/Documentation/Ground_floor_Merger_0.jpg", false, true},
        {unrolledMerger, 2, "/p/Site_Results/Documentation/Wall__A_Merger_2.jpg", false, true},
        {photoMatch, 0, "/p/Site_Results/Documentation/PhotoMatch_0.webp", false, true},
        {req(1027), 0, "/p/Site_Results/Documentation/RegistrationReport_0.pdf", false, true},
        {html, 0, "/p/Site_Results/Documentation/Web_0.html", false, true},
        {req(1020), 0, "/p/Site_Results/Documentation/PDF_0.pdf", false, true},
        {virtualScan, 9, "/p/Site_PointClouds/Site_V_5.zrd", true, true},
        {req(1031), 0, "", true, true},
        {req(1021), 0, "", true, true},
        {req(1036), 0, "", true, false},
        {req(1052), 0, "", true, false},
    };
    for (const auto &c : cases) {
        // Both flags start at the values of an ordinary file job, so a row that expects ends true
        // or supported false passes only if the function sets them.
        bool ends = false;
        bool supported = true;
        EXPECT_EQ(outputCandidate(c.request, folders, c.n, ends, supported), QString(c.expected)) << c.expected;
        EXPECT_EQ(ends, c.ends) << c.request.type;
        EXPECT_EQ(supported, c.supported) << c.request.type;
    }
}

// Blanks are replaced in the parent's name but not in the folder: "A B" becomes A_B while "/my
// project/Doc/" stays, as the path must still lead to the real folder.
TEST(OutputCandidateTest, MergerFolderKeepsItsBlanks)
{
    OutputFolders folders;
    folders.documentation = "/my project/Doc/";
    OutputRequest merger;
    merger.type = 1019;
    merger.parentType = 1008;
    merger.parentName = "A B";
    bool ends = false, supported = false;
    EXPECT_EQ(outputCandidate(merger, folders, 0, ends, supported), "/my project/Doc/A_B_Merger_0.png");
}

} // namespace kvt_project_OutputCandidateTest
