/*
 * Tests the registration page of the settings dock: the list of sphere diameters, the pairing and
 * accuracy fields, and the way edits reach an open project. The sphere list lives in two parallel
 * configuration lists, diameters in metres and activity flags, while the page shows millimetres in
 * a line edit and in a checkable combo box. SetUp() stores known values before it builds the dock;
 * a test may replace them and must then call load() or reload() so the page reads them. Most
 * fields write at once from their slots, but the plane search values wait for onApply().
 */
#include "settings/SettingsEditor.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementRegistration.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QtMath>

namespace kvt_settings_SettingsRegistrationPageTest {

inline namespace local {

std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

// The fallback "?" keeps a missing key apart from a stored empty list, which is a valid result of
// an edit.
QStringList diameters()
{
    return config()->getQStringList("RegisterSphereDiameter", {"?"});
}

QStringList flags()
{
    return config()->getQStringList("RegisterSphereDiameterActive", {"?"});
}

class SettingsRegistrationPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stored before the dock exists, so neither the constructor nor a later load sees values
        // left by another test.
        setSpheres({"0.145"}, {"1"});
        config()->setLong("RegisterFeatureMapping", 52);
        dock = std::make_unique<SettingsEditor>(nullptr);
    }
    void TearDown() override
    {
        // The dock goes before the project closes. Closing depends on projectOpen, because most
        // tests open no project, and it also happens after a failed ASSERT, which ends the test
        // body early.
        dock.reset();
        if (projectOpen) {
            ProjectManager::getInstance()->closeProject();
        }
        setSpheres({"0.145"}, {"1"});
    }
    static void setSpheres(const QStringList &d, const QStringList &a)
    {
        config()->setQStringList("RegisterSphereDiameter", d);
        config()->setQStringList("RegisterSphereDiameterActive", a);
    }
    void load() { dock->loadPage(SettingsEditor::PageRegistration); }
    // A new dock, its page loaded from the configuration as it is now.
    void reload()
    {
        // A page already loaded does not show later changes to the keys, hence the new dock.
        // Widget pointers taken from the old form are invalid afterwards.
        dock = std::make_unique<SettingsEditor>(nullptr);
        load();
    }
    const ProjectSettingForm &f() const { return dock->form(); }

    // Types a sphere list and finishes the edit.
    void enterSpheres(const QString &text)
    {
        f().le_addSphere->setText(text);
        // Setting the text from code does not count as finished editing, so the signal that makes
        // the page read the text is sent here.
        emit f().le_addSphere->editingFinished();
    }
    // Joins text and check state, so one comparison covers both: an active 0.145 reads "145 mm+",
    // an inactive one "145 mm-".
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < f().cb_spheres->count(); ++i) {
            texts << f().cb_spheres->itemText(i) + (f().cb_spheres->itemCheckState(i).toBool() ? "+" : "-");
        }
        return texts;
    }

    std::unique_ptr<SettingsEditor> dock;
    bool projectOpen = false;
};

} // namespace

