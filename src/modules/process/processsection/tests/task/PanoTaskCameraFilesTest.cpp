// Camera files into virtual scans: poses checked against scipy's rotations
// and PROJ's meridian convergence, names, paths and what a call may touch.
#include "task/PanoTask.h"

#include "LogCapture.h"
#include "PythonWith.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "task/CameraFileImport.h"
#include "task/ProjectImportProvider.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace kvt_task_PanoTaskCameraFilesTest {

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders, so callers can name nested paths directly. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A small image in the format ("JPG", "PNG").
QByteArray imageBytes(const char *format, Qt::GlobalColor colour)
{
    // Encoding into memory lets a test store the bytes under any file name, cut them short or
    // compare them later.
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps an absent file apart from an empty one, and never equals the contents the
    // tests write.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below the folder with its size and content hash.
QStringList treeOf(const QString &folder)
{
    QStringList tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders are listed as well. They cannot be opened as files, so they all carry the hash
        // of the "<missing>" marker and an entry changes only with the folder's name.
        tree << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::number(qHash(readFile(path)));
    }
    // The iterator promises no order, and the lists are compared as a whole.
    tree.sort();
    return tree;
}

// A project with a scan index in "<dir>/P_PointCloud", some scans already in
// it (each with its container file), and a group for virtual scans; the
// importers reach it through the installed provider, as the program's
// project manager provides it.
class FakeProject
{
public:
    explicit FakeProject(const QStringList &scans = {})
    {
        folder = dir.path() + QStringLiteral("/P_PointCloud");
        QDir().mkpath(folder);
        index = std::make_shared<zrd::ZRDx>();
        index->create(folder + QStringLiteral("/P.zrdx"));
        group = ElementFactory::getInstance()->createElement(qvdefs::TYPE_TRANSFORM);
        for (const QString &name : scans) {
            auto scan = std::make_shared<ElementScan>();
            scan->setZRDx(index);
            // Scans already in the project and scans imported later draw from the same counter, so
            // their IDs cannot collide.
            scan->setScanID(nextId++);
            scan->setRegStatus(ElementScan::REG_VIRTUAL);
            scan->setName(name);
            scan->setOutputFile(folder + QLatin1Char('/') + name + QStringLiteral(".zrd"));
            // Registers the name in the index, which together with the container file written next
            // makes it a taken name for the importers.
            PanoTask::updateZRDxEntry(scan, cv::Mat());
            // The content names its scan, so a container that an import overwrites or swaps is
            // noticed.
            writeFile(scan->getOutputFile(), "container of " + name.toUtf8());
        }
        ProjectImportProvider::Project project;
        // Plays the project's part for each new scan: an ID, the index and a provisional name that
        // the importer is expected to replace. The call count lets tests prove that a counting or
        // refused call created no scan.
        project.initElement = [this](std::shared_ptr<Element> element) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(element);
            ++initCalls;
            scan->setScanID(nextId++);
            scan->setZRDx(index);
            scan->setName(QStringLiteral("P_V_%1").arg(scan->getScanID()));
        };
        project.virtualScans = [this] { return group; };
        project.scanIndex = [this] { return index; };
        project.pointCloudFolder = [this] { return folder + QLatin1Char('/'); };
        // The functions capture this, so the object must stay where it is for as long as they are
        // installed.
        ProjectImportProvider::install(project);
    }
    // Takes the provider out again; otherwise the next import would call into a destroyed project.
    ~FakeProject() { ProjectImportProvider::install({}); }

    // Lists the group's scans in the order in which they were added, which the tests match by
    // index against the frames or photos of their input.
    QList<std::shared_ptr<ElementScan>> imported() const
    {
        QList<std::shared_ptr<ElementScan>> scans;
        for (const auto &child : group->getChildren(qvdefs::TYPE_SCAN, false)) {
            scans << std::dynamic_pointer_cast<ElementScan>(child);
        }
        return scans;
    }
    // The index as text, so that comparing two strings shows any change to any entry.
    QString indexText() const { return index->getDocument().toString(); }

    QTemporaryDir dir;
    QString folder;
    std::shared_ptr<zrd::ZRDx> index;
    std::shared_ptr<Element> group;
    qint64 nextId = 1;
    int initCalls = 0;
};

// Rotations from scipy, one request per input line: "quat w x y z", "rz a"
// or "timms gamma heading pitch roll" (radians); nine numbers per line back.
QList<cv::Matx33d> scipyRotations(const QStringList &requests)
{
    const QString python = kvtest::pythonWith(QStringLiteral("scipy.spatial.transform"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3-scipy is missing (scripts/install-deps.sh)";
        // The test is already marked as failed. Callers compare the list's size with an ASSERT
        // before they index into it.
        return {};
    }
    // The requests carry w first while scipy expects x, y, z, w, hence the reordering. scipy also
    // scales a quaternion to unit length. In the products the rightmost rotation acts first. repr
    // prints doubles so that they read back unchanged, which the tolerance of 1e-12 needs.
    const QString script = QStringLiteral(R"(
import sys
from math import pi
from scipy.spatial.transform import Rotation as R
for line in sys.stdin:
    f = line.split()
    v = [float(x) for x in f[1:]]
    if f[0] == 'quat':
        r = R.from_quat([v[1], v[2], v[3], v[0]])
    elif f[0] == 'rz':
        r = R.from_euler('z', v[0])
    else:
        g, h, p, rr = v
        r = (R.from_euler('z', g) * R.from_euler('x', -pi) * R.from_euler('z', -pi / 2) * R.from_euler('z', h)
             * R.from_euler('y', p) * R.from_euler('x', rr) * R.from_euler('z', pi))
    print(' '.join(repr(x) for x in r.as_matrix().ravel()))
)");
    QStringList lines;
    kvtest::runPythonScript(python, script, requests.join(QLatin1Char('\n')).toUtf8() + '\n', lines);
    QList<cv::Matx33d> rotations;
    for (const QString &line : lines) {
        const QStringList v = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        cv::Matx33d m;
        // Both sides are row by row: ravel() of the matrix and the val array of cv::Matx. A line
        // that is too short leaves zeros, which no rotation check accepts.
        for (int i = 0; i < 9 && i < v.size(); ++i) {
            m.val[i] = v.at(i).toDouble();
        }
        rotations << m;
    }
    EXPECT_EQ(rotations.size(), requests.size());
    return rotations;
}

void expectRotation(const cv::Mat_<double> &pose, const cv::Matx33d &expected, const std::string &what)
{
    ASSERT_EQ(pose.rows, 4) << what;
    ASSERT_EQ(pose.cols, 4) << what;
    // The rotation part is compared with a tolerance because two programs computed it; the bottom
    // row has to be exactly 0 0 0 1.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pose(r, c), expected(r, c), 1e-12) << what << " (" << r << "," << c << ")";
        }
    }
    EXPECT_EQ(pose(3, 0), 0.0);
    EXPECT_EQ(pose(3, 1), 0.0);
    EXPECT_EQ(pose(3, 2), 0.0);
    EXPECT_EQ(pose(3, 3), 1.0);
}

