/*
 * Feeds elements to the connector and reads the resulting layout file back, to check what is sent,
 * what is held back and what survives a failed write. The fixture points a process-wide setting at
 * a file in a temporary folder and records the pauses the connector asks for. Writing or removing
 * an element queues it for a worker thread. The tests wait for that thread and then process
 * events, which lets error dialogs appear. The setting and the open project are shared by the
 * whole process, so TearDown resets both.
 */
#include "plugins/PlugInExportDravel.h"

#include "ProjectManager.h"
#include "messages/MessageTestSupport.h"

#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementTicket.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "layout/KvoFileHandler.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace kvt_plugins_PlugInExportDravelTest {

// The hand-over to the Dravel CAD connector: the layout file it maintains,
// read back with the layout reader, and the change test that keeps
// unchanged elements from being sent again.
namespace {

struct FileElement {
    QUuid id;
    int type = 0;
    QString name;
};

struct HandOverFile {
    bool read = false;
    QString project;
    QList<FileElement> elements;
};

// The elements keep the order of the file, which some tests compare. The other fields are filled
// even when reading fails, so check the read flag before relying on them.
HandOverFile readBack(const QString &path)
{
    HandOverFile out;
    KvoFileHandler handler;
    out.read = handler.readKVOXMLFile(path);
    out.project = handler.getProjectFilePath(false);
    for (const auto &e : qAsConst(handler.annoElements)) {
        out.elements.append({e->getUuid(), e->getType(), e->getName()});
    }
    return out;
}

// A failed assertion here leaves only this helper; the calling test carries on. The text reaches
// the disk when the file object closes at the end of the function.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened gives the same empty result as an empty file, so check existence
// separately where the difference matters.
QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::shared_ptr<Element> makePoint(const QString &name)
{
    auto element = ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT);
    element->setName(name);
    return element;
}

class DravelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir(QStringLiteral("dravel"));
        path = dir + QStringLiteral("/handover.kvo");
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("QuarvindDravelFilePath"), path);
        PlugInExport::Probes probes;
        // Runs on the worker thread and collects the requested milliseconds, so a test can count
        // the retries. It is installed before anything is fed, while no worker is running.
        probes.pause = [this](int ms) { pauses.push_back(ms); };
        connector.setProbes(probes);
    }
    void TearDown() override
    {
        // The worker must have ended before the path and the project change under it, and before
        // the vector its probe writes to goes away.
        connector.wait();
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("QuarvindDravelFilePath"), QString());
        ProjectManager::getInstance()->setQvpFile(nullptr);
    }
    void openProject(const QString &qvp)
    {
        ProjectManager::getInstance()->setQvpFile(std::make_shared<QvpFileHandler>(qvp));
    }
    // Feeds, lets the run end and delivers its reports to this thread.
    void feed(const std::shared_ptr<Element> &element)
    {
        connector.writeElement(element);
        settle();
    }
    void settle()
    {
        // The wait blocks this thread's event loop, so reports queued by the worker are still
        // undelivered when it returns. Processing events before the wait could miss them.
        connector.wait();
        QCoreApplication::processEvents();
    }

    QString dir;
    QString path;
    std::vector<int> pauses; // written by the worker, read after wait()
    // Declared after the vector its probe fills, so it is destroyed before that vector.
    PlugInExportDravel connector;
};

// The call both answers and remembers: asking twice about the same state gives true, then false.
// It compares with the last state seen and not with all earlier ones, so the names first, second,
// first count as three changes.
TEST_F(DravelTest, SameStateIsQueuedOnceAndAnEarlierStateAgain)
{
    const auto a = makePoint("first");
    const auto b = makePoint("other");
    EXPECT_TRUE(connector.testChanged(a));
    EXPECT_FALSE(connector.testChanged(a));
    EXPECT_TRUE(connector.testChanged(b)); // per element
    a->setName("second");
    EXPECT_TRUE(connector.testChanged(a));
    EXPECT_FALSE(connector.testChanged(a));
    a->setName("first");
    EXPECT_TRUE(connector.testChanged(a));
}

