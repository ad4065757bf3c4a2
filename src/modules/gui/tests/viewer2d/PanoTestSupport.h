#pragma once

// A panorama viewer with its protected parts reachable, a small scan of the
// container writer with known points, and bounded waits for the loader.

#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/ScanBackgroundLoader.h"

#include "ScanFixture.h"

#include "overlay/QControlOverlay.h"

#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"

#include <QComboBox>
#include <QProgressBar>
#include <QtTest/QTest>

namespace panotest {

class PanoViewer : public MVCPanoViewer2d
{
public:
    using MVCViewer2d::overlay;
    void setCursor(QPointF p) { cursorPos = p; }
    bool publish(QEvent *event) { return viewportEvent(event); }
    void leave()
    {
        QEvent event(QEvent::Leave);
        leaveEvent(&event);
    }
    // Loader idle and no load pending: the last finished() was handled.
    bool settled() const { return !isLoading() && overlay->loadingBar->isHidden(); }
    bool waitSettled(int ms = 20000)
    {
        return QTest::qWaitFor([this]() { return settled(); }, ms);
    }
};

// The scanner point of a sample: whole millimetres, so the container's
// 1 mm quantisation keeps them exactly.
inline cv::Vec3d fixturePoint(int r, int c)
{
    return {1.0 + c * 0.001, -2.0 + r * 0.002, 0.5 + ((r + c) % 7) * 0.001};
}

// Samples without a recorded point: a block of 20 rows x 30 columns.
inline bool fixtureHole(int r, int c)
{
    return r >= 100 && r < 120 && c >= 200 && c < 230;
}

inline scanfixture::ScanSpec smallSpec(bool color = true)
{
    scanfixture::ScanSpec spec;
    spec.rows = 600;
    spec.cols = 1100;
    spec.blockRows = 300;
    spec.blockCols = 550;
    spec.color = color;
    spec.invalid = fixtureHole;
    spec.point = fixturePoint;
    return spec;
}

// The fixture's scan as the project makes it: an element of type 1031.
inline std::shared_ptr<ElementScan> makeProjectScan(const QString &dir, const scanfixture::ScanSpec &spec)
{
    std::shared_ptr<ElementScan> written = scanfixture::makeScan(dir, spec);
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    if (!written || !scan) {
        return nullptr;
    }
    scan->setZRDx(written->getZRDx());
    scan->setScanID(written->getScanID());
    scan->setPanoRows(written->getPanoRows());
    scan->setPanoCols(written->getPanoCols());
    return scan;
}

} // namespace panotest
