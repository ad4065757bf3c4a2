/*
 * Exercises the processing state that ElementProcessable adds to an element, such as export
 * switches, job status, output path and used scans. JobElement joins it with Element, and the
 * tests write parts of that state to DOM nodes or read them from short XML texts. Several readers
 * get a value beforehand, which tells a field that was reset from one left alone. The file path
 * passed to the process methods is the base for relative output paths.
 */
#include "elements/Element.h"
#include "elements/ElementColorize.h"
#include "elements/ElementProcessable.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kvt_elements_ElementProcessableTest {

namespace {

// A processable element as the element classes build it.
class JobElement : public Element, public ElementProcessable
{
public:
    // Both bases have their own clone, so the override has to call both: leaving out the second
    // would drop the job members that CloneCopiesJobMembers checks.
    void clone(std::shared_ptr<Element> target) override
    {
        Element::clone(target);
        ElementProcessable::clone(target);
    }
    // Forwards to Element only; the job output is reached by naming ElementProcessable::print, as
    // PrintShowsJobState does.
    void print(bool full) override { Element::print(full); }
};

QDomElement parse(QDomDocument &doc, const QString &xml)
{
    EXPECT_TRUE(doc.setContent(xml)) << xml.toStdString();
    return doc.documentElement();
}

} // namespace

TEST(ElementProcessableTest, NewElementDefaults)
{
    JobElement e;
    EXPECT_TRUE(e.isProcessable());
    EXPECT_EQ(e.getProcessStatus(), 0);
    EXPECT_EQ(e.getRangeMin(), 0.0);
    EXPECT_EQ(e.getRangeMax(), 1000.0);
    EXPECT_EQ(e.getSheetTypes(), 0u);
    EXPECT_EQ(e.getZRDx(), nullptr);
    EXPECT_EQ(e.getQvpFile(), nullptr);
    EXPECT_TRUE(e.getExportTypes().isEmpty());
    QDomDocument doc;
    const QDomElement exportNode = e.toDomExport(doc);
    EXPECT_EQ(exportNode.tagName(), "Export");
    EXPECT_EQ(exportNode.attributes().count(), 0);
}

TEST(ElementProcessableTest, ExportSwitches)
{
    JobElement e;
    e.setExportType(7, true);
    e.setExportType(1, true);
    e.setExportType(13, true);
    EXPECT_EQ(e.getExportTypes(), QList<int>({1, 7, 13}));
    QDomDocument doc;
    const QDomElement node = e.toDomExport(doc);
    EXPECT_EQ(node.attribute("pdf"), "true");
    EXPECT_EQ(node.attribute("dxf"), "true");
    // Code 13 has no attribute name; switches that are off are not written.
    EXPECT_EQ(node.attributes().count(), 2);

    // Code -1 clears every switch even though true is passed: 1, 7 and 13 are off afterwards and
    // no other switch is on.
    e.setExportType(-1, true);
    EXPECT_FALSE(e.isExportType(0));
    EXPECT_TRUE(e.getExportTypes().isEmpty());

    JobElement reader;
    reader.setExportType(5, true);
    QDomDocument in;
    // Values are trimmed and compared without regard to case, so " TRUE " switches html (6) on,
    // and 1 does the same for dwg (0). The values false and yes leave dae (2) and stp (16) off.
    EXPECT_TRUE(reader.fromDomExport(parse(in, "<Export html=\" TRUE \" dwg=\"1\" dae=\"false\" stp=\"yes\"/>")));
    EXPECT_TRUE(reader.isExportType(6));
    EXPECT_TRUE(reader.isExportType(0));
    EXPECT_FALSE(reader.isExportType(2));
    EXPECT_FALSE(reader.isExportType(16));
    // Absent attributes leave their switch alone.
    EXPECT_TRUE(reader.isExportType(5));
}

TEST(ElementProcessableTest, StoredExportSwitchNames)
{
    // Every switch a project stores, by its attribute; the others are not written.
    const std::pair<int, const char *> stored[] = {{0, "dwg"}, {1, "dxf"},  {2, "dae"},  {5, "xyz"},         {6, "html"},
                                                   {7, "pdf"}, {11, "stl"}, {16, "stp"}, {15, "autodesk3ds"}};
    JobElement all;
    for (int code = 0; code < 24; ++code) {
        all.setExportType(code, true);
    }
    QDomDocument doc;
    const QDomElement node = all.toDomExport(doc);
    EXPECT_EQ(node.attributes().count(), 9);
    for (const auto &c : stored) {
        EXPECT_EQ(node.attribute(QLatin1String(c.second)), "true") << c.second;
        JobElement reader;
        QDomDocument in;
        ASSERT_TRUE(reader.fromDomExport(
            parse(in, QStringLiteral("<Export %1=\"true\"/>").arg(QLatin1String(c.second)))));
        // A fresh reader gets one attribute at a time, so a name tied to the wrong code, or to two
        // codes, fails here.
        EXPECT_EQ(reader.getExportTypes(), QList<int>{c.first}) << c.second;
    }
}

