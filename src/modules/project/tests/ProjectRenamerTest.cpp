#include "ProjectRenamer.h"

#include "ProjectTestUtil.h"
#include "QvpFileHandler.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

using projecttest::listing;
using projecttest::qvp;
using projecttest::readText;
using projecttest::writeText;

namespace {

class LogCapture
{
public:
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handler)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    bool contains(const QString &piece) const { return lines().join(QLatin1Char('\n')).contains(piece); }

private:
    static QStringList &lines()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler previous;
};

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

// Project A in a fresh folder: project file, point-cloud folder with the scan
// index, a container and a preview, results folder with a layout and a report.
QString makeProject(const QByteArray &sources = "<SourceFile type=\"Zrdx\">A_PointCloud/A.zrdx</SourceFile>")
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("rename"));
    writeText(dir + "/A.qvp", qvp("<Project type=\"terrestrial\"><Name>A</Name></Project>"
                                  "<ScanSource>" + sources + "</ScanSource>"
                                  "<Layout type=\"standard\"><Name>Standard_Top</Name>"
                                  "<FilePath type=\"kvo\">A_Results/Orthophotos/Standard_Top.kvo</FilePath></Layout>"));
    writeText(dir + "/A_PointCloud/A.zrdx", kIndex);
    writeText(dir + "/A_PointCloud/Station1.zrd", "ZRD container");
    writeText(dir + "/A_PointCloud/Previews/Station1.jpg", "JPEG");
    writeText(dir + "/A_Results/Orthophotos/Standard_Top.kvo", "<KVO version=\"4\"/>");
    writeText(dir + "/A_Results/Documentation/RegistrationReport_0.pdf", "%PDF");
    QDir().mkpath(dir + "/A_Results/3D");
    return dir;
}

// Fails its n-th rename (counted from 1); the renames that undo succeed.
class FailingRenamer : public ProjectRenamer
{
public:
    explicit FailingRenamer(int failAt, bool failIndex = false) : failAt(failAt), failIndex(failIndex) {}

protected:
    bool moveEntry(const QString &from, const QString &to) override
    {
        if (++calls == failAt) {
            return false;
        }
        return ProjectRenamer::moveEntry(from, to);
    }
    bool updateScanIndex(const QString &indexPath, const QString &reportPath) override
    {
        return failIndex ? false : ProjectRenamer::updateScanIndex(indexPath, reportPath);
    }

private:
    int failAt;
    bool failIndex;
    int calls = 0;
};

} // namespace

TEST(ProjectRenamer, RenameGivesNewTree)
{
    const QString dir = makeProject();
    const QByteArray projectText = readText(dir + "/A.qvp");
    ASSERT_TRUE(QvpFileHandler::renameProject(dir + "/A.qvp", QStringLiteral("B")));

    QStringList names;
    for (const QString &entry : listing(dir)) {
        const QString name = entry.section(QLatin1Char(' '), 0, 0);
        // Writing the index keeps the previous one as a numbered backup.
        if (!QRegularExpression(QStringLiteral("^B_PointCloud/B_\\d{4}\\.bak$")).match(name).hasMatch()) {
            names << name;
        }
    }
    EXPECT_EQ(names, (QStringList{"B.qvp", "B_PointCloud/", "B_PointCloud/B.zrdx", "B_PointCloud/Previews/",
                                  "B_PointCloud/Previews/Station1.jpg", "B_PointCloud/Station1.zrd",
                                  "B_Results/", "B_Results/3D/", "B_Results/Documentation/",
                                  "B_Results/Documentation/RegistrationReport_0.pdf", "B_Results/Orthophotos/",
                                  "B_Results/Orthophotos/Standard_Top.kvo"}));
    // The project file is renamed, not rewritten.
    EXPECT_EQ(readText(dir + "/B.qvp"), projectText);

    const QString index = dir + "/B_PointCloud/B.zrdx";
    QString lint;
    EXPECT_TRUE(projecttest::xmllintAccepts(index, &lint)) << lint.toStdString();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readText(index)));
    const QDomElement root = doc.documentElement();
    const QDomElement report = root.firstChildElement("Registration").firstChildElement("Process").firstChildElement("FilePath");
    EXPECT_EQ(report.text(), QStringLiteral("../B_Results/Documentation/RegistrationReport_0.pdf"));
    EXPECT_FALSE(report.hasAttributes());
    EXPECT_TRUE(QFile::exists(QDir(dir + "/B_PointCloud").absoluteFilePath(report.text())));
    // The scans are untouched.
    EXPECT_EQ(root.firstChildElement("Scans").firstChildElement("Scan").firstChildElement("FilePath").text(),
              QStringLiteral("Station1.zrd"));
}

TEST(ProjectRenamer, IndexWithoutReportPathIsKept)
{
    const QString dir = makeProject();
    writeText(dir + "/A_PointCloud/A.zrdx", "<ZRDX version=\"1.0\"><Scans/></ZRDX>");
    ASSERT_TRUE(QvpFileHandler::renameProject(dir + "/A.qvp", QStringLiteral("B")));
    EXPECT_EQ(readText(dir + "/B_PointCloud/B.zrdx"), QByteArray("<ZRDX version=\"1.0\"><Scans/></ZRDX>"));
}

TEST(ProjectRenamer, RefusalsChangeNothing)
{
    const struct {
        const char *what;
        const char *newName;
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
             writeText(d + "/A.qvp", qvp("<ScanSource><SourceFile>A_PointCloud/A.zrdx</SourceFile>"
                                         "<SourceFile>Other/O.zrdx</SourceFile></ScanSource>"));
         },
         "More than one zrdx file"},
        {"index outside the point-cloud folder", "B",
         [](const QString &d) {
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
        const QStringList before = listing(dir);
        LogCapture log;
        EXPECT_FALSE(QvpFileHandler::renameProject(dir + "/A.qvp", QString::fromUtf8(c.newName))) << c.what;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << c.what;
        EXPECT_EQ(listing(dir), before) << c.what;
    }
}

TEST(ProjectRenamer, FailureHalfWayRollsBack)
{
    // Renames in order: project file, scan index, point-cloud folder, results
    // folder; then the index is written.
    const struct {
        int failAt;
        bool failIndex;
        const char *message;
    } cases[] = {
        {1, false, " QVP can not be renamed"},
        {2, false, " zrdx file can not be renamed"},
        {3, false, " qv folder can not be renamed"},
        {4, false, " result folder can not be renamed"},
        {0, true, " zrdx file can not be written"},
    };
    for (const auto &c : cases) {
        const QString dir = makeProject();
        const QStringList before = listing(dir);
        LogCapture log;
        FailingRenamer renamer(c.failAt, c.failIndex);
        EXPECT_FALSE(renamer.rename(dir + "/A.qvp", QStringLiteral("B"))) << c.failAt;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << c.failAt;
        EXPECT_FALSE(log.contains(QStringLiteral("could not undo"))) << c.failAt;
        EXPECT_EQ(listing(dir), before) << c.failAt;
    }
}
