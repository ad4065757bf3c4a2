#include "export/KvoExport.h"

#include "defs/ExchangeBounds.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDataStream.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "files/ZipArchive.h"
#include "io/MatrixStream.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

namespace kvt_export_KvoExportRunTest {

// The five converter calls with a stand-in program in the converter's place
// that records its arguments: the words each call passes, the result names,
// and how exit codes, crashes and a missing program come back.
inline namespace local {

// Filled in during static initialization, before any test body runs, so kvtest::dataDir() has to
// work that early.
const QString kStandIn = kvtest::dataDir() + QStringLiteral("/kvo2dwg_standin.py");

// Turns a path word of a recorded run back into the path. Base64 text with padding comes in groups
// of four characters, and the program sends it without the padding, so the "=" signs are put back
// first: "ab" travels as "YWI", three characters, and one "=" makes it "YWI=".
QString decoded(const QString &word)
{
    QByteArray bytes = word.toLatin1();
    while (bytes.size() % 4 != 0) {
        bytes.append('=');
    }
    return QString::fromUtf8(QByteArray::fromBase64(bytes));
}

class KvoExportRunTest : public ::testing::Test
{
protected:
    // Clears the variables that a test may have set, because the environment outlives the test: a
    // "hang" left in KV_STANDIN_EXIT would otherwise hold up the converter calls of the test that
    // follows.
    void SetUp() override
    {
        // The folder is made absolute because the tests compare whole paths as text.
        dir = QDir(kvtest::makeTempDir(QStringLiteral("kvoexport"))).absolutePath();
        argsFile = dir + QStringLiteral("/args.txt");
        qputenv("KV_STANDIN_ARGS", QFile::encodeName(argsFile));
        qunsetenv("KV_STANDIN_EXIT");
        qunsetenv("KV_STANDIN_KEEP");
        qunsetenv("KV_STANDIN_EXCHANGE");
        qunsetenv("KV_STANDIN_STDOUT");
        qvdefs::setKvo2DwgProgram(kStandIn);
    }
    void TearDown() override { qvdefs::setKvo2DwgProgram(QString()); }

    // The argument lists of every run so far, one list per run.
    QList<QStringList> runs() const
    {
        QFile f(argsFile);
        QList<QStringList> all;
        // With no file there was no run, and the list stays empty. Tests rely on this to show that
        // a call started nothing.
        if (f.open(QIODevice::ReadOnly)) {
            // Each run ends its line with a line feed, and skipping empty parts drops the piece
            // after the last one.
            for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // The separator is a control character, so blanks inside a word survive. Empty
                // words are kept here, unlike empty lines above: an empty layer after --cadL still
                // counts as a word.
                all << line.split(QChar(0x1f));
            }
        }
        return all;
    }

    // A layout sheet whose three values come back as words of the converter call: the layer after
    // --cadL, the unit after -u, and the projection after --cvd, where 2 gives "1" and both 0 and
    // 1 give "0". The folder D is named here but not created.
    std::shared_ptr<ElementBaseSection> section(const QString &layer, int unit, int forceProjection) const
    {
        auto s = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        s->setOutputFile(dir + QStringLiteral("/D/Layout_3.kvo"));
        s->setCadLayer(layer);
        s->setCadUnit(unit);
        s->setForceProjection(forceProjection);
        return s;
    }

    // Points "HP 0", "HP 1" and so on at x = 1, 2, ... with y = 2 and z = 3. The fourth value is
    // the homogeneous 1 that belongs to a position.
    static QList<std::shared_ptr<ElementHeightPoint>> points(int n)
    {
        QList<std::shared_ptr<ElementHeightPoint>> list;
        for (int i = 0; i < n; ++i) {
            auto p = std::dynamic_pointer_cast<ElementHeightPoint>(
                ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
            p->setName(QStringLiteral("HP %1").arg(i));
            p->setPoint3d((cv::Mat_<double>(4, 1) << 1.0 + i, 2.0, 3.0, 1.0));
            list << p;
        }
        return list;
    }

    QString dir;
    QString argsFile;
};

} // namespace

// Runs every operation once and compares the complete word list, so an added, missing or reordered
// word fails. Word order is part of the contract checked here.
TEST_F(KvoExportRunTest, WordsOfEveryOperation)
{
    const QString d = dir + QStringLiteral("/D");
    QDir().mkpath(d);
    // Uses the module's own encoder for the expected words. That is sound because
    // KvoExportBase64Test compares this encoder with an independent tool.
    const auto b = [](const QString &path) { return qvdefs::toBase64(path); };
    struct Case {
        const char *name;
        std::function<bool()> call;
        QStringList words; // "*" matches any word
    };
    // The vector group gets a section above it, since a group without one is refused before any
    // run. The section must stay alive as long as the group is used.
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
    ASSERT_TRUE(group);
    auto parent = section(QString(), 0, 0);
    parent->addChild(group);
    group->setOutputFile(d + QStringLiteral("/Vectorize_3.dwg"));
    // Unit 4 is what appears as "ft" in the vector group case below.
    group->setCadUnit(4);

    // The expected names show how the result path is built. Its suffix becomes .dxf even for a DWG
    // request or a .txt name. For sheets, DXF goes into Layout_3_results and DWG stays beside the
    // layout, and absolute paths add "_absolute". The sheet bits are turned into names joined by a
    // blank: 0x1 | 0x2 gives "layout reflectivity" in the file name and as a single -l word. The
    // unknown unit 9 falls back to "meter".
    const std::vector<Case> cases{
        {"height points, unknown unit 9, DWG",
         [&] { return qvdefs::writeHP2Teigha(d + "/points.txt", points(2), static_cast<qvdefs::UNITS>(9), 0); },
         {"--enc", "-d", "--addPoints", "-i", "*", "-o", b(d + "/points.dxf"), "-u", "meter"}},
        {"height points in millimetres, DXF",
         [&] { return qvdefs::writeHP2Teigha(d + "/points.dwg", points(1), qvdefs::UNIT_MILLIMETER, 1); },
         {"--enc", "-d", "--addPoints", "-i", "*", "-o", b(d + "/points.dxf"), "-u", "millimeter"}},
        {"layout sheet as DXF with relative paths",
         [&] { return qvdefs::writeKVO2TeighaDXFDWG(section("Layout tiles", 2, 2), 0x2, qvdefs::EXPORT_DXF, true); },
         {"--enc", "-d", "-c", "-i", b(d + "/Layout_3.kvo"), "-o",
          b(d + "/Layout_3_results/Layout_3_reflectivity.dxf"), "-u", "millimeter", "--fv", "AC14", "-p", "true",
          "-l", "reflectivity", "--cvd", "1", "--cadL", "Layout tiles"}},
        {"layout sheet as DXF with absolute paths",
         [&] { return qvdefs::writeKVO2TeighaDXFDWG(section("L", 0, 1), 0x2, qvdefs::EXPORT_DXF, false); },
         {"--enc", "-d", "-c", "-i", b(d + "/Layout_3.kvo"), "-o",
          b(d + "/Layout_3_results/Layout_3_reflectivity_absolute.dxf"), "-u", "meter", "--fv", "AC14", "-p",
          "false", "-l", "reflectivity", "--cvd", "0", "--cadL", "L"}},
        {"layout sheets as DWG: DXF beside the layout, names with blanks stay one word",
         [&] { return qvdefs::writeKVO2TeighaDXFDWG(section("", 9, 0), 0x1 | 0x2, qvdefs::EXPORT_DWG, true); },
         {"--enc", "-d", "-c", "-i", b(d + "/Layout_3.kvo"), "-o", b(d + "/Layout_3_layout reflectivity.dxf"), "-u",
          "meter", "--fv", "AC14", "-p", "true", "-l", "layout reflectivity", "--cvd", "0", "--cadL", ""}},
        {"annotations as DXF",
         [&] { return qvdefs::writeQVPAnnotations2DXFDWG(d + "/p.qvp", d + "/a.dxf", 1); },
         {"--enc", "-d", "--addAnnotation", "-i", b(d + "/p.qvp"), "-o", b(d + "/a.dxf"), "-u", "meter", "-t",
          "DXF"}},
        {"annotations as DWG",
         [&] { return qvdefs::writeQVPAnnotations2DXFDWG(d + "/p.qvp", d + "/a.dwg", 0); },
         {"--enc", "-d", "--addAnnotation", "-i", b(d + "/p.qvp"), "-o", b(d + "/a.dxf"), "-u", "meter", "-t",
          "DWG"}},
        {"annotations with format 2: no -t pair",
         [&] { return qvdefs::writeQVPAnnotations2DXFDWG(d + "/p.qvp", d + "/a.dwg", 2); },
         {"--enc", "-d", "--addAnnotation", "-i", b(d + "/p.qvp"), "-o", b(d + "/a.dxf"), "-u", "meter"}},
        {"vector group, formats 1 and 0 in one run",
         [&] { return qvdefs::writeVectorizerGroupDataTeigha(group, {1, 0}); },
         {"--enc", "-d", "--addLines", "-i", "*", "-o", b(d + "/Vectorize_3.dxf"), "-u", "ft", "-p", "true", "-t",
          "DXF", "-t", "DWG"}},
        {"reading a drawing",
         [&] {
             // The list is dropped after the call, because this case looks at the words alone.
             QList<std::shared_ptr<Element>> elements;
             return qvdefs::readDwgDxf(d + "/in put.dxf", elements);
         },
         {"--enc", "-d", "-i", b(d + "/in put.dxf"), "-o", "qvp", "--idwg", "*"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty record, so that exactly one run can be expected below.
        QFile::remove(argsFile);
        // The return value is left aside here; OnlyExitCodeZeroOfAConverterThatEndedIsSuccess and
        // the reading tests cover it.
        c.call();
        const QList<QStringList> all = runs();
        ASSERT_EQ(all.size(), 1);
        const QStringList &got = all.first();
        // Stops the test on a different count, as the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(got.size(), c.words.size()) << got.join(QLatin1Char('|')).toStdString();
        for (int i = 0; i < got.size(); ++i) {
            if (c.words[i] != QLatin1String("*")) {
                EXPECT_EQ(got[i], c.words[i]) << "word " << i;
            }
        }
        // Every data file named after -i or --idwg lies in a temporary
        // folder and is gone after the call.
        for (const QString &switchWord : {QStringLiteral("-i"), QStringLiteral("--idwg")}) {
            const int at = c.words.indexOf(switchWord);
            // "*" marks the cases where the call made the file itself. Where -i names the layout
            // or a project, the path is already compared word for word and no clean-up is
            // expected. Cases without the switch give -1 and are passed over.
            if (at >= 0 && c.words[at + 1] == QLatin1String("*")) {
                const QString path = decoded(got[at + 1]);
                EXPECT_TRUE(path.endsWith(QLatin1String(".tmp"))) << path.toStdString();
                EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
            }
        }
    }
    // A missing "DWGVersion" was stored with its default; a set one is passed.
    EXPECT_EQ(ConfigFileHandler::getInstance()->getQString(QStringLiteral("DWGVersion"), QStringLiteral("x")),
              QStringLiteral("AC14"));
    // The next call has to pick up the new value, so the version is read for each request and not
    // once per process.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("DWGVersion"), QStringLiteral("AC27"));
    QFile::remove(argsFile);
    qvdefs::writeKVO2TeighaDXFDWG(section("L", 0, 0), 0x1, qvdefs::EXPORT_DXF, true);
    ASSERT_EQ(runs().size(), 1);
    // If --fv were absent, indexOf would give -1 and word 0, "--enc", would be compared, so the
    // check fails instead of reading out of range.
    EXPECT_EQ(runs().first().value(runs().first().indexOf(QStringLiteral("--fv")) + 1), QStringLiteral("AC27"));
}

// Two requests for the same sheet go to different folders: DWG beside the layout, where a folder
// blocks the name, and DXF into Layout_3_results, where an ordinary old file lies. The first must
// switch to the "(replace)" name, the second must keep its own.
TEST_F(KvoExportRunTest, AResultThatCannotBeRemovedGetsTheReplaceName)
{
    const QString d = dir + QStringLiteral("/D");
    // A result "file" that exists and cannot be replaced: a folder with content.
    const QString held = d + QStringLiteral("/Layout_3_reflectivity.dxf");
    // Creates a folder that bears the name of the result, together with D above it.
    QDir().mkpath(held);
    // Opening for writing creates the file, and the temporary QFile closes it again at once. The
    // content keeps the folder from being removed even as an empty directory.
    QFile(held + QStringLiteral("/inside")).open(QIODevice::WriteOnly);
    // A plain old result keeps its name and stays until the converter puts
    // the new drawing in its place (the stand-in writes none).
    const QString old = d + QStringLiteral("/Layout_3_results/Layout_3_reflectivity.dxf");
    QDir().mkpath(QFileInfo(old).path());
    QFile(old).open(QIODevice::WriteOnly);

    EXPECT_TRUE(qvdefs::writeKVO2TeighaDXFDWG(section("L", 0, 0), 0x2, qvdefs::EXPORT_DWG, true));
    EXPECT_TRUE(qvdefs::writeKVO2TeighaDXFDWG(section("L", 0, 0), 0x2, qvdefs::EXPORT_DXF, true));
    const QList<QStringList> all = runs();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(decoded(all[0].value(all[0].indexOf(QStringLiteral("-o")) + 1)),
              d + QStringLiteral("/Layout_3_reflectivity(replace).dxf"));
    EXPECT_TRUE(QFileInfo(held + QStringLiteral("/inside")).exists());
    // The old file is neither renamed nor deleted in advance: the converter gets its plain name,
    // and the file is still there after a run that wrote nothing.
    EXPECT_EQ(decoded(all[1].value(all[1].indexOf(QStringLiteral("-o")) + 1)), old);
    EXPECT_TRUE(QFileInfo::exists(old));
}

// Height sheets hold no images: asked alone they need no converter run and
// are no failure; beside an image sheet they are left out of its request.
TEST_F(KvoExportRunTest, HeightSheetsAreLeftOutOfLayoutDrawings)
{
    // Capturing starts before the first call, since the message about the left-out sheet is part
    // of the result.
    kvtest::LogCapture log;
    EXPECT_TRUE(qvdefs::writeKVO2TeighaDXFDWG(section("L", 0, 0), 0x100, qvdefs::EXPORT_DXF, true));
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("The sheet elevation holds height data, not images")));
    // The mask 0x102 loses its height bit 0x100 and acts like 0x2 alone, in the -l word as well as
    // in the file name.
    EXPECT_TRUE(qvdefs::writeKVO2TeighaDXFDWG(section("L", 0, 0), 0x100 | 0x2, qvdefs::EXPORT_DXF, true));
    const QList<QStringList> all = runs();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].value(all[0].indexOf(QStringLiteral("-l")) + 1), QStringLiteral("reflectivity"));
    EXPECT_EQ(decoded(all[0].value(all[0].indexOf(QStringLiteral("-o")) + 1)),
              dir + QStringLiteral("/D/Layout_3_results/Layout_3_reflectivity.dxf"));
}

