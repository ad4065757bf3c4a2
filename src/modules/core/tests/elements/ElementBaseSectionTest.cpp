/*
 * Tests a section's life outside the box edits: its defaults from the configuration, cloning,
 * printing, the layout path and the removal of its result files. The configuration is shared by
 * the process, so tests that change it go through guards that put old values back, and the test of
 * an empty configuration runs in a child process of the same program. The removal tests build a
 * small project tree in a temporary folder and compare complete listings from before and after,
 * which catches a file too many as well as one too few.
 */
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>

namespace kvt_elements_ElementBaseSectionTest {

namespace {

std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

// Sets configuration texts for one test and puts the old ones back.
class ConfigTexts
{
public:
    // Runs on leaving the scope, also when a failed ASSERT returns early, so later tests find the
    // old texts.
    ~ConfigTexts()
    {
        for (auto it = m_old.cbegin(); it != m_old.cend(); ++it) {
            config()->setQString(it.key(), it.value());
        }
    }
    void set(const QString &key, const QString &value)
    {
        // Saves the text the first time a key is set and not again; otherwise a second call would
        // store the test's own value as the old one.
        if (!m_old.contains(key)) {
            // A key that is not set reads as the empty default, and that is what gets put back.
            m_old.insert(key, config()->getQString(key, QString()));
        }
        config()->setQString(key, value);
    }

private:
    QMap<QString, QString> m_old;
};

class ConfigDoubles
{
public:
    // Numbers and switches are kept in separate maps because each kind has to go back through its
    // own setter.
    ~ConfigDoubles()
    {
        for (auto it = m_old.cbegin(); it != m_old.cend(); ++it) {
            config()->setDouble(it.key(), it.value());
        }
        for (auto it = m_oldBools.cbegin(); it != m_oldBools.cend(); ++it) {
            config()->setBool(it.key(), it.value());
        }
    }
    void set(const QString &key, double value)
    {
        if (!m_old.contains(key)) {
            // A missing number is remembered as 0.0, and a missing switch below as false.
            m_old.insert(key, config()->getDouble(key, 0.0));
        }
        config()->setDouble(key, value);
    }
    void setBool(const QString &key, bool value)
    {
        if (!m_oldBools.contains(key)) {
            m_oldBools.insert(key, config()->getBool(key, false));
        }
        config()->setBool(key, value);
    }

private:
    QMap<QString, double> m_old;
    QMap<QString, bool> m_oldBools;
};

// Makes the section through the factory, as type 1008. The result is null if the factory delivers
// some other class, which the child test checks before using it.
std::shared_ptr<ElementBaseSection> newSection()
{
    return std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
}

cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// Lists a folder's content recursively as paths relative to it. Entries are sorted by name and a
// folder comes before its content, so two listings of an unchanged tree are equal as lists.
QStringList listing(const QString &dir)
{
    QStringList out;
    QDir root(dir);
    // Held in a std::function so that the lambda can call itself by name.
    std::function<void(const QString &)> walk = [&](const QString &rel) {
        const QDir d(root.filePath(rel));
        for (const QFileInfo &e : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                  QDir::Name)) {
            const QString name = rel.isEmpty() ? e.fileName() : rel + "/" + e.fileName();
            out << name;
            // A link to a folder is listed but not entered, which keeps the walk inside the tree
            // and free of cycles.
            if (e.isDir() && !e.isSymLink()) {
                walk(name);
            }
        }
    };
    walk(QString());
    return out;
}

// Creates a one-byte file along with its missing parent folders. The ASSERT leaves just this
// helper; the calling test is marked as failed but goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

// Keys a new section reads, each stored with its default afterwards.
const char *const kReadKeys[] = {
    "Section_BackGroundColor", "TilePixel",     "TileResolution", "ScanRange",      "ImageType",
    "DXFUnit",                 "ForceProjection", "IntensityMixing", "ColorMixing",  "IndexedMixing",
    "Section_Amplifying",      "Section_Delta", "Section_PDF",    "WriteDXF",       "WriteDWG",
    "WriteCollada",            "WriteXFile",    "WriteKMZ",       "Write3DS",       "PDF-Paperformat",
    "PDF-PaperDPI",            "PDF-Background", "Web-logo"};

} // namespace

