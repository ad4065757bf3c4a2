#include "pages/PropArea.h"
#include "pages/PropMesh.h"
#include "pages/PropVolume.h"

#include "PageTestProject.h"

#include "widgets/QMetricDoubleSpinBox.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementArea.h"
#include "elements/product/ElementVolume.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <opencv2/imgproc.hpp>

namespace {

class OutlinePagesTest : public kvtest::PageTestProject
{
public:
    template <typename T> std::shared_ptr<T> make(int type)
    {
        return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
    }
};

TEST_F(OutlinePagesTest, AreaShowsOpenCvAreaAndPerimeterAndMakesItsBoundingBox)
{
    auto area = make<ElementArea>(qvdefs::TYPE_AREA);
    ASSERT_NE(area, nullptr);
    area->setProjection(1);
    const QPolygonF square({{0, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 1}});
    area->setPolygon(square);
    show(area);
    auto *page = qobject_cast<PropArea *>(dock->widget());
    ASSERT_NE(page, nullptr);
    std::vector<cv::Point2f> contour = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
    EXPECT_EQ(page->form().sl_area_corners->text(), "4");
    EXPECT_NEAR(page->form().sb_area->value(), cv::contourArea(contour), 1e-3);
    EXPECT_NEAR(page->form().sb_contour->value(), cv::arcLength(contour, true), 1e-3);

    emit page->form().pb_boundingrect->pressed();
    const QPolygonF box = area->getPolygon();
    ASSERT_EQ(box.size(), 5);
    EXPECT_EQ(box.boundingRect(), QRectF(0, 0, 2, 2));
    EXPECT_EQ(box.first(), box.last());

    area->setPoints({});
    show(area);
    emit page->form().pb_boundingrect->pressed();
    EXPECT_TRUE(area->getPoints().isEmpty());
}

TEST_F(OutlinePagesTest, MeshFileKeepsOfferedSuffixes)
{
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh.DWG"), "/p/mesh.DWG.dwg");
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh.x"), "/p/mesh.x");
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh.ply"), "/p/mesh.ply");
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh"), "/p/mesh.dwg");
}

TEST_F(OutlinePagesTest, VolumeNotComputedAndMethodOutsideLevelledViews)
{
    auto volume = make<ElementVolume>(qvdefs::TYPE_VOLUME);
    ASSERT_NE(volume, nullptr);
    volume->setVolume(ElementVolume::NOT_COMPUTED);
    volume->setProjection(16);
    volume->setMethod(1);
    show(volume);
    auto *page = qobject_cast<PropVolume *>(dock->widget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->form().sb_volume->text(), "not computed");
    EXPECT_EQ(volume->getMethod(), 0);
    EXPECT_FALSE(page->form().cb_vmethod->isEnabled());

    volume->setProjection(1);
    volume->setVolume(12.5);
    show(volume);
    EXPECT_NE(page->form().sb_volume->text(), "not computed");
    page->form().cb_vmethod->setCurrentIndex(1);
    EXPECT_EQ(volume->getMethod(), 1);
    EXPECT_TRUE(page->form().sp_vplaneZ->isEnabled());
}

} // namespace
