/*
 * Checks QvpFileHandler against small project trees written into temporary folders, from reading
 * and editing a project description to creating and deleting a project on disk. The local helpers
 * write a project file and hand back its path; constructing a handler on that path already reads
 * the file, and the answers are compared with paths built from the same folder. Setters and add or
 * remove calls are expected to change the handler's memory and not the disk. Refusals show in
 * return values and in log lines, so a LogCapture has to exist before the handler that is meant to
 * log.
 */
#include "QvpFileHandler.h"

#include "LogCapture.h"
#include "ProjectTestUtil.h"
#include "TestEnv.h"
#include "XmlFaults.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QtGlobal>

namespace kvt_QvpFileHandlerTest {

using projecttest::listing;
using projecttest::qvp;
using projecttest::readText;
using projecttest::writeText;

namespace {

// The fixture Hall.qvp in a fresh folder, beside the files it names.
QString hallProject()
{
    // The fixture is copied because tests such as RemoveProject delete the project file. readText
    // gives an empty array when it cannot open a file, so a wrong data folder shows up later as
    // wrong values, not here.
    const QString dir = kvtest::makeTempDir(QStringLiteral("hall"));
    writeText(dir + QStringLiteral("/Hall.qvp"), readText(kvtest::dataDir() + QStringLiteral("/Hall.qvp")));
    writeText(dir + QStringLiteral("/Hall_PointCloud/Hall.zrdx"), "<ZRDX version=\"1.0\"/>");
    // These give three of the four layouts named in the fixture a file on disk; the fourth,
    // Elsewhere, points outside the project and gets none.
    for (const char *kvo : {"Standard_Top.kvo", "Facade North.kvo", "Standard_Front.kvo"}) {
        writeText(dir + QStringLiteral("/Hall_Results/Orthophotos/") + QLatin1String(kvo), "<KVO/>");
    }
    return dir + QStringLiteral("/Hall.qvp");
}

// The file name matters: the handler derives its folders from the base name, so P.qvp goes with
// P_PointCloud and P_Results. Tests that need such folders build them from the returned path.
QString projectWith(const QByteArray &text, const QString &name = QStringLiteral("P.qvp"))
{
    const QString path = kvtest::makeTempDir(QStringLiteral("qvp")) + QLatin1Char('/') + name;
    // An ASSERT that fails inside writeText leaves writeText alone. The path is still returned and
    // the calling test runs on, already marked as failed.
    writeText(path, text);
    return path;
}

} // namespace

TEST(QvpFileHandler, HallFixtureReadsDocumentedValues)
{
    const QString file = hallProject();
    const QString dir = QFileInfo(file).absolutePath();
    QvpFileHandler h(file);
    EXPECT_EQ(h.getPath(), file);
    EXPECT_EQ(h.getVersion(), 4.0);
    EXPECT_EQ(h.getName(), QStringLiteral("Hall"));
    EXPECT_EQ(h.getOperator(), QStringLiteral("R. Lindqvist"));
    EXPECT_EQ(h.getComments(), QStringLiteral("Ground floor\nNorth wing, doors open"));
    EXPECT_EQ(h.getProjectType(), QvpFileHandler::PROJECT_TERRESTRIAL);

    // The E57 entry is not a scan source.
    EXPECT_EQ(h.getScanSources(), QStringList{dir + QStringLiteral("/Hall_PointCloud/Hall.zrdx")});

    QStringList names;
    QStringList paths;
    QList<bool> standard;
    // The three lists are filled in parallel, one entry per reference in file order. The 0 means
    // no filter by view direction, and the last argument restricts the answer to standard layouts.
    EXPECT_TRUE(h.getLayoutReferences(names, paths, standard, 0, false));
    const QString ortho = dir + QStringLiteral("/Hall_Results/Orthophotos/");
    EXPECT_EQ(names, (QStringList{"Standard_Top", "Facade North", "Standard_Front", "Elsewhere"}));
    // Trimmed text; a Windows path with other letter case finds the file.
    EXPECT_EQ(paths, (QStringList{ortho + "Standard_Top.kvo", ortho + "Facade North.kvo",
                                  ortho + "Standard_Front.kvo", "/srv/layouts/Elsewhere.kvo"}));
    EXPECT_EQ(standard, (QList<bool>{true, false, true, false}));

    // The lists still hold four entries from the call above. Two are expected afterwards, so the
    // call has to replace the contents rather than append to them.
    EXPECT_TRUE(h.getLayoutReferences(names, paths, standard, 0, true));
    EXPECT_EQ(names, (QStringList{"Standard_Top", "Standard_Front"}));
    EXPECT_EQ(standard, (QList<bool>{true, true}));
    // The answer is true for standard references alone: Facade North is in the list above, with
    // standard false, and still gives false here.
    EXPECT_TRUE(h.hasLayoutReference(ortho + "Standard_Top.kvo"));
    EXPECT_FALSE(h.hasLayoutReference(ortho + "Facade North.kvo"));
    EXPECT_FALSE(h.hasLayoutReference(ortho + "Ignored.kvo"));

    // The folders follow from the project's path and base name and end in a slash, so a file name
    // can be appended directly. The 3D and Documentation folders were not created by hallProject,
    // so the answers do not depend on their existence.
    EXPECT_EQ(h.getPointCloudFolder(), dir + QStringLiteral("/Hall_PointCloud/"));
    EXPECT_EQ(h.getResultFolder(), dir + QStringLiteral("/Hall_Results/"));
    EXPECT_EQ(h.getOrthoFolder(), ortho);
    EXPECT_EQ(h.get3DFolder(), dir + QStringLiteral("/Hall_Results/3D/"));
    EXPECT_EQ(h.getDocumentationFolder(), dir + QStringLiteral("/Hall_Results/Documentation/"));
    // This looks at the files in the orthophoto folder, not at the references, which is why
    // Elsewhere.kvo is absent. Sorting keeps the test independent of directory order.
    QStringList layouts = h.listLayoutFiles();
    layouts.sort();
    EXPECT_EQ(layouts, (QStringList{ortho + "Facade North.kvo", ortho + "Standard_Front.kvo",
                                    ortho + "Standard_Top.kvo"}));
}

TEST(QvpFileHandler, NewProjectFilledInMemory)
{
    // A new project's handler given a type, its scan index, the standard top
    // view and a name; nothing reaches the disk.
    const QString dir = kvtest::makeTempDir(QStringLiteral("survey"));
    const QString file = dir + QStringLiteral("/Hall.qvp");
    const QString index = dir + QStringLiteral("/Hall_PointCloud/Hall.zrdx");
    const QString top = dir + QStringLiteral("/Hall_Results/Orthophotos/Standard_Top.kvo");
    // There is no file at this path, so the handler starts from an empty version 4 project that
    // can be filled in.
    QvpFileHandler h(file);
    h.setProjectType(QvpFileHandler::PROJECT_TERRESTRIAL);
    // Neither the index nor the layout file exists. The handler must record both paths without
    // looking for the files, as a new project is described before its data is there.
    h.addScanSource(index, QvpFileHandler::ScanSourceZrdx);
    EXPECT_TRUE(h.addLayoutReference(QStringLiteral("Standard_Top"), top, true));
    h.setName(QStringLiteral("Hall"));

    EXPECT_EQ(h.getVersion(), 4.0);
    EXPECT_EQ(h.getName(), QStringLiteral("Hall"));
    EXPECT_EQ(h.getProjectType(), QvpFileHandler::PROJECT_TERRESTRIAL);
    EXPECT_EQ(h.getScanSources(), QStringList{index});
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    EXPECT_TRUE(h.getLayoutReferences(names, paths, standard, 0, false));
    EXPECT_EQ(names, QStringList{"Standard_Top"});
    EXPECT_EQ(paths, QStringList{top});
    EXPECT_EQ(standard, QList<bool>{true});
    EXPECT_TRUE(h.hasLayoutReference(top));
    EXPECT_TRUE(listing(dir).isEmpty());
}

TEST(QvpFileHandler, WindowsScanSourceFindsTheIndex)
{
    // The stored text differs from the file on disk in separator and in letter case. The expected
    // answer carries the spelling found on disk, P_PointCloud/P.zrdx.
    const QString file = projectWith(qvp("<ScanSource>"
                                         "<SourceFile type=\"Zrdx\">p_pointcloud\\P.ZRDX</SourceFile>"
                                         "</ScanSource>"));
    const QString dir = QFileInfo(file).absolutePath();
    writeText(dir + QStringLiteral("/P_PointCloud/P.zrdx"), "<ZRDX/>");
    QvpFileHandler h(file);
    EXPECT_EQ(h.getScanSources(), QStringList{dir + QStringLiteral("/P_PointCloud/P.zrdx")});
}

TEST(QvpFileHandler, Versions)
{
    // Versions up to 4 are accepted, while 4.5 and 5 are refused. A missing, empty or non-numeric
    // version reads as 0.0 and therefore passes as an old file.
    const struct {
        const char *version; // nullptr: no attribute
        bool accepted;
        double reported;
    } cases[] = {
        {"4.5", false, 4.5}, {"5", false, 5.0}, {"3", true, 3.0},    {"4.0", true, 4.0},
        {"4", true, 4.0},    {"", true, 0.0},   {nullptr, true, 0.0}, {"four", true, 0.0},
    };
    for (const auto &c : cases) {
        // A null and an empty array differ here: qvp() leaves the attribute out for a null
        // version, while QByteArray("") is not null and yields version="".
        const QByteArray version = c.version ? QByteArray(c.version) : QByteArray();
        const QString file = projectWith(qvp("<Project><Name>Old</Name></Project>", version));
        const QStringList before = listing(QFileInfo(file).absolutePath());
        // A new capture for each case keeps the message of a refused version from counting for the
        // next one. It precedes the handler because the constructor already reads the file.
        kvtest::LogCapture log;
        QvpFileHandler h(file);
        // The constructor cannot return a result, so the file is read a second time to see whether
        // it is accepted.
        EXPECT_EQ(h.readQVPXMLFile(file), c.accepted) << c.version;
        EXPECT_EQ(log.contains(QStringLiteral("This QVP File Version is not supported!")), !c.accepted);
        // A refused file still answers from its own root, and keeps its path.
        QvpFileHandler fresh(file);
        // A refused version is still reported as written, 4.5 for example, unlike a malformed
        // file, after which the handler reports 4.0.
        EXPECT_EQ(fresh.getVersion(), c.reported) << c.version;
        EXPECT_EQ(fresh.getName(), QStringLiteral("Old"));
        EXPECT_EQ(fresh.getPath(), file);
        // The listing holds an MD5 per file, so equality shows that reading changed neither the
        // names nor the contents.
        EXPECT_EQ(listing(QFileInfo(file).absolutePath()), before);
    }
}

TEST(QvpFileHandler, MalformedFileIsRefusedAndReplacedByNewProject)
{
    // The Name element is still open when Project closes, so the text is not well-formed and the
    // parser rejects all of it.
    const QString file = projectWith("<QVP version=\"4\"><Project><Name>Broken</Project>");
    kvtest::LogCapture log;
    QvpFileHandler h(file);
    EXPECT_TRUE(log.contains(QStringLiteral("QvpFileHandler::readQVPXMLFile")));
    EXPECT_TRUE(log.contains(QStringLiteral(" Error: Could not set XML Content ")));
    EXPECT_EQ(h.getPath(), file);
    // Version 4.0 and an empty name are those of a new project: nothing of the broken text, not
    // even "Broken", is kept.
    EXPECT_EQ(h.getVersion(), 4.0);
    EXPECT_EQ(h.getName(), QString());
    EXPECT_FALSE(h.readQVPXMLFile(file));
    EXPECT_FALSE(h.readQVPXMLFile(QString()));
}

TEST(QvpFileHandler, NewHandlerForMissingFile)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("new"));
    QvpFileHandler h(dir + QStringLiteral("/Site.qvp"));
    EXPECT_EQ(h.getVersion(), 4.0);
    EXPECT_EQ(h.getName(), QString());
    EXPECT_EQ(h.getProjectType(), QvpFileHandler::PROJECT_TERRESTRIAL);
    EXPECT_TRUE(h.getScanSources().isEmpty());
    EXPECT_EQ(h.getPointCloudFolder(), dir + QStringLiteral("/Site_PointCloud/"));
    EXPECT_EQ(h.getOrthoFolder(), dir + QStringLiteral("/Site_Results/Orthophotos/"));
    EXPECT_TRUE(h.listLayoutFiles().isEmpty());
    // Saving this new project reports success and yet leaves no file at its path, so the return
    // value does not tell a caller that the file exists.
    EXPECT_TRUE(h.save(h.getPath()));
    EXPECT_FALSE(QFile::exists(h.getPath()));
    // The new project's description can be filled in.
    h.setName(QStringLiteral("Site"));
    h.setProjectType(QvpFileHandler::PROJECT_AIRBORNE);
    EXPECT_EQ(h.getName(), QStringLiteral("Site"));
    EXPECT_EQ(h.getProjectType(), QvpFileHandler::PROJECT_AIRBORNE);
}

