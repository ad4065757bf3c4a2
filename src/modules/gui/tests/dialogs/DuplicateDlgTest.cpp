/*
 * Runs the duplication dialog against a temporary project and checks which input fields each
 * element type enables and what copies come out. Most tests build a source element through the
 * factory, hang it under a parent and call one of the dialog's duplicate methods directly with a
 * count, an offset and a base name. Others go through the modal run, where an installed answerer
 * takes the user's place. The project manager is a shared singleton, so the fixture fills it in
 * open() and releases it after each test. Tests of the bare form skip open() and use a simple
 * stand-alone job.
 */
#include "dialogs/DuplicateDlg.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "elements/section/ElementPDFAdapter.h"
#include "elements/annotation/ElementAreaAdapter.h"
#include "elements/annotation/ElementDist.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "index/ZRDx.h"
#include "messages/ModalAnswer.h"
#include "mvc/MVCModelBase.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"
#include "QtPrinters.h"
#include "TestEnv.h"
#include "../jobs/TwoTileLayout.h"
#include "../project/ReleaseProject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <cmath>
#include <iostream>

namespace kvt_dialogs_DuplicateDlgTest {

inline namespace local {

// A job element of any type code with an output file, for the field rules.
class TypedJob : public Element, public ElementProcessable
{
public:
    // Any type code can be paired with any output path here, without the factory, a project or the
    // concrete element class. An empty output path is allowed and stands for a job that has no
    // result file.
    explicit TypedJob(int type, const QString &output)
    {
        setType(type);
        setOutputFile(output);
    }
};

// Tests that touch the model, the project folders or the manager's element naming must call open()
// first. It is not done in SetUp(), because the tests of the bare form need no project.
class DuplicateDlgTest : public ::testing::Test
{
public:
    // The base name ends up in the project file, the folder names and the index file. With "Hall"
    // the index is <dir>/Hall_PointClouds/Hall.zrdx. Both folders are made on disk before the
    // project is handed to the manager, and the model is requested last, once project and index
    // are set.
    void open(const QString &base = QStringLiteral("Hall"))
    {
        dir = kvtest::makeTempDir("dup");
        qvp = std::make_shared<QvpFileHandler>(dir + "/" + base + ".qvp");
        qvp->setName(base);
        QDir().mkpath(qvp->getOrthoFolder());
        QDir().mkpath(dir + "/" + base + "_PointClouds");
        index = std::make_shared<zrd::ZRDx>(dir + "/" + base + "_PointClouds/" + base + ".zrdx");
        manager()->setQvpFile(qvp);
        manager()->setScanIndex(index);
        model = manager()->requestNewModel();
    }

    // Answerer and project both live outside the fixture object, so they would carry over into the
    // next test. An answerer left in place could still answer that test's dialogs.
    void TearDown() override
    {
        ModalAnswer::setAnswerer({});
        kvtest::releaseProject();
    }

    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    // The identity matrix makes view and project coordinates the same, so expected positions can
    // be written down directly. A test that needs a different view sets its own matrix afterwards.
    static std::shared_ptr<Element> create(int type)
    {
        auto element = ElementFactory::getInstance()->createElement(type);
        element->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        return element;
    }

    // Casts across to the job interface of the same object. The result is null for an element
    // without that interface, and it is a plain pointer that is valid only while the element
    // lives.
    static ElementProcessable *job(const std::shared_ptr<Element> &element)
    {
        return dynamic_cast<ElementProcessable *>(element.get());
    }

    // Finds a widget by object name and type. Asking for QWidget matches any widget class, which
    // is enough for checks of the enabled state. A renamed widget in the form gives null here, and
    // the callers use the result without checking it.
    template <class T>
    static T *child(DuplicateDlg &dlg, const char *name)
    {
        return dlg.findChild<T *>(QLatin1String(name));
    }

    QString dir;
    std::shared_ptr<QvpFileHandler> qvp;
    std::shared_ptr<zrd::ZRDx> index;
    // Null until open() has run. The fixture only borrows it and does not delete it.
    MVCModelBase *model = nullptr;
};

} // namespace

inline namespace local {

// Homogeneous column vector: the fourth entry is 1, so 4x4 matrices can be applied to it with
// their translation.
cv::Mat_<double> point(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

} // namespace

TEST_F(DuplicateDlgTest, FieldRulesPerType)
{
    // One line of expectations per type code. The flags combine: type 1024 has both vector and
    // noPlacement, so its parallel field is off for two reasons and must also read 0. A new type
    // that the dialog supports needs a row here.
    struct Row {
        int type;
        bool vector;      // offset vector row enabled, parallel row disabled
        bool named;       // name field enabled and prefilled
        bool noPlacement; // parallel offset 0 and disabled
        bool noZ;         // z of the offset vector disabled
        bool cloudPage;
    };
    const Row rows[] = {
        {1031, true, false, false, false, false},  {1008, false, true, false, false, false},
        {1013, false, true, true, false, false},   {1012, false, true, true, false, false},
        {1024, true, true, true, false, false},    {1025, true, true, true, false, false},
        {1026, true, true, true, false, false},    {1019, false, true, true, false, false},
        {1020, false, true, true, false, false},   {1015, true, false, false, true, false},
        {1021, false, false, false, false, false}, {1005, false, false, false, false, false},
        {1029, false, true, false, false, false},  {1028, false, true, false, false, true},
        {1043, false, false, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        // A fresh dialog for each row, so no enabled state or text is left from the previous type.
        DuplicateDlg dlg;
        dlg.setElement(std::make_shared<TypedJob>(row.type, QStringLiteral("/p/Results/Base_3.kvo")));
        auto *parallel = child<QMetricDoubleSpinBox>(dlg, "sp_duplicateoffset");
        EXPECT_EQ(child<QWidget>(dlg, "sp_offsetX")->isEnabled(), row.vector);
        EXPECT_EQ(child<QWidget>(dlg, "sp_offsetY")->isEnabled(), row.vector);
        // For type 1015 the vector flag is set together with noZ, so x and y can be edited while z
        // stays disabled.
        EXPECT_EQ(child<QWidget>(dlg, "sp_offsetZ")->isEnabled(), row.vector && !row.noZ);
        // The label follows the vector flag alone. For type 1013 it is enabled although the spin
        // box beside it is disabled by noPlacement.
        EXPECT_EQ(child<QWidget>(dlg, "l_poffset")->isEnabled(), !row.vector);
        EXPECT_EQ(parallel->isEnabled(), !row.vector && !row.noPlacement);
        if (row.noPlacement) {
            EXPECT_EQ(parallel->value(), 0.0);
        }
        auto *name = child<QLineEdit>(dlg, "le_name");
        EXPECT_EQ(name->isEnabled(), row.named);
        // The prefill is the output file name without folder and extension:
        // "/p/Results/Base_3.kvo" gives "Base_3". Types without a name field must show an empty
        // text, not a disabled prefill.
        EXPECT_EQ(name->text(), row.named ? QStringLiteral("Base_3") : QString());
        // The cloud export page has its own name field, and it receives the same prefill even for
        // types that show the other page.
        if (row.named) {
            EXPECT_EQ(child<QLineEdit>(dlg, "le_namePW")->text(), "Base_3");
        }
        auto *stack = child<QStackedWidget>(dlg, "stack");
        EXPECT_EQ(stack->currentWidget()->objectName(), row.cloudPage ? "page_2" : "page");
    }
}

TEST_F(DuplicateDlgTest, CloudExportRadioButtonsEnableBlockSizeOrQuantity)
{
    DuplicateDlg dlg;
    dlg.setElement(std::make_shared<TypedJob>(1028, QStringLiteral("/p/Cloud.xyz")));
    auto *blockSize = child<QWidget>(dlg, "sb_blockSizePW");
    auto *quantity = child<QWidget>(dlg, "sb_quantityPW");
    // The starting state equals the rasterize choice: block size can be edited, quantity cannot.
    // Checking the buttons from code must switch both fields, so each step tests the pair and not
    // just one of them.
    EXPECT_TRUE(blockSize->isEnabled());
    EXPECT_FALSE(quantity->isEnabled());
    child<QRadioButton>(dlg, "rb_duplicatePW")->setChecked(true);
    EXPECT_FALSE(blockSize->isEnabled());
    EXPECT_TRUE(quantity->isEnabled());
    child<QRadioButton>(dlg, "rb_rasterizePW")->setChecked(true);
    EXPECT_TRUE(blockSize->isEnabled());
    EXPECT_FALSE(quantity->isEnabled());
}

TEST_F(DuplicateDlgTest, UnknownTypeShows358CopiesNothingAndEndsWithOne)
{
    open();
    auto area = create(1006);
    model->updateElement(area, false);
    // Counted after the source was added, so the comparison at the end sees only elements that the
    // duplication itself would add.
    const int before = model->getElements(true).size();

    // The handler below writes into this list through a reference, so the list has to be declared
    // before the handler and outlive it.
    QStringList shown;
    kvtest::Answering answering([&shown](QDialog &box) {
        for (const QLabel *label : box.findChildren<QLabel *>()) {
            shown << label->text();
        }
        // Closes the message box, which would otherwise wait for a user and block the test.
        box.done(0);
    });
    DuplicateDlg dlg;
    dlg.setElement(area);
    dlg.onDuplicate();
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(shown.join('|').contains(QStringLiteral("code=358"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.join('|').contains(QStringLiteral("This element can not be duplicated!")));
    // The dialog closes with 1, the value of QDialog::Accepted, even though nothing was copied.
    // The result code alone therefore does not tell a caller that copies exist.
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(model->getElements(true).size(), before);
}

TEST_F(DuplicateDlgTest, PressingOkInTheModalRunDuplicates)
{
    open();
    auto parent = create(1008);
    auto dist = std::dynamic_pointer_cast<ElementDist>(create(1005));
    dist->setStartPoint(point(0, 0));
    dist->setEndPoint(point(10, 0));
    parent->addChild(dist);
    model->updateElement(parent, true);

    // A press alone, without a release, starts the duplication.
    ModalAnswer::setAnswerer([](QDialog &dialog) {
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("pb_ok"));
        // A failing ASSERT leaves only this lambda, not the test. It keeps the event below from
        // being sent to a null button.
        ASSERT_NE(ok, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the press before it returns, so the event may live on the stack.
        QCoreApplication::sendEvent(ok, &press);
    });
    // The field values are left as the dialog sets them, which yields one copy: the parent goes
    // from one distance to two.
    EXPECT_TRUE(manager()->onDuplicateElement(dist));
    EXPECT_EQ(parent->getChildren(1005).size(), 2);

    ModalAnswer::setAnswerer([](QDialog &dialog) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.findChild<QPushButton *>(QStringLiteral("pb_cancel")), &press);
    });
    // Cancelling must report false and leave the two distances from the first run untouched.
    EXPECT_FALSE(manager()->onDuplicateElement(dist));
    EXPECT_EQ(parent->getChildren(1005).size(), 2);
}

TEST_F(DuplicateDlgTest, NextCopyNamesSkipTakenOutputs)
{
    open();
    // Expected paths are compared as text, so the folder is first brought into the same cleaned
    // form as the paths that come back.
    const QString folder = QDir::cleanPath(qvp->getOrthoFolder());
    auto section = create(1008);
    // Only outputs of processable jobs count as taken, so without this flag the source would not
    // block its own name.
    job(section)->setProcessable(true);
    job(section)->setOutputFile(folder + "/Section_12.kvo");
    section->setName("Section_12");
    model->updateElement(section, false);

    // The plain name collides with the source's own output.
    int counter = -1;
    EXPECT_EQ(DuplicateDlg::nextCopyNames(section, "Section_12", 1, counter),
              (QStringList{"Section_12_1", folder + "/Section_12_1.kvo"}));
    // The counter is passed by reference and keeps its place between calls. Setting it back to -1
    // starts a new series.
    counter = -1;
    // With a count of 1 a free name is used without a suffix, so "Plan" stays "Plan". Only a
    // collision adds a number, as with "Section_12_1" above.
    EXPECT_EQ(DuplicateDlg::nextCopyNames(section, "Plan", 1, counter), (QStringList{"Plan", folder + "/Plan.kvo"}));

    counter = -1;
    QStringList names;
    // With a count above 1 each name gets a suffix, starting at _0. The shared counter makes the
    // three calls return different names, although no copy is created in between.
    for (int i = 0; i < 3; ++i) {
        names << DuplicateDlg::nextCopyNames(section, "M", 3, counter).first();
    }
    EXPECT_EQ(names, (QStringList{"M_0", "M_1", "M_2"}));

    // An output taken by another job is skipped; one of an element that is
    // not processable is not.
    auto other = create(1008);
    job(other)->setProcessable(true);
    job(other)->setOutputFile(folder + "/M_1.kvo");
    model->updateElement(other, false);
    auto idle = create(1008);
    job(idle)->setProcessable(false);
    job(idle)->setOutputFile(folder + "/M_2.kvo");
    model->updateElement(idle, false);
    counter = -1;
    names.clear();
    for (int i = 0; i < 3; ++i) {
        names << DuplicateDlg::nextCopyNames(section, "M", 3, counter).first();
    }
    // M_1 belongs to a processable job, so the second call moves on to M_2. That path is set on
    // the idle element as well, but does not block it. The third call then gives M_3.
    EXPECT_EQ(names, (QStringList{"M_0", "M_2", "M_3"}));

    // Without an output part only the name is given.
    auto dist = create(1005);
    counter = -1;
    // A count of 2 gives the suffix _0 on the first call even though the plain name is free. The
    // path entry is still present but empty, so the list always has two entries in this test's
    // calls.
    EXPECT_EQ(DuplicateDlg::nextCopyNames(dist, "D", 2, counter), (QStringList{"D_0", QString()}));
}

TEST_F(DuplicateDlgTest, TransformationCopiesShiftInViewCoordinatesAndGetFreshNames)
{
    open("Hall");
    auto parent = create(1008);
    auto source = std::dynamic_pointer_cast<ElementTransform>(create(1021));
    manager()->initElement(source);
    // The project name is part of the generated name, and the number 0 is used up by the source.
    // The copies therefore have to continue with 1 and 2.
    ASSERT_EQ(source->getName(), "Transform_Hall_0");
    // The view turns project x into view y, so a view y shift is no project y
    // shift.
    cv::Mat_<double> view = (cv::Mat_<double>(4, 4) << 0, -1, 0, 5, 1, 0, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1);
    // Replaces the identity from create(). With this matrix view y equals project x + 7, so a view
    // y shift of 2 must show up as a project x shift of 2.
    source->setLivesProjM(view);
    cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
    motion(0, 3) = 1.5;
    motion(2, 3) = -2.0;
    source->setMotion(motion);
    parent->addChild(source);
    model->updateElement(parent, true);

    DuplicateDlg dlg;
    dlg.setElement(source);
    // The empty name leaves the naming to the dialog. In project coordinates the x translation of
    // 1.5 becomes 3.5 for the first copy and 5.5 for the second.
    const auto copies = dlg.duplicateTransform(source, 2, 2.0, QString());
    ASSERT_EQ(copies.size(), 2);
    const cv::Mat_<double> before = view * source->getMotion();
    for (int k = 1; k <= 2; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementTransform>(copies[k - 1]);
        ASSERT_TRUE(copy);
        const cv::Mat_<double> difference = view * copy->getMotion() - before;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Only the y translation in the view may differ, by 2 and 4. All other entries
                // must stay equal, which rules out an added rotation or a shift along another
                // axis.
                EXPECT_NEAR(difference(r, c), (r == 1 && c == 3) ? 2.0 * k : 0.0, 1e-12) << r << "," << c;
            }
        }
        EXPECT_EQ(copy->getParent(), parent);
    }
    EXPECT_EQ(copies[0]->getName(), "Transform_Hall_1");
    EXPECT_EQ(copies[1]->getName(), "Transform_Hall_2");
    // Compared with an exact zero, since the source must not be moved at all while its copies are
    // made.
    EXPECT_EQ(cv::norm(source->getMotion(), motion, cv::NORM_INF), 0.0);
    EXPECT_EQ(source->getName(), "Transform_Hall_0");
}

TEST_F(DuplicateDlgTest, DistanceMovesPerpendicularOnlyUnderALayout)
{
    open();
    auto layout = create(1008);
    auto dist = std::dynamic_pointer_cast<ElementDist>(create(1005));
    dist->setStartPoint(point(0, 0));
    dist->setEndPoint(point(10, 0));
    layout->addChild(dist);

    DuplicateDlg dlg;
    // The line runs along x, so perpendicular means along y: the copies lie at y = 1 and y = 2
    // with unchanged x. The projected end point has to move along with the end point.
    const auto copies = dlg.duplicateDist(dist, 2, 1.0, QString());
    ASSERT_EQ(copies.size(), 2);
    for (int k = 1; k <= 2; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementDist>(copies[k - 1]);
        EXPECT_NEAR(cv::norm(copy->getStartPoint(), point(0, k)), 0.0, 1e-12);
        EXPECT_NEAR(cv::norm(copy->getEndPoint(), point(10, k)), 0.0, 1e-12);
        EXPECT_NEAR(cv::norm(copy->getEndPointProj(), point(10, k)), 0.0, 1e-12);
        EXPECT_EQ(copy->getParent(), layout);
    }
    EXPECT_NEAR(cv::norm(dist->getStartPoint(), point(0, 0)), 0.0, 0.0);

    auto loose = std::dynamic_pointer_cast<ElementDist>(create(1005));
    loose->setStartPoint(point(0, 0));
    loose->setEndPoint(point(10, 0));
    // Same line and offset, but the parent is of type 1021 instead of 1008. The call then returns
    // an empty list.
    create(1021)->addChild(loose);
    EXPECT_TRUE(dlg.duplicateDist(loose, 1, 1.0, QString()).isEmpty());
}

TEST_F(DuplicateDlgTest, SectionCopiesMoveTowardsHandleSeven)
{
    open();
    auto source = std::dynamic_pointer_cast<ElementBaseSection>(create(1008));
    source->setProjection(1);
    // Initialising fills in the box and its handles, which are read below to work out the
    // direction, as well as the file paths. The test's own name is set after it so that it is the
    // one that stays.
    manager()->initElement(source);
    source->setName("Section_0");
    model->updateElement(source, false);
    const cv::Mat_<double> centre = source->getBoxCenter();
    // Direction from the box centre to handle 7. The fourth, homogeneous entry is cut off, because
    // it is no coordinate and must not enter the length used to scale the vector to 1.
    cv::Mat_<double> towards = cv::Mat_<double>(source->handles.value(7)).rowRange(0, 3) - centre.rowRange(0, 3);
    towards /= cv::norm(towards);

    DuplicateDlg dlg;
    const auto copies = dlg.duplicateSection(source, 2, 5.0, QStringLiteral("Cut"));
    ASSERT_EQ(copies.size(), 2);
    for (int k = 1; k <= 2; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementBaseSection>(copies[k - 1]);
        const cv::Mat_<double> moved = copy->getBoxCenter();
        for (int i = 0; i < 2; ++i) {
            // Copies lie 5 and 10 units from the source's centre, each measured from the source
            // and not from the copy before it. Only x and y are compared.
            EXPECT_NEAR(moved(i), centre(i) + 5.0 * k * towards(i), 1e-9) << k << " " << i;
        }
        // Suffixes start at 0 while the offsets start at one step, hence k - 1 here. The first
        // copy is Cut_0 and lies 5 units away.
        EXPECT_EQ(copy->getName(), QStringLiteral("Cut_%1").arg(k - 1));
        EXPECT_EQ(job(copy)->getOutputFile(),
                  QDir::cleanPath(qvp->getOrthoFolder()) + QStringLiteral("/Cut_%1.kvo").arg(k - 1));
        // The report file takes the copy's name but stays in the folder of the source's report,
        // while the output file above belongs in the project's ortho folder.
        EXPECT_EQ(copy->getPdfFilePath(),
                  QFileInfo(source->getPdfFilePath()).path() + QStringLiteral("/Cut_%1.pdf").arg(k - 1));
        EXPECT_FALSE(copy->isStandardView());
        EXPECT_EQ(job(copy)->getProcessStatus(), 0);
    }
    // The source stays where it was.
    EXPECT_NEAR(cv::norm(source->getBoxCenter(), centre), 0.0, 0.0);
}

TEST_F(DuplicateDlgTest, UnrolledSectionCurvesMoveByTheVector)
{
    open();
    auto layout = create(1008);
    auto source = std::dynamic_pointer_cast<ElementSpaceWarp>(create(1024));
    ASSERT_TRUE(source);
    QList<cv::Mat> curve;
    for (int i = 0; i < 5; ++i) {
        // Points on a helix, so the five handles differ in x, y and z and a mixed-up order or axis
        // would show.
        curve << cv::Mat(point(std::cos(i), std::sin(i), 0.5 * i));
    }
    source->setCurveHandles(curve, cv::Mat());
    layout->addChild(source);
    manager()->initElement(source);

    DuplicateDlg dlg;
    // Three entries without a homogeneous one, since this is a direction and not a point. Copy k
    // is moved by k times this vector, so x grows by 1, 2 and 3.
    cv::Mat v = (cv::Mat_<double>(3, 1) << 1.0, 0.0, 0.0);
    const auto copies = dlg.duplicateSpaceWarp(source, 3, v, QStringLiteral("Tube"));
    ASSERT_EQ(copies.size(), 3);
    for (int k = 1; k <= 3; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementSpaceWarp>(copies[k - 1]);
        const auto moved = copy->getCurveHandles(cv::Mat());
        ASSERT_EQ(moved.size(), curve.size());
        for (int i = 0; i < curve.size(); ++i) {
            // The clone is needed because OpenCV matrices share their data when assigned. Without
            // it the line below would change the curve itself, and the shifts would add up from
            // copy to copy.
            cv::Mat_<double> expected = cv::Mat_<double>(curve[i]).clone();
            expected(0) += k;
            EXPECT_NEAR(cv::norm(cv::Mat_<double>(moved[i]), expected), 0.0, 1e-9) << k << " " << i;
        }
        EXPECT_EQ(copy->getParent(), layout);
    }
    EXPECT_NEAR(cv::norm(cv::Mat_<double>(source->getCurveHandles(cv::Mat())[0]), cv::Mat_<double>(curve[0])), 0.0,
                0.0);
}

TEST_F(DuplicateDlgTest, ProductCopiesStayInPlaceWithFreshNames)
{
    open();
    auto layout = create(1008);
    // Each case has its own base name, because all four work in the same project under the same
    // layout and must not meet each other's names.
    struct Case {
        int type;
        const char *base;
    } cases[] = {{1019, "M"}, {1013, "Mesh"}, {1012, "Vol"}, {1029, "Photo"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        auto source = create(c.type);
        manager()->initElement(source);
        job(source)->setProcessable(true);
        // Selected on purpose, so that the check for unselected copies below means something: the
        // selection must not be carried over.
        source->setSelected(true);
        layout->addChild(source);
        model->updateElement(source, false);
        // The folder is taken from the initialised source, since the types need not share one. The
        // copies have to be written next to their source.
        const QString folder = QFileInfo(job(source)->getOutputFile()).absolutePath();

        DuplicateDlg dlg;
        dlg.setElement(source);
        QList<std::shared_ptr<Element>> copies;
        // Each type has its own duplicate method with the same parameters. The default branch
        // serves type 1029, so a further type in the table needs its own case or it would end up
        // there.
        switch (c.type) {
        case 1019:
            copies = dlg.duplicateMerger(source, 3, 7.0, c.base);
            break;
        case 1013:
            copies = dlg.duplicateMesh(source, 3, 7.0, c.base);
            break;
        case 1012:
            copies = dlg.duplicateVolume(source, 3, 7.0, c.base);
            break;
        default:
            copies = dlg.duplicatePhotoMatch(source, 3, 7.0, c.base);
            break;
        }
        ASSERT_EQ(copies.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const auto &copy = copies[i];
            EXPECT_EQ(copy->getType(), c.type);
            EXPECT_EQ(copy->getName(), QStringLiteral("%1_%2").arg(c.base).arg(i));
            // Element name and output file name have to stay in step: M_0 writes to a file with
            // the base name M_0.
            EXPECT_EQ(QFileInfo(job(copy)->getOutputFile()).completeBaseName(), copy->getName());
            EXPECT_EQ(QFileInfo(job(copy)->getOutputFile()).absolutePath(), folder);
            EXPECT_EQ(job(copy)->getProcessStatus(), 0);
            EXPECT_FALSE(copy->isSelected());
            EXPECT_EQ(copy->getParent(), layout);
        }
    }
}

TEST_F(DuplicateDlgTest, CloudExportClonesNeedALayoutAndCountFromOne)
{
    open();
    auto layout = create(1008);
    auto source = create(1028);
    manager()->initElement(source);
    job(source)->setProcessable(true);
    layout->addChild(source);
    model->updateElement(layout, true);

    DuplicateDlg dlg;
    const auto copies = dlg.duplicateCloudExport(source, 2, 10.0, QStringLiteral("C"));
    ASSERT_EQ(copies.size(), 2);
    // Cloud exports count from _1, unlike the other copies, which start at _0 when several are
    // made.
    EXPECT_EQ(copies[0]->getName(), "C_1");
    EXPECT_EQ(copies[1]->getName(), "C_2");
    EXPECT_EQ(copies[1]->getParent(), layout);

    auto loose = create(1028);
    manager()->initElement(loose);
    create(1021)->addChild(loose);
    EXPECT_TRUE(dlg.duplicateCloudExport(loose, 2, 10.0, QStringLiteral("C")).isEmpty());
    // A count of 0 asks for blocks instead of plain clones. Without a layout as parent this gives
    // an empty list too.
    EXPECT_TRUE(dlg.duplicateCloudExport(loose, 0, 10.0, QStringLiteral("C")).isEmpty());
}

// Each block is labelled at its lower corner, and the label stays there when
// the block is written and read back.
TEST_F(DuplicateDlgTest, CloudExportBlocksKeepTheirLabelsThroughSaveAndReload)
{
    open();
    // A layout sheet of two 10 x 10 tiles shifted by (100, 200).
    const QString layoutFile = dir + "/Blocks.kvo";
    // The sheet has to exist on disk before the duplication, because the blocks are cut from the
    // layout's output file.
    ASSERT_TRUE(kvtest::writeTwoTileLayout(layoutFile));
    auto layout = create(1008);
    job(layout)->setOutputFile(layoutFile);
    auto source = create(1028);
    manager()->initElement(source);
    layout->addChild(source);
    model->updateElement(layout, true);

    DuplicateDlg dlg;
    // Count 0 with a block size of 10 splits the sheet into blocks. It is 20 wide and 10 high, so
    // two blocks come out, with lower corners at x = 100 and x = 110 and both at y = 200.
    const auto blocks = dlg.duplicateCloudExport(source, 0, 10.0, QStringLiteral("B"));
    ASSERT_EQ(blocks.size(), 2);
    const QPointF corners[] = {{100, 200}, {110, 200}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto *block = dynamic_cast<ElementAreaAdapter *>(blocks[i].get());
        ASSERT_TRUE(block);
        EXPECT_EQ(block->getCursorPoint(), corners[i]);

        QDomDocument document;
        const QDomElement node = blocks[i]->toDomElement(document, layoutFile);
        // A new element without any label of its own, so a matching point can only come from the
        // written node. QPointF compares with a small tolerance, which allows for rounding in the
        // text form.
        auto reloaded = create(1028);
        ASSERT_TRUE(reloaded->fromDomElement(document, node, layoutFile));
        EXPECT_EQ(dynamic_cast<ElementAreaAdapter *>(reloaded.get())->getCursorPoint(), corners[i]);
    }
}

TEST_F(DuplicateDlgTest, WebCopiesKeepTheSourcesReportSettings)
{
    open();
    auto layout = create(1008);
    auto source = create(1020);
    manager()->initElement(source);
    auto *pdf = dynamic_cast<ElementPDFAdapter *>(source.get());
    ASSERT_NE(pdf, nullptr);
    // Set after initElement, so that values filled in there cannot replace the title the copy is
    // expected to take over.
    pdf->setTitle(QStringLiteral("Own title"));
    pdf->setTeam(QString());
    pdf->setComment(QString());
    layout->addChild(source);
    model->updateElement(layout, true);

    DuplicateDlg dlg;
    const auto copies = dlg.duplicateWeb(source, 1, 0.0, QStringLiteral("Site"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(dynamic_cast<ElementPDFAdapter *>(copies[0].get())->getTitle(), "Own title");
    // One copy and a free name, so no number is added.
    EXPECT_EQ(copies[0]->getName(), "Site");
}

TEST_F(DuplicateDlgTest, ScanWithoutOutputGivesNone)
{
    open();
    DuplicateDlg dlg;
    auto scan = std::make_shared<TypedJob>(1031, QString());
    cv::Mat v = (cv::Mat_<double>(3, 1) << 0.0, 0.0, 1.0);
    // Count and vector are valid, so a source without an output path is what leaves the list
    // empty.
    EXPECT_TRUE(dlg.duplicateScan(scan, 2, v, QString()).isEmpty());
}

TEST_F(DuplicateDlgTest, ScanCopiesAreVirtualAndMovedByTheVector)
{
    open();
    auto source = std::dynamic_pointer_cast<ElementScan>(DuplicateDlgTest::create(1031));
    ASSERT_TRUE(source);
    source->setName("Scan_7");
    source->setOutputFile(QDir::cleanPath(qvp->getPointCloudFolder()) + "/Scan_7.zrd");
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 3) = 3.0;
    pose(2, 3) = 1.5;
    // Passes a clone so that the element does not share its data with pose. The final comparison
    // then checks against values that the element cannot have changed.
    source->setMotion(pose.clone());
    auto group = DuplicateDlgTest::create(1021);
    group->addChild(source);
    model->updateElement(group, true);

    DuplicateDlg dlg;
    cv::Mat v = (cv::Mat_<double>(3, 1) << 0.0, 0.0, 1.0);
    const auto copies = dlg.duplicateScan(source, 2, v, QString());
    ASSERT_EQ(copies.size(), 2);
    for (int k = 1; k <= 2; ++k) {
        auto copy = std::dynamic_pointer_cast<ElementScan>(copies[k - 1]);
        ASSERT_TRUE(copy);
        // Both bits of the mask 0x82 must be set. Other status bits are ignored.
        EXPECT_EQ(copy->getRegStatus() & 0x82, 0x82);
        // Cloned for each copy, otherwise the shifts would build up in pose. From z = 1.5 the
        // copies move to 2.5 and 3.5, while x stays at 3.
        cv::Mat_<double> expected = pose.clone();
        expected(2, 3) += k;
        EXPECT_NEAR(cv::norm(copy->getMotion(), expected, cv::NORM_INF), 0.0, 1e-12);
        EXPECT_TRUE(copy->getName().endsWith(QStringLiteral("_%1").arg(k))) << copy->getName().toStdString();
        EXPECT_EQ(copy->getParent(), group);
    }
    EXPECT_NEAR(cv::norm(source->getMotion(), pose, cv::NORM_INF), 0.0, 0.0);
}

TEST_F(DuplicateDlgTest, Screenshot)
{
    DuplicateDlg dlg;
    dlg.setElement(std::make_shared<TypedJob>(1008, QStringLiteral("/p/Results/Section_12.kvo")));
    // The dialog has to be shown before label widths are compared, because the layout gives the
    // widgets their final size only then.
    dlg.show();
    // Every label of the form is shown whole.
    for (const QLabel *label : dlg.findChildren<QLabel *>()) {
        // Skips labels on the stack page that is not current. They are hidden, so their width says
        // nothing about the visible form.
        if (label->isVisibleTo(&dlg)) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    widgettest::saveScreenshot(dlg, QStringLiteral("DuplicateDlg"));
    DuplicateDlg cloud;
    cloud.setElement(std::make_shared<TypedJob>(1028, QStringLiteral("/p/Results/Cloud.xyz")));
    cloud.show();
    widgettest::saveScreenshot(cloud, QStringLiteral("DuplicateDlgCloud"));
    SUCCEED();
}

} // namespace kvt_dialogs_DuplicateDlgTest