// Uses a limit of 300 ms, which the log shows as 0.3 s, so the test need not wait for the normal
// limit.
TEST_F(KvoExportRunTest, AConverterThatDoesNotEndIsStoppedAtTheTimeLimit)
{
    kvtest::LogCapture log;
    qputenv("KV_STANDIN_EXIT", "hang");
    qvdefs::setKvo2DwgTimeLimit(300);
    const bool written = qvdefs::writeHP2Teigha(dir + "/p.dxf", points(1), qvdefs::UNIT_METER, 1);
    // The limit holds for the whole process. Passing 0 brings back the default, which the last
    // check reads as 15 * 60 * 1000 = 900000 ms.
    qvdefs::setKvo2DwgTimeLimit(0);
    EXPECT_FALSE(written);
    EXPECT_TRUE(log.contains(QStringLiteral("Kvo2Dwg did not end within 0.3 s and was stopped")));
    EXPECT_EQ(qvdefs::kvo2DwgTimeLimit(), 15 * 60 * 1000);
}

// Puts four ways of ending through each of the writing calls: code 0, another code, a crash, and a
// program that cannot be started. Just the first may give true. Reading a drawing has its own
// test, AFailedReadLeavesTheListAlone.
TEST_F(KvoExportRunTest, OnlyExitCodeZeroOfAConverterThatEndedIsSuccess)
{
    struct Case {
        const char *exit;
        bool missingProgram;
        bool result;
    };
    const Case cases[] = {{"0", false, true}, {"3", false, false}, {"crash", false, false}, {"0", true, false}};
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
    auto parent = section(QString(), 0, 0);
    parent->addChild(group);
    group->setOutputFile(dir + QStringLiteral("/Vectorize_1.dwg"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.exit) + (c.missingProgram ? " missing program" : ""));
        qputenv("KV_STANDIN_EXIT", c.exit);
        // Set anew in each round. In the last row the exit value "0" has no effect, because the
        // path leads to no program.
        qvdefs::setKvo2DwgProgram(c.missingProgram ? dir + QStringLiteral("/no such converter") : kStandIn);
        EXPECT_EQ(qvdefs::writeHP2Teigha(dir + "/p.dxf", points(1), qvdefs::UNIT_METER, 1), c.result);
        EXPECT_EQ(qvdefs::writeKVO2TeighaDXFDWG(section("L", 0, 0), 0x1, qvdefs::EXPORT_DXF, true), c.result);
        EXPECT_EQ(qvdefs::writeQVPAnnotations2DXFDWG(dir + "/p.qvp", dir + "/a.dxf", 1), c.result);
        EXPECT_EQ(qvdefs::writeVectorizerGroupDataTeigha(group, {1}), c.result);
    }
    // Nothing to do: no run at all.
    QFile::remove(argsFile);
    qvdefs::setKvo2DwgProgram(kStandIn);
    qunsetenv("KV_STANDIN_EXIT");
    EXPECT_FALSE(qvdefs::writeHP2Teigha(dir + "/p.dxf", {}, qvdefs::UNIT_METER, 1));
    EXPECT_FALSE(qvdefs::writeVectorizerGroupDataTeigha(nullptr, {1}));
    // A group that exists but has no section above it is refused just like a null pointer.
    auto orphan = std::dynamic_pointer_cast<ElementVectorizerGroup>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
    EXPECT_FALSE(qvdefs::writeVectorizerGroupDataTeigha(orphan, {1}));
    EXPECT_TRUE(runs().isEmpty());
}