TEST(QvpFileHandler, ProjectTypes)
{
    // Letter case is ignored, so "MobilMapping" gives 2 and "NavVis" gives 5, but blanks are not
    // trimmed: " navvis" matches nothing. Unknown, empty and missing types all fall back to 1,
    // terrestrial.
    const struct {
        const char *attribute; // nullptr: no attribute
        int code;
    } cases[] = {
        {"handheld", 0}, {"terrestrial", 1}, {"MobilMapping", 2}, {"airborne", 3}, {"brevask", 4},
        {"NavVis", 5},   {" navvis", 1},     {"drone", 1},        {"", 1},         {nullptr, 1},
    };
    for (const auto &c : cases) {
        const QByteArray attr = c.attribute ? " type=\"" + QByteArray(c.attribute) + "\"" : QByteArray();
        QvpFileHandler h(projectWith(qvp("<Project" + attr + "/>")));
        EXPECT_EQ(h.getProjectType(), c.code) << (c.attribute ? c.attribute : "(none)");
    }
    // The position in this array is the type code, and the names come back in lower case.
    const char *names[] = {"handheld", "terrestrial", "mobilmapping", "airborne", "brevask", "navvis"};
    for (int code = 0; code < 6; ++code) {
        EXPECT_EQ(QvpFileHandler::projectTypeName(code), QLatin1String(names[code]));
    }
    // Codes outside 0 to 5 get the same fallback as unknown texts, on both sides of the range.
    EXPECT_EQ(QvpFileHandler::projectTypeName(7), QStringLiteral("terrestrial"));
    EXPECT_EQ(QvpFileHandler::projectTypeName(-1), QStringLiteral("terrestrial"));
}

