/*
 * Tests the general, GUI, section and sketch pages of the settings dock: how fields turn into
 * stored values, and which fields act on each other. A test puts values into the shared
 * ConfigFileHandler, calls loadAll() so the dock reads them, changes widgets through f() and reads
 * the keys again. Keys written by a slot are checked straight after the change, the rest after
 * onApply(). A page that was not loaded must leave its keys alone on Apply. The height point test
 * goes further and opens a project, because there the settings act on elements of its model.
 */
#include "settings/SettingsEditor.h"

#include "../messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "mvc/MVCModelBase.h"
#include "settings/SettingsLists.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMultiComboBox.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QSurfaceFormat>

namespace kvt_settings_SettingsPagesTest {

inline namespace local {

std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

// One key's element of config.xml on disk as xmllint prints it.
QString onDisk(const QString &key)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("/KVO/") + key,
                                       config()->getFilePath()});
    // Waits at most ten seconds and also fails when xmllint cannot be started, so the test machine
    // needs that program.
    EXPECT_TRUE(p.waitForFinished(10000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

const SettingsEditor::Page kPages[] = {SettingsEditor::PageGeneral, SettingsEditor::PageGUI,
                                       SettingsEditor::PageSection, SettingsEditor::PageSketch};

class SettingsPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dock = std::make_unique<SettingsEditor>(nullptr);
    }
    void loadAll()
    {
        for (auto page : kPages) {
            dock->loadPage(page);
        }
    }
    // Loading has to come before reading a field through this form: until then the widgets do not
    // hold the stored values.
    const ProjectSettingForm &f() const { return dock->form(); }
    std::unique_ptr<SettingsEditor> dock;
};

// The metres an item text such as "0.5 mm", "1/8 inch" or "10 m" names.
double metresNamed(const QString &text)
{
    // Expects a number, one blank and a unit. "0.5 mm" gives 0.5 * 0.001 = 0.0005, and "1/8 inch"
    // gives 0.125 * 0.0254 = 0.003175. A unit missing from the table counts as 0, which no
    // expected size matches.
    const QStringList parts = text.split(QLatin1Char(' '));
    double number = 0;
    if (parts[0].contains(QLatin1Char('/'))) {
        number = parts[0].section('/', 0, 0).toDouble() / parts[0].section('/', 1, 1).toDouble();
    } else {
        number = parts[0].toDouble();
    }
    const QMap<QString, double> unit = {{"mm", 0.001}, {"cm", 0.01}, {"m", 1.0}, {"inch", 0.0254}};
    return number * unit.value(parts[1]);
}

} // namespace