// The document type Camera, the root of the same name and a version that is not empty are all
// required. PartnerFilesRefused takes each of them away in turn.
const char *const kCameraHead = "<?xml version=\"1.0\"?>\n<!DOCTYPE Camera>\n<Camera version=\"1.0\">\n<Frames>\n";
const char *const kCameraTail = "</Frames>\n</Camera>\n";

// The partner fixture: a camera file in "<dir>/cam" with its photos, frames
// with a quaternion (and a Rotation that does not count), a rotation only,
// neither, an empty quaternion, names that cannot or must not be used, and
// three frames that cannot be placed.
struct PartnerFixture {
    QTemporaryDir dir;
    QString camera;
    QString camFolder;

    PartnerFixture()
    {
        camFolder = dir.path() + QStringLiteral("/cam");
        // The case of the names on disk matters: the frames refer to them with other spellings,
        // and the path that comes out must be the one on disk.
        writeFile(camFolder + QStringLiteral("/img/p1.JPG"), imageBytes("JPG", Qt::red));
        writeFile(camFolder + QStringLiteral("/img/P2.jpg"), imageBytes("JPG", Qt::blue));
        camera = camFolder + QStringLiteral("/camera.xml");
        QByteArray xml = kCameraHead;
        // Quaternion wins over Rotation, so the 45 must have no effect. The quaternion is not of
        // unit length (its squares add up to 0.95), so the importer has to normalise it to match
        // scipy.
        xml += "<ImageFrame><Name>A</Name><Translation>1 2 3</Translation>"
               "<Quaternion>0.9 0.1 -0.3 0.2</Quaternion><Rotation>45</Rotation><Path>./img/p1.JPG</Path></ImageFrame>\n";
        // The blanks around the name are trimmed, and a column vector of 3 x 1 is accepted. The
        // path uses backslashes and the wrong case and still has to lead to img/P2.jpg.
        xml += "<ImageFrame><Name> B </Name><Translation rows=\"3\" cols=\"1\">4 5 6</Translation>"
               "<Rotation>90</Rotation><Path>.\\IMG\\p2.JPG</Path></ImageFrame>\n";
        // A frame nested in another element is found too, and the fourth number of its translation
        // is ignored. No photo exists at its path, so the path is kept as written.
        xml += "<Group><ImageFrame><Name>C</Name><Translation>7 8 9 1</Translation><Path>img/p3.jpg</Path>"
               "</ImageFrame></Group>\n";
        // A name with a path separator could lead out of the project folder, so the scan gets a
        // generated name. The empty Quaternion counts as none. The Windows path is kept with its
        // slashes turned.
        xml += "<ImageFrame><Name>../x</Name><Translation>0 0 0</Translation><Quaternion/>"
               "<Path>C:\\Photos\\p4.jpg</Path></ImageFrame>\n";
        // Two numbers are too few for a position.
        xml += "<ImageFrame><Name>D</Name><Translation>1 1</Translation></ImageFrame>\n";
        // Three numbers, but declared as a row of 1 x 3 where a column is wanted, so the frame is
        // refused.
        xml += "<ImageFrame><Name>E</Name><Translation rows=\"1\" cols=\"3\">1 2 3</Translation></ImageFrame>\n";
        // An incomplete quaternion makes the frame unusable; it is not treated as if it were
        // absent, as the empty one above is.
        xml += "<ImageFrame><Name>F</Name><Translation>1 2 3</Translation><Quaternion>1 0 0</Quaternion></ImageFrame>\n";
        // Text that is no number counts as an angle of 0, unlike "nan" and "inf", which make a
        // frame unusable in a later test.
        xml += "<ImageFrame><Name>G</Name><Translation>-1 -2 -3</Translation><Rotation>abc</Rotation></ImageFrame>\n";
        // The name is one character outside ASCII, given as its UTF-8 bytes, and is replaced by a
        // generated name. The identity quaternion again overrides the Rotation beside it.
        xml += "<ImageFrame><Name>\xE6\xBC\xA2</Name><Translation>0 0 1</Translation><Quaternion>1 0 0 0</Quaternion>"
               "<Rotation>30</Rotation></ImageFrame>\n";
        xml += kCameraTail;
        writeFile(camera, xml);
    }
};

} // namespace