TEST(QvpFileHandler, RelativeAttribute)
{
    // Here the text is trimmed and letter case ignored, so " TRUE " counts as true. A missing
    // attribute means relative, whereas an empty one is present and means not relative.
    const struct {
        const char *relative; // nullptr: no attribute
        bool isRelative;
    } cases[] = {
        {nullptr, true}, {"true", true}, {" TRUE ", true}, {"1", true},
        {"0", false},    {"no", false},  {"false", false}, {"", false},
    };
    for (const auto &c : cases) {
        const QByteArray attr = c.relative ? " relative=\"" + QByteArray(c.relative) + "\"" : QByteArray();
        const QString file = projectWith(qvp("<ScanSource><SourceFile" + attr + ">idx/S.zrdx</SourceFile></ScanSource>"
                                             "<Layout><FilePath type=\"kvo\"" + attr + ">o/L.kvo</FilePath></Layout>"));
        const QString dir = QFileInfo(file).absolutePath();
        // The braces are needed: with round ones this line would declare a function. The handler
        // gets no path of its own, so the folder that relative texts are resolved against has to
        // come from the file read next.
        QvpFileHandler h{QString()};
        ASSERT_TRUE(h.readQVPXMLFile(file));
        QStringList names;
        QStringList paths;
        QList<bool> standard;
        h.getLayoutReferences(names, paths, standard, 0, false);
        if (c.isRelative) {
            EXPECT_EQ(h.getScanSources(), QStringList{dir + QStringLiteral("/idx/S.zrdx")}) << c.relative;
            EXPECT_EQ(paths, QStringList{dir + QStringLiteral("/o/L.kvo")}) << c.relative;
        } else {
            // Taken as it stands, not against the project folder.
            EXPECT_EQ(paths, QStringList{QStringLiteral("o/L.kvo")}) << c.relative;
        }
    }
    // An absolute text stays itself even when counted as relative.
    QvpFileHandler h(projectWith(qvp("<ScanSource><SourceFile>/data/x/S.zrdx</SourceFile></ScanSource>")));
    EXPECT_EQ(h.getScanSources(), QStringList{QStringLiteral("/data/x/S.zrdx")});
}