TEST_F(SettingsPagesTest, UnloadedPagesWriteNothingLoadedPagesRoundTrip)
{
    auto c = config();
    // Non-standard values for the keys of the four pages.
    c->setDouble("Import_SinglePointFilterDistance", 2.5);
    c->setDouble("Import_ZRDCompression", 2);
    c->setBool("WriteDWG", false);
    c->setBool("WriteKMZ", true);
    c->setBool("Write3DS", true);
    c->setDouble("PanoramaContrastEnhancement", 0.37);
    c->setDouble("TileResolution", 0.02);
    c->setDouble("TileResolutionHandheld", 0.0005);
    c->setDouble("TileResolutionMobil", 0.05);
    c->setDouble("TileResolutionAirborne", 2.0);
    // A quarter inch, 0.25 * 0.0254, so a size in inches takes part in the round trip next to the
    // metric ones.
    c->setDouble("TileResolutionBrevask", 0.00635);
    c->setDouble("TileResolutionNavvis", 100.0);
    c->setDouble("Section_MinScanPointDistance", 0.5);
    c->setDouble("ScanRange", 400);
    c->setLong("TilePixel", 5000);
    c->setDouble("Section_Amplifying", -12);
    c->setQString("DXFUnit", "yard");
    // Transparent black together with webp below: the two boxes influence each other when changed
    // by hand, so loading must set both without one resetting the other.
    c->setQColor("Section_BackGroundColor", QColor(0, 0, 0, 0));
    c->setDouble("ColorMixing", 0.25);
    c->setDouble("IntensityMixing", 0.8);
    c->setQString("ImageType", "webp");
    c->setQString("ForceProjection", "planarorigin");
    c->setQString("AutoMergeExtension", "_Merged");
    c->setBool("Section_Delta", true);
    c->setBool("Section_PDF", true);
    c->setDouble("PanoramaMinScanPointDistance", 2);
    c->setDouble("PanoramaMaxScanPointDistance", 50);
    // Twice the rows set below. The two fields keep this ratio when edited, so a pair that broke
    // it could not be expected to come back unchanged.
    c->setLong("PanoramaMaxColumns", 6000);
    c->setLong("PanoramaMaxRows", 3000);
    c->setDouble("PanoramaPointSize", 0.007);
    c->setDouble("PanoramaSinglePointPatchSize", 0.03);
    c->setDouble("PanoramaFillPatchSize", 0.25);
    c->setDouble("PanoramaVisualScanDistance", 35);
    c->setDouble("Sketch_PointInterpolation", 0.05);
    // Compared as text like the other keys, so positions, colours and spacing of the ramp have to
    // survive exactly.
    c->setQString("PanoramaDepthColorMap", "DepthColorMap: QLinearGradient(x1: 2, y1: 0, x2: 12.5, y2: 0, "
                                           "stop: 0 #ff0000ff, stop: 0.25 #8000ff00, stop: 1 #ffffff00)");
    ASSERT_TRUE(c->save());
    // Also lists keys that are not set above, such as WriteDXF and ZoomSpeed. These enter with
    // whatever value save() wrote for them, and the check for an empty element below requires that
    // it wrote one.
    const QStringList keys = {
        "Import_SinglePointFilterDistance", "Import_ZRDCompression", "WriteDWG", "WriteDXF", "WriteCollada",
        "WriteXFile", "Write3DS", "WriteOBJ", "WriteSTL", "WritePLY", "WriteKMZ", "WriteWorldFiles",
        "PanoramaContrastEnhancement", "TileResolution", "TileResolutionHandheld", "TileResolutionMobil",
        "TileResolutionAirborne", "TileResolutionBrevask", "TileResolutionNavvis", "Section_MinScanPointDistance",
        "ScanRange", "TilePixel", "Section_Amplifying", "DXFUnit", "Section_BackGroundColor", "ColorMixing",
        "IntensityMixing", "ImageType", "ForceProjection", "AutoMergeExtension", "Section_Delta", "Section_PDF",
        "PanoramaMinScanPointDistance", "PanoramaMaxScanPointDistance", "PanoramaMaxColumns", "PanoramaMaxRows",
        "PanoramaPointSize", "PanoramaSinglePointPatchSize", "PanoramaFillPatchSize", "PanoramaVisualScanDistance",
        "Sketch_PointInterpolation", "PanoramaDepthColorMap", "ZoomSpeed", "InitSceneScale", "View3D_Antialiasing", "Background3D",
        "GeneralLayers2Colors", "DWGVersion", "ConnectCADQuarvind"};
    QMap<QString, QString> before;
    for (const QString &key : keys) {
        before[key] = onDisk(key);
        ASSERT_FALSE(before[key].isEmpty()) << key.toStdString();
    }

    // Unloaded pages: OK writes none of their keys.
    dock->onApply();
    for (const QString &key : keys) {
        EXPECT_EQ(onDisk(key), before[key]) << key.toStdString();
    }
    // Loaded pages: OK writes their keys back as they were.
    loadAll();
    dock->onApply();
    for (const QString &key : keys) {
        EXPECT_EQ(onDisk(key), before[key]) << key.toStdString();
    }
}

TEST_F(SettingsPagesTest, StoredValuesTheFieldsCannotShowAreKept)
{
    auto c = config();
    c->setDouble("TileResolution", 0.1016); // 4 inch: no item offers it
    c->setQString("ForceProjection", "projectiveplanar");
    c->setLong("Section_WorkerThreads", 999);
    // Starts before the pages load, because loading is what logs the size that has no item.
    kvtest::LogCapture log;
    loadAll();
    // Index -1 means no item is selected. Apply has to read that as "leave the key alone"; storing
    // the size of some item instead would lose the user's value.
    EXPECT_EQ(f().cb_terr_res->currentIndex(), -1);
    EXPECT_EQ(f().cB_spezial->currentIndex(), -1);
    // The field stops at its maximum, so the stored 999 shows as 256.
    EXPECT_EQ(f().sb_worker->value(), 256);
    EXPECT_TRUE(log.contains("TileResolution"));
    dock->onApply();
    EXPECT_DOUBLE_EQ(c->getDouble("TileResolution", 0), 0.1016);
    EXPECT_EQ(c->getQString("ForceProjection", ""), QStringLiteral("projectiveplanar"));
}