TEST_F(DravelTest, UnchangedElementIsNotHandedOverAgain)
{
    const auto a = makePoint("a");
    feed(a);
    ASSERT_TRUE(QFileInfo::exists(path));
    // With the file gone, a second hand-over would show itself by creating it again.
    QFile::remove(path);
    connector.writeElement(a); // nothing to do: the connector has it
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.queuedCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(DravelTest, WhatIsQueuedAndWhatIsNot)
{
    const auto factory = ElementFactory::getInstance();
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(factory->createElement(qvdefs::TYPE_VECTORIZERGROUP));
    group->setName("drawing");
    std::shared_ptr<ElementVecLine> line;
    std::shared_ptr<ElementVecPoint> corner;
    // Makes two lines, from (0, 0) to (0, 1) and from (1, 0) to (1, 1). Afterwards the line and
    // corner variables refer to the second one, so corner lies at (1, 1, 0).
    for (int i = 0; i < 2; ++i) {
        auto from = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(qvdefs::TYPE_VECPOINT));
        auto to = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(qvdefs::TYPE_VECPOINT));
        from->setPosition((cv::Mat_<double>(4, 1) << i, 0.0, 0.0, 1.0));
        to->setPosition((cv::Mat_<double>(4, 1) << i, 1.0, 0.0, 1.0));
        line = std::dynamic_pointer_cast<ElementVecLine>(factory->createElement(qvdefs::TYPE_VECLINE));
        line->addChild(from);
        line->addChild(to);
        group->addChild(line);
        corner = to;
    }
    auto looseLine = factory->createElement(qvdefs::TYPE_VECLINE);
    auto unsaveable = makePoint("not saved");
    unsaveable->setFlags(unsaveable->getFlags() & ~Element::SAVEABLE);
    auto selection = factory->createElement(qvdefs::TYPE_SELECT);

    // None of the three may start a run: the line belongs to no drawing, the point has lost its
    // saveable flag, and the third is the removal of a selection.
    connector.writeElement(looseLine);
    connector.writeElement(unsaveable);
    connector.removeElement(selection);
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.queuedCount(), 0);

    // A line (or point) of a drawing hands over the whole drawing.
    feed(line);
    HandOverFile file = readBack(path);
    ASSERT_TRUE(file.read);
    ASSERT_EQ(file.elements.size(), 1);
    EXPECT_EQ(file.elements[0].id, group->getUuid());
    EXPECT_EQ(file.elements[0].type, qvdefs::TYPE_VECTORIZERGROUP);
    EXPECT_EQ(file.elements[0].name, "drawing");
    // The same drawing through its point: unchanged, not sent again.
    connector.writeElement(corner);
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.queuedCount(), 0);
    // Moved, it is sent again, in its new form.
    ASSERT_TRUE(QFile::remove(path));
    // Moves y from 1.0 to 1.625. That value is exact in binary, so the sixteen decimals looked for
    // below contain no rounding noise.
    corner->setPosition((cv::Mat_<double>(4, 1) << 1.0, 1.625, 0.0, 1.0));
    feed(corner);
    file = readBack(path);
    ASSERT_TRUE(file.read);
    ASSERT_EQ(file.elements.size(), 1);
    EXPECT_EQ(file.elements[0].id, group->getUuid());
    EXPECT_TRUE(readText(path).contains("1.6250000000000000"));
    // The group was last sent through its corner. Feeding it directly finds the same state, so the
    // change test goes by the drawing and not by the element passed in.
    connector.writeElement(group);
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.queuedCount(), 0);
}

// A removal is not expressed by leaving the element out. The file gets a ticket element that lists
// the id of what was removed.
TEST_F(DravelTest, RemovalBecomesATicketInTheFile)
{
    const auto gone = makePoint("gone");
    connector.removeElement(gone);
    settle();
    KvoFileHandler handler;
    ASSERT_TRUE(handler.readKVOXMLFile(path));
    ASSERT_EQ(handler.annoElements.size(), 1);
    const auto ticket = std::dynamic_pointer_cast<ElementTicket>(handler.annoElements[0]);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->getRemoved(), QList<QUuid>{gone->getUuid()});
}

