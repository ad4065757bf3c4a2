/*
 * Builds small projects on disk, renames them from A to another name and checks what is left: the
 * folder tree, the project file, the scan index, the layout files and the log. Tests of the plain
 * outcome go through QvpFileHandler::renameProject; those that need a failure or a look inside
 * call rename on a subclass of ProjectRenamer whose overridden steps fail or record and otherwise
 * forward to the real ones. Refusals and rollbacks are judged by comparing listings of the project
 * folder. The listing has to be taken after the test's own preparations and before the rename, and
 * the log capture has to exist before the rename starts.
 */
#include "ProjectRenamer.h"

#include "LogCapture.h"
#include "ProjectTestUtil.h"
#include "QvpFileHandler.h"
#include "TestEnv.h"
#include "layout/KvoFileHandler.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace kvt_ProjectRenamerTest {

using projecttest::listing;
using projecttest::qvp;
using projecttest::readText;
using projecttest::writeText;

namespace {

// The report path names the old results folder, so a rename has to change this one text from
// ../A_Results/... to ../B_Results/... while the scan entry stays as it is. The relative attribute
// is there to be dropped: RenameGivesNewTree expects the new element to have no attributes.
const QByteArray kIndex = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<!DOCTYPE ZRDX>\n"
                          "<ZRDX version=\"1.0\">\n"
                          " <Project><Created>Kelvane 3.9 R 8</Created></Project>\n"
                          " <Scans>\n"
                          "  <Scan id=\"1\"><FilePath type=\"zrd\">Station1.zrd</FilePath><Name>Station1</Name></Scan>\n"
                          " </Scans>\n"
                          " <Registration>\n"
                          "  <Process>\n"
                          "   <FilePath relative=\"true\">../A_Results/Documentation/RegistrationReport_0.pdf</FilePath>\n"
                          "  </Process>\n"
                          " </Registration>\n"
                          "</ZRDX>\n";

// The path climbs two folders, from A_Results/Orthophotos to the project folder. Tests compare
// layout files with these bytes to show that a rename leaves them unwritten, so the stored name
// stays A.qvp even afterwards.
const QByteArray kLayout = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<KVO version=\"4\"><Project><FilePath type=\"qvp\">../../A.qvp</FilePath></Project>"
                           "<Sheet id=\"0\" type=\"layout\"/></KVO>\n";

// Project A in a fresh folder: project file, point-cloud folder with the scan
// index, a container and a preview, results folder with a standard and a
// custom layout and a report.
QString makeProject(const QByteArray &sources = "<SourceFile type=\"Zrdx\">A_PointCloud/A.zrdx</SourceFile>"
                                                "<SourceFile type=\"e57\">Raw/Station_01.e57</SourceFile>")
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("rename"));
    // The doubled backslash puts the two characters \n into the file, not a line break; reading
    // the comments back has to turn them into one. The &amp; in the second layout name checks in
    // the same way that escaped text survives the rewrite.
    writeText(dir + "/A.qvp",
              qvp("<Project type=\"airborne\"><Created>Kelvane 3.9 R 8</Created><Name>A</Name>"
                  "<Operator>R. Lindqvist</Operator><Comments>Ground floor\\nNorth wing</Comments></Project>"
                  "<ScanSource>" + sources + "</ScanSource>"
                  "<Layout type=\"standard\"><Name>Standard_Top</Name>"
                  "<FilePath type=\"kvo\">A_Results/Orthophotos/Standard_Top.kvo</FilePath></Layout>"
                  "<Layout type=\"custom\"><Name>Facade &amp; Gate</Name>"
                  "<FilePath type=\"kvo\">A_Results/Orthophotos/Facade.kvo</FilePath></Layout>"));
    writeText(dir + "/A_PointCloud/A.zrdx", kIndex);
    // The container and the preview are placeholders with a few bytes of text, enough because the
    // tests follow where the files go and never read points or pictures from them. The e57 source
    // named in the project file is not created at all.
    writeText(dir + "/A_PointCloud/Station1.zrd", "ZRD container");
    writeText(dir + "/A_PointCloud/Previews/Station1.jpg", "JPEG");
    writeText(dir + "/A_Results/Orthophotos/Standard_Top.kvo", kLayout);
    writeText(dir + "/A_Results/Orthophotos/Facade.kvo", kLayout);
    writeText(dir + "/A_Results/Documentation/RegistrationReport_0.pdf", "%PDF");
    // Left empty on purpose: it shows that a folder without files also arrives under the new
    // results folder.
    QDir().mkpath(dir + "/A_Results/3D");
    return dir;
}