TEST(PanoTaskCameraFilesTest, PartnerFramesBecomeVirtualScans)
{
    PartnerFixture fixture;
    FakeProject project({QStringLiteral("B")});
    // A stray file of a frame's name is not the project's, and stays.
    writeFile(project.folder + QStringLiteral("/G.zrd"), "not ours");
    const QStringList before = treeOf(project.folder);

    kvtest::LogCapture log;
    // Nine frames less the three that cannot be placed. The skipped ones are logged with their
    // position counted from 0 over all frames, hence 4, 5 and 6.
    ASSERT_EQ(PanoTask::parseBrevaskPanoXML(fixture.camera, true, false), 6);
    EXPECT_TRUE(log.contains(QStringLiteral("Applied Positions:  6")));
    for (const char *skipped : {"Skip ImageFrame 4 D", "Skip ImageFrame 5 E", "Skip ImageFrame 6 F"}) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(skipped))) << skipped;
    }

    const auto scans = project.imported();
    // Has to stop the test on failure, since the list of expected values below already reads scans
    // 3 and 5.
    ASSERT_EQ(scans.size(), 6);
    struct Expected {
        QString name;
        QString request; // for scipy
        cv::Vec3d translation;
        QString photo;
    };
    const QString cam = fixture.camFolder;
    // A Rotation turns about z by its degrees less 180: 90 gives -pi / 2, and the unreadable one
    // gives -pi. A frame with neither element gets +pi. Seventeen significant digits carry a
    // double through the text without loss.
    const QList<Expected> expected{
        {QStringLiteral("A"), QStringLiteral("quat 0.9 0.1 -0.3 0.2"), {1, 2, 3}, cam + QStringLiteral("/img/p1.JPG")},
        {QStringLiteral("B_1"), QStringLiteral("rz %1").arg(90 * M_PI / 180 - M_PI, 0, 'g', 17), {4, 5, 6},
         cam + QStringLiteral("/img/P2.jpg")},
        {QStringLiteral("C"), QStringLiteral("rz %1").arg(M_PI, 0, 'g', 17), {7, 8, 9}, QStringLiteral("img/p3.jpg")},
        {QStringLiteral("V_Pano_%1").arg(scans.at(3)->getScanID()), QStringLiteral("rz %1").arg(M_PI, 0, 'g', 17),
         {0, 0, 0}, QStringLiteral("C:/Photos/p4.jpg")},
        {QStringLiteral("G_1"), QStringLiteral("rz %1").arg(-M_PI, 0, 'g', 17), {-1, -2, -3}, QString()},
        {QStringLiteral("V_Pano_%1").arg(scans.at(5)->getScanID()), QStringLiteral("quat 1 0 0 0"), {0, 0, 1},
         QString()},
    };
    QStringList requests;
    for (const auto &e : expected) {
        requests << e.request;
    }
    const auto rotations = scipyRotations(requests);
    ASSERT_EQ(rotations.size(), expected.size());
    for (int i = 0; i < scans.size(); ++i) {
        const auto &scan = scans.at(i);
        const Expected &e = expected.at(i);
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(scan->getName(), e.name);
        EXPECT_EQ(scan->getRegStatus(), 0x82);
        EXPECT_EQ(scan->getOutputFile(), project.folder + QLatin1Char('/') + e.name + QStringLiteral(".zrd"));
        EXPECT_EQ(scan->getBackgroundImage(), e.photo);
        EXPECT_EQ(scan->getRenderTypes(), 0u);
        EXPECT_EQ(scan->getFillPatchSize(), 0.0);
        EXPECT_EQ(scan->getSinglePointPatchSize(), 0.0);
        const cv::Mat_<double> pose = scan->getMotion();
        expectRotation(pose, rotations.at(i), e.name.toStdString());
        // The translation is copied, not computed, so it is compared exactly.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(pose(k, 3), e.translation[k]);
        }
        EXPECT_EQ(project.index->getScanName(scan->getScanID()), e.name);
    }
    // Nothing of the folder was changed or removed; the index was not saved.
    for (const QString &line : before) {
        // New files may have appeared, so each earlier entry is looked up on its own instead of
        // comparing the two lists.
        EXPECT_TRUE(treeOf(project.folder).contains(line)) << line.toStdString();
    }
    EXPECT_EQ(readFile(project.folder + QStringLiteral("/B.zrd")), QByteArray("container of B"));
    EXPECT_EQ(readFile(project.folder + QStringLiteral("/G.zrd")), QByteArray("not ours"));
}

TEST(PanoTaskCameraFilesTest, PartnerCountCallTouchesNothing)
{
    PartnerFixture fixture;
    FakeProject project({QStringLiteral("B")});
    const QStringList folderBefore = treeOf(project.folder);
    const QStringList camBefore = treeOf(fixture.camFolder);
    const QString indexBefore = project.indexText();

    // The second argument decides whether scans are added, the third whether photos are copied.
    // The copy flag alone must have no effect, which the next call checks.
    EXPECT_EQ(PanoTask::parseBrevaskPanoXML(fixture.camera, false, false), 6);
    EXPECT_EQ(PanoTask::parseBrevaskPanoXML(fixture.camera, false, true), 6);
    EXPECT_EQ(project.initCalls, 0);
    EXPECT_TRUE(project.imported().isEmpty());
    EXPECT_EQ(project.indexText(), indexBefore);
    EXPECT_EQ(treeOf(project.folder), folderBefore);
    EXPECT_EQ(treeOf(fixture.camFolder), camBefore);
    // The count is the import's.
    EXPECT_EQ(PanoTask::parseBrevaskPanoXML(fixture.camera, true, false), 6);
}

