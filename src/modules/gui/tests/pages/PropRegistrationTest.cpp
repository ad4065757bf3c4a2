/*
 * Checks the registration page and the feature finding page against the elements they edit, from
 * the values shown to the jobs that their buttons start. Each of the two fixtures puts one element
 * into the dock and reaches the widgets through the page's form. Changes made on an element are
 * followed by updateView, and changes made in a spin box by a hand-emitted editingFinished, which
 * setValue does not raise. Several values change their unit on the way, such as millimetres on the
 * page and metres in the element. The configured angles are shared beyond a single test and are
 * put back afterwards.
 */
#include "pages/PropFeatureFind.h"
#include "pages/PropRegistration.h"

#include "PageTestProject.h"

#include "config/ConfigFileHandler.h"
#include "defs/TaskStatus.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementPointFeature.h"
#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include "../jobs/JobListFixture.h"
#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QMessageBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace kvt_pages_PropRegistrationTest {

namespace {

// Pi / 180, so 20 degrees become about 0.349 radians.
constexpr double kToRadians = 0.017453292519943295;

// Collects the labels in row order, so that one comparison covers number, order and wording of the
// items.
QStringList itemTexts(QMultiComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    return texts;
}

// Returns zero-based rows in ascending order; an empty list means that nothing is checked.
QList<int> checkedRows(QMultiComboBox *box)
{
    QList<int> rows;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemCheckState(i).toBool()) {
            rows << i;
        }
    }
    return rows;
}

// Sets the item's check as the user's click does.
void click(QMultiComboBox *box, int row, bool checked)
{
    box->setItemChecked(row, checked);
    // The signal follows the change of the check state, so a handler that reads the box finds the
    // new state.
    emit box->itemChanged();
}

class PropRegistrationTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        // This is the project's own registration, not a new element, so the project and the page
        // work on the same object.
        registration = manager()->getRegistrationElement();
        ASSERT_NE(registration, nullptr);
        show(registration);
        page = qobject_cast<PropRegistration *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    // The configuration is a singleton that outlives the fixture. A test that leaves 7.5 degrees
    // behind would change what later tests read, so 20 and 10 are written back here, even after a
    // failed assertion.
    void TearDown() override
    {
        const auto config = ConfigFileHandler::getInstance();
        config->setDouble(QStringLiteral("RegisterAutoAssignLevelingDegree"), 20.0);
        config->setDouble(QStringLiteral("RegisterAutoAssignWeakAngleDegree"), 10.0);
        PageTestProject::TearDown();
    }

    const PropRegistrationForm &ui() const { return page->form(); }

    // Names the report file in the next file dialog (empty: cancels it).
    void chooseReport(const QString &path)
    {
        kvtest::Answering answer([path](QDialog &d) {
            auto *dialog = qobject_cast<QFileDialog *>(&d);
            // Another kind of dialog is rejected as well, so that it cannot keep the test waiting.
            if (!dialog || path.isEmpty()) {
                d.reject();
                return;
            }
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        emit ui().pb_file->pressed();
    }

    std::shared_ptr<ElementRegistration> registration;
    PropRegistration *page = nullptr;
};

TEST_F(PropRegistrationTest, ShowsTheElementsValues)
{
    struct Case {
        double leveling, weak, factor;
        bool levelingChecked, weakChecked;
        int factorShown;
    };
    // "Leveling" is checked for an angle other than 0, even a negative one. "Weak configurations"
    // works the other way round and is checked at exactly 0, so 1e-12 already clears it. The
    // factor loses its fraction in the box: 10.9 shows as 10 and 999.99 as 999.
    const Case cases[] = {
        {0.0, 0.0, 10.9, false, true, 10},
        {-0.1, 0.2, 1.0, true, false, 1},
        {0.35, 1e-12, 999.99, true, false, 999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factor);
        registration->setLevelingAngle(c.leveling);
        registration->setWeakAngle(c.weak);
        registration->setSearchFactor(c.factor);
        page->updateView(registration);
        EXPECT_EQ(ui().cb_leveling->isChecked(), c.levelingChecked);
        EXPECT_EQ(ui().cb_weakConfig->isChecked(), c.weakChecked);
        EXPECT_EQ(ui().sb_searchFactor->value(), c.factorShown);
    }
    // Editing the factor stores the whole number.
    emit ui().sb_searchFactor->editingFinished();
    // The last case left 999.99 in the element and 999 in the box, so finishing the edit without
    // typing still replaces the stored value.
    EXPECT_DOUBLE_EQ(registration->getSearchFactor(), 999.0);

    // Accuracies in millimetres; a value below the box's minimum shows the
    // minimum and stays in the element until edited.
    registration->setGeodeticStd(0.00001);
    // The element holds metres and the box millimetres: 0.0025 shows as 2.5. The 0.00001 set above
    // is 0.01 mm, less than the 0.1 the box can show.
    registration->setTargetStd(0.0025);
    registration->setInclinometerStd(0.5 * kToRadians);
    registration->setHuber(3.7);
    registration->setPointMaxDist(250);
    page->updateView(registration);
    EXPECT_DOUBLE_EQ(ui().sb_stdGeo->value(), 0.1);
    EXPECT_DOUBLE_EQ(ui().sb_stdTarget->value(), 2.5);
    EXPECT_NEAR(ui().sb_stdInclinometer->value(), 0.5, 1e-12);
    // The Huber value is cut to a whole number as well, while the maximum point distance is shown
    // unconverted, 250 as 250.
    EXPECT_EQ(ui().sp_huber->value(), 3);
    EXPECT_DOUBLE_EQ(ui().sp_maxpdist->value(), 250.0);
    // Filling the page must not write the clamped 0.1 mm back, which would turn 0.00001 into
    // 0.0001.
    EXPECT_DOUBLE_EQ(registration->getGeodeticStd(), 0.00001);
    ui().sb_stdTarget->setValue(4.2);
    emit ui().sb_stdTarget->editingFinished();
    EXPECT_DOUBLE_EQ(registration->getTargetStd(), 0.0042);
    // Editing the target accuracy must not store the neighbouring boxes along with it, or the
    // clamped value would get into the element this way.
    EXPECT_DOUBLE_EQ(registration->getGeodeticStd(), 0.00001);
    ui().sb_stdInclinometer->setValue(1.5);
    emit ui().sb_stdInclinometer->editingFinished();
    EXPECT_DOUBLE_EQ(registration->getInclinometerStd(), 1.5 * kToRadians);

    // The planes row and the cloud-to-cloud section never show.
    registration->setSearchPlanes(true);
    page->updateView(registration);
    // The option was switched on before this refresh, so the row is not hidden merely because
    // planes are off. isHidden reads the widget's own flag, whereas isVisible would also be false
    // under a parent that is not shown. The casts give the list a single element type.
    for (QWidget *w : {static_cast<QWidget *>(ui().cb_searchPlanes), static_cast<QWidget *>(ui().l_searchplanes),
                       static_cast<QWidget *>(ui().t_process_c2c), static_cast<QWidget *>(ui().w_process_c2c)}) {
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
}

// "Assume leveling" stores the configured angle or 0, "Weak configurations"
// 0 or the configured angle, both in radians.
TEST_F(PropRegistrationTest, LevelingAndWeakConfigurationAngles)
{
    const auto config = ConfigFileHandler::getInstance();
    config->setDouble(QStringLiteral("RegisterAutoAssignLevelingDegree"), 20);
    config->setDouble(QStringLiteral("RegisterAutoAssignWeakAngleDegree"), 10);
    registration->setLevelingAngle(0.5);
    // With 0.5 and 0.0 both boxes start checked, so the first setChecked(false) on each is a real
    // change and emits a signal.
    registration->setWeakAngle(0.0);
    page->updateView(registration);
    ui().cb_leveling->setChecked(false);
    EXPECT_EQ(registration->getLevelingAngle(), 0.0);
    ui().cb_leveling->setChecked(true);
    // The comparison is exact, so the page has to arrive at the same double as 20 times this
    // constant.
    EXPECT_EQ(registration->getLevelingAngle(), 20 * kToRadians);
    ui().cb_weakConfig->setChecked(false);
    EXPECT_EQ(registration->getWeakAngle(), 10 * kToRadians);
    ui().cb_weakConfig->setChecked(true);
    EXPECT_EQ(registration->getWeakAngle(), 0.0);

    config->setDouble(QStringLiteral("RegisterAutoAssignLevelingDegree"), 7.5);
    // The box is already checked, and checking it again would emit nothing. Switching it off and
    // on makes the page read the configuration anew, which shows that the angle is not remembered
    // from earlier.
    ui().cb_leveling->setChecked(false);
    ui().cb_leveling->setChecked(true);
    EXPECT_EQ(registration->getLevelingAngle(), 7.5 * kToRadians);
}

// The diameter list of both pages: one item per configured diameter,
// checked when half of it is a radius of the element; the checked items
// store half their diameters.
TEST_F(PropRegistrationTest, SphereDiametersOnBothPages)
{
    auto job = std::dynamic_pointer_cast<ElementFeatureFind>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND));
    job->setScan(byName["Charlie"]);
    // Wraps the differently named radius accessors of the two element types, so that the same
    // steps run on both pages.
    struct Page {
        std::shared_ptr<Element> element;
        std::function<QList<double>()> radii;
        std::function<void(QList<double>)> setRadii;
    };
    const Page pages[] = {
        {registration, [this] { return registration->getSphereRadii(); },
         [this](QList<double> r) { registration->setSphereRadii(r); }},
        {job, [job] { return job->getSearchRadii(); }, [job](QList<double> r) { job->setSearchRadii(r); }},
    };
    // The project's registration is made active; picking another element
    // clears that, as the controller's clearSelection does.
    registration->setActive(false);
    for (const Page &p : pages) {
        SCOPED_TRACE(p.element->getType());
        // Radii are in metres and the list shows diameters in millimetres: 0.0725 is 145 mm in row
        // 3 and 0.1 is 200 mm in row 4.
        p.setRadii({0.0725, 0.1});
        show(p.element);
        // The box is found by its object name, since the two pages have different form types but
        // use the same name for it.
        auto *box = dock->widget()->findChild<QMultiComboBox *>(QStringLiteral("cb_spheres"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(itemTexts(box), (QStringList{"60 mm", "100 mm", "140 mm", "145 mm", "200 mm"}));
        EXPECT_EQ(checkedRows(box), (QList<int>{3, 4}));
        EXPECT_EQ(box->getDisplayText(), "Diameter");

        click(box, 0, true);
        // Checking 60 mm adds 0.03, and the radii come back in the order of the rows.
        EXPECT_EQ(p.radii(), (QList<double>{0.03, 0.0725, 0.1}));
        click(box, 0, false);
        click(box, 3, false);
        click(box, 4, false);
        EXPECT_TRUE(p.radii().isEmpty());

        // A radius of 0.075 means 150 mm, which is not among the five diameters, so no row may be
        // checked. The box pointer is used again after this second show, so the dock has to keep
        // the page.
        p.setRadii({0.075});
        show(p.element);
        EXPECT_TRUE(checkedRows(box).isEmpty());
    }
}

// An accuracy typed on the page is the registration's: showing another job
// and the registration again shows the typed value.
TEST_F(PropRegistrationTest, EditedAccuracySurvivesShowingAnotherJob)
{
    // 3.5 mm are stored as 0.0035 m.
    ui().sb_stdSphere->setValue(3.5);
    emit ui().sb_stdSphere->editingFinished();
    EXPECT_DOUBLE_EQ(registration->getSphereStd(), 0.0035);

    auto job = std::dynamic_pointer_cast<ElementFeatureFind>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND));
    job->setScan(byName["Bravo"]);
    // Picking the job clears the registration's active flag, as the
    // controller's clearSelection does.
    registration->setActive(false);
    show(job);
    ASSERT_NE(qobject_cast<PropFeatureFind *>(dock->widget()), nullptr);
    show(registration);
    // The dock goes back to the same page object, which keeps page and the widgets behind ui()
    // valid after the switch.
    ASSERT_EQ(dock->widget(), page);
    EXPECT_DOUBLE_EQ(ui().sb_stdSphere->value(), 3.5);
    EXPECT_DOUBLE_EQ(registration->getSphereStd(), 0.0035);
}