// The entries of a listing without the numbered backups that writing the
// scan index keeps.
QStringList namesWithoutIndexBackups(const QStringList &entries)
{
    QStringList names;
    // Matches a backup directly inside the point-cloud folder, such as B_PointCloud/B_0001.bak,
    // with exactly four digits. Neither part may contain a slash, so a similar name deeper in the
    // tree is kept and would make the comparison fail.
    const QRegularExpression backup(QStringLiteral("^[^/]+_PointCloud/[^/]+_\\d{4}\\.bak$"));
    for (const QString &entry : entries) {
        // An entry may carry more than the path after a space, so the part before the first space
        // is taken as the name. A path that itself contains a space would be cut short here.
        const QString name = entry.section(QLatin1Char(' '), 0, 0);
        if (!backup.match(name).hasMatch()) {
            names << name;
        }
    }
    return names;
}

QDomElement documentElementOf(const QString &path)
{
    QDomDocument doc;
    // A helper that returns a value cannot use ASSERT, so a file that does not parse is reported
    // here and the test goes on with a null element, whose texts and attributes read as empty.
    EXPECT_TRUE(doc.setContent(readText(path))) << path.toStdString();
    return doc.documentElement();
}

// Fails one step of the rename; the steps that undo succeed.
enum class Fault { None, WriteProject, Move, IndexUnwritten, IndexWrittenThenFailed, RemoveOld };

// Overrides the renamer's steps so that one chosen step reports failure and the others do the real
// work. FailureHalfWayRollsBack runs it once per fault and expects the project folder to end up as
// it began.
class FailingRenamer : public ProjectRenamer
{
public:
    // failAt matters for Fault::Move alone, where it is the number of the move that fails, counted
    // from 1. The default 0 is never reached by the count.
    explicit FailingRenamer(Fault fault, int failAt = 0) : fault(fault), failAt(failAt) {}

protected:
    bool moveEntry(const QString &from, const QString &to) override
    {
        // The count rises only under Fault::Move and is compared for equality. With failAt 2 the
        // first move is done, the second returns false without touching the disk, and the third
        // and later ones work again, which lets the rollback move things back through this same
        // method.
        if (fault == Fault::Move && ++calls == failAt) {
            return false;
        }
        return ProjectRenamer::moveEntry(from, to);
    }
    bool writeProjectFile(const QString &path, const QByteArray &content, const QString &model) override
    {
        return fault != Fault::WriteProject && ProjectRenamer::writeProjectFile(path, content, model);
    }
    bool updateScanIndex(const QString &indexPath, const QString &reportPath) override
    {
        // Returns before the real update, so the index keeps its old content and the rollback has
        // just the moves and the new project file to undo.
        if (fault == Fault::IndexUnwritten) {
            return false;
        }
        // The real update runs first, so under IndexWrittenThenFailed the index already holds the
        // new report path when false is returned. This is the case that forces the rollback to
        // restore the content of the index and not merely its name.
        const bool written = ProjectRenamer::updateScanIndex(indexPath, reportPath);
        return written && fault != Fault::IndexWrittenThenFailed;
    }
    bool removeFile(const QString &path) override
    {
        // Under RemoveOld this fails on every call and not just for the old project file. The test
        // still expects the new project file to be gone afterwards, so the undo must not depend on
        // this method to delete it.
        return fault != Fault::RemoveOld && ProjectRenamer::removeFile(path);
    }

private:
    Fault fault;
    int failAt;
    // Counts over the whole life of the object, so a second rename with the same object would not
    // fail at the same move; the test makes a new one for each case.
    int calls = 0;
};

