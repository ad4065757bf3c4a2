#pragma once

// Element type codes: the integer that the element factory, the 2D item and
// tool tables, the property pages and the job dispatch share for each element
// class. The values are stored in project, layout and job files, so they never
// change; code names them instead of spelling the numbers. Codes without a
// class of their own (1002, 1010, 1011, 1016, 1017, 1065) are named too
// because files and tool modes carry them; 1023, 1039 and 1071 are unused.
namespace qvdefs {

constexpr int TYPE_ABSTRACT = 1000;             // Element
constexpr int TYPE_ROOT = 1001;                 // ElementRoot
constexpr int TYPE_SHEET = 1002;                // no class
constexpr int TYPE_GRID = 1003;                 // ElementGrid
constexpr int TYPE_TILE = 1004;                 // ElementTile
constexpr int TYPE_DIST = 1005;                 // ElementDist
constexpr int TYPE_AREA = 1006;                 // ElementArea
constexpr int TYPE_TEXT = 1007;                 // ElementText
constexpr int TYPE_SECTION = 1008;              // ElementBaseSection (layouts and sections)
constexpr int TYPE_ANGLE = 1009;                // ElementAngle
constexpr int TYPE_ICON = 1010;                 // no class
constexpr int TYPE_MARKER = 1011;               // no class
constexpr int TYPE_VOLUME = 1012;               // ElementVolume
constexpr int TYPE_MESH = 1013;                 // ElementMesh
constexpr int TYPE_BRUSH = 1014;                // ElementBrush
constexpr int TYPE_HEIGHTPOINT = 1015;          // ElementHeightPoint
constexpr int TYPE_QUALITY = 1016;              // no class
constexpr int TYPE_MOVE = 1017;                 // no class
constexpr int TYPE_SELECT = 1018;               // ElementSelect
constexpr int TYPE_MERGER = 1019;               // ElementMerger
constexpr int TYPE_WEB = 1020;                  // ElementWeb
constexpr int TYPE_TRANSFORM = 1021;            // ElementTransform (also the scan group)
constexpr int TYPE_CONVERT = 1022;              // ElementConvert
constexpr int TYPE_CYLINDRICALSECTION = 1024;   // ElementCylindricalSection
constexpr int TYPE_POLYSECTION = 1025;          // ElementPolySection
constexpr int TYPE_CURVESECTION = 1026;         // ElementCurveSection
constexpr int TYPE_REGISTRATION = 1027;         // ElementRegistration
constexpr int TYPE_CLOUDEXPORT = 1028;          // ElementCloudExport
constexpr int TYPE_PHOTOMATCH = 1029;           // ElementPhotoMatch
constexpr int TYPE_CONTOUR = 1030;              // ElementContourVectorizer
constexpr int TYPE_SCAN = 1031;                 // ElementScan
constexpr int TYPE_SPHERE = 1032;               // ElementSphereFeature
constexpr int TYPE_TARGET = 1033;               // ElementTargetFeature
constexpr int TYPE_POINT = 1034;                // ElementPointFeature
constexpr int TYPE_PLANE = 1035;                // ElementPlaneFeature
constexpr int TYPE_FEATUREFIND = 1036;          // ElementFeatureFind
constexpr int TYPE_GEODETIC = 1037;             // ElementGeodeticPoint
constexpr int TYPE_CORRESPONDENCE = 1038;       // ElementCorrespondence
constexpr int TYPE_AUTOVECTORIZER = 1040;       // ElementAutoVectorizer
constexpr int TYPE_VECTORIZERGROUP = 1041;      // ElementVectorizerGroup
constexpr int TYPE_VECPOINT = 1042;             // ElementVecPoint
constexpr int TYPE_VECLINE = 1043;              // ElementVecLine
constexpr int TYPE_VECCURVE = 1044;             // ElementVecCurve
constexpr int TYPE_VECINSERTPOINT = 1045;       // ElementVecInsertPoint
constexpr int TYPE_MERGELINES = 1046;           // ElementMergeLines
constexpr int TYPE_INTERSECTLINES = 1047;       // ElementIntersectLines
constexpr int TYPE_FORCEANGLE = 1048;           // ElementForceAngle
constexpr int TYPE_PROFILELINES = 1049;         // ElementProfileLines
constexpr int TYPE_LINEPOINTFIND = 1050;        // ElementLinePointFind
constexpr int TYPE_TICKET = 1051;               // ElementTicket ("Remove")
constexpr int TYPE_3DVIEW = 1052;               // Element3DView
constexpr int TYPE_COLORIZE = 1053;             // ElementColorize
constexpr int TYPE_SEARCHCORRES = 1054;         // ElementSearchCorres
constexpr int TYPE_GHM_POINT = 1055;            // ElementGHMPoint
constexpr int TYPE_GHM_HELMERT = 1056;          // ElementGHMHelmert
constexpr int TYPE_GHM_HELMERTPLANE = 1057;     // ElementGHMHelmertPlane
constexpr int TYPE_GHM_HELMERTREF = 1058;       // ElementGHMHelmertRef
constexpr int TYPE_GHM_HELMERT7 = 1059;         // ElementGHMHelmert7 ("GHM_HelmertScale")
constexpr int TYPE_GHM_ABSOLUTE6 = 1060;        // ElementGHMAbsolute6
constexpr int TYPE_GHM_PLANEPOINTGLOBAL = 1061; // ElementGHMPlanePointGlobal
constexpr int TYPE_GHM_PLANEPOINTLOCAL = 1062;  // ElementGHMPlanePointLocal
constexpr int TYPE_GHM_RELATIVE12 = 1063;       // ElementGHMRelative12
constexpr int TYPE_GHM_CORRESRELATIVE12 = 1064; // ElementGHMCorresRelative12
constexpr int TYPE_GHM_QUATERNIONPSEUDO = 1065; // no class
constexpr int TYPE_GHM_ABSOLUTECAMERALINE = 1066; // ElementGHMAbsoluteCameraByLineCorrespondence
constexpr int TYPE_GHM_SPHERE = 1067;           // ElementGHMSphere
constexpr int TYPE_GHM_PLANEH = 1068;           // ElementGHMPlaneH
constexpr int TYPE_GHM_PLANEHPSEUDO = 1069;     // ElementGHMPlaneHPseudo
constexpr int TYPE_GHM_PLANEPATCHLET = 1070;    // ElementGHMPlanePatchlet
constexpr int TYPE_GHM_INCLINOMETER = 1072;     // ElementGHMInclinometer

} // namespace qvdefs
