// A partner camera file imported into the room project through the
// program's project manager: the scans come under "Virtual Scans" with the
// next free ids, the index keeps its scans, and a reopened project shows the
// imported scans again.
#include "ProjectManager.h"

#include "../messages/MessageTestSupport.h"
#include "elements/Element.h"
#include "elements/ElementTransform.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "jobs/JobTableModel.h"
#include "jobs/MVCJobList.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCModelBase.h"
#include "task/PanoTask.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>

namespace kvt_project_CameraImportRoomTest {

namespace {

// The room project of the project script; with KV_ROOM_PROJECT_DIR set, the
// project made there already (to look at the import in the program).
QString roomProject(const QString &tempDir)
{
    const QString given = qEnvironmentVariable("KV_ROOM_PROJECT_DIR");
    if (!given.isEmpty()) {
        return given + QStringLiteral("/Room.qvp");
    }
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KV_GUI_ROOM_PROJECT_SCRIPT),
                                                 QStringLiteral(KV_GUI_ZRDCONVERTER_BIN), tempDir,
                                                 QStringLiteral("Room"), QStringLiteral("180")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        return QString();
    }
    return tempDir + QStringLiteral("/Room.qvp");
}

// A photo that cannot be mistaken for a rendering of the room: colour bands
// and a word.
void writePhoto(const QString &path, const QColor &tint)
{
    QImage image(720, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int band = 0; band < 6; ++band) {
        painter.fillRect(band * 120, 0, 120, 360, QColor::fromHsv(band * 60, 200, 230));
    }
    painter.fillRect(0, 140, 720, 80, tint);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(56);
    painter.setFont(font);
    painter.drawText(QRect(0, 140, 720, 80), Qt::AlignCenter, QStringLiteral("PHOTO"));
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "JPG"));
}

QList<std::shared_ptr<ElementScan>> virtualScans()
{
    QList<std::shared_ptr<ElementScan>> scans;
    if (const auto group = ProjectManager::getInstance()->getVirtualScans()) {
        for (const auto &child : group->getChildren(1031, false)) {
            scans << std::dynamic_pointer_cast<ElementScan>(child);
        }
    }
    return scans;
}

} // namespace

TEST(CameraImportRoomTest, PartnerScansJoinTheRoomProject)
{
    const QString dir = kvtest::makeTempDir("camroom");
    const QString project = roomProject(dir);
    ASSERT_TRUE(QFileInfo::exists(project)) << "room project not made (python3, scan converter)";
    const QString projectDir = QFileInfo(project).absolutePath();
    const QString cam = projectDir + QStringLiteral("/camera");
    writePhoto(cam + QStringLiteral("/photo_1.jpg"), QColor(30, 30, 160));
    writePhoto(cam + QStringLiteral("/photo_2.jpg"), QColor(160, 30, 30));
    // One frame in the middle of the room, one near the table; the second
    // wants the name of a scan of the project.
    QFile xml(cam + QStringLiteral("/camera.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\"?>\n<!DOCTYPE Camera>\n<Camera version=\"2.1\">\n"
              "<ImageFrame><Name>Photo_1</Name><Translation>0 0 1.5</Translation><Rotation>180</Rotation>"
              "<Path>./photo_1.jpg</Path></ImageFrame>\n"
              "<ImageFrame><Name>Scan_A</Name><Translation>-3.5 -1.5 1.2</Translation>"
              "<Quaternion>1 0 0 0</Quaternion><Path>.\\PHOTO_2.JPG</Path></ImageFrame>\n"
              "</Camera>\n");
    xml.close();

    auto window = std::make_unique<MainWindowQuarvind>();
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    ASSERT_TRUE(window->openQvpProject(project, false));
    auto manager = ProjectManager::getInstance();
    const auto index = manager->getScanIndex();
    ASSERT_TRUE(index);
    const QList<qint64> idsBefore = index->getScanIDs();
    const QStringList namesBefore = index->getScanNames();
    qint64 highest = -1;
    for (const qint64 id : idsBefore) {
        highest = std::max(highest, id);
    }

    EXPECT_EQ(PanoTask::parseBrevaskPanoXML(cam + QStringLiteral("/camera.xml"), false, false), 2);
    EXPECT_TRUE(virtualScans().isEmpty());
    ASSERT_EQ(PanoTask::parseBrevaskPanoXML(cam + QStringLiteral("/camera.xml"), true, true), 2);
    const auto scans = virtualScans();
    ASSERT_EQ(scans.size(), 2);
    EXPECT_EQ(scans.at(0)->getName(), QStringLiteral("Photo_1"));
    EXPECT_EQ(scans.at(1)->getName(), QStringLiteral("Scan_A_1"));
    const QString references = QFileInfo(index->getFilePath()).absolutePath() + QStringLiteral("/References/");
    EXPECT_EQ(scans.at(0)->getBackgroundImage(), references + QStringLiteral("Photo_1.jpg"));
    EXPECT_EQ(scans.at(1)->getBackgroundImage(), references + QStringLiteral("Scan_A_1.jpg"));
    EXPECT_TRUE(QFileInfo::exists(references + QStringLiteral("Scan_A_1.jpg")));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(scans.at(i)->getScanID(), highest + 1 + i);
        EXPECT_EQ(scans.at(i)->getRegStatus(), 0x82);
    }
    // The project's own scans are still there, as they were.
    for (const qint64 id : idsBefore) {
        EXPECT_TRUE(index->getScanIDs().contains(id));
    }
    for (const QString &name : namesBefore) {
        EXPECT_TRUE(index->getScanNames().contains(name));
    }
    ASSERT_TRUE(index->saveZRDxXMLFile());

    // Reopened, the project shows the imported scans under their group,
    // still to be rendered (no container yet), with their photos.
    ASSERT_TRUE(manager->closeProject());
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->openQvpProject(project, false));
    QStringList reopened;
    for (const auto &scan : virtualScans()) {
        reopened << scan->getName();
        EXPECT_TRUE(scan->getBackgroundImage().endsWith(QStringLiteral("/References/") + scan->getName() +
                                                       QStringLiteral(".jpg")))
            << scan->getBackgroundImage().toStdString();
    }
    EXPECT_EQ(reopened, (QStringList{QStringLiteral("Photo_1"), QStringLiteral("Scan_A_1")}));
    // Still to be rendered, they are jobs of the job list from the opening on.
    auto *jobs = qobject_cast<MVCJobList *>(window->getDock(MainWindow::JobListDock));
    ASSERT_TRUE(jobs);
    for (const auto &scan : virtualScans()) {
        EXPECT_GE(jobs->getJobModel()->findRow(scan), 0) << scan->getName().toStdString();
    }
    manager->closeProject();
    QCoreApplication::processEvents();
    window.reset();
}

} // namespace kvt_project_CameraImportRoomTest