// Run in a child process by the test below, whose configuration starts empty.
TEST(ElementBaseSectionTest, DISABLED_NewElementWithEmptyConfigurationChild)
{
    const QString folder = QuarvindApplication::viewerDataPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // The inner scope closes the file, so its content is written out before config() is called
        // below.
        QFile f(folder + "config.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE KVOConfigFile>\n<KVO version=\"4\"/>\n");
    }
    // Precondition: none of the keys may be present yet, or the values checked below could be
    // stored settings instead of defaults.
    const QString before = config()->toXmlString();
    for (const char *key : kReadKeys) {
        ASSERT_FALSE(before.contains(QString("<%1 ").arg(key))) << key;
    }

    const std::shared_ptr<ElementBaseSection> s = newSection();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getBackground(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(s->getImgTileSize(), 5.0);
    EXPECT_EQ(s->getRangeMax(), 50.0);
    EXPECT_EQ(s->getImgExt(), 0);
    EXPECT_EQ(s->getCadUnit(), 0);
    EXPECT_EQ(s->getForceProjection(), 0);
    EXPECT_EQ(s->getMixRefl(), 0.0);
    EXPECT_EQ(s->getMixColor(), 0.0);
    EXPECT_EQ(s->getMixShading(), 0.0);
    EXPECT_EQ(s->getMixIndex(), 0.0);
    EXPECT_EQ(s->getAmplifying(), 0.0);
    EXPECT_EQ(s->getTileRes(), 0.0);
    EXPECT_EQ(s->getElevationModel(), 2);
    EXPECT_EQ(s->getHalfDepth(), 0.0625);
    // 257 is 1 + 256, two sheet kinds; the print test below shows them as "layout elevation".
    EXPECT_EQ(s->getSheetTypes(), 257u);
    EXPECT_EQ(s->getExportTypes(), QList<int>({0, 1, 2}));
    for (int off : {3, 7, 13, 15}) {
        EXPECT_FALSE(s->isExportType(off)) << off;
    }
    EXPECT_EQ(s->getPaperFormat(), 4);
    EXPECT_EQ(s->getDpi(), 150);
    // The section and its PDF base each have a background, so the base has to be named to reach
    // the second one.
    EXPECT_EQ(s->ElementPDFAdapter::getBackground(), QColor(Qt::white));
    EXPECT_TRUE(s->getLogo().isEmpty());
    EXPECT_EQ(s->getDateFrom(), QDate::currentDate());
    EXPECT_TRUE(s->isScaler());
    EXPECT_FALSE(s->isGrid());
    EXPECT_EQ(s->getBaseShift(), 0.0);
    EXPECT_FALSE(s->isDiscrete());
    EXPECT_TRUE(s->isDynamic());
    EXPECT_EQ(s->getFlags(), 1014);
    EXPECT_EQ(s->getProjection(), 0);
    EXPECT_EQ(s->getIconPath(), "Normal/Section.svg");
    EXPECT_EQ(s->getCadLayer(), "QuarvindSection");

    const QString after = config()->toXmlString();
    for (const char *key : kReadKeys) {
        // Reading a missing key stores its default. The element may be written with attributes or
        // without, hence the two patterns.
        EXPECT_TRUE(after.contains(QString("<%1 ").arg(key)) || after.contains(QString("<%1>").arg(key))) << key;
    }
    // The fallbacks passed here, -1 and "?", differ from the expected values, so a match proves
    // that the value really is in the configuration.
    EXPECT_EQ(config()->getDouble("ScanRange", -1), 50.0);
    EXPECT_EQ(config()->getQString("ForceProjection", "?"), "none");
    EXPECT_EQ(config()->getQString("PDF-Paperformat", "?"), "A4");
    EXPECT_EQ(config()->getLong("TilePixel", -1), 1000);
}

