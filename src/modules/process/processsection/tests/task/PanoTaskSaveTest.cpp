/*
 * Runs PanoTask's saving code and SaveImgRunnable on small synthetic images and scans, then checks
 * the files they leave on disk with outside tools, ImageMagick for pictures and xmllint for the
 * index, so that a fault shared by writer and reader cannot hide. The image tests go through
 * TestTask, which can refuse writes and keeps the size of each attempt, so retries can be compared
 * step by step. The index tests build a project in a temporary folder, let updateZRDxEntry change
 * the index in memory, save it to a second file and query that file. One hook is shared by the
 * whole process and has to be cleared after use.
 */
#include "task/PanoTask.h"
#include "task/SaveImgRunnable.h"

#include "task/PanoTestScans.h"

#include "LogCapture.h"
#include "defs/SheetTypes.h"
#include "index/ZRDx.h"
#include "parallel/CodingTasks.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <system_error>

namespace kvt_task_PanoTaskSaveTest {

namespace {

using panotest::TestTask;

// These values serve in two ways: as keys of the view maps given to savePano, and combined with |
// as the render types of a scan.
constexpr quint64 kRefl = qvdefs::SHEET_PANOREFLECTION, kColor = qvdefs::SHEET_PANOCOLOR,
                  kPoints = qvdefs::SHEET_PANOPOINTS;

// "WIDTHxHEIGHT" of an image file as ImageMagick reads it.
QString identify(const QString &path)
{
    return panotest::run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"), path});
}

// The xpath result of the index file as xmllint finds it.
QString xpath(const QString &file, const QString &expression)
{
    return panotest::run(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
}

// Several xpath values of the file with one xmllint run.
QStringList xpaths(const QString &file, const QStringList &expressions)
{
    // Joins the expressions into one concat call, so that a and b come back as "A|B|". No value
    // may contain the separator itself, and the list must not be empty, or the call starts with a
    // comma and is no valid XPath.
    QString all = QStringLiteral("concat(");
    for (int i = 0; i < expressions.size(); ++i) {
        all += (i ? QStringLiteral(",'|',") : QString()) + expressions.at(i);
    }
    // The closing separator gives concat the second argument it needs even for a single
    // expression. It also leaves one surplus piece after the split, which is dropped below; empty
    // values in between keep their place, so positions match the expressions.
    all += QStringLiteral(",'|')");
    QStringList values = xpath(file, all).split(QLatin1Char('|'));
    values.removeLast();
    return values;
}

} // namespace

// A refused write is tried again at half the size until the image is 1024
// columns wide or narrower; the result says whether a write succeeded.
TEST(PanoTaskSaveTest, RefusedWritesAreRetriedAtHalfSize)
{
    struct Case {
        cv::Size size;
        int refuseAbove; // -1: every write refused
        // In order of writing. When a write succeeds it is the last of these, so the file must
        // have that size. Halving is integer division: 2049 gives 1024, where the retries end, and
        // 8001x41 gives 4000x20.
        QList<cv::Size> attempts;
        bool saved;
    } cases[] = {
        {{8000, 40}, 1000, {{8000, 40}, {4000, 20}, {2000, 10}, {1000, 5}}, true},
        {{8000, 40}, -1, {{8000, 40}, {4000, 20}, {2000, 10}, {1000, 5}}, false},
        {{2049, 40}, -1, {{2049, 40}, {1024, 20}}, false},
        {{8001, 41}, 4000, {{8001, 41}, {4000, 20}}, true},
        {{1500, 40}, 0, {{1500, 40}}, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.size << " refuse above " << k.refuseAbove);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/pano.png");
        TestTask task;
        task.refuseAll = k.refuseAbove < 0;
        // Turns -1 into 0, which sets no limit, as the 1500 column case shows by being saved at
        // once; for -1 refuseAll alone does the refusing.
        task.refuseAbove = std::max(0, k.refuseAbove);
        QMap<quint64, cv::Mat> views{{kColor, cv::Mat(k.size, CV_8UC3, cv::Scalar(10, 200, 30))}};
        EXPECT_EQ(task.savePano(file, views), k.saved);
        EXPECT_EQ(task.attempts, k.attempts);
        if (k.saved) {
            const cv::Size last = k.attempts.last();
            EXPECT_EQ(identify(file), QStringLiteral("%1x%2").arg(last.width).arg(last.height));
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
}

TEST(PanoTaskSaveTest, SavesColourElseReflectance)
{
    QTemporaryDir dir;
    TestTask task;
    const cv::Mat grey(20, 40, CV_8UC1, cv::Scalar(77));
    // The colour key is present but its image is empty, so looking for the key alone would pick an
    // image that cannot be written.
    QMap<quint64, cv::Mat> views{{kColor, cv::Mat()}, {kRefl, grey}};
    const QString file = dir.path() + QStringLiteral("/refl.png");
    EXPECT_TRUE(task.savePano(file, views));
    EXPECT_EQ(identify(file), QStringLiteral("40x20"));

    // A cropped panorama is a region of a larger image.
    const cv::Mat wide(20, 60, CV_8UC1, cv::Scalar(5));
    // The region shares the rows of the larger image, so its rows start 60 bytes apart though only
    // 50 are its own. A writer that took the pixels as one continuous block would shear the
    // picture.
    QMap<quint64, cv::Mat> cropped{{kRefl, wide(cv::Rect(0, 0, 50, 20))}};
    EXPECT_TRUE(task.savePano(dir.path() + QStringLiteral("/crop.png"), cropped));
    EXPECT_EQ(identify(dir.path() + QStringLiteral("/crop.png")), QStringLiteral("50x20"));

    // Nothing to write: false, and no file.
    QMap<quint64, cv::Mat> none{{kPoints, cv::Mat(2, 2, CV_64FC3)}};
    EXPECT_FALSE(task.savePano(dir.path() + QStringLiteral("/none.png"), none));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/none.png")));
    // These views could be written; the empty file name alone makes the call fail.
    EXPECT_FALSE(task.savePano(QString(), views));
    // The attempts add up over the calls on this task: one each for the first two pictures. The
    // calls without a usable view or file name end before a write is tried.
    EXPECT_TRUE(task.attempts.size() == 2);

    // An image the halving cannot change is tried once.
    TestTask refusing;
    refusing.refuseAll = true;
    // At 4000 columns the width alone would allow more tries, but reshaping leaves 16 bit images
    // at their size, so another try would only repeat the refused write.
    QMap<quint64, cv::Mat> deep{{kRefl, cv::Mat(10, 4000, CV_16UC1, cv::Scalar(1))}};
    EXPECT_FALSE(refusing.savePano(dir.path() + QStringLiteral("/deep.png"), deep));
    EXPECT_EQ(refusing.attempts.size(), 1);
}

// The sizes in the table are width by height, while reshapePanos takes rows before columns, here
// 2000 and 4000. An image is brought to exactly the target without regard to its proportions:
// 8000x1000 becomes 4000x2000, losing columns and gaining rows. The 2000x1000 image stays below
// the target and is not enlarged.
TEST(PanoTaskSaveTest, ReshapeShrinksEightBitImagesThatReachTheTarget)
{
    struct Case {
        cv::Size size;
        int type;
        cv::Size expected;
    } cases[] = {
        {{8000, 4000}, CV_8UC3, {4000, 2000}},
        {{2000, 1000}, CV_8UC1, {2000, 1000}},
        {{8000, 1000}, CV_8UC1, {4000, 2000}},
        {{8000, 4000}, CV_16UC1, {8000, 4000}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.size << " type " << k.type);
        QList<cv::Mat> list{cv::Mat(k.size, k.type, cv::Scalar::all(3))};
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        // The images are replaced inside the list. A 16 bit image also gives true although it
        // keeps its size; only the log message tells that nothing was done.
        EXPECT_TRUE(PanoTask::reshapePanos(list, 2000, 4000));
        EXPECT_EQ(list.first().size(), k.expected);
        EXPECT_EQ(list.first().type(), k.type);
        EXPECT_EQ(log.contains(QStringLiteral("Not supported yet")), k.type == CV_16UC1);
    }
    QList<cv::Mat> list{cv::Mat(10, 10, CV_8UC1)};
    // A target of zero or less in either direction is refused, whatever the image.
    EXPECT_FALSE(PanoTask::reshapePanos(list, 0, 4000));
    EXPECT_FALSE(PanoTask::reshapePanos(list, 10, -1));
}

TEST(PanoTaskSaveTest, SaveImgRunnableWritesOnAPool)
{
    QTemporaryDir dir;
    const cv::Mat wide(30, 90, CV_8UC3, cv::Scalar(1, 2, 3));
    SaveImgRunnable good(dir.path() + QStringLiteral("/a.jpg"), wide(cv::Rect(0, 0, 60, 30)));
    SaveImgRunnable bad(dir.path() + QStringLiteral("/missing/folder/b.png"), wide);
    // Both runnables live on the stack, so the pool must not delete them after running them.
    EXPECT_FALSE(good.autoDelete());
    QThreadPool pool;
    pool.start(&good, 1);
    pool.start(&bad, 1);
    // The results may be read only after this wait, since until then the pool's threads may still
    // be writing them.
    pool.waitForDone();
    EXPECT_TRUE(good.getResult());
    EXPECT_EQ(identify(dir.path() + QStringLiteral("/a.jpg")), QStringLiteral("60x30"));
    EXPECT_FALSE(bad.getResult());
}

// Stands in for a system without threads to spare: std::thread reports that case with the same
// exception type and error code.
void refuseThread()
{
    throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
}

// Written on a thread of its own while events are handled, or on the
// calling thread when the system refuses that thread; either way the call
// ends with the write's result.
TEST(PanoTaskSaveTest, SaveImgRunnableWritesWhileEventsFlow)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "thread refused" : "thread started");
        // The hook is static and outlives this test. It is set anew in each round, so the first
        // round runs with no hook at all.
        cv::CodingTasks::threadStartHook = refused ? &refuseThread : nullptr;
        QTemporaryDir dir;
        const cv::Mat wide(30, 90, CV_8UC3, cv::Scalar(1, 2, 3));
        SaveImgRunnable good(dir.path() + QStringLiteral("/a.png"), wide(cv::Rect(0, 0, 60, 30)));
        SaveImgRunnable bad(dir.path() + QStringLiteral("/missing/folder/b.png"), wide);
        EXPECT_TRUE(good.runKeepingEventsFlowing());
        EXPECT_EQ(identify(dir.path() + QStringLiteral("/a.png")), QStringLiteral("60x30"));
        EXPECT_FALSE(bad.runKeepingEventsFlowing());
    }
    // Otherwise thread starts in later tests of this process would be refused too. The checks in
    // the loop are EXPECT ones, which do not leave the test on failure, so this line is still
    // reached.
    cv::CodingTasks::threadStartHook = nullptr;
}

// A virtual scan's entry is written anew as a whole; xmllint reads it back.
TEST(PanoTaskSaveTest, VirtualScanEntryIsWrittenWhole)
{
    QTemporaryDir dir;
    const auto scans = panotest::makeProject(dir.path(), {panotest::IndexedScan{}});
    ASSERT_EQ(scans.size(), 1);
    const auto index = scans.first()->getZRDx();
    auto scan = std::make_shared<ElementScan>();
    scan->setZRDx(index);
    scan->setScanID(7);
    scan->setName(QStringLiteral("Room_V_7"));
    scan->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    // Given as a full path, but the entry holds it relative to the index's folder, as plain
    // Room_V_7.zrd. The background photo below is treated alike and becomes photos/back.jpg.
    scan->setOutputFile(dir.path() + QStringLiteral("/Room_V_7.zrd"));
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    // The matrix is written row by row, so this value is number 0 * 4 + 3 = 3 of the sixteen and
    // the next one number 2 * 4 + 3 = 11. Both are exact in binary, which allows comparing their
    // text and the value read back without a tolerance.
    pose(0, 3) = 1.5;
    pose(2, 3) = -0.25;
    scan->setMotion(pose);
    scan->setPanoRows(90);
    scan->setPanoCols(180);
    const QString photo = dir.path() + QStringLiteral("/photos/back.jpg");
    // Each case runs on the same scan and index, so an entry also has to lose what the case before
    // put in: the second has a preview that the third must not show. A background of blanks counts
    // as none, and "valid" is listed even when no type is rendered.
    struct Case {
        quint64 types;
        QString background;
        bool preview;
        QString dataTypes;
        QString references;
    } cases[] = {
        {0, QStringLiteral("   "), false, QStringLiteral("valid"), QString()},
        {kRefl | kPoints, QString(), true, QStringLiteral("reflection points valid"), QString()},
        {kRefl | kColor | kPoints, photo, false, QStringLiteral("reflection color points valid"),
         QStringLiteral("photos/back.jpg")},
    };
    QString lastUuid;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.types);
        scan->setRenderTypes(k.types);
        scan->setBackgroundImage(k.background);
        const cv::Mat preview = k.preview ? cv::Mat(50, 100, CV_8UC3, cv::Scalar(9, 9, 9)) : cv::Mat();
        PanoTask::updateZRDxEntry(scan, preview);
        const QString file = dir.path() + QStringLiteral("/saved.zrdx");
        ASSERT_TRUE(index->saveZRDxXMLFile(file));
        const QString e = QStringLiteral("//Scan[@id='7']");
        QStringList asked;
        // The order of the questions fixes the positions used below: 0 to 8 are the values common
        // to all cases, 9 to 11 the references and the preview, 12 to 21 the names of the children
        // and 22 to 25 the data types.
        for (const QString &x : {QStringLiteral("string(%1/@status)"), QStringLiteral("string(%1/@datatype)"),
                                 QStringLiteral("count(%1/@enabled)"), QStringLiteral("string(%1/FilePath)"),
                                 QStringLiteral("string(%1/FilePath/@type)"),
                                 QStringLiteral("string(%1/Compression/@version)"),
                                 QStringLiteral("string(%1/Crypto/@type)"), QStringLiteral("string(%1/ColCount)"),
                                 QStringLiteral("string(%1/RowCount)"), QStringLiteral("string(%1/References/FilePath)"),
                                 QStringLiteral("string(%1/References/FilePath/@type)"),
                                 QStringLiteral("string(%1/Preview)")}) {
            asked << x.arg(e);
        }
        // Eight children are fixed, and References and Preview can make it ten. Asking for a
        // position without a child gives an empty name rather than an error.
        for (int i = 1; i <= 10; ++i) {
            asked << QStringLiteral("name(%1/*[%2])").arg(e).arg(i);
        }
        for (int i = 1; i <= 4; ++i) {
            asked << QStringLiteral("string(%1/DataTypes/Data[%2]/@type)").arg(e).arg(i);
        }
        const QStringList v = xpaths(file, asked);
        ASSERT_EQ(v.size(), asked.size());
        const QStringList fixed{QStringLiteral("virtual"), QStringLiteral("rectlinear"), QStringLiteral("0"),
                                QStringLiteral("Room_V_7.zrd"), QStringLiteral("zrd"), QStringLiteral("1.0"),
                                QStringLiteral("none"), QStringLiteral("180"), QStringLiteral("90")};
        EXPECT_EQ(v.mid(0, 9), fixed);
        EXPECT_EQ(v.at(9), k.references);
        EXPECT_EQ(v.at(10), k.references.isEmpty() ? QString() : QStringLiteral("image"));
        EXPECT_EQ(v.at(11), k.preview ? QStringLiteral("Previews/Room_V_7.png") : QString());
        if (k.preview) {
            EXPECT_EQ(identify(dir.path() + QStringLiteral("/Previews/Room_V_7.png")), QStringLiteral("100x50"));
        }
        // The children in the order of the entry.
        QString expected = QStringLiteral("FilePath Name Motion ColCount RowCount Compression Crypto DataTypes ");
        expected += k.references.isEmpty() ? QString() : QStringLiteral("References ");
        expected += k.preview ? QStringLiteral("Preview ") : QString();
        // Empty names leave extra blanks when joined; simplified() removes them on both sides, so
        // only the names and their order count.
        EXPECT_EQ(v.mid(12, 10).join(QLatin1Char(' ')).simplified(), expected.simplified());
        EXPECT_EQ(v.mid(22, 4).join(QLatin1Char(' ')).simplified(), k.dataTypes);
        const QString entry = e;
        const QStringList motion =
            xpath(file, QStringLiteral("string(%1/Motion)").arg(entry)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_EQ(motion.size(), 16);
        EXPECT_EQ(motion.at(3), QStringLiteral("1.5000000000000000"));
        EXPECT_EQ(motion.at(11), QStringLiteral("-0.2500000000000000"));
        const QString uuid = xpath(file, QStringLiteral("string(%1/@uuid)").arg(entry));
        EXPECT_FALSE(uuid.isEmpty());
        EXPECT_NE(uuid, lastUuid) << "every call makes a new entry";
        lastUuid = uuid;
    }
    // The scan index reads the entry back as the virtual scan it is.
    zrd::ZRDx reread(dir.path() + QStringLiteral("/saved.zrdx"));
    EXPECT_TRUE(reread.isVirtual(7));
    EXPECT_EQ(reread.getScanMotion(7, cv::Mat_<double>::eye(4, 4))(0, 3), 1.5);
}