TEST_F(SettingsRegistrationPageTest, SphereListEdits)
{
    // Each row gives the stored lists, the typed text and then the expected lists, line edit text
    // and items. In the first row comma, semicolon and colon all separate; 60 is stored as 0.06,
    // and 145 stays active because 0.145 was. The third row shows that the result is sorted and
    // that a repeated diameter counts once.
    const struct {
        QStringList storedDiameters, storedFlags;
        QString typed;
        QStringList diameters, flags;
        QString shownText;
        QStringList items;
    } cases[] = {
        {{"0.145"}, {"1"}, "60,100;145:200", {"0.06", "0.1", "0.145", "0.2"}, {"0", "0", "1", "0"},
         "60, 100, 145, 200", {"60 mm-", "100 mm-", "145 mm+", "200 mm-"}},
        {{}, {}, "60\t100", {"0.06", "0.1"}, {"0", "0"}, "60, 100", {"60 mm-", "100 mm-"}},
        {{}, {}, "145, 60, 145", {"0.06", "0.145"}, {"0", "0"}, "60, 145", {"60 mm-", "145 mm-"}},
        // Blanks are no separators, decimals and letters do not read.
        {{}, {}, "60 100, 14.5, abc", {"0.145"}, {"1"}, "145", {"145 mm+"}},
        {{"0.2"}, {"1"}, "", {"0.145"}, {"1"}, "145", {"145 mm+"}},
        // Only zero or negative: two empty lists, no default.
        {{"0.2"}, {"1"}, "0, -5", {}, {}, "", {}},
        // An active diameter stays active, a new one starts inactive, a
        // dropped one goes.
        {{"0.06", "0.145", "0.3"}, {"0", "1", "1"}, "60, 145, 200", {"0.06", "0.145", "0.2"}, {"0", "1", "0"},
         "60, 145, 200", {"60 mm-", "145 mm+", "200 mm-"}},
    };
    for (const auto &c : cases) {
        setSpheres(c.storedDiameters, c.storedFlags);
        reload();
        enterSpheres(c.typed);
        EXPECT_EQ(diameters(), c.diameters) << c.typed.toStdString();
        EXPECT_EQ(flags(), c.flags) << c.typed.toStdString();
        EXPECT_EQ(f().le_addSphere->text(), c.shownText) << c.typed.toStdString();
        EXPECT_EQ(items(), c.items) << c.typed.toStdString();
        // Finishing the edit also puts the line edit away.
        EXPECT_TRUE(f().le_addSphere->isHidden());
    }
}

TEST_F(SettingsRegistrationPageTest, StoredSphereListsLoadTruncatedAndOfUnequalLength)
{
    // Millimetres are cut off, not rounded: 1.001 * 1000 comes out just below 1001 in floating
    // point and shows as 1000.
    setSpheres({"1.001"}, {"1"});
    load();
    EXPECT_EQ(items(), QStringList{"1000 mm+"});
    EXPECT_EQ(f().le_addSphere->text(), QStringLiteral("1000"));

    // A flag missing: inactive; an unreadable diameter: no item, its flag
    // kept when another item's activity changes.
    setSpheres({"0.06", "x", "0.145", "0.2"}, {"1", "1"});
    // Has to exist before the reload, which is when the unreadable "x" is reported.
    kvtest::LogCapture log;
    reload();
    EXPECT_TRUE(log.contains("not a number"));
    EXPECT_EQ(items(), (QStringList{"60 mm+", "145 mm-", "200 mm-"}));
    EXPECT_EQ(f().le_addSphere->text(), QStringLiteral("60, 145, 200"));
    // Item 2 is the 200 mm sphere, but its stored index is 3, because "x" has no item. The page
    // must translate the position: flag 3 becomes 1, flag 1 of "x" stays, and the missing flag of
    // 0.145 is filled in as 0.
    f().cb_spheres->setItemChecked(2, true);
    emit f().cb_spheres->itemChanged();
    EXPECT_EQ(flags(), (QStringList{"1", "1", "0", "1"}));
    EXPECT_EQ(diameters(), (QStringList{"0.06", "x", "0.145", "0.2"}));

    // More flags than diameters: the surplus flag has to survive a change of the first one.
    setSpheres({"0.06", "0.145"}, {"0", "1", "1"});
    reload();
    f().cb_spheres->setItemChecked(0, true);
    emit f().cb_spheres->itemChanged();
    EXPECT_EQ(flags(), (QStringList{"1", "1", "1"}));
}