TEST(QvpFileHandler, DescriptionSetters)
{
    const QString file = projectWith(qvp("<Project><Name>A</Name></Project>"));
    QvpFileHandler h(file);
    const QByteArray before = readText(file);
    h.setName(QStringLiteral("B"));
    h.setOperator(QStringLiteral("Surveyor"));
    // Blanks at both ends are dropped and the line break inside is kept, so two lines come back as
    // "first\nsecond".
    h.setComments(QStringLiteral("  first\nsecond  "));
    EXPECT_EQ(h.getName(), QStringLiteral("B"));
    EXPECT_EQ(h.getOperator(), QStringLiteral("Surveyor"));
    EXPECT_EQ(h.getComments(), QStringLiteral("first\nsecond"));
    h.setComments(QStringLiteral("a\nb"));
    EXPECT_EQ(h.getComments(), QStringLiteral("a\nb"));
    // Changes live in memory only.
    EXPECT_EQ(readText(file), before);

    // This project has no Project element. The setters do not create one: their values are lost
    // without a message, and the getters keep giving the empty text and the default type.
    QvpFileHandler bare(projectWith(qvp("<ScanSource/>")));
    bare.setName(QStringLiteral("X"));
    bare.setOperator(QStringLiteral("Y"));
    bare.setProjectType(QvpFileHandler::PROJECT_HANDHELD);
    EXPECT_EQ(bare.getName(), QString());
    EXPECT_EQ(bare.getOperator(), QString());
    EXPECT_EQ(bare.getProjectType(), QvpFileHandler::PROJECT_TERRESTRIAL);
}