TEST(PanoTaskCameraFilesTest, PartnerFilesRefused)
{
    QTemporaryDir dir;
    const QByteArray frame = "<ImageFrame><Name>A</Name><Translation>1 2 3</Translation></ImageFrame>\n";
    // The last three cases pass the document checks. Frames and names are counted over the whole
    // file, so one frame with too few or too many names refuses all of it, the good frame
    // included. A file without frames is valid and simply applies 0 positions.
    const struct {
        const char *what;
        QByteArray content; // empty: no file
        const char *message;
    } cases[] = {
        {"missing file", QByteArray(), "Error: Can not open XML file"},
        {"not XML", "Camera version=1", "Error parsing the xml Panorama file"},
        {"no document type", "<?xml version=\"1.0\"?><Camera version=\"1\">" + frame + "</Camera>",
         "Error parsing the xml Panorama file"},
        {"other document type", "<!DOCTYPE Cam><Camera version=\"1\">" + frame + "</Camera>",
         "Error parsing the xml Panorama file"},
        {"other root", "<!DOCTYPE Camera><Cameras version=\"1\">" + frame + "</Cameras>",
         "Error parsing the xml Panorama file"},
        {"empty version", "<!DOCTYPE Camera><Camera version=\"\">" + frame + "</Camera>",
         "Error parsing the xml Panorama file"},
        {"frame without name", "<!DOCTYPE Camera><Camera version=\"1\">" + frame +
                                   "<ImageFrame><Translation>1 2 3</Translation></ImageFrame></Camera>",
         "ImageFrame and 1 Name elements"},
        {"frame with two names", "<!DOCTYPE Camera><Camera version=\"1\"><ImageFrame><Name>A</Name><Name>B</Name>"
                                 "<Translation>1 2 3</Translation></ImageFrame></Camera>",
         "1 ImageFrame and 2 Name elements"},
        {"no frames", "<!DOCTYPE Camera><Camera version=\"1\"/>", "Applied Positions:  0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeProject project({QStringLiteral("B")});
        // Each case has a file name of its own in the shared folder, so the first case, which
        // writes nothing, cannot find the file of another.
        const QString file = dir.path() + QStringLiteral("/%1.xml").arg(QString::fromLatin1(c.what));
        if (!c.content.isEmpty()) {
            writeFile(file, c.content);
        }
        const QStringList folderBefore = treeOf(project.folder);
        const QString indexBefore = project.indexText();
        kvtest::LogCapture log;
        // Counting and importing must refuse alike; with add set, the copying of photos is
        // requested as well.
        for (const bool add : {false, true}) {
            EXPECT_EQ(PanoTask::parseBrevaskPanoXML(file, add, add), 0);
        }
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << log.text().toStdString();
        EXPECT_EQ(project.initCalls, 0);
        EXPECT_EQ(project.indexText(), indexBefore);
        EXPECT_EQ(treeOf(project.folder), folderBefore);
    }
}

// Photos are copied beside the index under the scan's name; a copy that
// cannot be made (the target exists) leaves the photo's own path, and the
// existing file as it was.
TEST(PanoTaskCameraFilesTest, PartnerPhotosCopiedToReferences)
{
    PartnerFixture fixture;
    FakeProject project;
    // Takes the reference name of frame C before the import, so an importer that overwrites
    // existing files would destroy this content.
    writeFile(project.folder + QStringLiteral("/References/C.jpg"), "older reference");
    kvtest::LogCapture log;
    ASSERT_EQ(PanoTask::parseBrevaskPanoXML(fixture.camera, true, true), 6);
    const auto scans = project.imported();
    ASSERT_EQ(scans.size(), 6);
    const QString references = project.folder + QStringLiteral("/References/");
    // The copy is named after the scan but keeps the suffix as it is on disk, so .JPG stays in
    // capitals. In the next scan it is .jpg although the frame's Path says .JPG.
    EXPECT_EQ(scans.at(0)->getBackgroundImage(), references + QStringLiteral("A.JPG"));
    EXPECT_EQ(readFile(references + QStringLiteral("A.JPG")), readFile(fixture.camFolder + QStringLiteral("/img/p1.JPG")));
    EXPECT_EQ(scans.at(1)->getBackgroundImage(), references + QStringLiteral("B.jpg"));
    EXPECT_EQ(readFile(references + QStringLiteral("B.jpg")), readFile(fixture.camFolder + QStringLiteral("/img/P2.jpg")));
    // C's photo does not exist (and its reference name is taken): the path stays.
    EXPECT_EQ(scans.at(2)->getBackgroundImage(), QStringLiteral("img/p3.jpg"));
    EXPECT_EQ(readFile(references + QStringLiteral("C.jpg")), QByteArray("older reference"));
    EXPECT_TRUE(log.contains(QStringLiteral("the scan keeps the photo's own path")));
    // A frame without photo copies nothing.
    EXPECT_EQ(scans.at(4)->getBackgroundImage(), QString());
}

// A frame's Path may name any file, absolute or with "../": with the copy
// on, only an image inside the camera file's folder is copied into the
// project, a link counting where it points. Any other keeps its own path
// and nothing of it enters References.
TEST(PanoTaskCameraFilesTest, PartnerPathsCopyOnlyImagesBesideTheCameraFile)
{
    QTemporaryDir dir;
    const QString outside = dir.path() + QStringLiteral("/outside");
    const QString cam = dir.path() + QStringLiteral("/cam");
    writeFile(outside + QStringLiteral("/secret.txt"), "password=hunter2\n");
    writeFile(outside + QStringLiteral("/real.png"), imageBytes("PNG", Qt::green));
    writeFile(cam + QStringLiteral("/img/fake.jpg"), "not a jpeg at all");
    // Half a PNG still starts like a real one, so the image has to be decoded, not just recognised
    // by its first bytes or its suffix, to be turned down.
    QByteArray cut = imageBytes("PNG", Qt::green);
    cut.truncate(cut.size() / 2);
    writeFile(cam + QStringLiteral("/img/cut.png"), cut);
    writeFile(cam + QStringLiteral("/img/own.png"), imageBytes("PNG", Qt::blue));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/real.png"), cam + QStringLiteral("/img/out.png")));
    // A relative link target is resolved from the link's own folder, so this one points to
    // img/own.png, inside.
    ASSERT_TRUE(QFile::link(QStringLiteral("own.png"), cam + QStringLiteral("/img/in.png")));
    // Here the folder is the link and the file behind it is ordinary, so checking only the last
    // part of a path would miss it.
    ASSERT_TRUE(QFile::link(outside, cam + QStringLiteral("/linked")));
    // A sibling whose name begins with the camera folder's is still outside.
    writeFile(cam + QStringLiteral("2/near.png"), imageBytes("PNG", Qt::red));
    const QString camera = cam + QStringLiteral("/camera.xml");
    QByteArray xml = kCameraHead;
    // The order is kept through the file and the import, so case i belongs to scan i below.
    const struct {
        const char *name;
        QByteArray path;
        bool copied;
    } cases[] = {
        {"RelativeOut", "../outside/real.png", false},
        {"AbsoluteOut", QFile::encodeName(outside) + "/real.png", false},
        {"DotDotOut", "./../outside/real.png", false},
        {"Secret", "../outside/secret.txt", false},
        {"Sibling", "../cam2/near.png", false},
        {"LinkOut", "./img/out.png", false},
        {"FolderLinkOut", "./linked/real.png", false},
        {"ClimbBack", "./img/../../outside/real.png", false},
        {"Fake", "./img/fake.jpg", false},
        {"Cut", "./img/cut.png", false},
        {"Plain", "./img/own.png", true},
        {"AbsoluteIn", QFile::encodeName(cam) + "/img/own.png", true},
        {"LinkIn", "./img/in.png", true},
    };
    for (const auto &c : cases) {
        xml += QByteArray("<ImageFrame><Name>") + c.name + "</Name><Translation>1 2 3</Translation><Path>" + c.path +
               "</Path></ImageFrame>\n";
    }
    xml += kCameraTail;
    writeFile(camera, xml);
    FakeProject project;
    kvtest::LogCapture log;
    // A photo that is not copied does not cost the frame its scan: all of the frames are imported.
    ASSERT_EQ(PanoTask::parseBrevaskPanoXML(camera, true, true), int(std::size(cases)));
    const auto scans = project.imported();
    ASSERT_EQ(scans.size(), int(std::size(cases)));
    const QString references = project.folder + QStringLiteral("/References/");
    QStringList copied;
    for (int i = 0; i < scans.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString photo = scans.at(i)->getBackgroundImage();
        EXPECT_EQ(photo.startsWith(references), cases[i].copied) << photo.toStdString();
        if (cases[i].copied) {
            // Copies carry the frame's name, so the one image own.png ends up as three files:
            // AbsoluteIn.png, LinkIn.png and Plain.png.
            copied << QLatin1String(cases[i].name) + QStringLiteral(".png");
            // This also holds for the link, so the copy has the image's content and is not a link
            // that was carried over with a broken target.
            EXPECT_EQ(readFile(photo), readFile(cam + QStringLiteral("/img/own.png")));
        } else {
            EXPECT_FALSE(photo.startsWith(references));
        }
    }
    copied.sort();
    // Comparing the complete listing also catches a rejected photo that was copied but not used by
    // its scan.
    EXPECT_EQ(QDir(references).entryList(QDir::Files, QDir::Name), copied);
    EXPECT_TRUE(log.contains(QStringLiteral("is not inside the folder")));
}

TEST(PanoTaskCameraFilesTest, PartnerFramesWithoutFiniteNumbersAreSkipped)
{
    // Conversion to double accepts "nan" and "inf", so a check for a valid number alone would let
    // them into a pose. Each of the three elements is tried, and the log has to name the one at
    // fault.
    const struct {
        const char *frame;
        const char *why;
    } cases[] = {
        {"<Translation>nan 2 3</Translation>", "Translation holds a value that is not a finite number"},
        {"<Translation rows=\"3\" cols=\"1\">1 inf 3</Translation>", "Translation holds a value that is not a finite number"},
        {"<Translation>1 2 -inf</Translation><Rotation>10</Rotation>", "Translation holds a value that is not a finite number"},
        {"<Translation>1 2 3</Translation><Quaternion>1 0 nan 0</Quaternion>", "Quaternion holds a value that is not a finite number"},
        {"<Translation>1 2 3</Translation><Quaternion>inf 0 0 0</Quaternion>", "Quaternion holds a value that is not a finite number"},
        {"<Translation>1 2 3</Translation><Rotation>nan</Rotation>", "Rotation is not a finite number"},
        {"<Translation>1 2 3</Translation><Rotation>-inf</Rotation>", "Rotation is not a finite number"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame);
        const QString camera = dir.path() + QStringLiteral("/camera.xml");
        QFile::remove(camera);
        writeFile(camera, QByteArray(kCameraHead) + "<ImageFrame><Name>Bad</Name>" + c.frame +
                              "</ImageFrame>\n<ImageFrame><Name>Good</Name><Translation>4 5 6</Translation>"
                              "</ImageFrame>\n" + kCameraTail);
        FakeProject project;
        kvtest::LogCapture log;
        // Only the good frame counts; the bad one before it must not end the import.
        EXPECT_EQ(PanoTask::parseBrevaskPanoXML(camera, true, false), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Skip ImageFrame 0 Bad : ") + QLatin1String(c.why)))
            << log.text().toStdString();
        const auto scans = project.imported();
        ASSERT_EQ(scans.size(), 1);
        EXPECT_EQ(scans.first()->getName(), QStringLiteral("Good"));
    }
}

TEST(PanoTaskCameraFilesTest, ImportWithoutProjectRefused)
{
    PartnerFixture fixture;
    // With nothing installed there is no group or index to add to, so importing is refused.
    // Counting needs only the camera file and still finds its 6 frames.
    ProjectImportProvider::install({});
    kvtest::LogCapture log;
    EXPECT_EQ(PanoTask::parseBrevaskPanoXML(fixture.camera, true, false), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("no project to import into")));
    EXPECT_EQ(PanoTask::parseBrevaskPanoXML(fixture.camera, false, false), 6);
}

namespace {

// This line separates the header entries from the data. Without it no data line is read, which
// TimmsRefused checks. Lat and Long may be left out, as most of the data lines here do.
const char *const kTimmsTitles = "Photo\tTime\tEast\tNorth\tHeight\tRoll\tPitch\tHeading\tLat\tLong\n";

QByteArray timmsFile(const QByteArray &header, const QByteArray &lines)
{
    return "Project Name: Test\n" + header + kTimmsTitles + lines;
}

// The rotation part of a TIMMS pose with roll, pitch and heading 0 is
// Rz(gamma) * Rx(-pi) * Rz(-pi/2) * Rz(pi); gamma from the pose.
double gammaOf(const cv::Mat_<double> &pose)
{
    // Rz(-pi/2) * Rz(pi) is Rz(pi/2), so the fixed part is diag(1, -1, -1) times a quarter turn:
    // rows (0, -1, 0), (-1, 0, 0) and (0, 0, -1).
    cv::Mat_<double> fixed = cv::Mat_<double>::eye(3, 3);
    // Rx(-pi) * Rz(pi/2)
    fixed(0, 0) = 0;
    fixed(0, 1) = -1;
    fixed(1, 0) = -1;
    fixed(1, 1) = 0;
    fixed(2, 2) = -1;
    // The transpose of a rotation is its inverse, so the fixed part cancels and Rz(gamma) is left;
    // its first column holds cos and sin of gamma.
    const cv::Mat_<double> rz = pose(cv::Rect(0, 0, 3, 3)) * fixed.t();
    return std::atan2(rz(1, 0), rz(0, 0));
}

} // namespace

// The line cases: fields separated by tabs or blanks, the zone taken only
// when it reads exactly LV95 after trimming, a clock time sets no header
// entry, short and unreadable lines skipped, the first line of a photo
// number wins. Poses equal scipy's composition.
TEST(PanoTaskCameraFilesTest, TimmsLines)
{
    const double east = 2600100.5, north = 1200200.25;
    // The offsets are taken from the LV95 origin at 2600000 / 1200000, giving 100.5 east and
    // 200.25 north. The polynomial yields about 0.00107 gon, and the factor pi / 200 turns it into
    // 1.68e-5 radians: small, but far above the tolerance of 1e-12.
    const double lv95Gamma = ((200.25 * 1.788e-12 + 1.0668e-5) - 0.14 * 100.5 * 100.5 * 1e-18) * 100.5 * M_PI / 200.0;
    // Tabs separate the fields here and blanks in the lines below. Roll, pitch and heading differ
    // (1, 2 and 90), so an angle used in the wrong place changes the pose.
    const QByteArray line = "12\t10:01:02\t2600100.5\t1200200.25\t500\t1\t2\t90\t47.1\t7.4\n";
    // In turn: an empty line, a line with too few fields, a line whose East is no number, and a
    // second entry for photo 12. Had the last one replaced the first, all position values would be
    // 9.
    const QByteArray extra = "\n13 10:01:03 1 2\n14 10:01:04 x 2 3 4 5 6\n12 10:01:05 9 9 9 9 9 9\n";
    const struct {
        const char *what;
        QByteArray header;
        double gamma;
    } cases[] = {
        {"no zone", "Datum: CH1903+\n", 0.0},
        {"zone LV95 untrimmed", "Zone:LV95 \n", lv95Gamma},
        {"zone in lower case", "Zone: lv95\n", 0.0},
        {"clock time", "Time: 10:01:02\nZone: LV95\n", lv95Gamma},
    };
    QStringList requests;
    for (const auto &c : cases) {
        // The file lists roll, pitch, heading, while the script wants gamma, heading, pitch, roll,
        // in radians.
        requests << QStringLiteral("timms %1 %2 %3 %4")
                        .arg(c.gamma, 0, 'g', 17)
                        .arg(90 * M_PI / 180, 0, 'g', 17)
                        .arg(2 * M_PI / 180, 0, 'g', 17)
                        .arg(1 * M_PI / 180, 0, 'g', 17);
    }
    const auto rotations = scipyRotations(requests);
    ASSERT_EQ(rotations.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        writeFile(dir.path() + QStringLiteral("/pos.txt"), timmsFile(c.header, line + extra));
        writeFile(dir.path() + QStringLiteral("/photos/IMG_0012.jpg"), "jpg");
        FakeProject project;
        kvtest::LogCapture log;
        ASSERT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/pos.txt"), dir.path() + QStringLiteral("/photos"),
                                              true, false),
                  1);
        EXPECT_TRUE(log.contains(QStringLiteral("Skip Line:  13 10:01:03 1 2")));
        EXPECT_TRUE(log.contains(QStringLiteral("Skip Parse Error:  14 10:01:04 x 2 3 4 5 6 true false")));
        // Both lines for photo 12 are counted as read, although only the first is used; the two
        // skipped lines are not counted.
        EXPECT_TRUE(log.contains(QStringLiteral("Import Positions:  2")));
        EXPECT_FALSE(log.contains(QStringLiteral("\"Time\"")));
        const auto scans = project.imported();
        ASSERT_EQ(scans.size(), 1);
        const cv::Mat_<double> pose = scans.first()->getMotion();
        EXPECT_EQ(pose(0, 3), east);
        EXPECT_EQ(pose(1, 3), north);
        EXPECT_EQ(pose(2, 3), 500.0);
        expectRotation(pose, rotations.at(int(i)), c.what);
        // The convergence is worked out, and logged, only in the cases with the LV95 zone.
        EXPECT_EQ(log.contains(QStringLiteral("LV95 Meridian:")), c.gamma != 0.0);
    }
}

