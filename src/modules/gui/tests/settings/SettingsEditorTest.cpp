/*
 * Checks the settings dock end to end: values in the shared configuration reach its widgets, edits
 * go back to the configuration and the open project, and OK or closing saves them to disk. Tests
 * built on the fixture get a dock before their body runs; the others store values first and then
 * build their own dock, because widgets are filled as pages load. The configuration is one
 * instance for the whole process, so values set in one test stay for the next, and several tests
 * put a value back at their end. Two small tests at the start cover the colour helpers and the
 * dock's initial state.
 */
#include "settings/SettingsEditor.h"

#include "../messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementGrid.h"
#include "elements/ElementScan.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "settings/SettingsColors.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"
#include "widgets/ramp/QColorRampEditor.h"
#include "widgets/ramp/QPopUpRampEditor.h"
#include "color/QLinearRamp.h"
#include "defs/Styles.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace kvt_settings_SettingsEditorTest {

inline namespace local {

// Every call yields the same shared instance, the one the dock also writes to, so a test can check
// through it what an edit stored.
std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

// The text of one key of config.xml on disk, read by xmllint (which also
// checks that the file parses).
QString onDisk(const QString &key, const char *what = "text()")
{
    QProcess p;
    // The second argument picks what is read below the key's node: onDisk("GridStep", "@double")
    // asks for string(/KVO/GridStep/@double), the default for the node's text. XPath's string()
    // turns a missing node into an empty string, so an absent key shows up in the caller's
    // comparison and not as a failed exit code.
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
                                       QStringLiteral("string(/KVO/%1/%2)").arg(key, QLatin1String(what)),
                                       config()->getFilePath()});
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // xmllint ends its output with a newline, which would break the exact comparisons in the
    // callers.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Counts how often the model redraws this view (once per batch).
class CountingView : public MVCViewBase
{
public:
    void clearViewBase() override {}
    void updateElement(std::shared_ptr<Element>) override {}
    void removeElement(std::shared_ptr<Element>) override {}
    void flushUpdates() override { ++redraws; }
    int redraws = 0;
};

class SettingsEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { dock = std::make_unique<SettingsEditor>(nullptr); }
    void TearDown() override
    {
        // The dock goes first, while the project it may have updated is still open; closing the
        // project comes after.
        dock.reset();
        if (projectOpen) {
            ProjectManager::getInstance()->closeProject();
        }
    }

    const ProjectSettingForm &f() const { return dock->form(); }

    // Writes a minimal project file to a fresh temporary folder, opens it through the project
    // manager and returns the model it then holds. The checks in here don't stop the test, so the
    // caller must test the returned pointer before using it.
    MVCModelBase *openProject()
    {
        const QString dir = kvtest::makeTempDir("settings");
        QFile file(dir + "/Site.qvp");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
                   "<Project><Name>Site</Name></Project>\n</QVP>\n");
        // QFile buffers its writes; closing flushes them so that the manager reads a complete
        // file.
        file.close();
        auto manager = ProjectManager::getInstance();
        EXPECT_TRUE(manager->openProject(dir + "/Site.qvp"));
        manager->requestNewModel();
        // Tells TearDown to close the project. Tests that never open one leave the manager alone.
        projectOpen = true;
        return manager->getMVCModel();
    }

    std::shared_ptr<Element> add(MVCModelBase *model, int type)
    {
        // Creates an element of the given type and hands it to the model at once. An element that
        // needs children or flags beforehand, like the scan in the slot test, has to be built by
        // hand instead.
        auto element = ElementFactory::getInstance()->createElement(type);
        model->updateElement(element, true);
        return element;
    }

    std::unique_ptr<SettingsEditor> dock;
    bool projectOpen = false;
};

} // namespace