TEST(QvpFileHandler, ScanSources)
{
    const QString file = projectWith(qvp("<ScanSource><SourceFile type=\"e57\">raw.e57</SourceFile></ScanSource>"));
    const QString dir = QFileInfo(file).absolutePath();
    writeText(dir + QStringLiteral("/P_PointCloud/P.zrdx"), "<ZRDX/>");
    QvpFileHandler h(file);
    const QString index = dir + QStringLiteral("/P_PointCloud/P.zrdx");
    h.addScanSource(index, QvpFileHandler::ScanSourceZrdx);
    // Adding the same path again must not create a second entry.
    h.addScanSource(index, QvpFileHandler::ScanSourceZrdx);
    EXPECT_EQ(h.getScanSources(), QStringList{index});
    // Another letter case is another text: added, though it finds the same file.
    h.addScanSource(dir + QStringLiteral("/P_PointCloud/p.zrdx"), QvpFileHandler::ScanSourceZrdx);
    EXPECT_EQ(h.getScanSources(), (QStringList{index, index}));
    // Files of other kinds are never reported.
    h.addScanSource(dir + QStringLiteral("/raw2.e57"), 6);
    EXPECT_EQ(h.getScanSources().size(), 2);
    // One call removes both entries, although they were added under different spellings, because
    // both lead to this file.
    h.removeScanSource(index);
    EXPECT_TRUE(h.getScanSources().isEmpty());
    // Removing a path that is no longer there has to be harmless.
    h.removeScanSource(index);
    // Outside the project folder: stored relative all the same (one file system).
    h.addScanSource(QStringLiteral("/mnt/other/Q.zrdx"), QvpFileHandler::ScanSourceZrdx);
    // The relative text is turned back into the absolute path, even though no such file exists.
    EXPECT_EQ(h.getScanSources(), QStringList{QStringLiteral("/mnt/other/Q.zrdx")});
}