TEST(ElementProcessableTest, ProcessStatusText)
{
    const std::pair<const char *, int> reads[] = {
        {"<Process status=\"DONE\"/>", 2},  {"<Process status=\"extern\"/>", 2},
        {"<Process status=\"failed\"/>", 0}, {"<Process/>", 0},
    };
    for (const auto &c : reads) {
        JobElement e;
        // 99 is not an expected result, so a 0 shows that the reader reset the status rather than
        // skipping it.
        e.setProcessStatus(99);
        QDomDocument doc;
        EXPECT_TRUE(e.fromDomProcess(parse(doc, c.first), "/tmp/x.kvo"));
        EXPECT_EQ(e.getProcessStatus(), c.second) << c.first;
    }
    // Status 2 is stored as done; 3, 0 and 8 are all written as none, so the text cannot tell them
    // apart.
    const std::pair<int, const char *> writes[] = {{2, "done"}, {3, "none"}, {0, "none"}, {8, "none"}};
    for (const auto &c : writes) {
        JobElement e;
        e.setProcessStatus(c.first);
        QDomDocument doc;
        EXPECT_EQ(e.toDomProcess(doc, "/tmp/x.kvo").attribute("status"), c.second) << c.first;
    }
    JobElement e;
    QDomDocument doc;
    QDomText text = doc.createTextNode("done");
    EXPECT_FALSE(e.fromDomProcess(text, "/tmp/x.kvo"));
}

TEST(ElementProcessableTest, OutputPathIsRelativeUnlessAbsoluteFlag)
{
    const QString dir = kvtest::makeTempDir("proc");
    JobElement e;
    e.setOutputFile(dir + "/Hall_results/out.png");
    QDomDocument doc;
    // The path is taken relative to the folder of the file passed in: without that folder,
    // Hall_results/out.png remains.
    EXPECT_EQ(e.toDomProcess(doc, dir + "/Hall.kvo").firstChildElement("FilePath").text(), "Hall_results/out.png");
    e.setAbsolutePath(true);
    EXPECT_EQ(e.toDomProcess(doc, dir + "/Hall.kvo").firstChildElement("FilePath").text(),
              dir + "/Hall_results/out.png");
}

