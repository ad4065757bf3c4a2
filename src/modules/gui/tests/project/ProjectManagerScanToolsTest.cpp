/*
 * Covers the manager's tools for scans, mergers, measurements and spheres: colouring scans,
 * copying measures to the clipboard, rendering and saving panoramas, splitting mergers and fitting
 * a sphere. The fixture opens a small project from a temporary folder, because the registration
 * element and the documentation folder come from an open project, and closes it again afterwards.
 * The splitting algorithm is tested first on bare mergers with a callback as its check, later
 * through the manager with a real layout file. Dialogs are answered by handlers that must be in
 * place before the call that opens them. Settings, locale and file name provider are shared by the
 * process, so they are put back.
 */
#include "ProjectManager.h"

#include "project/MergerSplit.h"

#include "config/ConfigFileHandler.h"
#include "defs/ValueColors.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/product/ElementMerger.h"
#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "../messages/MessageTestSupport.h"
#include "QvpFileHandler.h"
#include "elements/ElementBaseSection.h"
#include "fullscreen/QFullScreenAdapter.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QAbstractButton>
#include <QMessageBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QProgressBar>

namespace kvt_project_ProjectManagerScanToolsTest {

inline namespace local {

std::shared_ptr<ElementMerger> mergerOver(const QRectF &rect)
{
    // The cast is not checked: type 1019 has to yield an ElementMerger. A polygon made from a
    // rectangle is closed, so its first corner appears again as the fifth point.
    auto merger = std::dynamic_pointer_cast<ElementMerger>(ElementFactory::getInstance()->createElement(1019));
    merger->setPolygon(QPolygonF(rect));
    return merger;
}

// Clicks a button of a question box; any other window is closed.
void press(QDialog &dialog, QMessageBox::StandardButton which)
{
    // A box without the wanted button is rejected as well, so an unexpected dialog ends and the
    // test does not hang in it.
    auto *box = qobject_cast<QMessageBox *>(&dialog);
    if (box && box->button(which)) {
        box->button(which)->click();
    } else {
        dialog.reject();
    }
}

// Sums the cross products of neighbouring corners and halves the result; the absolute value makes
// the direction of the outline irrelevant. For a rectangle of 400 by 100 at the origin the terms
// are 0, 40000, 40000 and 0, which gives 40000. A repeated closing point adds zero, and an empty
// polygon skips the loop and gives 0.
double areaOf(const QPolygonF &polygon)
{
    double sum = 0.0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon.at(i);
        const QPointF b = polygon.at((i + 1) % polygon.size());
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2.0;
}

// Gives each test an open project with a new model. The project file holds just a name, so the
// scans, mergers and measures come from the tests themselves.
class ProjectManagerScanToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString dir = kvtest::makeTempDir("scantools");
        QFile file(dir + "/Site.qvp");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
                   "<Project><Name>Site</Name></Project>\n</QVP>\n");
        file.close();
        ASSERT_TRUE(manager()->openProject(dir + "/Site.qvp"));
        // Requested after opening the project, so that the tests work on a model of their own.
        manager()->requestNewModel();
    }
    void TearDown() override
    {
        auto config = ConfigFileHandler::getInstance();
        // These values outlive the test in shared objects. A German default locale left behind
        // would change the decimal separator in later tests.
        config->setQString("ScanColorizeMethod", "height");
        config->setQString("GlobalUnit", "meter");
        QLocale::setDefault(QLocale::c());
        manager()->closeProject();
    }
    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    // Makes a scan that is in no model and has no parent; the caller places it where the test
    // needs it.
    std::shared_ptr<ElementScan> newScan(const QString &name)
    {
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
        scan->setName(name);
        return scan;
    }
};

} // namespace