TEST(QvpFileHandler, ReadingNormalisesScanSources)
{
    // The same index as a relative, a Windows and an absolute path, with
    // several type texts: after reading, one scan source is left.
    const QString dir = kvtest::makeTempDir(QStringLiteral("norm"));
    const QString index = dir + QStringLiteral("/N_PointCloud/N.zrdx");
    writeText(index, "<ZRDX/>");
    const QString file = dir + QStringLiteral("/N.qvp");
    // The first three entries spell the path of one index in different ways, with type "ZRDX", no
    // type and "Zrdx"; a missing type counts as an index too. The e57 entry is not reported and
    // does not affect the count.
    writeText(file, qvp("<ScanSource><SourceFile type=\"ZRDX\">N_PointCloud/N.zrdx</SourceFile>"
                        "<SourceFile>N_PointCloud\\N.zrdx</SourceFile>"
                        "<SourceFile type=\"Zrdx\">" + index.toUtf8() + "</SourceFile>"
                        "<SourceFile type=\"e57\">raw.e57</SourceFile></ScanSource>"));
    QvpFileHandler h(file);
    EXPECT_EQ(h.getScanSources(), QStringList{index});
    h.removeScanSource(index);
    EXPECT_TRUE(h.getScanSources().isEmpty());
}

TEST(QvpFileHandler, LayoutReferences)
{
    const QString file = hallProject();
    const QString ortho = QFileInfo(file).absolutePath() + QStringLiteral("/Hall_Results/Orthophotos/");
    QvpFileHandler h(file);
    {
        kvtest::LogCapture log;
        // Duplicates are recognised by file, not by name: "Again" is new, but Facade North.kvo is
        // referenced already. hasLayoutReference cannot predict this refusal, as it answers false
        // for that non-standard layout.
        EXPECT_FALSE(h.addLayoutReference(QStringLiteral("Again"), ortho + "Facade North.kvo", true));
        EXPECT_TRUE(log.contains(QStringLiteral(" - Layout Reference Already in Project file")));
    }
    EXPECT_TRUE(h.addLayoutReference(QStringLiteral("Section A"), ortho + "Section A.kvo", false));
    EXPECT_TRUE(h.addLayoutReference(QStringLiteral("Standard_Left"), ortho + "Standard_Left.kvo", true));
    EXPECT_TRUE(h.hasLayoutReference(ortho + "Standard_Left.kvo"));
    EXPECT_FALSE(h.hasLayoutReference(ortho + "Section A.kvo"));

    QStringList names;
    QStringList paths;
    QList<bool> standard;
    h.getLayoutReferences(names, paths, standard, 0, false);
    // The fixture brings four references and new ones go to the end, so mid(4) picks out exactly
    // the two added above.
    EXPECT_EQ(names.mid(4), (QStringList{"Section A", "Standard_Left"}));
    EXPECT_EQ(paths.mid(4), (QStringList{ortho + "Section A.kvo", ortho + "Standard_Left.kvo"}));
    EXPECT_EQ(standard.mid(4), (QList<bool>{false, true}));

    // Removal works for standard and non-standard references alike, and returns false once the
    // reference is gone.
    EXPECT_TRUE(h.removeLayoutReference(ortho + "Facade North.kvo"));
    EXPECT_FALSE(h.removeLayoutReference(ortho + "Facade North.kvo"));
    EXPECT_FALSE(h.removeLayoutReference(ortho + "Ignored.kvo"));
    EXPECT_TRUE(h.removeLayoutReference(ortho + "Standard_Top.kvo"));
    h.getLayoutReferences(names, paths, standard, 0, false);
    // Four from the fixture plus two added minus two removed leaves four, in their former order.
    EXPECT_EQ(names, (QStringList{"Standard_Front", "Elsewhere", "Section A", "Standard_Left"}));

    QvpFileHandler empty(projectWith(qvp("<Project/>")));
    // The lists still hold the four entries from above; a call that finds nothing has to empty
    // them as well as return false.
    EXPECT_FALSE(empty.getLayoutReferences(names, paths, standard, 0, false));
    EXPECT_TRUE(names.isEmpty());
}