TEST_F(PropRegistrationTest, ProcessedRegistrationKeepsOnlyTheFileSectionEditable)
{
    // Status 2 locks the parameters and the three processing sections, and status 0 opens them
    // again. The file section stays open because the report can still be given another name.
    registration->setProcessStatus(2);
    page->updateView(registration);
    for (QWidget *w : {ui().w_param, ui().w_process_feature, ui().w_process_const, ui().w_process_adjustment}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(ui().w_file->isEnabled());
    EXPECT_TRUE(ui().pb_file->isEnabled());
    registration->setProcessStatus(0);
    page->updateView(registration);
    EXPECT_TRUE(ui().w_param->isEnabled());
    EXPECT_TRUE(ui().w_process_const->isEnabled());
}

TEST_F(PropRegistrationTest, ReportFileNamesThePdf)
{
    registration->setOutputFile(dir + "/start.pdf");
    page->updateView(registration);
    struct Case {
        QString typed, stored, name;
    };
    // The suffix test respects case: "Upper.PDF" does not count as having one and becomes
    // "Upper.PDF.pdf". The element's name is the stored file name without the final ".pdf", hence
    // "Upper.PDF".
    const Case cases[] = {
        {dir + "/result", dir + "/result.pdf", "result"},
        {dir + "/Upper.PDF", dir + "/Upper.PDF.pdf", "Upper.PDF"},
        {dir + "/kept.pdf", dir + "/kept.pdf", "kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        chooseReport(c.typed);
        EXPECT_EQ(registration->getOutputFile(), c.stored);
        EXPECT_EQ(registration->getName(), c.name);
        EXPECT_EQ(ui().le_file->text(), c.stored);
    }
    // Cancelled, or a name the file names cannot hold: nothing changes.
    chooseReport(QString());
    EXPECT_EQ(registration->getOutputFile(), dir + "/kept.pdf");
    int messages = 0;
    QString text;
    {
        // The file dialog is followed by a message about the name. One handler has to deal with
        // both, telling them apart by the cast, and the surrounding block removes it before the
        // next file dialog is answered.
        kvtest::Answering answer([&](QDialog &d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                dialog->selectFile(dir + QString::fromUtf8("/报告"));
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
            ++messages;
            // The text is read here because the dialog may be gone once it has been accepted.
            text = kvtest::describe(d).text;
            d.accept();
        });
        emit ui().pb_file->pressed();
    }
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(text.contains("ASCII")) << text.toStdString();
    EXPECT_EQ(registration->getOutputFile(), dir + "/kept.pdf");
    EXPECT_EQ(registration->getName(), "kept");

    // A processed registration still takes a new report file.
    registration->setProcessStatus(2);
    page->updateView(registration);
    chooseReport(dir + "/later");
    EXPECT_EQ(registration->getOutputFile(), dir + "/later.pdf");
}

// "Search features" adds the missing feature-finding jobs after asking.
TEST_F(PropRegistrationTest, SearchFeaturesAsksAndAddsJobs)
{
    // Every scan lacks the targets that are searched.
    registration->setSearchTargets(true);
    // "No" comes first and must leave the project without such jobs; "Yes" then starts from none
    // and adds four. In the opposite order the count after "No" would not show anything.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        kvtest::Answering answer([yes](QDialog &d) {
            auto *box = qobject_cast<QMessageBox *>(&d);
            ASSERT_NE(box, nullptr);
            // The button itself is clicked, so that the message box reports the answer as it does
            // for a user.
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        emit ui().pb_searchFeatures->pressed();
        // One run means that a single question was asked, with no further dialog after the answer.
        EXPECT_EQ(answer.runs, 1);
        EXPECT_EQ(model->getElementsOfType(qvdefs::TYPE_FEATUREFIND).size(), yes ? 4 : 0);
    }
}

// "Search constellation" makes the registration unprocessed again and
// queues it in the job list.
TEST_F(PropRegistrationTest, SearchConstellationQueuesTheRegistration)
{
    // Gives the scans a point feature, so that the registration has something in each of them when
    // the constellation search is requested.
    for (const auto &scan : byName) {
        auto point = ElementFactory::getInstance()->createElement(qvdefs::TYPE_POINT);
        scan->addChild(point);
        model->updateElement(point, false);
    }
    initJobListResources();
    MVCJobList jobs;
    jobs.setModel(model);
    // The list is registered before the registration is updated, so that it is told about the
    // element.
    model->registerView(&jobs);
    model->updateElement(registration, false);
    // This task runs until it is stopped. One that ended at once could leave neither a current nor
    // a queued job for the check below to find.
    auto task = std::make_shared<jobtest::UntilStopTask>();
    // The table is passed on by address, so it has to live until the tests' table is reset to null
    // at the end.
    const TaskTable table{{"UntilStop", [task] { return std::static_pointer_cast<BaseProcessTask>(task); }, true}};
    ProjectManager::setTaskTableForTests(&table, 60000);
    auto helper = std::make_shared<jobtest::UntilStopHelper>(task);
    jobs.setJobHelper(helper);
    // The lookup returns the local job list for dock number 2 and null for other numbers, which
    // lets the manager reach it without a main window.
    manager()->setDockLookup([&jobs](int number) { return number == 2 ? &jobs : nullptr; });

    registration->setProcessed(true);
    page->updateView(registration);
    emit ui().pb_searchConstellation->pressed();
    // Whether the job has already started or still waits depends on timing, so either state counts
    // as queued by the button.
    EXPECT_TRUE(jobtest::waitFor([&] { return helper->isCurrentJob(registration) || helper->isQueued(registration); }));
    EXPECT_NE(registration->getProcessStatus(), 2);

    // The order matters: the job is stopped, the helper's end awaited and the remaining events
    // delivered while jobs and table still exist. After that the lookup, the task table and the
    // view registration are removed, because they refer to locals of this test.
    helper->stopJobs(nullptr);
    jobtest::waitFor([&] { return !helper->isRunning(); });
    helper->wait();
    QCoreApplication::processEvents();
    manager()->setDockLookup({});
    ProjectManager::setTaskTableForTests(nullptr, 60000);
    model->unregisterView(&jobs);
}

// Shows a feature finding job for one scan. Targets start off and spheres on, so the tests meet
// both states of a check box before anything is edited.
class PropFeatureFindTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        job = std::dynamic_pointer_cast<ElementFeatureFind>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND));
        // The scan gets its number before the job is shown, so that the page can display it when
        // it is first filled.
        byName["Delta"]->setScanID(42);
        job->setScan(byName["Delta"]);
        job->setScanPointStd(0.004);
        job->setSearchTargets(false);
        job->setSearchSpheres(true);
        job->setSearchRadii({0.0725});
        show(job);
        page = qobject_cast<PropFeatureFind *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropFeatureFindForm &ui() const { return page->form(); }

    std::shared_ptr<ElementFeatureFind> job;
    PropFeatureFind *page = nullptr;
};