TEST_F(SettingsPagesTest, ApplyConversions)
{
    auto c = config();
    loadAll();
    // Every resolution item stores the size its text names, in each of the six keys.
    const QStringList items = settingslists::resolutionItems();
    // Fixes the number of items, so a size added to or taken from the box shows up here and not
    // just in the loop.
    ASSERT_EQ(f().cb_terr_res->count(), 25);
    for (int i = 0; i < items.size(); ++i) {
        for (QComboBox *box : {f().cb_terr_res, f().cb_hand_res, f().cb_mobil_res, f().cb_airborne_res,
                               f().cb_brevask_res, f().cb_navvis_res}) {
            // Keeps the box's own change signal quiet, so the value found afterwards comes from
            // onApply() reading the index.
            QSignalBlocker blocker(box);
            box->setCurrentIndex(i);
        }
        dock->onApply();
        for (const char *key : {"TileResolution", "TileResolutionHandheld", "TileResolutionMobil",
                                "TileResolutionAirborne", "TileResolutionBrevask", "TileResolutionNavvis"}) {
            // The fallback -1 is far from every size, so a missing key fails. The tolerance
            // absorbs rounding, as the expected size is worked out from the item text.
            EXPECT_NEAR(c->getDouble(key, -1), metresNamed(items[i]), 1e-12) << key << " " << items[i].toStdString();
        }
    }

    // In item order: opaque white, opaque black, transparent white, transparent black. The arrays
    // below follow their boxes in the same way, so a reordered box fails here.
    const QColor backgrounds[] = {QColor(255, 255, 255, 255), QColor(0, 0, 0, 255), QColor(255, 255, 255, 0),
                                  QColor(0, 0, 0, 0)};
    const char *suffixes[] = {"png", "jpg", "tif", "bmp", "webp"};
    const char *units[] = {"meter", "centimeter", "millimeter", "inch", "ft", "yard", "usft"};
    const int pixels[] = {1000, 2000, 5000, 10000};
    // Runs over the seven units, the longest list; the guards on 4 and 5 keep the shorter lists
    // within their bounds.
    for (int i = 0; i < 7; ++i) {
        // Background and image type reset each other through their signals. Unblocked, round 2
        // would pick transparent white, then tif, and tif would put the background back to item 0
        // before Apply could store it.
        QSignalBlocker b1(f().cB_backcolor), b2(f().cB_imgType);
        f().cb_dxfunit->setCurrentIndex(i);
        if (i < 4) {
            f().cB_backcolor->setCurrentIndex(i);
            f().cb_tileSize->setCurrentIndex(i);
        }
        if (i < 5) {
            f().cB_imgType->setCurrentIndex(i);
        }
        dock->onApply();
        EXPECT_EQ(c->getQString("DXFUnit", ""), QLatin1String(units[i]));
        if (i < 4) {
            EXPECT_EQ(c->getQColor("Section_BackGroundColor", Qt::red), backgrounds[i]) << i;
            EXPECT_EQ(c->getLong("TilePixel", 0), pixels[i]);
        }
        if (i < 5) {
            EXPECT_EQ(c->getQString("ImageType", ""), QLatin1String(suffixes[i]));
        }
    }

    // Written at once by the slots.
    f().sp_initscale->setValue(70);
    EXPECT_DOUBLE_EQ(c->getDouble("InitSceneScale", 0), 0.7);
    f().sb_view3D_pointNumber->setValue(20);
    EXPECT_EQ(c->getLong("View3D_PointNumber", 0), 20000000);
    f().cb_view3D_antialiasing->setCurrentIndex(3);
    EXPECT_EQ(c->getLong("View3D_Antialiasing", 0), 8);
    // The choice must also reach Qt's default surface format, which is shared by the whole
    // process.
    EXPECT_EQ(QSurfaceFormat::defaultFormat().samples(), 8);
    // Slider and spin box mirror each other; one pair is tried from the slider, the other from the
    // spin box. Their keys are checked after Apply, again as fractions: 37 becomes 0.37.
    f().sl_color->setValue(37);
    EXPECT_EQ(f().sp_color->value(), 37);
    f().sp_reflectivity->setValue(80);
    EXPECT_EQ(f().sl_reflectivity->value(), 80);
    dock->onApply();
    EXPECT_DOUBLE_EQ(c->getDouble("ColorMixing", 0), 0.37);
    EXPECT_DOUBLE_EQ(c->getDouble("IntensityMixing", 0), 0.8);
}