TEST(MergerSplitTest, AWideOutlineIsCutAcrossItsWidthWithOverlap)
{
    // The longer side is cut in the middle, and the outer edges are moved out by a twentieth of
    // each side. Here x runs from 10 to 410, so the cut is at 210; 20 is added left and right, 5
    // above and below. The two rectangles meet at the cut without overlapping there.
    QRectF first;
    QRectF second;
    mergersplit::cutRects(QRectF(10, 30, 400, 100), first, second);
    EXPECT_EQ(first, QRectF(QPointF(-10, 25), QPointF(210, 135)));
    EXPECT_EQ(second, QRectF(QPointF(210, 25), QPointF(430, 135)));
    // The tall outline swaps the roles: the cut is at y 200, with 20 added above and below and 5
    // at the sides.
    mergersplit::cutRects(QRectF(0, 0, 100, 400), first, second);
    EXPECT_EQ(first, QRectF(QPointF(-5, -20), QPointF(105, 200)));
    EXPECT_EQ(second, QRectF(QPointF(-5, 200), QPointF(105, 420)));

    auto merger = mergerOver(QRectF(10, 30, 400, 100));
    merger->setName("M");
    QList<std::shared_ptr<ElementMerger>> parts{merger};
    // The check accepts everything, yet two parts come back: a cut is made before the check is
    // first asked.
    EXPECT_EQ(mergersplit::split(parts, [](const std::shared_ptr<ElementMerger> &) { return true; }),
              mergersplit::Result::Done);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_FALSE(parts.contains(merger));
    // The added margin is gone from the parts: each is the cut rectangle limited to the outline.
    // Two areas of 200 by 100 sum to the original 40000, so nothing is lost or covered twice.
    EXPECT_EQ(parts[0]->getPolygon().boundingRect(), QRectF(QPointF(10, 30), QPointF(210, 130)));
    EXPECT_EQ(parts[1]->getPolygon().boundingRect(), QRectF(QPointF(210, 30), QPointF(410, 130)));
    EXPECT_DOUBLE_EQ(areaOf(parts[0]->getPolygon()) + areaOf(parts[1]->getPolygon()), 40000.0);
    EXPECT_EQ(parts[1]->getName(), "M"); // settings cloned from the cut part
}

TEST(MergerSplitTest, EachPassCutsOnlyTheLargestPart)
{
    QList<std::shared_ptr<ElementMerger>> parts{mergerOver(QRectF(0, 0, 400, 100))};
    int calls = 0;
    // The limit is inclusive: a part exactly 100 wide passes, so halving 400 twice is enough.
    const auto narrow = [&calls](const std::shared_ptr<ElementMerger> &part) {
        ++calls;
        return part->getPolygon().boundingRect().width() <= 100.0;
    };
    EXPECT_EQ(mergersplit::split(parts, narrow), mergersplit::Result::Done);
    // Pass 2 cuts the left half (the earlier of two equal parts), pass 3 the
    // right half.
    QList<double> lefts;
    for (const auto &part : parts) {
        lefts << part->getPolygon().boundingRect().left();
    }
    // Both halves of a cut take the place of the part they replace, so the list stays ordered from
    // left to right: 0 and 200, then 0, 100 and 200, then all four.
    EXPECT_EQ(lefts, (QList<double>{0, 100, 200, 300}));
}

TEST(MergerSplitTest, ACheckThatNeverPassesGivesUpAfterTheBound)
{
    auto merger = mergerOver(QRectF(0, 0, 400, 100));
    QList<std::shared_ptr<ElementMerger>> parts{merger};
    int calls = 0;
    EXPECT_EQ(mergersplit::split(parts,
                                 [&calls](const std::shared_ptr<ElementMerger> &) {
                                     ++calls;
                                     return false;
                                 }),
              mergersplit::Result::GaveUp);
    // One call for each pass: checking stops at the first part refused. Each pass swaps one part
    // for two, so the list grows by one per pass from its single start entry.
    EXPECT_EQ(calls, mergersplit::kMaxPasses);
    EXPECT_EQ(parts.size(), mergersplit::kMaxPasses + 1);
    // The merger itself is untouched.
    EXPECT_EQ(merger->getPolygon().boundingRect(), QRectF(0, 0, 400, 100));

    // An outline of zero width has no area, so there is no largest part to cut, which is reported
    // apart from giving up.
    QList<std::shared_ptr<ElementMerger>> empty{mergerOver(QRectF(5, 5, 0, 10))};
    EXPECT_EQ(mergersplit::split(empty, [](const std::shared_ptr<ElementMerger> &) { return false; }),
              mergersplit::Result::NothingToCut);
}

