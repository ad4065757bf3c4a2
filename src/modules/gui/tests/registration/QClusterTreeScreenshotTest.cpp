// The cluster tree of a real project, with a scan dragged by the mouse onto
// the other cluster, for looking at it by eye. Skipped unless
// KV_WIDGET_SCREENSHOTS names a folder and KV_CLUSTER_SCAN_INDEX the scan
// index of a converted project (for instance the one of
// src/testing/make_room_project.py); the drag needs an X server
// (QT_QPA_PLATFORM=xcb under Xvfb) and xdotool.
#include "registration/QClusterTreeView.h"
#include "registration/QClusterViewModel.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementRegistration.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"
#include "widgets/WidgetScreenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardItem>
#include <QTest>

#include <cstdlib>

namespace kvt_registration_QClusterTreeScreenshotTest {

TEST(ClusterTreeScreenshot, DISABLED_ScanDraggedToTheOtherCluster)
{
    const char *indexPath = std::getenv("KV_CLUSTER_SCAN_INDEX");
    if (!indexPath || !*indexPath) {
        GTEST_SKIP() << "KV_CLUSTER_SCAN_INDEX not set";
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "the mouse drag needs an X server";
    }
    const QFileInfo indexFile(QString::fromLocal8Bit(indexPath));
    const QString projectFile =
        indexFile.absoluteDir().absoluteFilePath(QStringLiteral("../%1.qvp").arg(indexFile.completeBaseName()));
    auto manager = ProjectManager::getInstance();
    ConfigFileHandler::getInstance()->setQString("ScanColorizeMethod", "cluster");
    manager->setQvpFile(std::make_shared<QvpFileHandler>(QDir::cleanPath(projectFile)));
    auto index = std::make_shared<zrd::ZRDx>(indexFile.absoluteFilePath());
    const QList<qint64> ids = index->getScanIDs();
    ASSERT_GE(ids.size(), 2);
    // The last scan stands in a cluster of its own.
    index->setScanCluster(ids.last(), QStringLiteral("East wing"));
    manager->setScanIndex(index);
    MVCModelBase *model = manager->requestNewModel();
    manager->importRegistrationTag(index);
    ASSERT_TRUE(manager->importScansTag(index));

    QClusterTreeView view;
    auto *clusters = qobject_cast<QClusterViewModel *>(view.model());
    for (const auto &group : manager->getRegistrationElement()->getChildren(qvdefs::TYPE_TRANSFORM, false)) {
        clusters->updateElement(group);
    }
    const QList<std::shared_ptr<Element>> scans = model->getElementsOfType(qvdefs::TYPE_SCAN);
    for (const auto &scan : scans) {
        clusters->updateElement(scan);
    }
    view.setHeaderHidden(true);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setDragEnabled(true);
    view.resize(320, 260);
    view.expandAll();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    widgettest::saveScreenshot(view, QStringLiteral("cluster-tree-before"));

    // Drag the first scan onto the other cluster's row with the mouse.
    const std::shared_ptr<Element> dragged = scans.first();
    QStandardItem *from = clusters->findItems(dragged->getName(), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QStandardItem *onto = clusters->findItems(QStringLiteral("East wing"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(from && onto);
    const QPoint start = view.viewport()->mapToGlobal(view.visualRect(from->index()).center());
    const QPoint end = view.viewport()->mapToGlobal(view.visualRect(onto->index()).center());
    const auto xy = [](const QPoint &p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    QStringList steps = QStringList{"mousemove"} + xy(start) + QStringList{"sleep", "0.3", "mousedown", "1"};
    for (int i = 1; i <= 8; ++i) {
        steps += QStringList{"mousemove"} + xy(start + (end - start) * i / 8) + QStringList{"sleep", "0.1"};
    }
    steps += QStringList{"sleep", "0.3", "mouseup", "1"};
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), steps);
    ASSERT_TRUE(xdotool.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dragged->getParent()->getName() == QLatin1String("East wing"); }, 15000));
    xdotool.waitForFinished(5000);
    QTest::qWait(300);
    widgettest::saveScreenshot(view, QStringLiteral("cluster-tree-after"));
    EXPECT_EQ(clusters->findItems(dragged->getName(), Qt::MatchExactly | Qt::MatchRecursive).size(), 1);

    ConfigFileHandler::getInstance()->setQString("ScanColorizeMethod", "height");
    manager->setMVCModel(nullptr);
    delete model;
    manager->setQvpFile(nullptr);
    manager->setScanIndex(nullptr);
}

} // namespace kvt_registration_QClusterTreeScreenshotTest
