// Photo match, mesh and volume nodes written into a layout file, checked by
// xmllint and read back through the layout reader.

#include "elements/product/ElementMesh.h"
#include "elements/product/ElementPhotoMatch.h"
#include "elements/product/ElementVolume.h"

#include "../annotation/AnnotationTestUtil.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "elements/ElementFactory.h"
#include "layout/KvoFileHandler.h"
#include "files/XmlFiles.h"

#include <gtest/gtest.h>

namespace kvt_elements_product_ProductLayoutTest {

// Three elements are created through the factory, filled, written as nodes under one Annotation
// element and read back by KvoFileHandler. The checks find them again by position, so the write
// order photo, mesh, volume must match the indices 0, 1 and 2 used on annoElements.
TEST(ProductLayoutTest, NodesReadBackThroughTheLayoutReader)
{
    const cv::Mat_<double> projection = annotest::exactProjection();
    // The outline is closed: its last point repeats the first. Its coordinates, such as 6.5, are
    // exact binary fractions, so the polygon can be compared with plain equality after its trip
    // through text.
    const QPolygonF outline(QVector<QPointF>{{1, 2}, {9, 2}, {9, 6.5}, {1, 2}});
    const auto factory = ElementFactory::getInstance();

    // The casts give null when the factory returns another class for an id, so the ASSERT below
    // has to come before the first use of the pointers.
    auto photo = std::dynamic_pointer_cast<ElementPhotoMatch>(factory->createElement(1029));
    auto mesh = std::dynamic_pointer_cast<ElementMesh>(factory->createElement(1013));
    auto volume = std::dynamic_pointer_cast<ElementVolume>(factory->createElement(1012));
    ASSERT_TRUE(photo && mesh && volume);
    photo->setLivesProjM(projection);
    // The keys are inserted out of order, 3 before 2. The handles are later compared key by key,
    // so the order of insertion plays no part.
    photo->handles.insert(3, annotest::pt4(0, 10, 0));
    photo->handles.insert(2, annotest::pt4(10, 10, 0));
    photo->handles.insert(4, annotest::pt4(10, 0, 0));
    photo->handles.insert(5, annotest::pt4(0, 0, 0));
    photo->setFade(0.25);
    mesh->setLivesProjM(projection);
    mesh->setPolygon(outline);
    mesh->setKernel(9);
    volume->setLivesProjM(projection);
    volume->setPolygon(outline);
    volume->setVolume(42.25);
    volume->setMethod(1);

    const QString path = kvtest::makeTempDir("products") + "/P.kvo";
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\""));
    QDomElement root = document.createElement("KVO");
    root.setAttribute("version", "4");
    document.appendChild(root);
    QDomElement sheet = document.createElement("Sheet");
    sheet.setAttribute("type", "layout");
    sheet.setAttribute("projection", "front");
    sheet.appendChild(writeMatToDom(document, "ProjectionMatrix", projection));
    root.appendChild(sheet);
    QDomElement annotation = document.createElement("Annotation");
    // An initializer list needs one element type, hence the casts to the common base class. The
    // order of this list becomes the order of the nodes in the file.
    for (const std::shared_ptr<Element> &e : {std::static_pointer_cast<Element>(photo),
                                              std::static_pointer_cast<Element>(mesh),
                                              std::static_pointer_cast<Element>(volume)}) {
        annotation.appendChild(e->toDomElement(document, path));
    }
    root.appendChild(annotation);
    ASSERT_TRUE(qvdefs::saveDomToFile(document, path, 1));
    annotest::expectXmllintAccepts(path);

    // The capture starts before the reader is built, because the reader parses the file in its
    // constructor. Its messages can then explain a wrong element count.
    kvtest::LogCapture log;
    KvoFileHandler reader(path);
    ASSERT_EQ(reader.annoElements.size(), 3) << log.text().toStdString();
    auto readPhoto = std::dynamic_pointer_cast<ElementPhotoMatch>(reader.annoElements[0]);
    auto readMesh = std::dynamic_pointer_cast<ElementMesh>(reader.annoElements[1]);
    auto readVolume = std::dynamic_pointer_cast<ElementVolume>(reader.annoElements[2]);
    ASSERT_TRUE(readPhoto && readMesh && readVolume);
    for (int key : {2, 3, 4, 5}) {
        EXPECT_EQ(cv::norm(readPhoto->handles.value(key), photo->handles.value(key), cv::NORM_INF), 0.0) << key;
    }
    EXPECT_EQ(readPhoto->getFade(), 0.25);
    EXPECT_EQ(readMesh->getPolygon(), outline);
    EXPECT_EQ(readMesh->getKernel(), 9);
    EXPECT_EQ(readVolume->getPolygon(), outline);
    EXPECT_EQ(readVolume->getVolume(), 42.25);
    EXPECT_EQ(readVolume->getMethod(), 1);
}

} // namespace kvt_elements_product_ProductLayoutTest