TEST_F(ProjectManagerScanToolsTest, ClusterColoursAndHeightColours)
{
    auto config = ConfigFileHandler::getInstance();
    config->setQString("ScanColorizeMethod", "cluster");
    const auto registration = manager()->getRegistrationElement();
    ASSERT_TRUE(registration);
    QList<std::shared_ptr<ElementScan>> scans;
    // Fourteen groups go two beyond the twelve that get a colour by index, so both ways of
    // choosing are covered. Each scan also gets its own height in the pose, which the second half
    // of the test needs.
    for (int g = 0; g < 14; ++g) {
        auto scan = newScan(QStringLiteral("S%1").arg(g));
        cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
        pose(2, 3) = g;
        scan->setMotion(pose);
        registration->assignScanToGroup(QStringLiteral("G%1").arg(g), scan);
        scans << scan;
    }
    // A scan directly under the registration element has no group to take a colour from and gets a
    // fixed one instead.
    auto loose = newScan("loose");
    registration->addChild(loose);
    manager()->refreshScanColors();
    const auto groups = registration->getChildren(1021, true);
    ASSERT_EQ(groups.size(), 14);
    for (int d = 0; d < 14; ++d) {
        const QColor colour = std::dynamic_pointer_cast<ElementTransform>(groups[d])->getClusterColor();
        // The first twelve groups use the index colours at half opacity. For later ones no exact
        // colour is expected, just full opacity and components that are not below 20.
        if (d < 12) {
            QColor expected = qvdefs::getIndexColor(d);
            expected.setAlpha(128);
            EXPECT_EQ(colour, expected) << d;
        } else {
            EXPECT_EQ(colour.alpha(), 255);
            for (int component : {colour.red(), colour.green(), colour.blue()}) {
                EXPECT_GE(component, 20);
                EXPECT_LE(component, 255);
            }
        }
        EXPECT_EQ(scans[d]->getScanColor(), colour) << d;
    }
    EXPECT_EQ(loose->getScanColor(), QColor(0, 255, 0, 128));

    config->setQString("ScanColorizeMethod", "height");
    manager()->refreshScanColors();
    QList<cv::Mat> poses;
    // Poses are collected in the same order as the scans compared below. The colours are computed
    // from the list as a whole, so leaving out the loose scan or changing the order would shift
    // the expected values.
    for (const auto &element : registration->getChildren(1031, true)) {
        poses << cv::Mat(std::dynamic_pointer_cast<ElementScan>(element)->getMotion());
    }
    const QList<QColor> expected = qvdefs::getHeightColors(poses, 128);
    const auto all = registration->getChildren(1031, true);
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(std::dynamic_pointer_cast<ElementScan>(all[i])->getScanColor(), expected[i]) << i;
    }
}

TEST_F(ProjectManagerScanToolsTest, ClipboardLinesByTypeAndUnit)
{
    auto config = ConfigFileHandler::getInstance();
    config->setQString("GlobalUnit", "millimeter");
    config->setLong("Point3DPrecision", 4);
    auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(1005));
    dist->setStartPoint(cv::Mat_<double>({4, 1}, {0, 0, 0, 1}));
    // The distance is the root of 0.81 plus 1.44, that is 1.5 m or 1500 mm.
    dist->setEndPoint(cv::Mat_<double>({4, 1}, {0.9, 1.2, 0, 1}));
    auto angle = std::dynamic_pointer_cast<ElementAngle>(ElementFactory::getInstance()->createElement(1009));
    angle->setOriginPoint({0, 0});
    angle->setStartPoint({0, 1});
    angle->setEndPoint({1, 0});
    // A plain element that just carries the type of a text: it has no measure to copy.
    auto text = std::make_shared<Element>();
    text->setType(1007);
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(ElementFactory::getInstance()->createElement(1015));
    point->setPoint3d(cv::Mat_<double>({4, 1}, {1.25, -2, 0.5, 1}));

    // 4 decimals in metres are 1 in millimetres; no group separators.
    EXPECT_EQ(ProjectManager::clipboardText({dist}), "1500.0");
    // The angle keeps five decimals although the precision is set to 4 and the unit is
    // millimetres.
    EXPECT_EQ(ProjectManager::clipboardText({angle}), "90.00000");
    // Each element has its own line, and one without a measure leaves an empty line, so lines
    // still match the selection. A point gives its three coordinates; the fourth component of the
    // vector is left out.
    EXPECT_EQ(ProjectManager::clipboardText({dist, text, point}), "1500.0\n\n1250.0 -2000.0 500.0");
    EXPECT_EQ(ProjectManager::clipboardText({}), "");
    // The user's locale gives the decimal separator of lengths, never of
    // angles.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ProjectManager::clipboardText({dist, angle}), "1500,0\n90.00000");
}

TEST_F(ProjectManagerScanToolsTest, CtrlCInAPlanViewCopiesTheSelection)
{
    auto config = ConfigFileHandler::getInstance();
    config->setQString("GlobalUnit", "meter");
    auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(1005));
    dist->setStartPoint(cv::Mat_<double>({4, 1}, {0, 0, 0, 1}));
    dist->setEndPoint(cv::Mat_<double>({4, 1}, {2, 0, 0, 1}));
    dist->setSelected(true);
    // The element has to be in the model, since the viewer is given no selection of its own.
    manager()->getMVCModel()->updateElement(dist, false);
    // A known text makes it visible when a key press leaves the clipboard alone.
    QGuiApplication::clipboard()->setText("before");

    MVCViewer2d viewer;
    // The plain key goes first: after the copy, an unwanted second one would write the same text
    // and go unnoticed.
    QKeyEvent plainC(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewer, &plainC);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(&viewer, &ctrlC);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "2.0000");
}