TEST_F(PropFeatureFindTest, ShowsAndEditsTheSearch)
{
    EXPECT_EQ(ui().le_scanname->text(), "Delta");
    EXPECT_EQ(ui().le_scanID->text(), "42");
    // The value appears as it is stored, 0.004 for 0.004, unlike the registration page's
    // accuracies, which are shown in millimetres.
    EXPECT_DOUBLE_EQ(ui().sb_accscanpoints->value(), 0.004);
    EXPECT_FALSE(ui().cb_searchTargets->isChecked());
    EXPECT_TRUE(ui().cb_searchSpheres->isChecked());

    ui().sb_accscanpoints->setValue(0.0015);
    emit ui().sb_accscanpoints->editingFinished();
    EXPECT_DOUBLE_EQ(job->getScanPointStd(), 0.0015);
    ui().cb_searchTargets->setChecked(true);
    EXPECT_TRUE(job->isSearchTargets());
    ui().cb_searchPlanes->setChecked(true);
    EXPECT_TRUE(job->isSearchPlanes());
    // The sphere switch leaves the radii alone.
    ui().cb_searchSpheres->setChecked(false);
    EXPECT_FALSE(job->isSearchSpheres());
    ui().cb_searchSpheres->setChecked(true);
    // The radius has to survive switching off and on, otherwise the user would have to choose the
    // diameters again.
    EXPECT_EQ(job->getSearchRadii(), QList<double>{0.0725});
}