TEST(QvpFileHandler, ListLayoutFiles)
{
    const QString file = projectWith(qvp("<Project/>"));
    const QString ortho = QFileInfo(file).absolutePath() + QStringLiteral("/P_Results/Orthophotos/");
    QvpFileHandler h(file);
    // The orthophoto folder does not exist yet, which gives an empty list rather than a failure.
    EXPECT_TRUE(h.listLayoutFiles().isEmpty());
    writeText(ortho + "a.kvo", "<KVO/>");
    writeText(ortho + "b.KVO", "<KVO/>");
    writeText(ortho + "c.kvo.bak", "<KVO/>");
    writeText(ortho + "sub.kvo/inner.kvo", "<KVO/>");
    // Only a.kvo qualifies. The ending is compared with its letter case, which drops b.KVO;
    // c.kvo.bak ends differently; and sub.kvo is a folder, which is neither listed nor searched.
    EXPECT_EQ(h.listLayoutFiles(), QStringList{ortho + "a.kvo"});
}

TEST(QvpFileHandler, CreateProjectMakesFoldersAndIndex)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("create"));
    const QString file = dir + QStringLiteral("/Site.qvp");
    ASSERT_TRUE(QvpFileHandler::createQvpProject(file, QvpFileHandler::PROJECT_MOBILMAPPING));
    const QString index = dir + QStringLiteral("/Site_PointCloud/Site.zrdx");
    const QStringList tree = listing(dir);
    QStringList names;
    for (const QString &entry : tree) {
        // File entries read "path md5" and folder entries have no blank, so the part before the
        // first blank is the path. This works because no path in this tree contains a blank.
        names << entry.section(QLatin1Char(' '), 0, 0);
    }
    // Site.qvp is not in the list: creating a project makes the folders and an empty index, but
    // not the project file itself.
    EXPECT_EQ(names, (QStringList{"Site_PointCloud/", "Site_PointCloud/Previews/", "Site_PointCloud/Site.zrdx",
                                  "Site_Results/", "Site_Results/3D/", "Site_Results/Documentation/",
                                  "Site_Results/Orthophotos/"}));
    QString lint;
    // xmllint has to be installed where the tests run; if it cannot be started, the helper returns
    // false and this check fails.
    EXPECT_TRUE(projecttest::xmllintAccepts(index, &lint)) << lint.toStdString();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readText(index)));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("ZRDX"));
    EXPECT_EQ(doc.documentElement().attribute(QStringLiteral("version")), QStringLiteral("1.0"));
    EXPECT_TRUE(doc.documentElement().firstChildElement(QStringLiteral("Scans")).firstChildElement().isNull());

    // Again: the index exists and is kept as it is; nothing else changes.
    ASSERT_TRUE(QvpFileHandler::createQvpProject(file, QvpFileHandler::PROJECT_TERRESTRIAL));
    // The second call passes another project type, yet the MD5 in the listing shows that the index
    // stayed the same byte for byte.
    EXPECT_EQ(listing(dir), tree);
}