// Records what each layout holds when its save entry is called.
class LayoutRecorder : public ProjectRenamer
{
public:
    // One saved layout: its own file and the project file it points to, in relative and in
    // absolute form, as they stood when the save was called.
    struct Saved {
        QString file;
        QString projectRelative;
        QString projectAbsolute;
    };
    QList<Saved> saved;
    // Run just before the save entries: lets a test change the tree there.
    std::function<void()> beforeSave;

protected:
    void saveLayout(KvoFileHandler &layout) override
    {
        // Runs the hook at the first layout and then clears it, so a project with several layouts
        // changes the tree once. A project without a readable layout would never run it.
        if (beforeSave) {
            beforeSave();
            beforeSave = nullptr;
        }
        // Recorded before the real save is called, so the values are those the renamer handed
        // over.
        saved.append({layout.getFilePath(), layout.getProjectFilePath(true), layout.getProjectFilePath(false)});
        ProjectRenamer::saveLayout(layout);
    }
};

} // namespace

TEST(ProjectRenamer, RenameGivesNewTree)
{
    const QString dir = makeProject();
    // A failed rename ends the test here, since the checks below would otherwise report a long
    // list of missing files.
    ASSERT_TRUE(QvpFileHandler::renameProject(dir + "/A.qvp", QStringLiteral("B")));

    EXPECT_EQ(namesWithoutIndexBackups(listing(dir)),
              (QStringList{"B.qvp", "B_PointCloud/", "B_PointCloud/B.zrdx", "B_PointCloud/Previews/",
                           "B_PointCloud/Previews/Station1.jpg", "B_PointCloud/Station1.zrd", "B_Results/",
                           "B_Results/3D/", "B_Results/Documentation/",
                           "B_Results/Documentation/RegistrationReport_0.pdf", "B_Results/Orthophotos/",
                           "B_Results/Orthophotos/Facade.kvo", "B_Results/Orthophotos/Standard_Top.kvo"}));
    // Layout files are not rewritten.
    EXPECT_EQ(readText(dir + "/B_Results/Orthophotos/Standard_Top.kvo"), kLayout);

    const QString index = dir + "/B_PointCloud/B.zrdx";
    QString lint;
    EXPECT_TRUE(projecttest::xmllintAccepts(index, &lint)) << lint.toStdString();
    const QDomElement root = documentElementOf(index);
    const QDomElement report = root.firstChildElement("Registration").firstChildElement("Process").firstChildElement("FilePath");
    EXPECT_EQ(report.text(), QStringLiteral("../B_Results/Documentation/RegistrationReport_0.pdf"));
    EXPECT_FALSE(report.hasAttributes());
    // The text could be as expected and still lead nowhere; resolving it from the new point-cloud
    // folder proves that it reaches the moved report.
    EXPECT_TRUE(QFile::exists(QDir(dir + "/B_PointCloud").absoluteFilePath(report.text())));
    // The scans are untouched.
    EXPECT_EQ(root.firstChildElement("Scans").firstChildElement("Scan").firstChildElement("FilePath").text(),
              QStringLiteral("Station1.zrd"));
}