// The last argument is the format: 1 asks for DXF, 0 for DWG. A DWG request succeeds but is
// announced in the log as written as DXF.
TEST_F(KvoExportRunTest, DwgRequestsAreLoggedAsWrittenAsDxf)
{
    kvtest::LogCapture log;
    EXPECT_TRUE(qvdefs::writeHP2Teigha(dir + "/p.txt", points(1), qvdefs::UNIT_METER, 1));
    EXPECT_FALSE(log.contains(QStringLiteral("DWG is written as DXF")));
    EXPECT_TRUE(qvdefs::writeHP2Teigha(dir + "/p.txt", points(1), qvdefs::UNIT_METER, 0));
    // One capture covers both calls, and the check above found no such line after the first, so
    // the single line belongs to the DWG request.
    EXPECT_EQ(log.lines().filter(QStringLiteral("DWG is written as DXF")).size(), 1);
}

TEST_F(KvoExportRunTest, HeightPointDataFileHoldsThePointRecords)
{
    const QString kept = dir + QStringLiteral("/kept.tmp");
    qputenv("KV_STANDIN_KEEP", QFile::encodeName(kept));
    ASSERT_TRUE(qvdefs::writeHP2Teigha(dir + "/p.dxf", points(3), qvdefs::UNIT_METER, 1));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDataStream stream;
    openElementDataStream(stream, &f);
    QStringList names;
    // The loop runs to the end of the file because the test reads no record count from it.
    while (!stream.atEnd()) {
        ElementHeightPoint p;
        p.deserialize(stream);
        // Has to be an assertion inside the loop: a failed read might not move the stream forward,
        // and atEnd() would then never become true.
        ASSERT_EQ(stream.status(), QDataStream::Ok);
        names << p.getName();
    }
    EXPECT_EQ(names, (QStringList{"HP 0", "HP 1", "HP 2"}));
}

