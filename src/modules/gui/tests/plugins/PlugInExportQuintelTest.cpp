/*
 * Checks the text line built for a height point, the file it is written to and the message that
 * tells a receiver about it. A point's parent decides what its line holds, so the tests hang
 * points below a scan or a layout before writing them. The connector queues a point, and its
 * worker writes the file and posts to a local socket. The Receiver class plays the listening
 * program and must exist before the point is written. Files and sockets have fixed places, so
 * tests remove leftovers where these would matter.
 */
#include "plugins/PlugInExportOstrun.h"
#include "plugins/PlugInExportQuintel.h"
#include "platform/WindowMessages.h"

#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"

#include "LogCapture.h"
#include "messages/MessageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace kvt_plugins_PlugInExportQuintelTest {

// The height-point hand-over to the Flexijet measuring program (Quintel)
// and to the SEMA CAD program (Ostrun): the line of a point, the one-line
// file and the message announcing it on the receiver's local socket.
namespace {

std::shared_ptr<ElementHeightPoint> makePoint(double x, double y, double z, const QString &name = QString())
{
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
    point->setPoint3d((cv::Mat_<double>(4, 1) << x, y, z, 1.0));
    point->setName(name);
    return point;
}

std::shared_ptr<Element> makeParent(int type)
{
    return ElementFactory::getInstance()->createElement(type);
}

cv::Mat column(double x, double y, double z)
{
    cv::Mat_<double> m = (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
    return m;
}

// A layout whose box frame has the axes x = (1, 0, 0), y = (0, cos a,
// sin a), so its third axis is (0, -sin a, cos a); centred on the origin
// with a = 0 the frame is the identity.
std::shared_ptr<Element> boxLayout(double degrees, double cx, double cy, double cz)
{
    auto layout = std::dynamic_pointer_cast<ElementBaseSection>(makeParent(qvdefs::TYPE_SECTION));
    const double c = std::cos(degrees * M_PI / 180.0);
    const double s = std::sin(degrees * M_PI / 180.0);
    // The handles form opposite pairs, one unit either side of the centre: 2 and 3 along x, 4 and
    // 5 along y, 6 and 7 along the third axis. With 30 degrees and centre (5, 3, 2), handle 6 lies
    // at about (5, 2.5, 2.866).
    layout->handles[2] = column(cx + 1.0, cy, cz);
    layout->handles[3] = column(cx - 1.0, cy, cz);
    layout->handles[4] = column(cx, cy + c, cz + s);
    layout->handles[5] = column(cx, cy - c, cz - s);
    layout->handles[6] = column(cx, cy - s, cz + c);
    layout->handles[7] = column(cx, cy + s, cz - c);
    return layout;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The receiving program: listens where the partner would, with the mode a
// post accepts.
class Receiver
{
public:
    // A socket file left by an earlier run would make listening fail, so it is removed first. The
    // mode is set after listening starts, because the socket file does not exist until then. Tests
    // check the listening flag, which is false if either step failed.
    explicit Receiver(const QString &message, QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString socket = qvplatform::windowMessageSocket(message);
        QDir().mkpath(QFileInfo(socket).absolutePath());
        QLocalServer::removeServer(socket);
        listening = server.listen(socket) && QFile::setPermissions(socket, mode);
    }
    // Every line received so far (the posts are complete when this runs).
    QStringList lines()
    {
        QStringList out;
        // A timeout of 0 only polls for connections. Call this after the connector's wait(), or a
        // post still on its way is missed.
        while (server.hasPendingConnections() || server.waitForNewConnection(0)) {
            QLocalSocket *peer = server.nextPendingConnection();
            if (!peer) {
                break;
            }
            // A connection can arrive before its data. Waits up to a second at a time and gives up
            // when a wait fails, so a silent peer cannot hang the test.
            while (peer->bytesAvailable() == 0 && peer->waitForReadyRead(1000)) {
            }
            out << QString::fromUtf8(peer->readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            delete peer;
        }
        return out;
    }
    bool listening = false;

private:
    QLocalServer server;
};

// Works the id out independently of the code under test: the CRC-32 of the name, reduced to 0x4000
// values and moved up to the range 0xC000 to 0xFFFF. The result depends on the name alone, so
// separate programs agree on it.
quint32 expectedId(const char *name)
{
    const uLong crc = ::crc32(0L, reinterpret_cast<const Bytef *>(name), uInt(std::strlen(name)));
    return 0xC000u + quint32(crc % 0x4000u);
}

TEST(PlugInExportQuintelTest, LinesOfThePoint)
{
    auto movedScan = std::dynamic_pointer_cast<ElementScan>(makeParent(qvdefs::TYPE_SCAN));
    // The last column holds the scanner position (10.25, -20.5, 1.125). The expected line repeats
    // it as the second triple, while the point's own coordinates stay untouched by the pose.
    movedScan->setMotion((cv::Mat_<double>(4, 4) << 0, -1, 0, 10.25, 1, 0, 0, -20.5, 0, 0, 1, 1.125, 0, 0, 0, 1));
    // In the tilted case the third axis is (0, -0.5, 0.8660). A thousand units along it from (1,
    // 2, 3) give y = 2 - 500 = -498 and z = 3 + 866.0254 = 869.0254; the box centre plays no part.
    // The Ostrun rows also cover number formatting: -0.0 loses its sign and 123456.78949 rounds to
    // 123456.7895. An empty line means that nothing can be handed over.
    const struct {
        const char *what;
        bool ostrun;
        std::shared_ptr<Element> parent;
        std::shared_ptr<ElementHeightPoint> point;
        QString line;
    } cases[] = {
        {"scan with empty pose", false, makeParent(qvdefs::TYPE_SCAN), makePoint(1, 2, 3),
         "X=1.0000 Y=2.0000 Z=3.0000 X=0.0000 Y=0.0000 Z=0.0000"},
        {"scan with a pose: the scanner position", false, movedScan, makePoint(1, 2, 3),
         "X=1.0000 Y=2.0000 Z=3.0000 X=10.2500 Y=-20.5000 Z=1.1250"},
        {"layout with identity box: z + 1000", false, boxLayout(0, 0, 0, 0), makePoint(1.5, -2, 0.25),
         "X=1.5000 Y=-2.0000 Z=0.2500 X=1.5000 Y=-2.0000 Z=1000.2500"},
        {"tilted layout: 1000 m along its third axis", false, boxLayout(30, 5, 3, 2), makePoint(1, 2, 3),
         "X=1.0000 Y=2.0000 Z=3.0000 X=1.0000 Y=-498.0000 Z=869.0254"},
        {"Ostrun on a layout", true, makeParent(qvdefs::TYPE_SECTION), makePoint(1.5, -2, 0.25, "Point 12"),
         "POINT NAME= Point_12 X= 1.5000 Y= -2.0000 Z= 0.2500"},
        {"Ostrun in a scan, line breaks of the name", true, makeParent(qvdefs::TYPE_SCAN),
         makePoint(-0.0, 123456.78949, 7, "a b\nc"), "POINT NAME= a_b_c X= 0.0000 Y= 123456.7895 Z= 7.0000"},
        {"another parent", false, makeParent(qvdefs::TYPE_VECTORIZERGROUP), makePoint(1, 2, 3), QString()},
        {"Ostrun, another parent", true, makeParent(qvdefs::TYPE_VECTORIZERGROUP), makePoint(1, 2, 3, "p"),
         QString()},
        {"no parent", false, nullptr, makePoint(1, 2, 3), QString()},
        {"Ostrun, no parent", true, nullptr, makePoint(1, 2, 3), QString()},
    };
    PlugInExportQuintel quintel;
    PlugInExportOstrun ostrun;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The line depends on the parent, so the point is attached before it is asked for. Cases
        // without a parent leave it loose.
        if (c.parent) {
            c.parent->addChild(c.point);
        }
        // Ostrun is used through a reference to its base class, so this also checks that its own
        // line format is chosen.
        PlugInExportQuintel &connector = c.ostrun ? ostrun : quintel;
        // A new capture for each case, so a message from an earlier case cannot satisfy the check
        // below.
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_EQ(connector.getFileString(c.point).toStdString(), c.line.toStdString());
        if (c.line.isEmpty()) {
            EXPECT_TRUE(log.contains("No Valid Parent"));
        }
    }
    auto empty = makePoint(1, 2, 3);
    const auto emptysScan = makeParent(qvdefs::TYPE_SCAN);
    emptysScan->addChild(empty);
    // This point does have a valid parent, so the missing position alone must lead to the empty
    // line.
    empty->setPoint3d(cv::Mat_<double>());
    EXPECT_EQ(quintel.getFileString(empty), QString());
    EXPECT_EQ(ostrun.getFileString(empty), QString());
}

TEST(PlugInExportQuintelTest, MessageIdsAreStableAndTheFilesPrivate)
{
    PlugInExportQuintel quintel;
    PlugInExportOstrun ostrun;
    EXPECT_EQ(quintel.getMessageId(), expectedId("WM_FLEXIJET_TO_EXTAPP_MESSAGE"));
    EXPECT_EQ(ostrun.getMessageId(), expectedId("WM_POINT_APP_TO_SEMA"));
    EXPECT_EQ(qvplatform::registerWindowMessage("WM_EXTAPP_TO_FLEXIJET_MESSAGE"),
              expectedId("WM_EXTAPP_TO_FLEXIJET_MESSAGE"));
    EXPECT_EQ(quintel.getFilePath(), PlugInExport::handOverFolder() + "/flexijet.tmp");
    EXPECT_EQ(ostrun.getFilePath(), PlugInExport::handOverFolder() + "/MESSPUNKT.TMP");
    EXPECT_EQ(QFileInfo(PlugInExport::handOverFolder()).permissions() & 0x0077, 0);
}

TEST(PlugInExportQuintelTest, PointIsWrittenAndAnnouncedToTheReceiver)
{
    Receiver receiver("WM_FLEXIJET_TO_EXTAPP_MESSAGE");
    ASSERT_TRUE(receiver.listening);
    PlugInExportQuintel connector;
    // Removes an earlier file, so the text compared below can only come from this run.
    QFile::remove(connector.getFilePath());
    auto point = makePoint(1, 2, 3);
    auto scan = makeParent(qvdefs::TYPE_SCAN);
    scan->addChild(point);
    connector.writeElement(point);
    // The worker works on copies: changing the live point now changes
    // nothing of what is handed over.
    point->setPoint3d((cv::Mat_<double>(4, 1) << 9, 9, 9, 1));
    connector.wait();

    EXPECT_EQ(readAll(connector.getFilePath()), "X=1.0000 Y=2.0000 Z=3.0000 X=0.0000 Y=0.0000 Z=0.0000");
    // Read after the worker has ended. The connection made by the post stays pending on the server
    // until it is collected here.
    EXPECT_EQ(receiver.lines(), QStringList{"WM_FLEXIJET_TO_EXTAPP_MESSAGE 10 0"});
}

TEST(PlugInExportQuintelTest, OstrunWritesItsOwnFileAndMessage)
{
    Receiver receiver("WM_POINT_APP_TO_SEMA");
    ASSERT_TRUE(receiver.listening);
    PlugInExportOstrun connector;
    auto point = makePoint(1.5, -2, 0.25, "Point 12");
    const auto layout = makeParent(qvdefs::TYPE_SECTION);
    layout->addChild(point);
    connector.writeElement(point);
    connector.wait();
    // The space in the name becomes an underscore, so the name stays one word in a line whose
    // fields are separated by spaces.
    EXPECT_EQ(readAll(connector.getFilePath()), "POINT NAME= Point_12 X= 1.5000 Y= -2.0000 Z= 0.2500");
    EXPECT_EQ(receiver.lines(), QStringList{"WM_POINT_APP_TO_SEMA 10 0"});
}

TEST(PlugInExportQuintelTest, PointsQueuedTogetherArePacedWithoutPauseAfterTheLast)
{
    Receiver receiver("WM_FLEXIJET_TO_EXTAPP_MESSAGE");
    ASSERT_TRUE(receiver.listening);
    PlugInExportQuintel connector;
    QSemaphore go;
    std::vector<int> pauses;
    std::vector<QByteArray> seen; // the file at each pause
    PlugInExport::Probes probes;
    // Holds the worker at the start of its run until all three points are queued. Without this
    // gate it could finish the first before the second arrives, and the number of pauses would
    // depend on timing.
    probes.runStarted = [&go] { go.acquire(); };
    probes.pause = [&](int ms) {
        pauses.push_back(ms);
        // Every point goes to the same file, so reading it during a pause shows which point was
        // written last.
        seen.push_back(readAll(connector.getFilePath()));
    };
    connector.setProbes(probes);
    auto scan = makeParent(qvdefs::TYPE_SCAN);
    for (int i = 1; i <= 3; ++i) {
        auto point = makePoint(i, 0, 0);
        scan->addChild(point);
        connector.writeElement(point);
    }
    // Has to come before the wait, since the worker is blocked on the semaphore and would never
    // end.
    go.release();
    connector.wait();

    // Three points have two gaps, so there are two pauses of 250 ms and none after the last point.
    EXPECT_EQ(pauses, (std::vector<int>{250, 250}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].startsWith("X=1.0000 "));
    EXPECT_TRUE(seen[1].startsWith("X=2.0000 "));
    EXPECT_TRUE(readAll(connector.getFilePath()).startsWith("X=3.0000 "));
    EXPECT_EQ(receiver.lines().size(), 3);
}

TEST(PlugInExportQuintelTest, OnlyHeightPointsWithAPositionAreQueued)
{
    PlugInExportQuintel connector;
    // The test ends by checking that no file exists, so one left by another test must go first.
    QFile::remove(connector.getFilePath());
    auto noPosition = makePoint(1, 2, 3);
    noPosition->setPoint3d(cv::Mat_<double>());
    connector.writeElement(nullptr);
    connector.writeElement(noPosition);
    connector.writeElement(makeParent(qvdefs::TYPE_VECTORIZERGROUP));
    auto point = makePoint(1, 2, 3);
    const auto scan = makeParent(qvdefs::TYPE_SCAN);
    scan->addChild(point);
    connector.removeElement(point); // removals are not handed over
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.queuedCount(), 0);

    // Without parent it is queued, and then has no line: no file.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    connector.writeElement(makePoint(1, 2, 3));
    connector.wait();
    EXPECT_TRUE(log.contains("No Parent"));
    EXPECT_TRUE(log.contains("No Valid Parent"));
    EXPECT_FALSE(QFileInfo::exists(connector.getFilePath()));
}

TEST(PlugInExportQuintelTest, UnwritableFileIsReportedAndTheNextPointTried)
{
    PlugInExportQuintel connector;
    // A folder in the place of the file: no attempt can replace it.
    QFile::remove(connector.getFilePath());
    ASSERT_TRUE(QDir().mkpath(connector.getFilePath()));
    int pauses = 0;
    PlugInExport::Probes probes;
    // Counts on the worker thread; the test reads the number after wait().
    probes.pause = [&pauses](int) { ++pauses; };
    connector.setProbes(probes);
    // The spy records in the thread that emits, so its count is complete after wait(). The dialogs
    // need this thread's event loop and do not run until events are processed below.
    QSignalSpy errors(&connector, &PlugInExport::emitError);
    kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });
    auto scan = makeParent(qvdefs::TYPE_SCAN);
    for (int i = 0; i < 2; ++i) {
        auto point = makePoint(i, 0, 0);
        scan->addChild(point);
        connector.writeElement(point);
    }
    connector.wait();
    // Cleared before the checks, so the path is free for other tests whatever the results are.
    QDir(connector.getFilePath()).removeRecursively();
    // 50 retries per point, no pacing after a failure; one report each.
    EXPECT_EQ(errors.size(), 2);
    // Two failed points with 50 retries each. One pacing pause between them would make it 101.
    EXPECT_EQ(pauses, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(answering.runs, 2);
    EXPECT_TRUE(answering.last.text.contains(connector.getFilePath()));
}

TEST(PlugInExportQuintelTest, PostNeedsAReceiverOfThisUserWithMode0600)
{
    const quint32 id = qvplatform::registerWindowMessage("KV_TEST_MESSAGE");
    EXPECT_EQ(qvplatform::postWindowMessage(id, 10, 0), 0); // nobody listens
    // Adding 0x10000 leaves the low 16 bits as they were, so this would wrongly match if ids were
    // cut to 16 bits.
    EXPECT_EQ(qvplatform::postWindowMessage(id + 0x10000, 10, 0), 0); // not registered
    {
        // This receiver does listen, but others may read and write its socket. The post must
        // return 0 and send nothing. The block ends its life before the next receiver takes the
        // same name.
        Receiver open("KV_TEST_MESSAGE", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
        ASSERT_TRUE(open.listening);
        EXPECT_EQ(qvplatform::postWindowMessage(id, 10, 0), 0);
        EXPECT_TRUE(open.lines().isEmpty());
    }
    Receiver own("KV_TEST_MESSAGE");
    ASSERT_TRUE(own.listening);
    // The same message and a listener with owner-only access: now the post reports one receiver
    // reached.
    EXPECT_EQ(qvplatform::postWindowMessage(id, 10, 0), 1);
    EXPECT_EQ(own.lines(), QStringList{"KV_TEST_MESSAGE 10 0"});
}

} // namespace

} // namespace kvt_plugins_PlugInExportQuintelTest