// gamma at three points across the LV95 area equals PROJ's meridian
// convergence for EPSG:2056 (the projection of `projinfo EPSG:2056`; the
// datum shift does not change the grid).
TEST(PanoTaskCameraFilesTest, TimmsConvergenceAgreesWithProj)
{
    const QString proj = QStandardPaths::findExecutable(QStringLiteral("proj"));
    const QString projinfo = QStandardPaths::findExecutable(QStringLiteral("projinfo"));
    ASSERT_FALSE(proj.isEmpty() || projinfo.isEmpty()) << "proj-bin is missing (scripts/install-deps.sh)";
    QProcess info;
    info.start(projinfo, {QStringLiteral("-o"), QStringLiteral("PROJ"), QStringLiteral("-q"), QStringLiteral("EPSG:2056")});
    ASSERT_TRUE(info.waitForFinished(20000));
    QStringList definition;
    for (const QString &term : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The datum shift is dropped because proj works on the projection alone, and the type
        // marker is no parameter of it.
        if (!term.startsWith(QLatin1String("+towgs84")) && !term.startsWith(QLatin1String("+type"))) {
            definition << term.trimmed();
        }
    }
    // Makes sure that projinfo gave a usable definition of the expected projection before anything
    // is compared with it.
    ASSERT_TRUE(definition.contains(QStringLiteral("+proj=somerc"))) << definition.join(' ').toStdString();

    // West of Bern (Geneva side), north-east, south-east.
    const double lonLat[3][2] = {{6.2, 46.3}, {8.6, 47.6}, {10.3, 46.5}};
    QByteArray lines;
    double convergence[3];
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        p.start(proj, QStringList{QStringLiteral("-V")} + definition);
        ASSERT_TRUE(p.waitForStarted(20000));
        p.write(QByteArray::number(lonLat[i][0], 'f', 6) + ' ' + QByteArray::number(lonLat[i][1], 'f', 6) + '\n');
        // Closing the input tells proj that no more points follow; without it proj would keep
        // waiting and the next line would time out.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const auto e = QRegularExpression(QStringLiteral(R"(Easting \(x\):\s+([-\d.]+))")).match(out);
        const auto n = QRegularExpression(QStringLiteral(R"(Northing \(y\):\s+([-\d.]+))")).match(out);
        // Captures the number in square brackets, the convergence in decimal degrees. The text
        // before the bracket gives the same angle in another notation.
        const auto g = QRegularExpression(QStringLiteral(R"(Convergence :.*\[\s*([-\d.eE+]+)\s*\])")).match(out);
        ASSERT_TRUE(e.hasMatch() && n.hasMatch() && g.hasMatch()) << out.toStdString();
        convergence[i] = g.captured(1).toDouble();
        // East and north are passed on as proj printed them. The time is a filler, and the three
        // angles are 0, so gamma is the only unknown in the pose, as gammaOf requires.
        lines += QByteArray::number(100 + i) + " 0 " + e.captured(1).toUtf8() + ' ' + n.captured(1).toUtf8() +
                 " 400 0 0 0\n";
    }
    // The sign has to change between west and east. This pins the reference itself, so that values
    // of 0 from a failed reading could not pass.
    EXPECT_LT(convergence[0], 0.0);
    EXPECT_GT(convergence[2], 0.0);

    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/pos.txt"), timmsFile("Zone: LV95\n", lines));
    for (int i = 0; i < 3; ++i) {
        writeFile(dir.path() + QStringLiteral("/photos/P%1.jpg").arg(100 + i), "jpg");
    }
    FakeProject project;
    ASSERT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/pos.txt"), dir.path() + QStringLiteral("/photos"),
                                          true, false),
              3);
    const auto scans = project.imported();
    ASSERT_EQ(scans.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Compared in degrees. The tolerance is wide because the importer's polynomial only
        // approximates the projection, while proj evaluates it.
        EXPECT_NEAR(gammaOf(scans.at(i)->getMotion()) * 180.0 / M_PI, convergence[i], 0.001) << i;
    }
}