// Reads the data file in the order in which it is laid out: the matrix, the number of lines, the
// number of curves. With both counts at 0 nothing may follow, which the atEnd() check confirms.
TEST_F(KvoExportRunTest, VectorDataFileOfAGroupWithoutLines)
{
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
    auto parent = section(QString(), 0, 0);
    parent->addChild(group);
    group->setOutputFile(dir + QStringLiteral("/Vectorize_1.dwg"));
    cv::Mat_<double> lives = cv::Mat_<double>::eye(4, 4);
    // A pure shift by 5 along x, whose inverse is easy to see: the same matrix with -5 in that
    // place.
    lives(0, 3) = 5.0;
    group->setLivesProjM(lives);
    const QString kept = dir + QStringLiteral("/kept.tmp");
    qputenv("KV_STANDIN_KEEP", QFile::encodeName(kept));
    ASSERT_TRUE(qvdefs::writeVectorizerGroupDataTeigha(group, {1}));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDataStream stream;
    openElementDataStream(stream, &f);
    cv::Mat m;
    qint32 lines = -1;
    qint32 curves = -1;
    stream >> m >> lines >> curves;
    // Checked before the counts, because QDataStream sets an integer to 0 when it cannot read it,
    // and that would look like the expected value.
    ASSERT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_TRUE(stream.atEnd());
    ASSERT_EQ(m.size(), cv::Size(4, 4));
    EXPECT_EQ(m.at<double>(0, 3), -5.0); // the inverse of the group's matrix
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(curves, 0);
}