// The preview stays in the index's folder whatever the scan's name holds;
// without a successful write no path is recorded.
TEST(PanoTaskSaveTest, PreviewStaysInsideTheProject)
{
    // The project lies one level down, so that a name climbing two folders up from Previews would
    // still land inside the temporary folder, where the checks can find it.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/project")));
    const auto scans = panotest::makeProject(dir.path() + QStringLiteral("/project"), {panotest::IndexedScan{}});
    ASSERT_EQ(scans.size(), 1);
    auto scan = std::make_shared<ElementScan>();
    scan->setZRDx(scans.first()->getZRDx());
    scan->setScanID(5);
    scan->setRegStatus(ElementScan::REG_VIRTUAL);
    scan->setName(QStringLiteral("../../escaped"));
    PanoTask::updateZRDxEntry(scan, cv::Mat(10, 20, CV_8UC1, cv::Scalar(1)));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/escaped.png")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/project/escaped.png")));
    // The entry must not point to a picture that was never written.
    EXPECT_TRUE(scan->getZRDx()->getScanElement(5).firstChildElement(QStringLiteral("Preview")).isNull());
}

// Any other scan keeps its entry: file, sizes, protection and uuid stay;
// name, motion and status follow the scan.
TEST(PanoTaskSaveTest, OrdinaryScanKeepsItsEntry)
{
    QTemporaryDir dir;
    const auto scans = panotest::makeProject(dir.path(), {panotest::IndexedScan{}});
    ASSERT_EQ(scans.size(), 1);
    auto scan = scans.first();
    scan->setName(QStringLiteral("renamed"));
    scan->setRegStatus(ElementScan::REG_REGISTERED | ElementScan::REG_DISABLED);
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(1, 3) = 2.0;
    scan->setMotion(pose);
    // For a virtual scan this would reduce the data types to "valid"; here the four listed in the
    // entry must survive.
    scan->setRenderTypes(0);
    // The preview is passed to show that it is ignored for such a scan, so its pixels need no
    // values.
    PanoTask::updateZRDxEntry(scan, cv::Mat(10, 20, CV_8UC1));
    const QString file = dir.path() + QStringLiteral("/saved.zrdx");
    ASSERT_TRUE(scan->getZRDx()->saveZRDxXMLFile(file));
    const QString entry = QStringLiteral("//Scan[@id='1']");
    EXPECT_EQ(xpath(file, QStringLiteral("string(%1/@uuid)").arg(entry)),
              QStringLiteral("{11111111-2222-3333-4444-555555555551}"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(%1/Name)").arg(entry)), QStringLiteral("renamed"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(%1/@status)").arg(entry)), QStringLiteral("registered"));
    // One status of the scan becomes two attributes: REG_REGISTERED gives "registered", and
    // REG_DISABLED gives enabled="false".
    EXPECT_EQ(xpath(file, QStringLiteral("string(%1/@enabled)").arg(entry)), QStringLiteral("false"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(%1/Crypto/@type)").arg(entry)), QStringLiteral("none"));
    EXPECT_EQ(xpath(file, QStringLiteral("count(%1/DataTypes/Data)").arg(entry)), QStringLiteral("4"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(%1/FilePath)").arg(entry)), QStringLiteral("scan_1.zrd"));
    EXPECT_EQ(xpath(file, QStringLiteral("count(%1/Preview)").arg(entry)), QStringLiteral("0"));
    // A new name has to replace the old element; adding a second one would still pass the check of
    // the text, as string() takes the first match.
    EXPECT_EQ(xpath(file, QStringLiteral("count(%1/Name)").arg(entry)), QStringLiteral("1"));
    zrd::ZRDx reread(file);
    EXPECT_EQ(reread.getScanMotion(1, cv::Mat_<double>::eye(4, 4))(1, 3), 2.0);
}

// Colour channels hold blue first, as every scan's colour layer; the saved
// picture shows them in their own colours, as ImageMagick reads it.
TEST(PanoTaskSaveTest, ColourIsSavedInItsOwnColours)
{
    QTemporaryDir dir;
    TestTask task;
    cv::Mat_<cv::Vec3b> colour(10, 20, cv::Vec3b(255, 0, 0));      // blue
    // The region is a view on the same pixels, so this paints into colour itself: columns 10 to 19
    // of the upper ten rows, which are all the rows there are.
    colour(cv::Rect(10, 0, 10, 10)).setTo(cv::Vec3b(0, 0, 255));    // red right half
    QMap<quint64, cv::Mat> views{{kColor, colour}};
    const QString file = dir.path() + QStringLiteral("/colour.png");
    ASSERT_TRUE(task.savePano(file, views));
    // Reads red and blue at column x of row 5. The fx values run from 0 to 1 and are scaled to
    // 255; PNG keeps pixels without loss, so exact numbers can be expected. With the channels
    // swapped, column 2 would give "255,0".
    const auto pixel = [&](int x) {
        return panotest::run(QStringLiteral("identify"),
                             {QStringLiteral("-format"),
                              QStringLiteral("%[fx:int(255*p{%1,5}.r)],%[fx:int(255*p{%1,5}.b)]").arg(x), file});
    };
    EXPECT_EQ(pixel(2), QStringLiteral("0,255")); // red, blue
    EXPECT_EQ(pixel(15), QStringLiteral("255,0"));
}

} // namespace kvt_task_PanoTaskSaveTest