TEST(SettingsColorsTest, ContrastAndBlend)
{
    // The switch lies between 150 and 151: a grey of 150 still gets white text, 151 is the first
    // to get black. The two ends of the range guard against a reversed comparison.
    const struct {
        int grey;
        QColor text;
    } greys[] = {{149, Qt::white}, {150, Qt::white}, {151, Qt::black}, {0, Qt::white}, {255, Qt::black}};
    for (const auto &c : greys) {
        EXPECT_EQ(contrastTextColor(QColor(c.grey, c.grey, c.grey)), c.text) << c.grey;
    }

    QColor red(255, 0, 0);
    // Over white, the green and blue of a red with alpha 0.502 become 255 * (1 - 0.502), about
    // 127. Alpha is stored in steps, hence the tolerance of 1 below.
    red.setAlphaF(0.502);
    const QColor blended = blendOnWhite(red);
    EXPECT_EQ(blended.red(), 255);
    EXPECT_NEAR(blended.green(), 127, 1);
    EXPECT_NEAR(blended.blue(), 127, 1);
    EXPECT_EQ(blended.alpha(), 255);
    // The two limits: an opaque colour comes back unchanged, a fully transparent one turns into
    // plain white whatever its RGB values are.
    EXPECT_EQ(blendOnWhite(QColor(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_EQ(blendOnWhite(QColor(10, 20, 30, 0)), QColor(Qt::white));

    // Only the border shows the transparency. The background is the bare #ff0000, while the border
    // is the colour blended on white: alpha 128 leaves 127 of 255 for green and blue, which is 7f.
    EXPECT_EQ(colorButtonStyleSheet(QColor(255, 0, 0, 128)),
              QStringLiteral("QPushButton { background-color : #ff0000; color : #ffffff; border: 4px solid #ff7f7f; }"));
}

TEST_F(SettingsEditorTest, ShowsOneGeneralTabFloatingAndHidden)
{
    // Stops the test if the count is wrong, since the next lines read tab 0.
    ASSERT_EQ(f().tabs->count(), 1);
    EXPECT_EQ(f().tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(f().tabs->widget(0), f().sharetab);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isHidden());
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Project Settings"));
    EXPECT_EQ(f().pb_prefapply->text(), QStringLiteral("    OK     "));
    EXPECT_TRUE(f().groupBox_28->font().bold());
    // The hidden pages exist with their tab widget gone.
    EXPECT_TRUE(f().shortcuttab && f().Experimentaltab && f().generaltab);
    // An index of -1 means the page widget exists but is not one of the tabs.
    EXPECT_EQ(f().tabs->indexOf(f().shortcuttab), -1);
    // Building the dock loads just the general page here; the section page stays unloaded. Other
    // tests therefore call loadPage before they look at widgets of another page.
    EXPECT_TRUE(dock->isPageLoaded(SettingsEditor::PageShareGeneral));
    EXPECT_FALSE(dock->isPageLoaded(SettingsEditor::PageSection));
}

TEST_F(SettingsEditorTest, OkAndCloseSaveAndHideButLeaveUnseenKeysAlone)
{
    // These four keys are saved up front and then never touched through the dock. They must come
    // through both saves unchanged, including the ramp text that is not a valid ramp.
    auto c = config();
    c->setDouble("TileResolution", 0.02);
    c->setDouble("ScanRange", 50);
    c->setQString("CloudExport_Format", "las");
    c->setQString("PanoramaDepthColorMap", "DepthColorMap: custom");
    ASSERT_TRUE(c->save());

    // Round 0 leaves through the OK button, round 1 by closing the dock. The step differs, 7.5 and
    // then 12.0, so the second round cannot pass on what the first one wrote.
    for (int round = 0; round < 2; ++round) {
        dock->show();
        f().sb_gridstepShare->setValue(round == 0 ? 7.5 : 12.0);
        if (round == 0) {
            // The button acts on press.
            QTest::mousePress(f().pb_prefapply, Qt::LeftButton);
            QTest::mouseRelease(f().pb_prefapply, Qt::LeftButton);
        } else {
            dock->close();
        }
        EXPECT_FALSE(dock->isVisible()) << round;
        // Read from the file and not from the configuration object, which would hold the new step
        // even if nothing had been saved.
        EXPECT_EQ(onDisk("GridStep", "@double").toDouble(), round == 0 ? 7.5 : 12.0) << round;
        EXPECT_EQ(onDisk("TileResolution", "@double"), QStringLiteral("0.02"));
        EXPECT_EQ(onDisk("ScanRange", "@double"), QStringLiteral("50"));
        EXPECT_EQ(onDisk("CloudExport_Format"), QStringLiteral("las"));
        EXPECT_EQ(onDisk("PanoramaDepthColorMap"), QStringLiteral("DepthColorMap: custom"));
    }
}

TEST_F(SettingsEditorTest, AFailedSaveSays219)
{
    // A folder in the place of config.xml: the file cannot be replaced,
    // whatever the permissions of the user running the test.
    const QString path = config()->getFilePath();
    ASSERT_FALSE(path.isEmpty());
    // A folder can't be created while a file has the same name, so the file goes first. The inner
    // folder keeps the blocking one from being empty, so it can't simply be replaced either.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path + "/blocker"));
    // Must exist before onApply so that the message is accepted here; runs counts the dialogs and
    // last keeps the text for the check.
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    dock->show();
    dock->onApply();
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("could not be written")) << answer.last.text.toStdString();
    // The dock hides even though the save failed; the message is the only sign the user gets.
    EXPECT_FALSE(dock->isVisible());
    // Clears the way again and writes a real file, since later tests read and save at this same
    // path.
    QDir(path).removeRecursively();
    EXPECT_TRUE(config()->save());
}

// The settings file on a full disk: the save the user asked for says the
// disk is full (not that the file is open elsewhere), and the file keeps
// what it held.
TEST_F(SettingsEditorTest, AFailedSaveOnAFullDiskSaysTheDiskIsFull)
{
    const QString path = config()->getFilePath();
    ASSERT_FALSE(path.isEmpty());
    kvtest::SmallFolder disk(kvtest::makeTempDir("fulldisk") + "/cache", 256 * 1024);
    // Without the mounted small file system there is no way to fill the disk, so the test is
    // skipped and not failed.
    if (!disk.isMounted()) {
        GTEST_SKIP() << "a small file system needs root";
    }
    const QString onFullDisk = disk.path() + "/config.xml";
    // The dock's own save is given no path, so the test relies on this call making the file on the
    // small disk the target of later saves. It has to happen while there is still room.
    ASSERT_TRUE(config()->save(onFullDisk));
    const QByteArray before = kvtest::readAll(onFullDisk);
    disk.fill();
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    dock->show();
    dock->onApply();
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("the disk is full")) << answer.last.text.toStdString();
    EXPECT_EQ(kvtest::readAll(onFullDisk), before);
    // The exact listing also proves that the failed save left no partial or temporary file next to
    // the old one.
    EXPECT_EQ(kvtest::entriesOf(disk.path()), QStringList({"config.xml", "filler.bin"}));
    disk.free();
    // Points the configuration back to its usual file, as the small disk is gone after this test.
    EXPECT_TRUE(config()->save(path));
}

TEST_F(SettingsEditorTest, EnteringRefillsTheLayerChoiceSortedAndKeepsTheName)
{
    config()->setQVariantMap("GeneralLayers2Colors", {});
    // sendEvent delivers directly and returns when the dock has handled it, so the one event can
    // be sent three times and the list checked right after each.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(dock.get(), &enter);
    EXPECT_EQ(f().cb_cadLayer->count(), 0);
    // An empty map still leaves its key in the XML.
    EXPECT_TRUE(config()->toXmlString().contains("GeneralLayers2Colors"));

    config()->setQVariantMap("GeneralLayers2Colors", {{"Walls", "#ff000000"}, {"Doors", "#ff00ff00"}});
    QCoreApplication::sendEvent(dock.get(), &enter);
    ASSERT_EQ(f().cb_cadLayer->count(), 2);
    EXPECT_EQ(f().cb_cadLayer->itemText(0), QStringLiteral("Doors"));
    f().cb_cadLayer->setCurrentIndex(1);
    config()->setQVariantMap("GeneralLayers2Colors",
                             {{"Walls", "#ff000000"}, {"Doors", "#ff00ff00"}, {"Attic", "#ff0000ff"}});
    QCoreApplication::sendEvent(dock.get(), &enter);
    EXPECT_EQ(f().cb_cadLayer->currentText(), QStringLiteral("Walls"));
    // The selection follows the name and not the position. Sorted, the list is now Attic, Doors,
    // Walls, so Walls moves from index 1 to index 2.
    EXPECT_EQ(f().cb_cadLayer->currentIndex(), 2);
}

TEST(SettingsEditorLoadTest, StoredValuesAreShownClampedMatchedAndPadded)
{
    // Everything is stored before the dock is built, because the widgets take their values at
    // construction. That is why this test does without the fixture, whose dock would already
    // exist.
    auto c = config();
    c->setLong("FontSize", 40);
    c->setQString("GlobalUnit", " meter ");
    c->setQString("ScanColorizeMethod", "rainbow");
    c->setQString("PanoramaViewLayerPreSelection", "Super Color");
    c->setQStringList("Point3DTextDisplay", {"0", "1"});
    c->setDouble("Sketch_PointInterpolation", 0.05);
    c->setLong("ScanNameFontSize", 101);
    SettingsEditor dock(nullptr);
    const ProjectSettingForm &f = dock.form();
    // The stored 40 is above the box's limit and is shown as 25.
    EXPECT_EQ(f.sb_fontSizeShare->value(), 25);
    // The unit is matched despite the blanks around it, whereas the unknown names for the colour
    // method and the layer below leave their boxes with no selection (-1).
    EXPECT_EQ(f.cb_globalunitShare->currentIndex(), 0);
    EXPECT_EQ(f.cb_scancolormethodShare->currentIndex(), -1);
    EXPECT_EQ(f.cb_selectlayerShare->count(), 6);
    EXPECT_EQ(f.cb_selectlayerShare->currentIndex(), -1);
    // Stored in metres and shown in centimetres: 0.05 becomes 5.0.
    EXPECT_DOUBLE_EQ(f.sb_pointinterpolationShare->value(), 5.0);
    EXPECT_EQ(f.sb_scannamefontsizeShare->value(), 101);
    ASSERT_EQ(f.cb_3DPointTextShare->count(), 4);
    // The stored list has two entries, "0" and "1"; the two missing ones count as unchecked.
    const bool expected[] = {false, true, false, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.cb_3DPointTextShare->itemCheckState(i).toBool(), expected[i]) << i;
    }
    EXPECT_EQ(f.cb_3DPointTextShare->getDisplayText(), QStringLiteral("Displayform"));

    // With no layer selected, a change of the planar view leaves the stored
    // layer name alone.
    f.cb_panoplanarShare->setChecked(false);
    // The fallback is true, so false can only come from a value that was really written.
    EXPECT_FALSE(c->getBool("PanoramaOpenPlanar", true));
    EXPECT_EQ(c->getQString("PanoramaViewLayerPreSelection", ""), QStringLiteral("Super Color"));
}