// Photo numbers: the first run of digits, whatever the suffix's case; names
// are the files' base names; a number the file does not list is skipped.
TEST(PanoTaskCameraFilesTest, TimmsImagesMapToPhotoNumbers)
{
    QTemporaryDir dir;
    // The two photos differ in East, 10 and 1, which shows below which line an image was matched
    // with.
    writeFile(dir.path() + QStringLiteral("/pos.txt"),
              timmsFile("", "2 t 10 20 30 0 0 0\n12 t 1 2 3 0 0 0\n"));
    const QString photos = dir.path() + QStringLiteral("/photos");
    // "cam2_0012.jpeg" belongs to photo 2, because its first run of digits is the 2 and not the
    // 0012. The text file, the GIF and the name without digits give no scan, and 0099 has no line
    // in the file.
    for (const char *name : {"IMG_0012.jpg", "0012.TIF", "cam2_0012.jpeg", "notes12.txt", "nodigits.png",
                             "0099.png", "IMG_0012.gif"}) {
        writeFile(photos + QLatin1Char('/') + QLatin1String(name), "image");
    }
    FakeProject project({QStringLiteral("0012")});
    kvtest::LogCapture log;
    ASSERT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/pos.txt"), photos, true, false), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("TIMMS Number not exists:  99")));
    const auto scans = project.imported();
    ASSERT_EQ(scans.size(), 3);
    // Sorted by name: 0012.TIF, 0099.png (skipped), IMG_0012.jpg, cam2_0012.jpeg.
    const struct {
        const char *name;
        const char *file;
        double east;
    } expected[] = {{"0012_1", "0012.TIF", 1}, {"IMG_0012", "IMG_0012.jpg", 1}, {"cam2_0012", "cam2_0012.jpeg", 10}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto &scan = scans.at(i);
        EXPECT_EQ(scan->getName(), QLatin1String(expected[i].name));
        EXPECT_EQ(scan->getBackgroundImage(), photos + QLatin1Char('/') + QLatin1String(expected[i].file));
        EXPECT_EQ(scan->getMotion()(0, 3), expected[i].east);
        EXPECT_EQ(scan->getRegStatus(), 0x82);
        EXPECT_EQ(scan->getRenderTypes(), quint64(qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOPOINTS));
        EXPECT_EQ(scan->getPointSize(), 0.0);
        EXPECT_EQ(scan->getRangeMin(), 0.0);
        EXPECT_EQ(scan->getRangeMax(), 200.0);
        EXPECT_EQ(scan->getOutputFile(), project.folder + QLatin1Char('/') + QLatin1String(expected[i].name) +
                                             QStringLiteral(".zrd"));
    }
    EXPECT_EQ(readFile(project.folder + QStringLiteral("/0012.zrd")), QByteArray("container of 0012"));
}