TEST_F(ProjectManagerScanToolsTest, TransformPanoramaCountsScansAndDropsTiles)
{
    QList<std::shared_ptr<ElementScan>> scans;
    for (int i = 0; i < 3; ++i) {
        auto scan = newScan(QStringLiteral("T%1").arg(i));
        scan->setOutputFile(QStringLiteral("/tmp/none/T%1.zrd").arg(i));
        scan->addChild(ElementFactory::getInstance()->createElement(1004));
        // The middle scan alone is set to false, so it differs from its neighbours in nothing but
        // this flag and its name.
        scan->setRectLinear(i != 1);
        manager()->getMVCModel()->updateElement(scan, true);
        scans << scan;
    }
    QStringList formats;
    // Showing the message first makes sure that the dialog and its progress bar exist before the
    // signal is connected; it is finalized again before the tool runs.
    StandardMessages::getInstance()->showMessage(232);
    QProgressBar *bar = StandardMessages::getInstance()->getDialog()->ui.progress1;
    // The dialog outlives the test: the connection goes at the end.
    const QMetaObject::Connection watch = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        // The format is read at the moment the value changes, so the tool has to set the text
        // before the value. Other uses of the same bar are filtered out by the prefix.
        if (bar->format().startsWith("Transform")) {
            formats << QStringLiteral("%1: %2").arg(value).arg(bar->format());
        }
    });
    StandardMessages::getInstance()->finalize(232);

    manager()->onTransformPanorama(scans, 2);
    QObject::disconnect(watch);
    // The value counts from 0 and the text from 1. Entries after the third are ignored, and the
    // scan in the middle is counted although it is not transformed.
    EXPECT_EQ(formats.mid(0, 3), (QStringList{"0: Transform Panorama 1 of 3", "1: Transform Panorama 2 of 3",
                                              "2: Transform Panorama 3 of 3"}));
    EXPECT_TRUE(scans[0]->getChildList().isEmpty());
    EXPECT_TRUE(scans[2]->getChildList().isEmpty());
    // The scan without panorama grid is only closed: its tile stays.
    ASSERT_EQ(scans[1]->getChildList().size(), 1);
    EXPECT_EQ(scans[1]->getChildList().first()->getType(), 1004);
}

TEST_F(ProjectManagerScanToolsTest, GeneratePanoRestoresTheJobStatus)
{
    auto scan = newScan("P");
    scan->setRenderTypes(0);
    // A status other than the one used while rendering has to come back afterwards; the render
    // types, by contrast, keep the value set by the call.
    scan->setProcessStatus(2);
    const cv::Mat image = manager()->generatePano(scan);
    EXPECT_EQ(scan->getRenderTypes(), 0x300000u);
    EXPECT_EQ(scan->getProcessStatus(), 2);
    // The scan has no container: no channel, no image.
    EXPECT_TRUE(image.empty());
}

TEST_F(ProjectManagerScanToolsTest, SavePanoramaProposesTheDocumentationFolder)
{
    auto scan = newScan("S1");
    scan->setMaxVisRows(4096);
    scan->setMaxVisCols(8192);
    scan->setRenderTypes(0x1000000);
    QString proposed;
    QString filter;
    // The provider stands in for the file dialog. It records what was proposed, and its empty
    // result means that the user cancelled.
    QFullScreenAdapter::setFileNameProvider([&](QWidget *, const QString &, const QString &p, const QString &f) {
        proposed = p;
        filter = f;
        return QString(); // cancelled
    });
    manager()->onSavePanorama(scan);
    const QString folder = manager()->getQvpFile()->getDocumentationFolder();
    EXPECT_EQ(proposed, folder + "/S1.png");
    EXPECT_TRUE(filter.startsWith("Image files (*.png; *.jpg; *.tif; *.bmp);; PNG (*.png)"));
    // Cancelled: the scan keeps its settings.
    EXPECT_EQ(scan->getMaxVisRows(), 4096);

    QFullScreenAdapter::setFileNameProvider(
        [&](QWidget *, const QString &, const QString &, const QString &) { return QStringLiteral("/tmp/out/pano"); });
    manager()->onSavePanorama(scan);
    // The provider is shared by the process, so it is removed as soon as the call is done.
    QFullScreenAdapter::setFileNameProvider({});
    // With a file name chosen, both size limits are lifted to 0 and the render types replaced,
    // even though no image comes of it.
    EXPECT_EQ(scan->getMaxVisRows(), 0);
    EXPECT_EQ(scan->getMaxVisCols(), 0);
    EXPECT_EQ(scan->getRenderTypes(), 0x300000u);
    // Without a container there is no image to write.
    EXPECT_FALSE(QFile::exists("/tmp/out/pano.png"));
}