TEST_F(SettingsEditorTest, SlotWritesKeysAndUpdatesTheProject)
{
    auto c = config();
    MVCModelBase *model = openProject();
    ASSERT_TRUE(model);
    CountingView view;
    // The view lives on this test's stack while the model lasts until TearDown closes the project,
    // so it must be unregistered before the test ends.
    model->registerView(&view);
    auto grid = std::dynamic_pointer_cast<ElementGrid>(add(model, qvdefs::TYPE_GRID));
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    // The scan gets its tile and render types before the model sees it. Both are there to be
    // changed later: selecting the distance layer must drop the tile and replace the types.
    scan->addChild(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TILE));
    scan->setRenderTypes(0x200000);
    model->updateElement(scan, true);
    auto point = add(model, qvdefs::TYPE_HEIGHTPOINT);
    ASSERT_TRUE(grid && scan && point);

    // Scan-name slider: the twin follows, the key is written once, the scans
    // are redrawn once. The counter lives on this test's stack, so the
    // connection ends with the count: a settings change in a later test would
    // write into a dead frame.
    int angleWrites = 0;
    const auto counting =
        QObject::connect(c.get(), &ConfigFileHandler::propertyChange,
                         [&](QString key, QVariant) { angleWrites += key == QLatin1String("ScanNameAngle"); });
    // Adding the elements above may already have redrawn the view, so counting starts afresh here.
    view.redraws = 0;
    f().sl_scannameangleShare->setValue(30);
    QObject::disconnect(counting);
    EXPECT_EQ(f().sp_scannameangleShare->value(), 30);
    EXPECT_EQ(c->getLong("ScanNameAngle", 0), 30);
    EXPECT_EQ(angleWrites, 1);
    EXPECT_EQ(view.redraws, 1);
    // The coupling is checked the other way round too, from the spin box to the slider, with a
    // negative angle.
    f().sp_scannameangleShare->setValue(-90);
    EXPECT_EQ(f().sl_scannameangleShare->value(), -90);

    // Unit and grid: a step shown as 250 cm is 2.5 m; both grid keys.
    f().cb_globalunitShare->setCurrentIndex(1);
    EXPECT_EQ(c->getQString("GlobalUnit", ""), QStringLiteral("centimeter"));
    f().sb_gridangleShare->setValue(22.5);
    // The qualified call bypasses any setValue of the widget's own class, so 250 goes in as the
    // number shown, in the current unit. With centimetres selected it is stored as 250 / 100 = 2.5
    // metres.
    f().sb_gridstepShare->QDoubleSpinBox::setValue(250.0);
    EXPECT_DOUBLE_EQ(c->getDouble("GridStep", 0), 2.5);
    EXPECT_DOUBLE_EQ(c->getDouble("GridAngle", 0), 22.5);
    EXPECT_DOUBLE_EQ(grid->getStep(), 2.5);
    // The configuration keeps degrees, the grid element radians: 22.5 * pi / 180 = 0.3927.
    EXPECT_DOUBLE_EQ(grid->getAngle(), 0.39269908169872414);
    // The last entry tried here checks that the list position maps to the right stored name;
    // afterwards the unit goes back to index 0, so the shared configuration is not left on feet.
    f().cb_globalunitShare->setCurrentIndex(6);
    EXPECT_EQ(c->getQString("GlobalUnit", ""), QStringLiteral("usft"));
    f().cb_globalunitShare->setCurrentIndex(0);

    // Sheet selection: the distance layer alone, tiles gone.
    f().cb_selectlayerShare->setCurrentIndex(2);
    EXPECT_EQ(c->getQString("PanoramaViewLayerPreSelection", ""), QStringLiteral("Distance"));
    EXPECT_EQ(scan->getRenderTypes(), 0x400000u);
    // Changing the sheet selection also removes the tile children, not only the render types.
    EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_TILE, false).isEmpty());
    // Planar view: open-planar only, layers stay.
    f().cb_panoplanarShare->setChecked(false);
    EXPECT_FALSE(scan->isOpenPlanar());
    EXPECT_EQ(scan->getRenderTypes(), 0x400000u);

    // Multiview sets and clears the flag of every height point.
    f().cb_hp_multiviewShare->setChecked(true);
    EXPECT_TRUE(point->getFlags() & Element::MULTIVIEWABLE);
    EXPECT_TRUE(c->getBool("Sketch_PointMultiView", false));
    f().cb_hp_multiviewShare->setChecked(false);
    EXPECT_FALSE(point->getFlags() & Element::MULTIVIEWABLE);

    // Mean area in centimetres, stored in metres; the visual distance as is.
    f().sb_pointinterpolationShare->setValue(5.0);
    // The factor of 100 belongs to this field and does not depend on the chosen unit, which is
    // back at index 0 by now.
    EXPECT_DOUBLE_EQ(c->getDouble("Sketch_PointInterpolation", 0), 0.05);
    f().sb_visPanoDistShare->setValue(35.0);
    EXPECT_DOUBLE_EQ(c->getDouble("PanoramaVisualScanDistance", 0), 35.0);

    // Unchecking X writes "0" in the second entry.
    f().cb_3DPointTextShare->setItemChecked(0, true);
    f().cb_3DPointTextShare->setItemChecked(1, false);
    EXPECT_EQ(c->getQStringList("Point3DTextDisplay", {}).value(1), QStringLiteral("0"));
    // All four entries are written, checked or not, so an entry's position always identifies its
    // item.
    EXPECT_EQ(c->getQStringList("Point3DTextDisplay", {}).size(), 4);

    f().cb_scancolormethodShare->setCurrentIndex(1);
    EXPECT_EQ(c->getQString("ScanColorizeMethod", ""), QStringLiteral("cluster"));
    model->unregisterView(&view);
}

