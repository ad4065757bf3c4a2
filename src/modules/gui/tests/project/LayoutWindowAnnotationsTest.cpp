/*
 * Draws a distance and a text on an open sheet, then saves them and takes them out of the project.
 * The elements go from the factory under the sheet's base element and into the model, and
 * saveElements writes them to the layout file. A second handler then opens that file by its path,
 * so the final comparison is with stored values.
 */
#include "strategies/LayoutWindowFixture.h"

#include "ProjectManager.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

namespace kvt_project_LayoutWindowAnnotationsTest {

inline namespace local {

// Builds a homogeneous column with z 0 and w 1: sheetPoint(0.25, 0.5) is (0.25, 0.5, 0, 1).
cv::Mat_<double> sheetPoint(double x, double y)
{
    return (cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0);
}

struct LayoutWindowAnnotations : viewtest::LayoutWindow {
};

} // namespace

// A distance and a text drawn on an open sheet are in its layout file once
// the window's elements are saved and taken out of the project, and come
// back with their values when the file is opened again.
TEST_F(LayoutWindowAnnotations, DrawnElementsSurviveClosingTheWindow)
{
    openLayout("layout", 1, CV_8UC1, cv::Scalar(0));
    const auto factory = ElementFactory::getInstance();
    const auto dist = std::dynamic_pointer_cast<ElementDist>(factory->createElement(1005));
    const auto text = std::dynamic_pointer_cast<ElementText>(factory->createElement(1007));
    ASSERT_TRUE(dist && text);
    dist->setStartPointProj(sheetPoint(0.25, 0.5));
    dist->setEndPointProj(sheetPoint(1.75, 2.0));
    text->setText(QStringLiteral("Column B3"));
    text->setPosition(QPointF(1.0, 1.5));
    base->addChild(dist);
    base->addChild(text);
    model.updateElement(dist, false);
    model.updateElement(text, false);
    const QString path = window->kvoHandler->getFilePath();

    ASSERT_TRUE(ProjectManager::getInstance()->saveElements(window, true));
    // The model must no longer find them, while the local pointers keep the originals alive for
    // the comparison below.
    EXPECT_FALSE(model.getElementByUuid(dist->getUuid()));
    EXPECT_FALSE(model.getElementByUuid(text->getUuid()));

    KvoFileHandler reopened(path);
    reopened.setAutoClearRelations(false);
    std::shared_ptr<ElementDist> distBack;
    std::shared_ptr<ElementText> textBack;
    // The list holds annotations of different types, so the casts pick out the two and their order
    // in the file does not matter.
    for (const auto &e : reopened.annoElements) {
        if (auto d = std::dynamic_pointer_cast<ElementDist>(e)) {
            distBack = d;
        } else if (auto t = std::dynamic_pointer_cast<ElementText>(e)) {
            textBack = t;
        }
    }
    ASSERT_TRUE(distBack && textBack);
    EXPECT_EQ(distBack->getUuid(), dist->getUuid());
    EXPECT_DOUBLE_EQ(distBack->getStartPointProj()(0), 0.25);
    EXPECT_DOUBLE_EQ(distBack->getStartPointProj()(1), 0.5);
    EXPECT_DOUBLE_EQ(distBack->getEndPointProj()(0), 1.75);
    EXPECT_DOUBLE_EQ(distBack->getEndPointProj()(1), 2.0);
    EXPECT_EQ(textBack->getUuid(), text->getUuid());
    EXPECT_EQ(textBack->getText(), "Column B3");
    EXPECT_EQ(textBack->getPosition(), QPointF(1.0, 1.5));
}

} // namespace kvt_project_LayoutWindowAnnotationsTest