TEST_F(ProjectManagerScanToolsTest, SplitMergerReplacesTheMergerByNamedParts)
{
    const QString dir = kvtest::makeTempDir("split");
    // Without a resolution the layout gives no part that can be merged.
    const auto writeLayout = [&](const QByteArray &sheet) {
        QFile kvo(dir + "/Layout_1.kvo");
        ASSERT_TRUE(kvo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kvo.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"1.0\">" + sheet + "</KVO>\n");
    };
    writeLayout("");
    // The section leads to the layout file through its output file, so the path must match the one
    // written above.
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    section->setOutputFile(dir + "/Layout_1.kvo");
    auto merger = mergerOver(QRectF(0, 0, 400, 100));
    merger->setName("Merger_2");
    merger->setOutputFile(dir + "/Merger_2.png");
    section->addChild(merger);
    MVCModelBase *model = manager()->getMVCModel();
    model->updateElement(section, true);

    {
        // Exactly one question is asked, and No ends the split. The block removes this handler
        // before the one that answers Yes is set up.
        kvtest::Answering no([](QDialog &d) { press(d, QMessageBox::No); });
        EXPECT_FALSE(manager()->splitMerger(merger));
        EXPECT_EQ(no.runs, 1);
    }
    kvtest::Answering yes([](QDialog &d) { press(d, QMessageBox::Yes); });
    // Without a layout parent nothing changes.
    auto orphan = mergerOver(QRectF(0, 0, 10, 10));
    EXPECT_FALSE(manager()->splitMerger(orphan));

    // Even after a Yes the merger must stay in both places, its section and the model, when no
    // part can be merged.
    EXPECT_FALSE(manager()->splitMerger(merger));
    EXPECT_EQ(section->getChildren(1019), QList<std::shared_ptr<Element>>{merger});
    EXPECT_TRUE(model->getElementsOfType(1019).contains(merger));

    // 1 m pixels: every part can be merged, and a split always cuts once.
    writeLayout("<Sheet><TileGeometry resolution=\"1\"/><TileColorSettings imagebitdepth=\"24\"/></Sheet>");
    // Works on the same merger again, which shows that the refused attempts left it usable.
    ASSERT_TRUE(manager()->splitMerger(merger));
    const auto parts = section->getChildren(1019);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_FALSE(parts.contains(merger));
    // Parts and model must agree: the new parts are registered, and the old merger is gone from
    // the model as well as from the section.
    EXPECT_TRUE(model->getElementsOfType(1019).contains(parts[0]));
    EXPECT_FALSE(model->getElementsOfType(1019).contains(merger));
    QStringList names;
    for (const auto &part : parts) {
        names << part->getName() + " " +
                     QFileInfo(std::dynamic_pointer_cast<ElementMerger>(part)->getOutputFile()).fileName();
    }
    // Name and output file get the same suffix, counted from 0, so the parts do not write to the
    // same image.
    EXPECT_EQ(names, (QStringList{"Merger_2_split_0 Merger_2_split_0.png", "Merger_2_split_1 Merger_2_split_1.png"}));
}

// A sphere whose section search fails goes back into its section: none is
// lost on the way.
TEST_F(ProjectManagerScanToolsTest, FailedSphereSearchInASectionKeepsTheSphere)
{
    auto section = ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION);
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    ASSERT_TRUE(section && sphere);
    section->addChild(sphere);
    // Rectangle and radius give the search its input, so the call does not fail for want of them.
    sphere->setProjectRect(QRectF(1, 1, 0.2, 0.2));
    sphere->setRadii({0.0725});
    EXPECT_FALSE(manager()->onFitSphere(sphere));
    // Both directions of the link are checked: the parent is set again, and the section holds the
    // sphere once, neither lost nor added twice.
    EXPECT_EQ(sphere->getParent(), section);
    EXPECT_EQ(section->getChildren(qvdefs::TYPE_SPHERE).size(), 1);
    // Undoes the link between the two elements before their pointers go out of scope.
    section->removeChild(sphere);
}

} // namespace kvt_project_ProjectManagerScanToolsTest
