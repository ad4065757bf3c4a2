// Screenshots of the panorama viewer on a real scan, for looking at it by
// eye; skipped unless KV_WIDGET_SCREENSHOTS names a folder and
// KV_PANO_SCAN_INDEX a scan index (for instance one the converter made of
// the room scan of scripts/make-room-ptx.py).
#include "PanoTestSupport.h"
#include "Viewer2dTestSupport.h"
#include "widgets/WidgetScreenshots.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kvt_viewer2d_PanoramaScreenshotTest {

TEST(PanoramaScreenshot, DISABLED_ReflectanceAndColourWithReadout)
{
    const char *indexPath = std::getenv("KV_PANO_SCAN_INDEX");
    if (!indexPath || !*indexPath) {
        GTEST_SKIP() << "KV_PANO_SCAN_INDEX not set";
    }
    auto index = std::make_shared<zrd::ZRDx>(QString::fromLocal8Bit(indexPath));
    const QList<qint64> ids = index->getScanIDs();
    ASSERT_FALSE(ids.isEmpty());
    int rows = 0;
    int cols = 0;
    ASSERT_TRUE(index->getRowColCount(ids.first(), rows, cols));

    for (const char *sheet : {"Reflectivity", "Color"}) {
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"),
                                                     QString::fromLatin1(sheet));
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
        ASSERT_TRUE(scan);
        scan->setZRDx(index);
        scan->setScanID(ids.first());
        scan->setName(index->getScanName(ids.first()));
        scan->setPanoRows(rows);
        scan->setPanoCols(cols);

        panotest::PanoViewer viewer;
        viewer.resize(1100, 620);
        viewer.show();
        viewer.openScan(scan);
        ASSERT_TRUE(viewer.waitSettled(60000));
        // The pyramids of the tiles are built in the background.
        // (painting meanwhile, for the whole time: the wait never ends early).
        static_cast<void>(QTest::qWaitFor([&viewer]() { viewer.grab(); return false; }, 1500));
        const QPoint at = viewer.viewport()->rect().center() + QPoint(60, 40);
        viewtest::mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        widgettest::saveScreenshot(viewer, QStringLiteral("panorama-%1").arg(QString::fromLatin1(sheet)));
    }
}

} // namespace kvt_viewer2d_PanoramaScreenshotTest