TEST(QvpFileHandler, CreateProjectRefusesUnreadableProjectFile)
{
    const struct {
        const char *what;
        QByteArray text;
    } cases[] = {
        {"malformed", "<QVP version=\"4\"><Project>"},
        {"newer", qvp("<Project/>", "5")},
    };
    for (const auto &c : cases) {
        const QString file = projectWith(c.text, QStringLiteral("Site.qvp"));
        const QStringList before = listing(QFileInfo(file).absolutePath());
        // The existing project file must be checked before any folder is made, otherwise the
        // listing below would show new folders beside a file that was refused.
        EXPECT_FALSE(QvpFileHandler::createQvpProject(file, 1)) << c.what;
        EXPECT_EQ(listing(QFileInfo(file).absolutePath()), before) << c.what;
    }
}

TEST(QvpFileHandler, CreateProjectFailsWhenIndexCannotBeWritten)
{
    // A file where the point-cloud folder should be: no folder, no index.
    const QString dir = kvtest::makeTempDir(QStringLiteral("noindex"));
    writeText(dir + QStringLiteral("/Site_PointCloud"), "not a folder");
    kvtest::LogCapture log;
    EXPECT_FALSE(QvpFileHandler::createQvpProject(dir + QStringLiteral("/Site.qvp"), 1));
    EXPECT_TRUE(log.contains(QStringLiteral("Error to create empty zrdx file")));
    // The failed index does not undo or prevent the other folders, so a false result can leave
    // part of the tree on disk.
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/Site_Results/Orthophotos")).isDir());
}

TEST(QvpFileHandler, RemoveProject)
{
    // An empty path is refused even when the whole project is to be deleted.
    EXPECT_FALSE(QvpFileHandler::removeProject(QString(), true));

    for (const bool whole : {true, false}) {
        const QString file = hallProject();
        const QString dir = QFileInfo(file).absolutePath();
        // A link inside the project to a folder outside it: only the link goes.
        const QString outside = kvtest::makeTempDir(QStringLiteral("outside"));
        // A deletion that followed the link would remove this file, so its survival is the proof
        // checked at the end of the loop.
        writeText(outside + QStringLiteral("/keep.txt"), "keep");
        ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("/Hall_Results/linked")));

        ASSERT_TRUE(QvpFileHandler::removeProject(file, whole));
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/Hall_PointCloud")), !whole);
        EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/Hall_Results")), !whole);
        // Without the whole flag both data folders stay but are emptied, link included. With it,
        // the listing is empty, which would also hold if the project folder itself were gone.
        EXPECT_EQ(listing(dir), whole ? QStringList() : (QStringList{"Hall_PointCloud/", "Hall_Results/"}));
        EXPECT_EQ(readText(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    }
}

TEST(QvpFileHandler, DeeplyNestedFileIsRefusedLikeAMalformedOne)
{
    // About 210 KB: deep enough to exhaust the stack of a recursive parser.
    const QByteArray text = kvtest::nestedXml("<QVP version=\"4\"><Project><Name>Deep</Name></Project>", "</QVP>", 30000);
    ASSERT_GT(text.size(), 200000);
    const QString file = projectWith(text);
    kvtest::LogCapture log;
    QvpFileHandler h(file);
    EXPECT_TRUE(log.contains(QStringLiteral(" Error: Could not set XML Content ")));
    // "Deep" stands before the nesting and still must not appear: the handler falls back to a new
    // project instead of keeping what was parsed so far.
    EXPECT_EQ(h.getName(), QString());
    EXPECT_FALSE(h.readQVPXMLFile(file));
}

} // namespace kvt_QvpFileHandlerTest