// The program hands paths over as Base64 without padding; the result equals
// the base64 tool's output with the "=" removed.
TEST(KvoExportBase64Test, EqualsTheBase64ToolWithoutPadding)
{
    // The texts cover both padding lengths. "0123456789" has 10 bytes, one more than three full
    // groups, and loses "=="; "ab" loses a single "=". The umlauts and the euro sign show that the
    // UTF-8 bytes are encoded.
    for (const QString &text : {QStringLiteral("/a/b/c.dwg"), QStringLiteral("äöü/€ x.dxf"),
                                QStringLiteral("0123456789"), QStringLiteral("ab")}) {
        QProcess p;
        // -w0 turns off the tool's line wrapping, which would put line feeds into long results.
        p.start(QStringLiteral("base64"), {QStringLiteral("-w0")});
        ASSERT_TRUE(p.waitForStarted());
        p.write(text.toUtf8());
        // The tool reads until its input ends. Without closing the channel it would go on waiting
        // and waitForFinished() would run into its timeout.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished());
        QString expected = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        while (expected.endsWith(QLatin1Char('='))) {
            expected.chop(1);
        }
        EXPECT_EQ(qvdefs::toBase64(text), expected) << text.toStdString();
    }
}

inline namespace local {

// Element records as the converter writes them into its exchange file.
QByteArray records(const QList<std::shared_ptr<Element>> &elements)
{
    // The stream writes through the buffer into this array. The results of several calls can be
    // joined into one longer run of records, which the exchange file test does.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream;
    openElementDataStream(stream, &buffer);
    for (const auto &e : elements) {
        e->serialize(stream);
    }
    return bytes;
}

// Returned as the base type so that points and lines fit into the same list for records().
std::shared_ptr<Element> heightPoint(const QString &name)
{
    auto p = std::dynamic_pointer_cast<ElementHeightPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
    p->setName(name);
    p->setPoint3d((cv::Mat_<double>(4, 1) << 1.0, 2.0, 3.0, 1.0));
    return p;
}

// The element's name is "L" for any layer, so the name list of the exchange test shows "L" while
// the layer is checked separately. The line has two points, (0, 0, 0) and (1, 0, 0), with the ids
// 1 and 2.
std::shared_ptr<Element> vecLine(const QString &layer)
{
    auto line = ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECLINE);
    line->setName(QStringLiteral("L"));
    line->setCadLayer(layer);
    for (int i = 0; i < 2; ++i) {
        auto point = std::dynamic_pointer_cast<ElementVecPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECPOINT));
        point->setId(i + 1);
        point->setPosition((cv::Mat_<double>(4, 1) << double(i), 0.0, 0.0, 1.0));
        line->addChild(point);
    }
    return line;
}

} // namespace