TEST_F(PropFeatureFindTest, OnlyAFinishedJobLocksTheProcessing)
{
    struct Case {
        int status;
        bool enabled;
    };
    // The lock depends on the whole status value. Looking just at whether JOB_DONE is contained
    // would also lock the third case, where the job is marked to start again.
    const Case cases[] = {
        {0, true},
        {int(qvdefs::JOB_DONE), false},
        {int(qvdefs::JOB_DONE | qvdefs::JOB_AUTOSTART), true},
        {int(qvdefs::JOB_FAILED), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        job->setProcessStatus(c.status);
        page->updateView(job);
        EXPECT_EQ(ui().w_process->isEnabled(), c.enabled);
    }
}

// For looking at the pages by eye.
TEST_F(PropRegistrationTest, DISABLED_Screenshot)
{
    registration->setOutputFile(dir + "/Site registration.pdf");
    page->updateView(registration);
    dock->resize(420, 900);
    dock->show();
    // Events are processed before each picture, so that the dock is laid out and painted with its
    // current page.
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropRegistration"));
    auto job = std::dynamic_pointer_cast<ElementFeatureFind>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_FEATUREFIND));
    job->setScan(byName["Bravo"]);
    job->setSearchRadii({0.0725});
    show(job);
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropFeatureFind"));
}

} // namespace

// Needs neither fixture nor project, since hasPage is a static question about element types. The
// four feature types are asked for one by one along with the two job types.
TEST(PropertyPagesTest, DockMakesRegistrationAndFeaturePages)
{
    for (int type : {qvdefs::TYPE_REGISTRATION, qvdefs::TYPE_SPHERE, qvdefs::TYPE_TARGET, qvdefs::TYPE_POINT,
                     qvdefs::TYPE_PLANE, qvdefs::TYPE_FEATUREFIND}) {
        EXPECT_TRUE(MVCJobEditorDock::hasPage(type)) << type;
    }
}

} // namespace kvt_pages_PropRegistrationTest