// Starts this test program again with nothing but the child test selected. A fresh process is
// needed because the configuration instance here may already hold the keys. The filter repeats the
// child's full name, so renaming that test means changing the text here too.
TEST(ElementBaseSectionTest, NewElementWithEmptyConfiguration)
{
    QProcess child;
    // Error output is merged in, so a failure message shows what the child printed on either
    // channel.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=ElementBaseSectionTest.DISABLED_NewElementWithEmptyConfigurationChild"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code can be 0 as well when the filter matches no test, so the report of one passed
    // test is checked too.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(ElementBaseSectionTest, ConfiguredMixingAndDeltaSetSheetKinds)
{
    // The kinds are bits on top of the basic 257: an intensity share adds 2, a colour share 4 and
    // delta 8. Intensity 0.5 with delta gives 257 + 2 + 8 = 267. A negative share adds no bit,
    // although the section keeps the value as configured.
    struct Case {
        double intensity;
        double color;
        bool delta;
        quint64 kinds;
    };
    const Case cases[] = {{0.5, 0.0, false, 259}, {0.5, 0.0, true, 267}, {0.0, 0.25, false, 261},
                          {0.0, 0.0, true, 265},  {-1.0, 0.0, false, 257}};
    for (const Case &c : cases) {
        // Declared inside the loop, so the old settings are back before the next case reads and
        // saves them.
        ConfigDoubles settings;
        settings.set("IntensityMixing", c.intensity);
        settings.set("ColorMixing", c.color);
        settings.set("IndexedMixing", 0.75); // never a sheet kind by itself
        settings.setBool("Section_Delta", c.delta);
        ElementBaseSection s;
        EXPECT_EQ(s.getSheetTypes(), c.kinds) << c.intensity << " " << c.color << " " << c.delta;
        EXPECT_EQ(s.getMixRefl(), c.intensity);
        EXPECT_EQ(s.getMixIndex(), 0.75);
    }
}

TEST(ElementBaseSectionTest, UnknownConfiguredNamesReadAsTheKeysDefault)
{
    // The names stand in the configuration as text and the section holds an index. "B5" is not a
    // known paper and gives 4, the index of the default "A4". "a4" gives 4 as well, so case does
    // not matter there. "Planar" is no known projection and falls back to 0, which is "none",
    // while "planarorigin" and "projectiveplanar" are known as 2 and 3.
    struct Case {
        const char *force;
        const char *paper;
        int forceIndex;
        int paperIndex;
    };
    const Case cases[] = {{"Planar", "B5", 0, 4}, {"planarorigin", "A0", 2, 0}, {"", "Letter", 0, 6},
                          {"projectiveplanar", "a4", 3, 4}};
    for (const Case &c : cases) {
        ConfigTexts texts;
        texts.set("ForceProjection", c.force);
        texts.set("PDF-Paperformat", c.paper);
        ElementBaseSection s;
        EXPECT_EQ(s.getForceProjection(), c.forceIndex) << c.force;
        EXPECT_EQ(s.getPaperFormat(), c.paperIndex) << c.paper;
        // Every writer and log that names the index finds a name.
        QDomDocument doc;
        EXPECT_FALSE(s.toDomElement(doc, "/tmp/x.kvo").firstChildElement("Export").attribute("extra").isEmpty());
    }
}

TEST(ElementBaseSectionTest, CloneCopiesHandlesDeeplyAndKeepsTargetsOwnSettings)
{
    const auto source = newSection();
    const auto target = newSection();
    // An id outside the usual 2 to 7, to show that cloning goes by the handles present and not by
    // a fixed set.
    source->handles.insert(9, cv::Mat(pt(7, 8, 9)));
    source->setLayoutPath("/p/a.kvo");
    source->setBackground(QColor(1, 2, 3, 4));
    source->setMixRefl(0.1);
    source->setMixColor(0.2);
    source->setMixIndex(0.3);
    source->setMixShading(0.4);
    source->setTileRes(0.01);
    source->setImgTileSize(10);
    source->setAmplifying(2);
    source->setImgExt(2);
    source->setElevationModel(4);
    source->setProjectM(cv::Mat_<double>::eye(4, 4) * 2);
    source->setStandardView(true);
    source->setStretch(true);
    source->setHalfDepth(1.5);
    source->setBaseShift(0.5);
    source->setColorRamp("ramp");
    source->setTitle("Title");
    source->setPdfFilePath("/p/a.pdf");
    source->ElementPDFAdapter::setBackground(QColor(Qt::red));
    source->setOutputFile("/p/a.kvo");
    // The source has no handle 42. It must survive the clone, since the source's handles are
    // merged into the target's map and do not replace it.
    target->handles.insert(42, cv::Mat(pt(1, 1, 1)));

    source->clone(target);
    for (int id : {2, 3, 4, 5, 6, 7, 9}) {
        ASSERT_TRUE(target->handles.contains(id));
        EXPECT_EQ(cv::norm(target->handles[id], source->handles[id], cv::NORM_INF), 0.0);
        // Equal values in different memory: the numbers were copied and not just the matrix
        // header.
        EXPECT_NE(target->handles[id].data, source->handles[id].data) << "deep copy of " << id;
    }
    EXPECT_TRUE(target->handles.contains(42));
    // Writes through the target's matrix; with shared data the source's 1.0 would turn into 100.
    target->handles[2].at<double>(0) = 100;
    EXPECT_EQ(source->handles[2].at<double>(0), 1.0);

    EXPECT_EQ(target->getLayoutPath(), "/p/a.kvo");
    EXPECT_EQ(target->getBackground(), QColor(1, 2, 3, 4));
    EXPECT_EQ(target->getMixRefl(), 0.1);
    EXPECT_EQ(target->getMixColor(), 0.2);
    EXPECT_EQ(target->getMixIndex(), 0.3);
    EXPECT_EQ(target->getTileRes(), 0.01);
    EXPECT_EQ(target->getImgTileSize(), 10.0);
    EXPECT_EQ(target->getAmplifying(), 2.0);
    EXPECT_EQ(target->getImgExt(), 2);
    EXPECT_EQ(target->getElevationModel(), 4);
    EXPECT_EQ(target->getProjectM()(0, 0), 2.0);
    EXPECT_NE(target->getProjectM().data, source->getProjectM().data);
    EXPECT_EQ(target->getBaseShift(), 0.5);
    EXPECT_EQ(target->getColorRamp(), "ramp");
    EXPECT_EQ(target->getTitle(), "Title");
    EXPECT_EQ(target->getPdfFilePath(), "/p/a.pdf");
    EXPECT_EQ(target->ElementPDFAdapter::getBackground(), QColor(Qt::red));
    EXPECT_EQ(target->getOutputFile(), "/p/a.kvo");
    // Not copied: the target keeps its own.
    EXPECT_EQ(target->getMixShading(), 0.0);
    EXPECT_FALSE(target->isStandardView());
    EXPECT_FALSE(target->isStretch());
    EXPECT_EQ(target->getHalfDepth(), 0.0625);
}

namespace {

// Another class with some of the section's bases.
class JobOnly : public Element, public ElementProcessable
{
public:
    // Runs the clone of both bases, so a job element passes on its processing data along with the
    // element data.
    void clone(std::shared_ptr<Element> target) override
    {
        Element::clone(target);
        ElementProcessable::clone(target);
    }
};

class ReportOnly : public Element, public ElementPDFAdapter
{
public:
    void clone(std::shared_ptr<Element> target) override
    {
        Element::clone(target);
        ElementPDFAdapter::clone(target);
    }
    // Prints the element part alone; the PDF base adds nothing to it in this class.
    void print(bool full) override { Element::print(full); }
};

} // namespace

// A section cloned into a class that shares just some of its bases fills those parts and skips the
// rest. Both targets have a handles map through their bases, yet it stays empty: the box belongs
// to the section's own part of the copy.
TEST(ElementBaseSectionTest, CloneIntoAnotherClassCopiesOnlyItsBases)
{
    const auto source = newSection();
    source->setName("S");
    source->setOutputFile("/p/a.kvo");
    source->setTitle("Report");
    source->setDpi(600);

    auto job = std::make_shared<JobOnly>();
    source->clone(job);
    EXPECT_EQ(job->getName(), "S");
    EXPECT_EQ(job->getOutputFile(), "/p/a.kvo");
    EXPECT_EQ(job->getSheetTypes(), source->getSheetTypes());
    EXPECT_TRUE(job->handles.isEmpty());

    auto report = std::make_shared<ReportOnly>();
    source->clone(report);
    EXPECT_EQ(report->getTitle(), "Report");
    EXPECT_EQ(report->getDpi(), 600);
    EXPECT_TRUE(report->handles.isEmpty());
}

TEST(ElementBaseSectionTest, PrintRefreshesTheCachedFrame)
{
    const auto s = newSection();
    s->setProjection(1);
    s->getBoxCorners(); // fills the cache
    const cv::Mat_<double> cached = s->getProjectM().clone();
    // Writes the handles directly. The box now centres on (10, 5, 0), which the frame cached above
    // does not reflect until print computes it again.
    s->handles[2] = cv::Mat(pt(11, 5, 0));
    s->handles[3] = cv::Mat(pt(9, 5, 0));
    EXPECT_EQ(cv::norm(s->getProjectM(), cached, cv::NORM_INF), 0.0) << "edits keep the cache";

    kvtest::LogCapture log;
    s->print(false);
    // value() yields an empty string for a missing line, so a short log fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(log.lines().value(0), "Element Type: Section");
    EXPECT_EQ(log.lines().value(1), "BaseSection ------------------");
    EXPECT_TRUE(log.lines().contains("SheetTypes: layout elevation"));
    EXPECT_TRUE(log.lines().contains("DXF: true"));
    EXPECT_TRUE(log.contains("PO_X   : [ 11 5 0 1  ]")) << log.text().toStdString();
    EXPECT_TRUE(log.lines().contains("->ProjectType: back"));
    // After printing, the cached frame equals a freshly computed one; the next check makes sure
    // that this is not just the old frame again.
    EXPECT_EQ(cv::norm(s->getProjectM(), s->getBoxProjectionM(), cv::NORM_INF), 0.0);
    EXPECT_NE(cv::norm(s->getProjectM(), cached, cv::NORM_INF), 0.0);

    // The full print puts the element's data first and includes the sections of the delta and PDF
    // parts, where the short one opens with the type line.
    kvtest::LogCapture full;
    s->print(true);
    EXPECT_EQ(full.lines().value(0), "Element ------------------");
    EXPECT_TRUE(full.lines().contains("Delta Adapter ------------------"));
    EXPECT_TRUE(full.lines().contains("PDF Adapter ------------------"));
}

TEST(ElementBaseSectionTest, LayoutPathFallsBackToTheOwnLayoutFile)
{
    ElementBaseSection s;
    EXPECT_TRUE(s.getLayoutPath().isEmpty());
    // Without a layout path of its own, the section uses its output file, provided that the name
    // ends in the layout suffix. ".KVO" in the middle of "Section_1.KVO.pdf" does not count, so
    // the path is empty there. A path that was set explicitly wins over both.
    s.setOutputFile("/p/Section_1.kvo");
    EXPECT_EQ(s.getLayoutPath(), "/p/Section_1.kvo");
    s.setOutputFile("/p/Section_1.KVO.pdf");
    EXPECT_TRUE(s.getLayoutPath().isEmpty());
    s.setLayoutPath("/q/other.kvo");
    EXPECT_EQ(s.getLayoutPath(), "/q/other.kvo");
}

TEST(ElementBaseSectionTest, CleanProcessedRemovesExactlyTheLayoutsFilesAndThePdf)
{
    const QString root = kvtest::makeTempDir("clean");
    const QString ortho = root + "/Site_Results/Orthophotos";
    const QStringList mine = {"Layout_1.kvo", "Layout_1_layout.png", "Layout_1_delta.tif",
                              "Layout_1_results/t/0.png", "Layout_1_info/a.txt"};
    // Near misses that must survive. "Layout_10" and "Layout_1x" begin with the same characters,
    // so a plain prefix match would delete them. "Layout_1.txt" has the right base name, but it is
    // neither the layout file nor one whose name goes on with an underscore.
    const QStringList others = {"Layout_10.kvo", "Layout_10_layout.png", "Layout_1x_color.png",
                                "Layout_1.txt", "Other_results/0.png"};
    for (const QString &f : mine + others) {
        touch(ortho + "/" + f);
    }
    // The PDF lies in another folder than the layout but under the same project, so it may be
    // removed. Keep.pdf beside it must stay.
    touch(root + "/Site_Results/Documentation/Layout_1.pdf");
    touch(root + "/Site_Results/Documentation/Keep.pdf");
    const QStringList before = listing(root);

    const auto s = newSection();
    s->setOutputFile(ortho + "/Layout_1.kvo");
    s->setPdfFilePath(root + "/Site_Results/Documentation/Layout_1.pdf");
    ASSERT_TRUE(s->cleanProcessed());
    const QStringList after = listing(root);
    // Starts from the full listing and takes out what should be gone, so the final comparison
    // covers the remaining files and folders too.
    QStringList expected = before;
    for (const char *gone :
         {"Site_Results/Orthophotos/Layout_1.kvo", "Site_Results/Orthophotos/Layout_1_layout.png",
          "Site_Results/Orthophotos/Layout_1_delta.tif", "Site_Results/Orthophotos/Layout_1_results",
          "Site_Results/Orthophotos/Layout_1_results/t", "Site_Results/Orthophotos/Layout_1_results/t/0.png",
          "Site_Results/Orthophotos/Layout_1_info", "Site_Results/Orthophotos/Layout_1_info/a.txt",
          "Site_Results/Documentation/Layout_1.pdf"}) {
        // removeOne returns false for a path that was not there, which catches a typing error in
        // the list above.
        EXPECT_TRUE(expected.removeOne(QString::fromLatin1(gone))) << gone;
    }
    EXPECT_EQ(after, expected);
    // Nothing left to remove is no failure.
    EXPECT_TRUE(s->cleanProcessed());
}

TEST(ElementBaseSectionTest, CleanProcessedWithEmptyPathsTouchesNothing)
{
    const QString root = kvtest::makeTempDir("clean");
    touch(root + "/a.kvo");
    // Neither an output file nor a PDF path is set. An empty path must not be taken for the
    // current folder or for a pattern that matches everything.
    ElementBaseSection s;
    kvtest::LogCapture log;
    EXPECT_TRUE(s.cleanProcessed());
    EXPECT_EQ(listing(root), QStringList{"a.kvo"});
}

TEST(ElementBaseSectionTest, CleanProcessedRefusesAPdfOutsideTheProject)
{
    const QString root = kvtest::makeTempDir("clean");
    const QString outside = kvtest::makeTempDir("elsewhere");
    touch(root + "/Site_Results/Orthophotos/Layout_1.kvo");
    touch(root + "/Site_Results/Orthophotos/Layout_1_layout.png");
    touch(outside + "/victim.pdf");
    const QStringList before = listing(root);

    ElementBaseSection s;
    s.setOutputFile(root + "/Site_Results/Orthophotos/Layout_1.kvo");
    s.setPdfFilePath(outside + "/victim.pdf");
    kvtest::LogCapture log;
    // The PDF path is checked before anything is deleted. The call fails as a whole, so the layout
    // and its image are still there as well, which the listing below confirms.
    EXPECT_FALSE(s.cleanProcessed());
    EXPECT_TRUE(log.contains("outside the project")) << log.text().toStdString();
    EXPECT_TRUE(QFile::exists(outside + "/victim.pdf"));
    EXPECT_EQ(listing(root), before);

    // Without an output file there is no project to confine a PDF to.
    ElementBaseSection lone;
    lone.setPdfFilePath(outside + "/victim.pdf");
    // Where the confinement cannot be checked, the PDF is refused and not deleted.
    EXPECT_FALSE(lone.cleanProcessed());
    EXPECT_TRUE(QFile::exists(outside + "/victim.pdf"));
}

} // namespace kvt_elements_ElementBaseSectionTest