TEST_F(SettingsEditorTest, FontSizeChangeSays224Once)
{
    config()->setLong("FontSize", 8);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    // The dock was built before 8 was stored, so the box is set to match. Finishing an edit that
    // equals the stored size must stay silent.
    f().sb_fontSizeShare->setValue(8);
    emit f().sb_fontSizeShare->editingFinished();
    EXPECT_EQ(answer.runs, 0);
    f().sb_fontSizeShare->setValue(10);
    // setValue from code does not emit editingFinished, so the signal is sent by hand to stand for
    // the user leaving the box.
    emit f().sb_fontSizeShare->editingFinished();
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("font size")) << answer.last.text.toStdString();
    EXPECT_EQ(config()->getLong("FontSize", 0), 10);
    // Puts the size back for the tests that follow.
    config()->setLong("FontSize", 8);
}

TEST(SettingsEditorWindowTest, IconSizeResizesEveryToolBarOfTheMainWindow)
{
    MainWindowQuarvind window;
    // Uses the dock owned by the main window, since a dock built without a parent would have no
    // tool bars to resize.
    auto *dock = qobject_cast<SettingsEditor *>(window.getDock(MainWindow::SettingsDock));
    ASSERT_TRUE(dock);
    dock->form().sb_iconSizeShare->setValue(48);
    const auto bars = window.findChildren<QToolBar *>();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(bars.isEmpty());
    for (QToolBar *bar : bars) {
        EXPECT_EQ(bar->iconSize(), QSize(48, 48)) << bar->objectName().toStdString();
    }
    EXPECT_EQ(config()->getLong("IconSize", 0), 48);
    config()->setLong("IconSize", 36);
}