TEST_F(SettingsRegistrationPageTest, ReloadsNeverConnectTwice)
{
    load();
    // Shown on purpose, so that the hidden state checked near the end is the work of the edits and
    // not left from loading.
    f().le_addSphere->show();
    for (const char *text : {"60", "60, 100", "60, 100, 145"}) {
        enterSpheres(text);
    }
    kvtest::LogCapture log;
    enterSpheres("100, 200");
    // An edit rebuilds the list. If that connected the signals again, the fourth edit would be
    // handled several times and log several lines.
    EXPECT_EQ(log.lines().filter("spheres added").size(), 1) << log.text().toStdString();
    EXPECT_EQ(diameters(), (QStringList{"0.1", "0.2"}));

    int writes = 0;
    // Counts how often one click writes the key, which the stored value alone would not tell. The
    // lambda refers to the local counter, and the handler outlives this test, so the connection
    // must be cut before the counter goes out of scope.
    const auto connection = QObject::connect(config().get(), &ConfigFileHandler::propertyChange,
                                             [&](const QString &key, const QVariant &) {
                                                 if (key == QLatin1String("RegisterFeatureMapping")) {
                                                     ++writes;
                                                 }
                                             });
    f().cb_allowSphere2Point->setChecked(true);
    QObject::disconnect(connection);
    EXPECT_EQ(writes, 1);

    // The ">" button shows and hides the line edit.
    EXPECT_TRUE(f().le_addSphere->isHidden());
    QTest::mousePress(f().pb_addSphereVis, Qt::LeftButton);
    QTest::mouseRelease(f().pb_addSphereVis, Qt::LeftButton);
    EXPECT_FALSE(f().le_addSphere->isHidden());
}

TEST_F(SettingsRegistrationPageTest, FieldsWriteTheirKeys)
{
    auto c = config();
    c->setDouble("RegisterGeodeticStd", 0.002);
    c->setDouble("RegisterTargetStd", 0.003);
    c->setDouble("RegisterSphereStd", 0.004);
    c->setDouble("RegisterPointStd", 0.025);
    c->setDouble("RegisterInclinometerStd", 0.05);
    // The field holds whole numbers, so 10.7 shows as 10 further down.
    c->setDouble("RegisterAutoAssignDistanceFactor", 10.7);
    c->setLong("RegisterSearchPlanesNum", 100);
    c->setBool("RegisterSearchPlanes", false);
    load();

    // Hidden as the page offers them.
    for (QWidget *w : {static_cast<QWidget *>(f().l_features_plane), static_cast<QWidget *>(f().cb_searchPlanes),
                       static_cast<QWidget *>(f().sb_searchPlanesNum), static_cast<QWidget *>(f().gb_cloud2cloud),
                       static_cast<QWidget *>(f().gb_externRegister), static_cast<QWidget *>(f().le_addSphere)}) {
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
    EXPECT_FALSE(f().sb_searchPlanesSuperPixel->isHidden());

    // Pairing: the default 52 is the three geodetic pairs.
    EXPECT_FALSE(f().cb_allowSphere2Target->isChecked());
    EXPECT_FALSE(f().cb_allowSphere2Point->isChecked());
    EXPECT_FALSE(f().cb_allowTarget2Point->isChecked());
    EXPECT_TRUE(f().cb_allowSphere2Geodetic->isChecked());
    EXPECT_TRUE(f().cb_allowTarget2Geodetic->isChecked());
    EXPECT_TRUE(f().cb_allowPoint2Geodetic->isChecked());
    // Each pair is one bit of the number: 52 is 4 + 16 + 32, sphere to target adds 1 for 53, and
    // target to point adds 8 for 61.
    f().cb_allowSphere2Target->setChecked(true);
    EXPECT_EQ(c->getLong("RegisterFeatureMapping", 0), 53);
    f().cb_allowTarget2Point->setChecked(true);
    EXPECT_EQ(c->getLong("RegisterFeatureMapping", 0), 61);

    // One accuracy edit writes all five from their fields.
    EXPECT_DOUBLE_EQ(f().sb_stdGeo->value(), 2.0);
    f().sb_stdGeo->setValue(2.5);
    f().sb_stdPoint->setValue(30);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterPointStd", 0), 0.03);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterGeodeticStd", 0), 0.0025);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterTargetStd", 0), 0.003);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterSphereStd", 0), 0.004);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterInclinometerStd", 0), 0.05);

    // Search switches go together, the hidden plane switch included.
    c->setBool("RegisterSearchPlanes", true);
    f().cb_targetAutoFit->setChecked(!f().cb_targetAutoFit->isChecked());
    EXPECT_FALSE(c->getBool("RegisterSearchPlanes", true));

    EXPECT_EQ(f().sb_searchFactor->value(), 10);
    f().sb_searchFactor->setValue(12);
    EXPECT_EQ(c->getDouble("RegisterAutoAssignDistanceFactor", 0), 12.0);
    f().sb_assumeLeveling->setValue(30);
    EXPECT_EQ(c->getDouble("RegisterAutoAssignLevelingDegree", 0), 30.0);

    // Plane search: written at OK only, never below 3; 100 shows 99.
    EXPECT_EQ(f().sb_searchPlanesNum->value(), 99);
    f().sb_searchPlanesNum->setValue(20);
    EXPECT_EQ(c->getLong("RegisterSearchPlanesNum", 0), 100);
    f().sb_searchPlanesSuperPixel->setValue(7);
    f().sb_searchPlanesMinimum->setValue(2.5);
    dock->onApply();
    EXPECT_EQ(c->getLong("RegisterSearchPlanesNum", 0), 20);
    EXPECT_EQ(c->getLong("RegisterSuperPixelSize", 0), 7);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterSearchPlanesMinimum", 0), 2.5);

    // The cloud-to-cloud and external fields, hidden, still write.
    f().sb_c2cpoints->setValue(7000);
    EXPECT_EQ(c->getLong("RegisterC2CPointsPerScan", 0), 7000);
    f().sb_overlapdist->setValue(40);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterC2CScanOverlap", 0), 40.0);
    f().sb_accexternangle->setValue(0.5);
    EXPECT_DOUBLE_EQ(c->getDouble("RegisterExternScanAngleStd", 0), 0.5);
}