// "nan" and "inf" convert as numbers: a line holding one in a position or
// an angle is skipped like an unreadable line, and its photo gets no scan.
TEST(PanoTaskCameraFilesTest, TimmsLinesWithoutFiniteNumbersAreSkipped)
{
    // Each of the six values is hit once, in several spellings, since the conversion accepts
    // capitals and a sign.
    const char *const lines[] = {
        "1 t nan 2 3 0 0 0", "1 t 1 inf 3 0 0 0", "1 t 1 2 -inf 0 0 0",
        "1 t 1 2 3 NaN 0 0", "1 t 1 2 3 0 INF 0", "1 t 1 2 3 0 0 +inf",
    };
    for (const char *bad : lines) {
        SCOPED_TRACE(bad);
        QTemporaryDir dir;
        writeFile(dir.path() + QStringLiteral("/pos.txt"), timmsFile("", QByteArray(bad) + "\n2 t 4 5 6 0 0 0\n"));
        const QString photos = dir.path() + QStringLiteral("/photos");
        writeFile(photos + QStringLiteral("/1.jpg"), "jpg");
        writeFile(photos + QStringLiteral("/2.jpg"), "jpg");
        FakeProject project;
        kvtest::LogCapture log;
        EXPECT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/pos.txt"), photos, true, false), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Skip Parse Error:  ") + QLatin1String(bad))) << log.text().toStdString();
        // The skipped line leaves photo 1 without a position, so its image is treated like one
        // that the file does not list.
        EXPECT_TRUE(log.contains(QStringLiteral("TIMMS Number not exists:  1")));
        const auto scans = project.imported();
        ASSERT_EQ(scans.size(), 1);
        EXPECT_EQ(scans.first()->getMotion()(0, 3), 4.0);
    }
}