TEST(SettingsDepthRampTest, LoadsTheStoredRampAndWritesEditsAsDepthColorMap)
{
    const QString custom = QStringLiteral("DepthColorMap: QLinearGradient(x1: 1, y1: 0, x2: 40, y2: 0, "
                                          "stop: 0 #ff0000ff, stop: 0.5 #80ffffff, stop: 1 #ff00ff00)");
    // Taken from a default-built ramp and not spelled out, so the expectation follows the class if
    // its default changes.
    const QString defaultText = QLinearRamp().toStyleSheet(QStringLiteral("DepthColorMap"));
    const struct {
        QString stored;
        QString shown; // the editor's ramp as a style sheet
    } cases[] = {
        {custom, custom},
        {qvdefs::DepthColorMapStyle, qvdefs::DepthColorMapStyle},
        // Not a ramp: the editor shows its default ramp, the key is kept.
        {QStringLiteral("DepthColorMap: custom"), defaultText},
        {QString(), defaultText},
    };
    // Each case needs a new dock, because the stored text is read when the pages load.
    for (const auto &c : cases) {
        config()->setQString("PanoramaDepthColorMap", c.stored);
        SettingsEditor dock(nullptr);
        // The second editor sits on a page that construction does not load; without this call it
        // would not show the stored ramp.
        dock.loadPage(SettingsEditor::PageSketch);
        const ProjectSettingForm &f = dock.form();
        for (QColorRampEditor *editor : {f.cr_panoDistanceShare, f.cr_panoDistance}) {
            EXPECT_EQ(editor->getRamp().toStyleSheet(QStringLiteral("DepthColorMap")), c.shown)
                << c.stored.toStdString();
        }
        // Loading writes nothing.
        EXPECT_EQ(config()->getQString("PanoramaDepthColorMap", "?"), c.stored) << c.stored.toStdString();
    }
    config()->setQString("PanoramaDepthColorMap", qvdefs::DepthColorMapStyle);
}