TEST(ElementProcessableTest, OutputPathsFromXmlAreResolvedAndConfined)
{
    // A project: P.qvp beside P_Results/Orthophotos/L.kvo and P_Results/3D.
    const QString root = kvtest::makeTempDir("project");
    // Folder names are matched against the disk, so L_results must exist for l_RESULTS to find it.
    // The output files need not exist, and neither does the Previews folder.
    ASSERT_TRUE(QDir().mkpath(root + "/P_Results/Orthophotos/L_results"));
    ASSERT_TRUE(QDir().mkpath(root + "/P_Results/3D"));
    ASSERT_TRUE(QDir().mkpath(root + "/P_PointCloud"));
    const QString layout = root + "/P_Results/Orthophotos/L.kvo";

    // Relative texts start at Orthophotos, the folder of L.kvo. Two steps up reach the project
    // root, so ../../P_PointCloud/Previews/p.png is accepted, while ../../outside.png lands beside
    // P_Results and P_PointCloud instead of inside them and is refused.
    struct Case {
        QString text;
        QString expected; // empty: refused
    } cases[] = {
        {"L_results/out.png", root + "/P_Results/Orthophotos/L_results/out.png"},
        // Written on Windows: backslashes and another letter case.
        {"l_RESULTS\\Out.png", root + "/P_Results/Orthophotos/L_results/Out.png"},
        {"../3D/mesh.obj", root + "/P_Results/3D/mesh.obj"},
        {"../../P_PointCloud/Previews/p.png", root + "/P_PointCloud/Previews/p.png"},
        {root + "/P_Results/3D/abs.obj", root + "/P_Results/3D/abs.obj"},
        {"../../outside.png", ""},
        {"/etc/passwd", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        JobElement e;
        // A refused path must empty the field; this earlier value may not stay.
        e.setOutputFile("previous");
        QDomDocument doc;
        const QDomElement node =
            parse(doc, QString("<Process status=\"done\"><FilePath>%1</FilePath></Process>").arg(c.text));
        kvtest::LogCapture log;
        // Refusing the path does not fail the read: the result is still true, and the refusal
        // shows in the log.
        EXPECT_TRUE(e.fromDomProcess(node, layout));
        EXPECT_EQ(e.getOutputFile().toStdString(), c.expected.toStdString()) << c.text.toStdString();
        if (c.expected.isEmpty() && !c.text.isEmpty()) {
            EXPECT_TRUE(log.contains("refused")) << c.text.toStdString();
        }
    }
}

TEST(ElementProcessableTest, SymbolicLinkOutOfTheProjectIsRefused)
{
    const QString root = kvtest::makeTempDir("link");
    const QString outside = kvtest::makeTempDir("elsewhere");
    // The text escape/x.png has no .. in it and seems to lie below root; the link has to be
    // followed to see that it leads elsewhere.
    ASSERT_TRUE(QFile::link(outside, root + "/escape"));
    JobElement e;
    QDomDocument doc;
    e.fromDomProcess(parse(doc, "<Process><FilePath>escape/x.png</FilePath></Process>"), root + "/L.kvo");
    EXPECT_TRUE(e.getOutputFile().isEmpty());
}

TEST(ElementProcessableTest, UsedScans)
{
    JobElement e;
    e.getUsedScans() = {4, 8};
    QDomDocument doc;
    EXPECT_EQ(e.toDomUsedScans(doc).text(), "4 8 ");

    QDomDocument in;
    // The reader takes the parent of UsedScans. From 3 -1 x 7 it keeps 3 and 7 and drops the
    // negative number and the text that is not a number.
    const QDomElement holder = parse(in, "<E><UsedScans> 3 -1 x 7 </UsedScans></E>");
    EXPECT_TRUE(e.fromDomUsedScans(holder));
    EXPECT_EQ(e.getUsedScans(), QList<qint64>({3, 7}));

    QDomDocument none;
    EXPECT_FALSE(e.fromDomUsedScans(parse(none, "<E/>")));
    // Without the node the list stays as it was, unlike the status, which falls back to 0 when its
    // attribute is missing.
    EXPECT_EQ(e.getUsedScans(), QList<qint64>({3, 7}));
}

TEST(ElementProcessableTest, CloneCopiesJobMembers)
{
    auto source = std::make_shared<JobElement>();
    source->setSheetTypes(4 | 256);
    source->setJobFlag(true);
    source->setJobText("job");
    source->setProcessable(false);
    source->setProcessStatus(2);
    source->setRangeMin(1.5);
    source->setRangeMax(40);
    source->setInputFiles({"a", "b"});
    source->setOutputFile("out");
    source->getUsedScans() = {1, 2};
    source->setForceProjection(2);
    source->setCadUnit(3);
    source->setExportType(16, true);

    auto target = std::make_shared<JobElement>();
    std::shared_ptr<Element> asElement = target;
    // asElement and target share one object, so what clone writes through the base pointer is read
    // back through target.
    source->clone(asElement);
    EXPECT_EQ(target->getSheetTypes(), 4u | 256u);
    EXPECT_TRUE(target->getJobFlag());
    EXPECT_EQ(target->getJobText(), "job");
    EXPECT_FALSE(target->isProcessable());
    EXPECT_EQ(target->getProcessStatus(), 2);
    EXPECT_EQ(target->getRangeMin(), 1.5);
    EXPECT_EQ(target->getRangeMax(), 40);
    EXPECT_EQ(target->getInputFiles(), QStringList({"a", "b"}));
    EXPECT_EQ(target->getOutputFile(), "out");
    EXPECT_EQ(target->getUsedScans(), QList<qint64>({1, 2}));
    EXPECT_EQ(target->getForceProjection(), 2);
    EXPECT_EQ(target->getCadUnit(), 3);
    EXPECT_EQ(target->getExportTypes(), QList<int>({16}));

    // A target without the mix-in only gets the base state.
    auto plain = std::make_shared<Element>();
    // The target has no job members to receive the state, and the call must still complete.
    static_cast<ElementProcessable *>(source.get())->clone(plain);
    EXPECT_EQ(plain->getName(), "empty");
}

TEST(ElementProcessableTest, CleanProcessedOfTheBaseOnlyLogs)
{
    ElementColorize e;
    e.setType(1053);
    kvtest::LogCapture log;
    // The result is true even though the log says that the step is not implemented for Colorize.
    EXPECT_TRUE(e.cleanProcessed());
    EXPECT_TRUE(log.contains("Not implemented for"));
    EXPECT_TRUE(log.contains("Colorize"));
}

TEST(ElementProcessableTest, PrintShowsJobState)
{
    JobElement e;
    e.setProcessStatus(2);
    e.getUsedScans() = {5};
    // Capturing starts after the setters, so the first line seen has to come from print itself.
    kvtest::LogCapture log;
    e.ElementProcessable::print(true);
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_EQ(log.lines().first(), "Process ------------------");
    EXPECT_TRUE(log.contains("JOB_DONE"));
    EXPECT_TRUE(log.contains("Not set"));
}

} // namespace kvt_elements_ElementProcessableTest