TEST_F(SettingsPagesTest, GeneralPageSlots)
{
    auto c = config();
    // Attic is missing from the text typed below and must disappear; Walls is in it and must keep
    // its colour.
    c->setQVariantMap("GeneralLayers2Colors", {{"Attic", "#ff112233"}, {"Walls", "#ff445566"}});
    loadAll();

    f().le_addGeneralLayer->setText("Walls, Doors,Windows Roof");
    // setText() does not emit editingFinished, which the page reacts to, so the test emits it.
    emit f().le_addGeneralLayer->editingFinished();
    const auto layers = c->getQVariantMap("GeneralLayers2Colors", {});
    // The names come back sorted because they are the keys of a map; the combo box keeps the typed
    // order, with Walls first. The blank inside "Windows Roof" becomes an underscore, since a
    // comma separates names and a blank does not.
    EXPECT_EQ(layers.keys(), QStringList({"Doors", "Walls", "Windows_Roof"}));
    EXPECT_EQ(layers.value("Walls").toString(), QStringLiteral("#ff445566"));
    // A name without a stored colour gets this default, with alpha c0 in front of the red, green
    // and blue parts.
    EXPECT_EQ(layers.value("Doors").toString(), QStringLiteral("#c0ff00ff"));
    EXPECT_EQ(f().le_addGeneralLayer->text(), QStringLiteral("Walls, Doors, Windows_Roof"));
    EXPECT_EQ(f().cb_cadLayer->itemText(0), QStringLiteral("Walls"));

    // The selected name survives removals and insertions in front of it.
    f().le_addGeneralLayer->setText("A, B, C, D, E");
    emit f().le_addGeneralLayer->editingFinished();
    // Item 2 is C. Dropping A moves it to index 1 and putting X and Y in front moves it to 3, so
    // keeping the old number would select another layer.
    f().cb_cadLayer->setCurrentIndex(2);
    f().le_addGeneralLayer->setText("B, C, D, E");
    emit f().le_addGeneralLayer->editingFinished();
    EXPECT_EQ(f().cb_cadLayer->currentText(), QStringLiteral("C"));
    f().le_addGeneralLayer->setText("X, Y, B, C, D, E");
    emit f().le_addGeneralLayer->editingFinished();
    EXPECT_EQ(f().cb_cadLayer->currentText(), QStringLiteral("C"));
    // Removing the selected name keeps an index inside the list.
    f().le_addGeneralLayer->setText("X");
    emit f().le_addGeneralLayer->editingFinished();
    EXPECT_EQ(f().cb_cadLayer->currentIndex(), 0);

    // Colour: red with alpha 128.
    {
        kvtest::Answering answer([](QDialog &d) {
            auto *dialog = qobject_cast<QColorDialog *>(&d);
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
            dialog->setCurrentColor(QColor(255, 0, 0, 128));
            d.accept();
        });
        // The colour goes to the layer selected in the combo box, which is X after the edit above.
        f().pb_generalLayerColor->click();
        EXPECT_EQ(answer.runs, 1);
    }
    // Alpha comes first in the stored text: 128 is hex 80, followed by ff0000.
    EXPECT_EQ(c->getQVariantMap("GeneralLayers2Colors", {}).value("X").toString(), QStringLiteral("#80ff0000"));
    // The background shows the colour without alpha, the border shows it as if laid over white:
    // green and blue become 255 - 128 = 127, hex 7f.
    EXPECT_EQ(f().pb_generalLayerColor->styleSheet(),
              QStringLiteral("QPushButton { background-color : #ff0000; color : #ffffff; border: 4px solid #ff7f7f; }"));

    f().rb_FlexiProtocol->click();
    // The three protocol keys exclude each other, so choosing one has to write false to the other
    // two. Each fallback is the opposite of the expected value.
    EXPECT_TRUE(c->getBool("ConnectCADFlexi", false));
    EXPECT_FALSE(c->getBool("ConnectCADQuarvind", true));
    EXPECT_FALSE(c->getBool("ConnectCADSema", true));

    {
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        // Switching the deletion on asks for confirmation, switching it off does not, so the
        // dialog count stays at 1.
        f().cb_removeondelete->setChecked(true);
        EXPECT_EQ(answer.runs, 1);
        EXPECT_TRUE(answer.last.text.contains("delete the processed files"));
        f().cb_removeondelete->setChecked(false);
        EXPECT_EQ(answer.runs, 1);
    }
    EXPECT_FALSE(c->getBool("RemoveFilesOnDelete", true));

    // A cancelled folder choice clears the connector file.
    c->setQString("QuarvindDravelFilePath", "/old/quarvinddravel.kvo");
    {
        kvtest::Answering answer([](QDialog &d) { d.reject(); });
        f().pb_dravelpath->click();
    }
    EXPECT_EQ(c->getQString("QuarvindDravelFilePath", "x"), QString());
    EXPECT_EQ(f().le_dravelpath->text(), QString());
}