TEST(SettingsDepthRampTest, GeneralEditsAreWrittenAtOnceSketchEditsAtOk)
{
    config()->setQString("PanoramaDepthColorMap", qvdefs::DepthColorMapStyle);
    SettingsEditor dock(nullptr);
    const ProjectSettingForm &f = dock.form();

    QLinearRamp ramp;
    // The name in front of the colon doesn't matter for reading: the text comes in as "Any" and is
    // written back as "DepthColorMap".
    ASSERT_TRUE(ramp.fromStyleSheet(QStringLiteral(
        "Any: QLinearGradient(x1: 0, y1: 0, x2: 25, y2: 0, stop: 0 #ff000000, stop: 1 #ffffffff)")));
    f.cr_panoDistanceShare->setRamp(ramp);
    const QString expected = QStringLiteral(
        "DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 25, y2: 0, stop: 0 #ff000000, stop: 1 #ffffffff)");
    EXPECT_EQ(config()->getQString("PanoramaDepthColorMap", ""), expected);

    // The Sketch/Panorama page writes its ramp at OK only, and only once
    // loaded.
    dock.loadPage(SettingsEditor::PageSketch);
    // The page picks up what the general page has just written, so both editors start from the
    // same ramp.
    EXPECT_EQ(f.cr_panoDistance->getRamp().toStyleSheet(QStringLiteral("DepthColorMap")), expected);
    // Moves the upper end from 25 to 50. The key must still hold 25 until OK.
    f.cr_panoDistance->setRange(0, 50);
    EXPECT_EQ(config()->getQString("PanoramaDepthColorMap", ""), expected);
    dock.onApply();
    // Both editors now differ, 25 on the general page and 50 on this one, and the value of the
    // loaded page is the one that ends up stored. Only the start is compared, up to the first
    // stop.
    EXPECT_TRUE(config()->getQString("PanoramaDepthColorMap", "").startsWith(
        QStringLiteral("DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 50, y2: 0, stop: 0 #ff000000")))
        << config()->getQString("PanoramaDepthColorMap", "").toStdString();
    config()->setQString("PanoramaDepthColorMap", qvdefs::DepthColorMapStyle);
}