TEST(ProjectRenamer, RenamedProjectFileOpensUnderTheNewName)
{
    const QString dir = makeProject();
    ASSERT_TRUE(QvpFileHandler::renameProject(dir + "/A.qvp", QStringLiteral("B")));
    const QString file = dir + "/B.qvp";

    QString lint;
    EXPECT_TRUE(projecttest::xmllintAccepts(file, &lint)) << lint.toStdString();
    const QByteArray text = readText(file);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n")) << text.constData();
    EXPECT_TRUE(text.contains("\n <Project")) << "indented: " << text.constData();

    // Starts without a file and then reads the renamed project from disk, so the values checked
    // below come from what was written and not from memory left over from the rename.
    QvpFileHandler handler{QString()};
    ASSERT_TRUE(handler.readQVPXMLFile(file));
    EXPECT_EQ(handler.getName(), QStringLiteral("B"));
    const QStringList sources = handler.getScanSources();
    // The project file lists two sources, but the reader returns just the scan index; the e57
    // entry is checked in the stored XML at the end of this test.
    ASSERT_EQ(sources.size(), 1);
    // Both sides are cleaned because the reader may join folder and stored path in another
    // spelling; the comparison is about the place, not the text.
    EXPECT_EQ(QDir::cleanPath(sources.first()), QDir::cleanPath(dir + "/B_PointCloud/B.zrdx"));
    EXPECT_TRUE(QFileInfo(sources.first()).isFile());
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    ASSERT_TRUE(handler.getLayoutReferences(names, paths, standard, 0, false));
    EXPECT_EQ(names, (QStringList{"Standard_Top", "Facade & Gate"}));
    EXPECT_EQ(standard, (QList<bool>{true, false}));
    // Stops the test before the at() calls below, which need two entries.
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(QDir::cleanPath(paths.at(0)), QDir::cleanPath(dir + "/B_Results/Orthophotos/Standard_Top.kvo"));
    EXPECT_EQ(QDir::cleanPath(paths.at(1)), QDir::cleanPath(dir + "/B_Results/Orthophotos/Facade.kvo"));
    for (const QString &path : paths) {
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    }
    EXPECT_EQ(handler.getResultFolder(), dir + "/B_Results/");

    // Everything else is kept as it was.
    EXPECT_EQ(handler.getProjectType(), int(QvpFileHandler::PROJECT_AIRBORNE));
    EXPECT_EQ(handler.getOperator(), QStringLiteral("R. Lindqvist"));
    // The stored characters \n come back as a real line break. Had the rewrite escaped the
    // backslash again or put in a raw break, this would show it.
    EXPECT_EQ(handler.getComments(), QStringLiteral("Ground floor\nNorth wing"));
    const QDomElement root = documentElementOf(file);
    EXPECT_EQ(root.tagName(), QStringLiteral("QVP"));
    EXPECT_EQ(root.attribute("version"), QStringLiteral("4"));
    EXPECT_EQ(root.firstChildElement("Project").firstChildElement("Created").text(), QStringLiteral("Kelvane 3.9 R 8"));
    // The stored form of the scan index: relative, type "Zrdx"; the other
    // source stays untouched.
    QStringList stored;
    for (QDomElement e = root.firstChildElement("ScanSource").firstChildElement("SourceFile"); !e.isNull();
         e = e.nextSiblingElement("SourceFile")) {
        stored << e.attribute("type") + QLatin1Char(':') + e.text() + QLatin1Char(':')
                      + QString::number(e.attributes().count());
    }
    // Each string is type, path and number of attributes. The 1 at the end shows that type is the
    // sole attribute, so no relative marker was added. The scan index stood first in the old file
    // and now follows the e57 source, because the entry is written anew behind the others.
    EXPECT_EQ(stored, (QStringList{"e57:Raw/Station_01.e57:1", "Zrdx:B_PointCloud/B.zrdx:1"}));
}