TEST_F(SettingsPagesTest, SectionAndSketchSlots)
{
    auto c = config();
    loadAll();
    // Item 1 is jpg. A transparent background then moves the image type to item 0, png, and logs
    // the reason; picking tif afterwards moves the background to item 0, opaque white. The last
    // change wins and the other box gives way.
    f().cB_imgType->setCurrentIndex(1);
    kvtest::LogCapture log;
    f().cB_backcolor->setCurrentIndex(2);
    EXPECT_EQ(f().cB_imgType->currentIndex(), 0);
    EXPECT_TRUE(log.contains("Reset Image Type because transparency"));
    f().cB_imgType->setCurrentIndex(2);
    EXPECT_EQ(f().cB_backcolor->currentIndex(), 0);

    // Columns stay even and at twice the rows: 2001 is raised to 2002, which gives 1001 rows, and
    // 300 rows give 600 columns.
    f().sb_vpanoMaxCols->setValue(2001);
    EXPECT_EQ(f().sb_vpanoMaxCols->value(), 2002);
    EXPECT_EQ(f().sb_vpanoMaxRows->value(), 1001);
    f().sb_vpanoMaxRows->setValue(300);
    EXPECT_EQ(f().sb_vpanoMaxCols->value(), 600);

    // Unchecks the neighbours and leaves item 1 checked, so the key holds a single name with
    // nothing before or after it.
    f().cb_vrendering->setItemChecked(0, false);
    f().cb_vrendering->setItemChecked(2, false);
    f().cb_vrendering->setItemChecked(1, true);
    EXPECT_EQ(c->getQString("PanoramaRenderTypes", "x"), QStringLiteral("color"));

    f().sb_worker->setValue(12);
    EXPECT_EQ(c->getLong("Section_WorkerThreads", 0), 12);
}

TEST_F(SettingsPagesTest, PrecisionUpdatesEveryHeightPoint)
{
    const QString dir = kvtest::makeTempDir("settingspages");
    QFile file(dir + "/Site.qvp");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
               "<Project><Name>Site</Name></Project>\n</QVP>\n");
    // Closing flushes the buffered text; openProject() reads the file by its path and needs it
    // complete.
    file.close();
    auto manager = ProjectManager::getInstance();
    ASSERT_TRUE(manager->openProject(dir + "/Site.qvp"));
    manager->requestNewModel();
    MVCModelBase *model = manager->getMVCModel();
    QList<std::shared_ptr<ElementHeightPoint>> points;
    for (int i = 0; i < 3; ++i) {
        // The factory hands out a general element pointer; the cast gives access to the height
        // point's own type. The list keeps its own references, so the same objects can be
        // inspected after the settings changed.
        auto p = std::dynamic_pointer_cast<ElementHeightPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
        model->updateElement(p, false);
        points << p;
    }
    // Loaded with the project already open and the points in its model, because the slots
    // triggered below have to find them there.
    loadAll();
    f().cb_hp_multiview->setChecked(true);
    f().cb_textvisibility_3dpoints->setChecked(false);
    f().cb_pointPrec->setCurrentIndex(2);
    EXPECT_EQ(config()->getLong("Point3DPrecision", 0), 2);
    // Every point is checked, so an update that stopped at the first one would fail.
    for (const auto &p : points) {
        EXPECT_TRUE(p->getFlags() & Element::MULTIVIEWABLE);
        EXPECT_FALSE(p->getTextVisible());
    }
    // The dock goes first, while the project its slots work on is still open.
    dock.reset();
    manager->closeProject();
}

TEST_F(SettingsPagesTest, Screenshot)
{
    // Skipped unless the variable names a folder; the folder has to exist already.
    const QByteArray dir = qgetenv("KV_WIDGET_SCREENSHOTS");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "KV_WIDGET_SCREENSHOTS not set";
    }
    loadAll();
    const struct {
        QWidget *page;
        const char *file;
    } pages[] = {{f().generaltab, "settings-general.png"},
                 {f().view3d, "settings-gui.png"},
                 {f().layouttab, "settings-layouts.png"},
                 {f().Sketchtab, "settings-sketch.png"}};
    for (const auto &p : pages) {
        p.page->resize(1067, 700);
        p.page->show();
        // Handles the events that show() and resize() left waiting before the page is drawn into
        // the picture.
        QCoreApplication::processEvents();
        EXPECT_TRUE(p.page->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(p.file)));
        p.page->hide();
    }
}

} // namespace kvt_settings_SettingsPagesTest