TEST(PanoTaskCameraFilesTest, TimmsCountStopsAt10000)
{
    QTemporaryDir dir;
    QByteArray lines;
    const QString photos = dir.path() + QStringLiteral("/photos");
    QDir().mkpath(photos);
    for (int i = 1; i <= 12000; ++i) {
        lines += QByteArray::number(i) + " t 1 2 3 0 0 0\n";
        // Padded to five digits, 00001.jpg and so on; leading zeros do not change the number, so
        // every photo has its line. The files stay empty, as counting does not look into them.
        QFile file(photos + QStringLiteral("/%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    writeFile(dir.path() + QStringLiteral("/pos.txt"), timmsFile("", lines));
    FakeProject project;
    const QString indexBefore = project.indexText();
    kvtest::LogCapture log;
    // The limit applies to a call that only counts as well, so the count agrees with what an
    // import would take. The copy flag is set to show that it does nothing without adding.
    EXPECT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/pos.txt"), photos, false, true), 10000);
    EXPECT_TRUE(log.contains(QStringLiteral("TIMMS import: at most 10000 photos; the rest is left out")));
    EXPECT_EQ(project.initCalls, 0);
    EXPECT_EQ(project.indexText(), indexBefore);
    EXPECT_FALSE(QFileInfo::exists(project.folder + QStringLiteral("/References")));
}

TEST(PanoTaskCameraFilesTest, TimmsRefused)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/photos/1.jpg"), "jpg");
    // The data line is a good one; only the title line is left out, so the refusal can have no
    // other cause.
    writeFile(dir.path() + QStringLiteral("/notitles.txt"), "Zone: LV95\n1 t 1 2 3 0 0 0\n");
    const QString photos = dir.path() + QStringLiteral("/photos");
    FakeProject project;
    kvtest::LogCapture log;
    EXPECT_EQ(PanoTask::parseTIMMSPanoTXT(QString(), photos, true, false), 0);
    EXPECT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/notitles.txt"), QString(), true, false), 0);
    // Empty paths are refused silently. This has to be checked before the next call, which does
    // log.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/absent.txt"), photos, true, false), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Open in text mode failed: ")));
    EXPECT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/notitles.txt"), photos, true, false), 0);
    EXPECT_EQ(project.initCalls, 0);
}

// A TIMMS photo folder may hold links named like photos: only a photo
// inside the folder, a link counting where it points, is copied.
TEST(PanoTaskCameraFilesTest, TimmsLinksOutOfThePhotoFolderAreNotCopied)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/pos.txt"), timmsFile("", "1 t 1 2 3 0 0 0\n2 t 4 5 6 0 0 0\n"
                                                                     "3 t 7 8 9 0 0 0\n"));
    const QString photos = dir.path() + QStringLiteral("/photos");
    writeFile(dir.path() + QStringLiteral("/elsewhere/private.jpg"), imageBytes("JPG", Qt::red));
    writeFile(photos + QStringLiteral("/img_0002.jpg"), imageBytes("JPG", Qt::blue));
    // The link's name fits photo 1, so the scan is still created and keeps the link's path in the
    // photo folder as its background image.
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/elsewhere/private.jpg"),
                            photos + QStringLiteral("/img_0001.jpg")));
    // This link stays inside the folder, so its target's content is copied, under the link's own
    // name.
    ASSERT_TRUE(QFile::link(QStringLiteral("img_0002.jpg"), photos + QStringLiteral("/img_0003.jpg")));
    FakeProject project;
    kvtest::LogCapture log;
    ASSERT_EQ(PanoTask::parseTIMMSPanoTXT(dir.path() + QStringLiteral("/pos.txt"), photos, true, true), 3);
    const auto scans = project.imported();
    ASSERT_EQ(scans.size(), 3);
    const QString references = project.folder + QStringLiteral("/References/");
    EXPECT_EQ(scans.at(0)->getBackgroundImage(), photos + QStringLiteral("/img_0001.jpg"));
    EXPECT_EQ(scans.at(1)->getBackgroundImage(), references + QStringLiteral("img_0002.jpg"));
    EXPECT_EQ(scans.at(2)->getBackgroundImage(), references + QStringLiteral("img_0003.jpg"));
    // The full listing shows that no copy of the outside photo was left behind under any name.
    EXPECT_EQ(QDir(references).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("img_0002.jpg"), QStringLiteral("img_0003.jpg")}));
    EXPECT_TRUE(log.contains(QStringLiteral("is not inside the folder")));
}

TEST(PanoTaskCameraFilesTest, ScanNamesNeverReuseATakenName)
{
    QTemporaryDir dir;
    // Neither file belongs to a known scan. "Taken" is in use through the container and "Taken_1"
    // through a picture, so the suffix does not matter and the next free name is Taken_2.
    writeFile(dir.path() + QStringLiteral("/Taken.zrd"), "x");
    writeFile(dir.path() + QStringLiteral("/Taken_1.png"), "x");
    // No index is given, so only the folder's files and the names handed out earlier can make a
    // name taken.
    camimport::ScanNamer namer(nullptr, dir.path());
    // The cases build on each other, because the namer remembers what it gave. Case is ignored:
    // "fresh" collides with "Fresh", and "Fresh_1" then collides with "fresh_1" and becomes
    // Fresh_1_1. Names that are empty or hold a separator fall back to V_Pano_7, which is numbered
    // in the same way.
    const struct {
        const char *wanted;
        const char *name;
    } cases[] = {
        {"Fresh", "Fresh"},     {"fresh", "fresh_1"},   {"Taken", "Taken_2"}, {"../up", "V_Pano_7"},
        {"a\\b", "V_Pano_7_1"}, {"", "V_Pano_7_2"},     {"Fresh_1", "Fresh_1_1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(namer.take(QString::fromUtf8(c.wanted), QStringLiteral("V_Pano_7")), QLatin1String(c.name))
            << c.wanted;
    }
}

} // namespace kvt_task_PanoTaskCameraFilesTest