TEST(ProjectRenamer, RebuiltDocumentKeepsWhatItDoesNotMove)
{
    // A Latin-1 file with a comment, an element the program does not know, a
    // layout written on Windows (backslashes, other letter case) and one
    // outside the project; the new name needs escaping and is not ASCII.
    const QString outside = kvtest::makeTempDir(QStringLiteral("outside")) + "/Elsewhere.kvo";
    writeText(outside, kLayout);
    const QString dir = makeProject();
    // The byte E9 is é in Latin-1, which is not valid UTF-8 in this position, so the encoding in
    // the declaration must be obeyed. The literal is split after \xe9 because a hex escape takes
    // as many digits as follow and would swallow the next e.
    writeText(dir + "/A.qvp",
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- made by hand -->\n<QVP version=\"3\">"
              "<Project><Name>A</Name><Operator>Ren\xe9" "e</Operator></Project>"
              "<ScanSource><SourceFile type=\"zrdx\">A_PointCloud\\A.zrdx</SourceFile></ScanSource>"
              "<Custom key=\"1\">kept</Custom>"
              "<Layout type=\"standard\"><Name>Top</Name>"
              "<FilePath type=\"kvo\">a_results\\orthophotos\\STANDARD_TOP.kvo</FilePath></Layout>"
              "<Layout><Name>Far</Name><FilePath type=\"kvo\" relative=\"false\">" + outside.toUtf8()
                  + "</FilePath></Layout>"
              "<Layout><Name>Ignored</Name><FilePath type=\"KVO\">A_Results/Orthophotos/Facade.kvo</FilePath></Layout>"
              "</QVP>\n");
    // Used both as a file name and as XML text: the & and < must be escaped inside the document,
    // while the file and folder names carry them as they are.
    const QString newName = QStringLiteral("Hall\u00e9 & <2>");
    ASSERT_TRUE(QvpFileHandler::renameProject(dir + "/A.qvp", newName));
    const QString file = dir + "/" + newName + ".qvp";

    QString lint;
    EXPECT_TRUE(projecttest::xmllintAccepts(file, &lint)) << lint.toStdString();
    QvpFileHandler handler{QString()};
    ASSERT_TRUE(handler.readQVPXMLFile(file));
    EXPECT_EQ(handler.getName(), newName);
    EXPECT_EQ(handler.getOperator(), QStringLiteral("Ren\u00e9e"));
    EXPECT_EQ(handler.getVersion(), 3.0);
    ASSERT_EQ(handler.getScanSources().size(), 1);
    EXPECT_TRUE(QFileInfo(handler.getScanSources().first()).isFile());
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    handler.getLayoutReferences(names, paths, standard, 0, false);
    // Top came first in the old file but was moved, so its entry now follows Far, which kept its
    // place. The third layout is missing from the list because its type is written KVO in
    // capitals.
    ASSERT_EQ(names, (QStringList{"Far", "Top"}));
    EXPECT_EQ(paths.at(0), outside);
    // The old reference was a_results\orthophotos\STANDARD_TOP.kvo. The new one has forward
    // slashes and the letter case of the file on disk, without which a file system that respects
    // case would not find it.
    EXPECT_EQ(QDir::cleanPath(paths.at(1)),
              QDir::cleanPath(dir + "/" + newName + "_Results/Orthophotos/Standard_Top.kvo"));
    EXPECT_TRUE(QFileInfo(paths.at(1)).isFile());
    EXPECT_EQ(standard, (QList<bool>{false, true}));

    const QByteArray text = readText(file);
    // The rebuilt text keeps the comment and the unknown element. The layout with type KVO still
    // names A_Results although that folder is gone: an entry that is not recognised is left alone,
    // not adapted. The DOCTYPE was not in the old file and is added by the writing.
    EXPECT_TRUE(text.contains("<!-- made by hand -->"));
    EXPECT_TRUE(text.contains("<Custom key=\"1\">kept</Custom>"));
    EXPECT_TRUE(text.contains("<FilePath type=\"KVO\">A_Results/Orthophotos/Facade.kvo</FilePath>"));
    EXPECT_TRUE(text.contains("<!DOCTYPE QVP>"));
}