TEST_F(DravelTest, OldElementsStayOnlyForTheOpenProject)
{
    const QString mine = dir + QStringLiteral("/mine/Hall.qvp");
    const QString theirs = dir + QStringLiteral("/theirs/Hall.qvp");
    // The file on disk belongs to the first project in every case. With that project open, or with
    // none, the old element b stays and the reference is unchanged. With the second project open,
    // b is dropped and the reference becomes that project's path, although both files are called
    // Hall.qvp.
    const struct {
        const char *what;
        QString open;     // empty: no project open
        bool oldKept;
        QString reference; // project reference after the hand-over
    } cases[] = {
        {"file of the open project", mine, true, mine},
        {"file of another project", theirs, false, theirs},
        {"no project open", QString(), true, mine},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A connector per case starts with an empty queue and no memory of what the previous case
        // sent.
        PlugInExportDravel fresh;
        const auto a = makePoint("a, as in the file");
        const auto b = makePoint("b");
        {
            KvoFileHandler old;
            old.annoElements << a << b;
            old.setProjectFilePath(mine, false);
            ASSERT_TRUE(old.save(path));
        }
        ProjectManager::getInstance()->setQvpFile(c.open.isEmpty() ? nullptr
                                                                    : std::make_shared<QvpFileHandler>(c.open));
        // Renamed after the old file was saved, so the name read back tells the new entry from the
        // old one.
        a->setName("a, newer");
        fresh.writeElement(a);
        fresh.wait();

        const HandOverFile file = readBack(path);
        ASSERT_TRUE(file.read);
        EXPECT_EQ(file.project, c.reference);
        QList<QUuid> ids;
        for (const auto &e : file.elements) {
            ids << e.id;
            if (e.id == a->getUuid()) {
                EXPECT_EQ(e.name, "a, newer");
            }
        }
        // The old entry of a is replaced and not doubled, and the new one comes after the kept
        // elements: a, b in the old file becomes b, a.
        const QList<QUuid> expected = c.oldKept ? QList<QUuid>{b->getUuid(), a->getUuid()} : QList<QUuid>{a->getUuid()};
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(DravelTest, FailedWriteReportsThePathAndIsHandedOverWithTheNextFeed)
{
    // A target that cannot be written: its folder is a file (and, for users
    // the file system holds to its modes, a folder without write access).
    const QString blocked = dir + QStringLiteral("/blocked");
    writeText(blocked, "in the way");
    const QString target = blocked + QStringLiteral("/handover.kvo");
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("QuarvindDravelFilePath"), target);
    // Accepts the error dialog when it opens and counts it in runs, so the test needs nobody to
    // close it.
    kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });

    const auto a = makePoint("a");
    feed(a);
    ASSERT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains("The file could not be written."));
    EXPECT_TRUE(answering.last.text.contains(target));
    // One failed run asks for 50 pauses before it gives up and reports once.
    EXPECT_EQ(pauses.size(), 50u);
    EXPECT_EQ(connector.queuedCount(), 1); // kept for the next run
    // Not handed over yet, so it still counts as queued: not queued twice.
    connector.writeElement(a);
    EXPECT_FALSE(connector.isRunning());
    EXPECT_EQ(connector.queuedCount(), 1);

    // Puts a real folder where the blocking file was, so the same target path can now be written.
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkpath(blocked));
    const auto b = makePoint("b");
    feed(b);
    // Still the one dialog of the first run. The second run writes both points, the one left over
    // from the failure ahead of the new one.
    EXPECT_EQ(answering.runs, 1);
    const HandOverFile file = readBack(target);
    ASSERT_TRUE(file.read);
    ASSERT_EQ(file.elements.size(), 2);
    EXPECT_EQ(file.elements[0].id, a->getUuid());
    EXPECT_EQ(file.elements[1].id, b->getUuid());
    EXPECT_EQ(connector.queuedCount(), 0);
}

TEST_F(DravelTest, ReadOnlyFolderReportsThePath)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file modes do not hold for root";
    }
    const QString folder = dir + QStringLiteral("/readonly");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/handover.kvo");
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("QuarvindDravelFilePath"), target);
    // Without write permission the folder can be entered and listed, but no file can be created in
    // it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });
    feed(makePoint("a"));
    // Restored before the assertions, because a failing ASSERT leaves the test at once and the
    // folder would stay read-only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(target));
}

TEST_F(DravelTest, UnreadableOldFileKeepsTheQueueAndTheFile)
{
    // The XML breaks off after two opening tags, so the old elements cannot be read. The connector
    // retries, keeps the point queued and leaves the file byte for byte as it was; writing anyway
    // would lose whatever the file held.
    writeText(path, "<KVO version=\"4\"><Annotation>");
    kvtest::Answering answering([](QDialog &dialog) { dialog.accept(); });
    feed(makePoint("a"));
    ASSERT_EQ(answering.runs, 1);
    EXPECT_EQ(pauses.size(), 50u);
    EXPECT_EQ(connector.queuedCount(), 1);
    EXPECT_EQ(readText(path), "<KVO version=\"4\"><Annotation>");
}

TEST_F(DravelTest, LinkPlantedAtThePathIsNotFollowed)
{
    const QString victim = dir + QStringLiteral("/victim.kvo");
    writeText(victim, "precious");
    // The target path is a symbolic link to another file. The hand-over has to replace the link
    // itself: writing through it would overwrite the other file's text.
    ASSERT_TRUE(QFile::link(victim, path));
    const auto a = makePoint("a");
    feed(a);
    EXPECT_EQ(readText(victim), "precious");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    const HandOverFile file = readBack(path);
    ASSERT_TRUE(file.read);
    ASSERT_EQ(file.elements.size(), 1);
    EXPECT_EQ(file.elements[0].id, a->getUuid());
}

TEST_F(DravelTest, BlankSettingUsesThePrivateTemporaryFolder)
{
    // Spaces and a tab count as no setting, so the default path applies.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("QuarvindDravelFilePath"), QStringLiteral("  \t "));
    const QString expected = PlugInExport::handOverFolder() + QStringLiteral("/quarvinddravel.kvo");
    EXPECT_EQ(PlugInExportDravel::handOverPath(), expected);
    EXPECT_TRUE(expected.startsWith(kvtest::sandboxRoot()));
    // The mask covers Qt's permission bits for the group (0x0070) and for others (0x0007); none of
    // them may be set.
    EXPECT_EQ(QFileInfo(PlugInExport::handOverFolder()).permissions() & 0x0077, 0);
    // No project is open here, and then elements already in the file are kept. A leftover file
    // would therefore spoil the count of one below.
    QFile::remove(expected);
    const auto a = makePoint("a");
    feed(a);
    const HandOverFile file = readBack(expected);
    ASSERT_TRUE(file.read);
    ASSERT_EQ(file.elements.size(), 1);
    QFile::remove(expected);
}

} // namespace

} // namespace kvt_plugins_PlugInExportDravelTest