TEST_F(KvoExportRunTest, ExchangeFileIsReadUpToTheFirstBadRecord)
{
    const QByteArray good = records({heightPoint("A"), vecLine("Walls"), heightPoint("B")});
    // A record whose type code no factory knows, followed by a good one.
    auto alien = ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT);
    // An ordinary point with a changed type, so just the type code in its record is foreign.
    alien->setType(987654);
    // The good record "C" behind it must not show up: reading ends at the unknown code and does
    // not start again further on.
    const QByteArray unknown = records({alien}) + records({heightPoint("C")});
    const QByteArray lineRecord = records({vecLine("Cut")});
    struct Case {
        const char *name;
        QByteArray bytes;
        QString announced;
        QStringList names; // names of the elements read, in order
        bool result;
        bool mismatchLogged;
        qint64 sizeTo = 0; // when larger: the file grown to it (with zeros)
    };
    // The announced count is compared with what was read: "Elements: 5" against three elements
    // gives true together with the mismatch message. Three bytes of a first record give no element
    // at all, which is a failure without that message.
    const std::vector<Case> cases{
        {"three good records", good, "Elements: 3", {"A", "L", "B"}, true, false},
        {"an unknown type code stops the reading", good + unknown, "Elements: 5", {"A", "L", "B"}, true, true},
        {"a truncated record is dropped", good + lineRecord.left(lineRecord.size() - 9), "Elements: 4",
         {"A", "L", "B"}, true, true},
        {"a first record cut inside its name", good.left(3), "Elements: 1", {}, false, false},
        {"an empty exchange file", QByteArray(), "Elements: 0", {}, false, false},
        // The converter never writes more: such a file is refused before a
        // record of it is read.
        {"a file beyond the bound", good, "Elements: 3", {}, false, false, qvdefs::Kvo2DwgExchangeMaxBytes + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString exchange = dir + QStringLiteral("/exchange.bin");
        QFile f(exchange);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Applies to the last case alone, since sizeTo is 0 in the others. The growth must happen
        // while the file is still open.
        if (c.sizeTo > f.size()) {
            ASSERT_TRUE(f.resize(c.sizeTo));
        }
        f.close();
        qputenv("KV_STANDIN_EXCHANGE", QFile::encodeName(exchange));
        qputenv("KV_STANDIN_STDOUT", c.announced.toUtf8());
        kvtest::LogCapture log;
        QList<std::shared_ptr<Element>> elements;
        EXPECT_EQ(qvdefs::readDwgDxf(dir + QStringLiteral("/d.dxf"), elements), c.result);
        QStringList names;
        for (const auto &e : elements) {
            names << e->getName();
        }
        EXPECT_EQ(names, c.names);
        // Looks inside the elements when three were read: the order of types, the layer, and the
        // two points that hang below the line.
        if (elements.size() == 3) {
            EXPECT_EQ(elements[0]->getType(), qvdefs::TYPE_HEIGHTPOINT);
            EXPECT_EQ(elements[1]->getType(), qvdefs::TYPE_VECLINE);
            EXPECT_EQ(elements[1]->getCadLayer(), QStringLiteral("Walls"));
            EXPECT_EQ(elements[1]->getChildren(qvdefs::TYPE_VECPOINT).size(), 2);
        }
        EXPECT_EQ(log.contains(QStringLiteral("We didn't deserialize all read elems")), c.mismatchLogged);
        // A failure has to leave one of these two messages, and a success neither of them.
        EXPECT_EQ(log.contains(QStringLiteral("Import failed")) || log.contains(QStringLiteral("failed: the exchange file")),
                  !c.result);
        // In the cases without sizeTo this searches for "holds 0 bytes, ..." and expects not to
        // find it.
        EXPECT_EQ(log.contains(QStringLiteral("holds %1 bytes, more than %2")
                                   .arg(c.sizeTo)
                                   .arg(qvdefs::Kvo2DwgExchangeMaxBytes)),
                  c.sizeTo > 0)
            << log.text().toStdString();
    }
}

TEST_F(KvoExportRunTest, AFailedReadLeavesTheListAlone)
{
    // Covers an ordinary error code and a crash. In both, the caller's list must stay empty and
    // the log must name the failed import.
    for (const char *exit : {"1", "crash"}) {
        SCOPED_TRACE(exit);
        qputenv("KV_STANDIN_EXIT", exit);
        kvtest::LogCapture log;
        QList<std::shared_ptr<Element>> elements;
        EXPECT_FALSE(qvdefs::readDwgDxf(dir + QStringLiteral("/d.dxf"), elements));
        EXPECT_TRUE(elements.isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Import failed")));
    }
}

} // namespace kvt_export_KvoExportRunTest