// The keys get their values after the dock was built and no page is loaded, so the fields do not
// match them. An Apply that wrote the fields anyway would replace 100 and 5.
TEST_F(SettingsRegistrationPageTest, UnloadedPageWritesNothingAtOk)
{
    config()->setLong("RegisterSearchPlanesNum", 100);
    config()->setLong("RegisterSuperPixelSize", 5);
    dock->onApply();
    EXPECT_EQ(config()->getLong("RegisterSearchPlanesNum", 0), 100);
    EXPECT_EQ(config()->getLong("RegisterSuperPixelSize", 0), 5);
}

TEST_F(SettingsRegistrationPageTest, EditsReachTheOpenProjectsRegistration)
{
    const QString dir = kvtest::makeTempDir("settingsregistration");
    QFile file(dir + "/Site.qvp");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
               "<Project><Name>Site</Name></Project>\n</QVP>\n");
    file.close();
    auto manager = ProjectManager::getInstance();
    ASSERT_TRUE(manager->openProject(dir + "/Site.qvp"));
    manager->requestNewModel();
    // From here TearDown() closes the project, even when a check below ends the test early.
    projectOpen = true;

    load();
    f().sb_searchFactor->setValue(7);
    f().sb_assumeLeveling->setValue(45);
    f().cb_allowSphere2Point->setChecked(true);
    f().sb_stdSphere->setValue(3);
    f().sb_stdInclinometer->setValue(0.5);
    // Fetched without an onApply(): the slots have to pass each edit on to the element themselves.
    auto registration = manager->getRegistrationElement();
    ASSERT_TRUE(registration);
    EXPECT_DOUBLE_EQ(registration->getSearchFactor(), 7.0);
    // The element works in radians and metres, the page in degrees and millimetres: 45 degrees
    // arrive as about 0.785, and 3 mm as 0.003.
    EXPECT_DOUBLE_EQ(registration->getLevelingAngle(), qDegreesToRadians(45.0));
    // The 52 from SetUp() plus 2, the bit for sphere to point.
    EXPECT_EQ(registration->getFeatureMapping(), 54);
    EXPECT_DOUBLE_EQ(registration->getSphereStd(), 0.003);
    EXPECT_DOUBLE_EQ(registration->getInclinometerStd(), qDegreesToRadians(0.5));
}

} // namespace kvt_settings_SettingsRegistrationPageTest