TEST(ProjectRenamer, LayoutsAreToldTheNewProjectFile)
{
    const QString dir = makeProject();
    // Two layouts that cannot be loaded, one cut off in the middle and one with a higher version.
    // Neither may stop the rename, and neither may reach the save entry.
    writeText(dir + "/A_Results/Orthophotos/Broken.kvo", "<KVO version=\"4\"><Sheet>");
    writeText(dir + "/A_Results/Orthophotos/Newer.kvo", "<KVO version=\"5\"/>");
    LayoutRecorder renamer;
    ASSERT_TRUE(renamer.rename(dir + "/A.qvp", QStringLiteral("B")));

    QStringList files;
    for (const auto &s : renamer.saved) {
        files << QFileInfo(s.file).fileName();
        // Saved before the folders move: relative to the layout, the new
        // project file is where the old one was.
        EXPECT_EQ(s.projectRelative, QStringLiteral("../../B.qvp")) << s.file.toStdString();
        EXPECT_EQ(QDir::cleanPath(s.projectAbsolute), QDir::cleanPath(dir + "/B.qvp"));
    }
    // The order in which the layouts are visited is not part of what is tested, so the names are
    // sorted first. The exact list also shows that no layout is saved twice.
    files.sort();
    EXPECT_EQ(files, (QStringList{"Facade.kvo", "Standard_Top.kvo"}));
    // Nothing is written to the layout files, readable or not.
    EXPECT_EQ(readText(dir + "/B_Results/Orthophotos/Facade.kvo"), kLayout);
    EXPECT_EQ(readText(dir + "/B_Results/Orthophotos/Broken.kvo"), QByteArray("<KVO version=\"4\"><Sheet>"));
}

TEST(ProjectRenamer, ExistingProjectFileIsNeverReplaced)
{
    // Another program creates B.qvp after the checks: the rename stops and
    // leaves that file and the old project as they were.
    const QString dir = makeProject();
    QStringList before = listing(dir);
    LayoutRecorder renamer;
    // The folder is captured by value, as the hook runs later from inside rename. The file appears
    // when the first layout is saved: after the checks for a free name, but before the new project
    // file is written.
    renamer.beforeSave = [dir] { writeText(dir + "/B.qvp", "other program"); };
    kvtest::LogCapture log;
    EXPECT_FALSE(renamer.rename(dir + "/A.qvp", QStringLiteral("B")));
    EXPECT_TRUE(log.contains(QStringLiteral(" QVP can not be written")));
    EXPECT_EQ(readText(dir + "/B.qvp"), QByteArray("other program"));
    // The foreign file is not in the first listing, so it is taken away before the two are
    // compared; what remains must be the untouched project A.
    QFile::remove(dir + "/B.qvp");
    EXPECT_EQ(listing(dir), before);
}

TEST(ProjectRenamer, IndexWithoutReportPathIsKept)
{
    const QString dir = makeProject();
    // An index without a Registration part and without an XML declaration. Equal bytes after the
    // rename show that it was moved and not written again, since a rewrite would change its form.
    writeText(dir + "/A_PointCloud/A.zrdx", "<ZRDX version=\"1.0\"><Scans/></ZRDX>");
    ASSERT_TRUE(QvpFileHandler::renameProject(dir + "/A.qvp", QStringLiteral("B")));
    EXPECT_EQ(readText(dir + "/B_PointCloud/B.zrdx"), QByteArray("<ZRDX version=\"1.0\"><Scans/></ZRDX>"));
}