TEST(SettingsDepthRampTest, TheArrowOpensThePopupWithoutDiscreteAndDynamic)
{
    SettingsEditor dock(nullptr);
    dock.loadPage(SettingsEditor::PageSketch);
    const ProjectSettingForm &f = dock.form();
    const struct {
        QColorRampEditor *editor;
        QPushButton *button;
    } rows[] = {{f.cr_panoDistanceShare, f.pb_panodistanceShare}, {f.cr_panoDistance, f.pb_panodistance}};
    for (const auto &row : rows) {
        QPopUpRampEditor *popup = row.editor->getPopup();
        ASSERT_TRUE(popup);
        // Mode 57: steps, range, stop table and save shown; the discrete
        // and dynamic switches hidden.
        const ColorRampEditorPopupForm &pf = popup->form();
        // isHidden reports a widget's own hide flag, so these checks work although the popup has
        // not been opened yet; isVisible would be false for all of them.
        EXPECT_FALSE(pf.w_step->isHidden());
        EXPECT_TRUE(pf.cb_discrete_->isHidden());
        EXPECT_TRUE(pf.cb_dynamic_->isHidden());
        EXPECT_FALSE(pf.w_range->isHidden());
        EXPECT_FALSE(pf.tv_colors->isHidden());
        EXPECT_FALSE(pf.w_save->isHidden());
        EXPECT_TRUE(row.button->isEnabled());
        EXPECT_FALSE(popup->isVisible());
        // Like the OK button, the arrow is driven by a press, followed by a release to leave the
        // button in its normal state.
        QTest::mousePress(row.button, Qt::LeftButton);
        QTest::mouseRelease(row.button, Qt::LeftButton);
        EXPECT_TRUE(popup->isVisible()) << row.editor->objectName().toStdString();
        // Closed before the next row, so that an open popup can't get in the way of the next
        // press.
        popup->hide();
    }
}

} // namespace kvt_settings_SettingsEditorTest
