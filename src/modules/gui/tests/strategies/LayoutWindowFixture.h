#pragma once

#include "ProjectManager.h"
#include "controller/Scene2dFixture.h"
#include "mdi/QCustomMdiSubWindow.h"

#include "TestEnv.h"
#include "cache/CImgCache.h"
#include "layout/KvoFileHandler.h"

#include <QFile>

#include <functional>

namespace viewtest {

// A layout view inside its MDI sub window, as a layout is opened: the window
// holds the layout file (one sheet of the kind given, at kRes sheet units
// per pixel) and the image cache with that sheet, written by the test. The
// project model is the scene's model.
struct LayoutWindow : Scene2d {
    static constexpr double kRes = 0.05;
    static constexpr int kSheetPixels = 48; // pixels 0 .. 47 each way

    // kind: the sheet's kind word and bit ("elevation" 256, "layout" 1). A
    // second call gives the window a new layout file in the same view.
    void openLayout(const char *kindWord, quint64 kindBit, int cvType, cv::Scalar defaultValue,
                    const char *backColor = "#FF000000")
    {
        sheetBit = kindBit;
        sheetType = cvType;
        if (!window) {
            previous = ProjectManager::getInstance()->getMVCModel();
            ProjectManager::getInstance()->setMVCModel(&model);
            base->setViewMatrix(cv::Mat_<double>::eye(4, 4));
            window = new QCustomMdiSubWindow;
            window->setWidget(&viewer);
            window->resize(420, 340);
            window->show();
            QApplication::processEvents();
            // The whole sheet in sight, about 6 view pixels per sheet pixel.
            const double side = kSheetPixels * kRes;
            viewer.scene()->setSceneRect(QRectF(-0.1 * side, -0.1 * side, 1.2 * side, 1.2 * side));
            viewer.fitInView();
            viewer.updateViewRes();
            QApplication::processEvents();
        }

        const QString path = kvtest::makeTempDir(QStringLiteral("layout")) + QStringLiteral("/site.kvo");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n"
                                  " <Sheet id=\"0\" type=\"%1\" projection=\"top\" unit=\"m\">\n"
                                  "  <TileGeometry width=\"%2\" resolution=\"%3\" minvalue=\"0\" maxvalue=\"1\"/>\n"
                                  "  <TileColorSettings backcolor=\"%4\"/>\n"
                                  " </Sheet>\n</KVO>\n")
                       .arg(QLatin1String(kindWord))
                       .arg(16 * kRes)
                       .arg(kRes)
                       .arg(QLatin1String(backColor))
                       .toUtf8());
        file.close();
        window->kvoHandler = std::make_shared<KvoFileHandler>(path);
        cache = window->getImgCache();
        cache->setTileSize(sheetBit, QSize(16, 16));
        cache->setDefaultValue(sheetBit, defaultValue);
    }
    void TearDown() override
    {
        controller.setMode(1018, nullptr);
        if (window) {
            window->setWidget(nullptr);
            viewer.setParent(nullptr);
            delete window;
            ProjectManager::getInstance()->setMVCModel(previous);
        }
        Scene2d::TearDown();
    }
    // The whole sheet from value(x, y) of pixel (x, y).
    void fillSheet(const std::function<double(int, int)> &value)
    {
        cv::Mat data(kSheetPixels, kSheetPixels, sheetType);
        cv::Mat asDouble(kSheetPixels, kSheetPixels, CV_64F);
        for (int s = 0; s < kSheetPixels; ++s) {
            const int y = cache->isTopDown() ? s : kSheetPixels - 1 - s; // first row at the top edge
            for (int x = 0; x < kSheetPixels; ++x) {
                asDouble.at<double>(s, x) = value(x, y);
            }
        }
        asDouble.convertTo(data, sheetType);
        QRectF area(0, 0, kSheetPixels, kSheetPixels);
        ASSERT_TRUE(cache->setRect(sheetBit, data, area, false));
    }
    // A view position whose sheet point lies in sheet pixel (x, y), which
    // covers x * kRes up to (x + 1) * kRes (and the same in y), at the
    // fraction `within` of the pixel in both directions.
    QPoint onPixel(int x, int y, double within = 0.5)
    {
        const QPoint at = viewer.getViewPos(QPointF((x + within) * kRes, (y + within) * kRes));
        const QPointF sheet = viewer.getScenePos(at, true);
        EXPECT_EQ(int(std::floor(sheet.x() / kRes)), x);
        EXPECT_EQ(int(std::floor(sheet.y() / kRes)), y);
        return at;
    }
    void click(QPoint at)
    {
        mouse(viewer.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    QCustomMdiSubWindow *window = nullptr;
    std::shared_ptr<CImgCache> cache;
    MVCModelBase *previous = nullptr;
    quint64 sheetBit = 0;
    int sheetType = CV_64F;
};

} // namespace viewtest