TEST(ProjectRenamer, RefusalsChangeNothing)
{
    const struct {
        const char *what;
        const char *newName;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // get the folder as an argument. Null means that the project is used as makeProject leaves
        // it.
        void (*prepare)(const QString &dir);
        const char *message; // nullptr: nothing expected in the log
    } cases[] = {
        {"same name", "A", nullptr, " QVP can not be renamed"},
        {"project file taken", "B", [](const QString &d) { writeText(d + "/B.qvp", "other"); },
         " QVP can not be renamed"},
        {"point-cloud folder taken", "B", [](const QString &d) { QDir().mkpath(d + "/B_PointCloud"); },
         " qv folder can not be renamed"},
        {"results folder taken", "B", [](const QString &d) { QDir().mkpath(d + "/B_Results"); },
         " result folder can not be renamed"},
        {"results folder missing", "B",
         [](const QString &d) { QDir(d + "/A_Results").removeRecursively(); }, " result folder can not be renamed"},
        {"index name taken", "B", [](const QString &d) { writeText(d + "/A_PointCloud/B.zrdx", "x"); },
         " zrdx file can not be renamed"},
        {"index missing", "B", [](const QString &d) { QFile::remove(d + "/A_PointCloud/A.zrdx"); },
         " zrdx file can not be renamed"},
        {"no scan source", "B",
         [](const QString &d) { writeText(d + "/A.qvp", qvp("<Project/><ScanSource/>")); },
         "More than one zrdx file"},
        {"two scan sources", "B",
         [](const QString &d) {
             // Neither source has a type, yet both count. The same message answers a project with
             // no source and one with two: the rename needs exactly one scan index.
             writeText(d + "/A.qvp", qvp("<ScanSource><SourceFile>A_PointCloud/A.zrdx</SourceFile>"
                                         "<SourceFile>Other/O.zrdx</SourceFile></ScanSource>"));
         },
         "More than one zrdx file"},
        {"index outside the point-cloud folder", "B",
         [](const QString &d) {
             // The index really exists at the path the project names, so the refusal is about its
             // place: the rename looks for it inside A_PointCloud, the folder it is going to move.
             writeText(d + "/Elsewhere/A.zrdx", kIndex);
             writeText(d + "/A.qvp", qvp("<ScanSource><SourceFile>Elsewhere/A.zrdx</SourceFile></ScanSource>"));
         },
         " zrdx does not exist"},
        {"malformed project file", "B", [](const QString &d) { writeText(d + "/A.qvp", "<QVP><Project>"); },
         " Error: Could not set XML Content "},
        {"newer project file", "B", [](const QString &d) { writeText(d + "/A.qvp", qvp("<Project/>", "5")); },
         "This QVP File Version is not supported!"},
        {"empty name", "", nullptr, " project name refused: "},
        {"name with a folder", "../B", nullptr, " project name refused: "},
        {"name with a backslash", "sub\\B", nullptr, " project name refused: "},
        {"parent folder", "..", nullptr, " project name refused: "},
    };
    for (const auto &c : cases) {
        const QString dir = makeProject();
        if (c.prepare) {
            c.prepare(dir);
        }
        // Taken after the preparation, so the files and folders that provoke the refusal are part
        // of the expected state and must survive too.
        const QStringList before = listing(dir);
        // A new capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        kvtest::LogCapture log;
        EXPECT_FALSE(QvpFileHandler::renameProject(dir + "/A.qvp", QString::fromUtf8(c.newName))) << c.what;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << c.what;
        EXPECT_EQ(listing(dir), before) << c.what;
    }
}

TEST(ProjectRenamer, FailureHalfWayRollsBack)
{
    // In order: the new project file is written; the scan index, the
    // point-cloud folder and the results folder are renamed; the index is
    // written; the old project file is removed.
    const struct {
        Fault fault;
        // Numbers the moves in the order given above: 1 is the scan index, 2 the point-cloud
        // folder, 3 the results folder. With 3, two finished moves have to be taken back.
        int failAt;
        const char *message;
    } cases[] = {
        {Fault::WriteProject, 0, " QVP can not be written"},
        {Fault::Move, 1, " zrdx file can not be renamed"},
        {Fault::Move, 2, " qv folder can not be renamed"},
        {Fault::Move, 3, " result folder can not be renamed"},
        {Fault::IndexUnwritten, 0, " zrdx file can not be written"},
        {Fault::IndexWrittenThenFailed, 0, " zrdx file can not be written"},
        {Fault::RemoveOld, 0, " old QVP can not be removed"},
    };
    for (const auto &c : cases) {
        const QString dir = makeProject();
        const QStringList before = listing(dir);
        kvtest::LogCapture log;
        FailingRenamer renamer(c.fault, c.failAt);
        EXPECT_FALSE(renamer.rename(dir + "/A.qvp", QStringLiteral("B"))) << c.message;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << c.message;
        // The expected messages say "can not", so this check does not collide with them and can be
        // applied to the whole log of the case.
        EXPECT_FALSE(log.contains(QStringLiteral("could not"))) << c.message;
        // Content included: the index is restored and its backup removed.
        EXPECT_EQ(listing(dir), before) << c.message;
    }
}

} // namespace kvt_ProjectRenamerTest
