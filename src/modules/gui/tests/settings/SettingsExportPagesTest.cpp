/*
 * Drives the web merger, mesh, cloud export, vectorizer, experimental and registration pages of
 * the settings dock through their widgets and checks what reaches the configuration. The fixture
 * gives each test a new SettingsEditor; loadAll() fills the pages from the configuration and f()
 * then hands out their widgets. Some fields write their key at once from a slot, others wait for
 * onApply(), and the tests tell the two apart by when they read the key. ConfigFileHandler is one
 * shared instance seen by both test and dock, while onDisk() looks past it at the saved file. The
 * memory filler is also run in a forked child with limited address space.
 */
#include "settings/SettingsEditor.h"

#include "../messages/MessageTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "log/DebugConsole.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt_settings_SettingsExportPagesTest {

inline namespace local {

std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

// Returns the key's whole element from the saved file, not from the handler's memory, so a value
// that was set but not yet saved does not show. A key the file lacks gives an empty string,
// because xmllint reports that on its error stream, which is not read here. The trim strips blanks
// around the element; blanks inside a value stay and count in comparisons.
QString onDisk(const QString &key)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("/KVO/") + key,
                                       config()->getFilePath()});
    EXPECT_TRUE(p.waitForFinished(10000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

const SettingsEditor::Page kPages[] = {SettingsEditor::PageWebMerger, SettingsEditor::PageMesh,
                                       SettingsEditor::PageCloudExport, SettingsEditor::PageVectorizer,
                                       SettingsEditor::PageExperimental, SettingsEditor::PageRegistration};

class SettingsExportPagesTest : public ::testing::Test
{
protected:
    void SetUp() override { dock = std::make_unique<SettingsEditor>(nullptr); }
    // The handler outlives the fixture, so the millimetre setting of ApplyConversions would
    // otherwise change how later tests in the same process convert lengths.
    void TearDown() override { config()->setQString("GlobalUnit", "meter"); }
    void loadAll()
    {
        for (auto page : kPages) {
            dock->loadPage(page);
        }
    }
    // The const covers the form's pointers, not the widgets behind them, so tests may still change
    // the widgets. The reference is good for as long as dock holds the same editor.
    const ProjectSettingForm &f() const { return dock->form(); }
    std::unique_ptr<SettingsEditor> dock;
};

} // namespace

TEST_F(SettingsExportPagesTest, RoundTripOfStoredValues)
{
    auto c = config();
    c->setQString("HTML-Template", "Blue");
    // The blanks at both ends are part of the test: they have to come back from the line edit as
    // they were stored.
    c->setQString("WebExport_Link", " https://example.org/x ");
    c->setLong("WebExport_Pano", 3);
    c->setDouble("PanoramaOverlapping", 7.5);
    c->setDouble("PanoramaOverlappingCorrelation", -0.25);
    c->setQString("PDF-Paperformat", "Letter");
    c->setLong("PDF-PaperDPI", 600);
    c->setBool("PDF-ScanNames", false);
    c->setBool("PDF-ScanInfo", false);
    c->setBool("PDF-ScanPos", false);
    c->setQString("PDF-Background", "black");
    c->setBool("Merger_Cut", true);
    c->setBool("Merger_Scaler", true);
    c->setBool("Merger_Grid", true);
    c->setDouble("Merger_ScanMarkerSize", 2.5);
    c->setDouble("MeshAccuracy", 0.25);
    c->setDouble("Vectorizer_LineMinLength", 0.3);
    c->setDouble("Vectorizer_PeuckerDist", 0.02);
    c->setDouble("Vectorizer_PeuckerMinLength", 0.07);
    c->setDouble("Vectorizer_MergeAngle", 12);
    c->setDouble("Vectorizer_MergePointDist", 0.08);
    c->setQString("Vectorizer_DXFUnit", "inch");
    c->setQString("Vectorizer_ForceProjection", "planar");
    c->setDouble("Profiler_Accuracy", 0.005);
    c->setDouble("CloudExport_ScanRange", 1000);
    c->setQString("CloudExport_FilterType", "surface");
    c->setQString("CloudExport_Format", "e57");
    c->setQString("CloudExport_ASCIISeparator", ",");
    c->setBool("PanoramaFlipV", true);
    c->setBool("PanoramaFlipH", true);
    c->setLong("RegisterSearchPlanesNum", 20);
    c->setDouble("RegisterSearchPlanesMinimum", 2.5);
    c->setLong("RegisterSuperPixelSize", 7);
    c->setDouble("RegisterGeodeticStd", 0.0025);
    c->setDouble("RegisterPointStd", 0.03);
    c->setDouble("RegisterInclinometerStd", 0.125);
    c->setLong("RegisterFeatureMapping", 13);
    c->setDouble("RegisterAutoAssignDistanceFactor", 12);
    c->setDouble("RegisterAutoAssignLevelingDegree", 35);
    // Two parallel lists: the flag at an index belongs to the diameter at the same index, so 0.06
    // is active and 0.145 is not.
    c->setQStringList("RegisterSphereDiameter", {"0.06", "0.145"});
    c->setQStringList("RegisterSphereDiameterActive", {"1", "0"});
    ASSERT_TRUE(c->save());
    const QStringList keys = {"HTML-Template", "WebExport_Link", "WebExport_Pano", "PanoramaOverlapping",
                              "PanoramaOverlappingCorrelation", "PDF-Paperformat", "PDF-PaperDPI", "PDF-ScanNames",
                              "PDF-ScanInfo", "PDF-ScanPos", "PDF-Background", "Merger_Cut", "Merger_Scaler",
                              "Merger_Grid", "Merger_ScanMarkerSize", "MeshAccuracy", "Vectorizer_LineMinLength",
                              "Vectorizer_PeuckerDist", "Vectorizer_PeuckerMinLength", "Vectorizer_MergeAngle",
                              "Vectorizer_MergePointDist", "Vectorizer_DXFUnit", "Vectorizer_ForceProjection",
                              "Profiler_Accuracy", "CloudExport_ScanRange", "CloudExport_FilterType",
                              "CloudExport_Format", "CloudExport_ASCIISeparator", "PanoramaFlipV", "PanoramaFlipH",
                              "RegisterSearchPlanesNum", "RegisterSearchPlanesMinimum", "RegisterSuperPixelSize",
                              "RegisterGeodeticStd", "RegisterPointStd", "RegisterInclinometerStd",
                              "RegisterFeatureMapping", "RegisterAutoAssignDistanceFactor",
                              "RegisterAutoAssignLevelingDegree", "RegisterSphereDiameter",
                              "RegisterSphereDiameterActive"};
    QMap<QString, QString> before;
    for (const QString &key : keys) {
        before[key] = onDisk(key);
        // Without this check a misspelled key would compare one empty string with another and
        // pass.
        ASSERT_FALSE(before[key].isEmpty()) << key.toStdString();
    }
    // The first Apply runs with no page loaded, the second with all six. One comparison at the end
    // covers both: a value damaged by the first would be loaded into the fields and written back
    // damaged by the second.
    dock->onApply();
    loadAll();
    dock->onApply();
    for (const QString &key : keys) {
        EXPECT_EQ(onDisk(key), before[key]) << key.toStdString();
    }
}

TEST_F(SettingsExportPagesTest, ApplyConversions)
{
    auto c = config();
    loadAll();
    // The index is the position in the combo box, so these rows fix the item order as well as the
    // stored text. The fallback "x" used when reading matches no row, so a missing key fails too.
    const struct {
        int separator;
        const char *stored;
    } separators[] = {{0, " "}, {1, ","}};
    for (const auto &s : separators) {
        f().cb_pceSeparator->setCurrentIndex(s.separator);
        dock->onApply();
        EXPECT_EQ(c->getQString("CloudExport_ASCIISeparator", "x"), QLatin1String(s.stored));
    }
    const struct {
        int format;
        const char *stored;
    } formats[] = {{4, "rcp"}, {6, "pod"}, {0, "xyz"}};
    for (const auto &s : formats) {
        f().cb_pceFormat->setCurrentIndex(s.format);
        dock->onApply();
        EXPECT_EQ(c->getQString("CloudExport_Format", "x"), QLatin1String(s.stored));
    }
    // Set before the loop and checked after it: the onApply() calls made for the two background
    // colours also store this range, where item 13 stands for 10000.
    f().cb_pceRadius->setCurrentIndex(13);
    for (int i = 0; i < 2; ++i) {
        f().cb_pdf_backcolor->setCurrentIndex(i);
        dock->onApply();
        EXPECT_EQ(c->getQString("PDF-Background", ""), i == 0 ? QStringLiteral("white") : QStringLiteral("black"));
    }
    EXPECT_DOUBLE_EQ(c->getDouble("CloudExport_ScanRange", 0), 10000.0);

    // Shown in millimetres, stored in metres.
    c->setQString("GlobalUnit", "millimeter");
    // The qualified call takes the base class's setValue, so 100 goes in as the number on display.
    // The unit was changed after the pages were loaded, so Apply has to convert with the unit
    // valid now: 100 mm becomes 0.1 m.
    f().sb_meshacc->QDoubleSpinBox::setValue(100.0);
    dock->onApply();
    EXPECT_DOUBLE_EQ(c->getDouble("MeshAccuracy", 0), 0.1);

    f().cb_flipscanH->setChecked(true);
    f().cb_flipscanV->setChecked(false);
    dock->onApply();
    // The fallbacks are the opposite of the expected values, so a key that was not written cannot
    // pass.
    EXPECT_TRUE(c->getBool("PanoramaFlipH", false));
    EXPECT_FALSE(c->getBool("PanoramaFlipV", true));
}

TEST_F(SettingsExportPagesTest, VectorizerSlot)
{
    auto c = config();
    // Differs from the 0.05 the button puts into the field, which makes it visible whether the
    // button or Apply changed the key.
    c->setDouble("Vectorizer_PeuckerMinLength", 0.3);
    loadAll();
    f().pb_optimal->click();
    EXPECT_DOUBLE_EQ(f().sp_gapdist->value(), 0.1);
    EXPECT_DOUBLE_EQ(f().sp_mergeMaxAngle->value(), 10.0);
    EXPECT_DOUBLE_EQ(f().sp_mergeMaxDist->value(), 0.05);
    EXPECT_DOUBLE_EQ(f().sp_traceMinLength->value(), 0.05);
    EXPECT_DOUBLE_EQ(f().sp_traceDist->value(), 0.01);
    EXPECT_DOUBLE_EQ(f().sp_minLineLength->value(), 0.2);
    EXPECT_DOUBLE_EQ(c->getDouble("Vectorizer_PeuckerMinLength", 0), 0.3); // only Apply writes it
    dock->onApply();
    EXPECT_DOUBLE_EQ(c->getDouble("Vectorizer_PeuckerMinLength", 0), 0.05);

    // Builds the handler that plays the user in a colour dialog. An ASSERT inside it leaves just
    // the handler, before accept() is reached, and not the surrounding test.
    const auto choose = [](QColor colour) {
        return [colour](QDialog &d) {
            auto *dialog = qobject_cast<QColorDialog *>(&d);
            ASSERT_TRUE(dialog);
            dialog->setCurrentColor(colour);
            d.accept();
        };
    };
    {
        // The handler has to be in place before the click, because the dialog opens while click()
        // is running. The inner scope ends its life before the next dialog needs another answer.
        kvtest::Answering answer(choose(QColor(0, 128, 0, 128)));
        f().pb_vecsellinecolor->click();
        EXPECT_EQ(answer.runs, 1);
    }
    // Read without an onApply() in between: the button's slot stores the colour itself, alpha
    // included.
    const QColor stored = c->getQColor("Vectorizer_SelectedLineColor", Qt::black);
    EXPECT_EQ(stored, QColor(0, 128, 0, 128));
    // The choice must also reach both colour settings, light and dark, at entry 41 and not merely
    // the configuration key.
    for (bool dark : {false, true}) {
        EXPECT_EQ(*c->getColorSetting(dark)->color(41), stored) << dark;
    }
    {
        kvtest::Answering answer(choose(QColor(10, 20, 30, 40)));
        f().pb_vecpointcolor->click();
    }
    // The point colour drops transparency: alpha 40 goes in, 255 is stored. The selected line
    // colour above kept its 128.
    EXPECT_EQ(c->getQColor("Vectorizer_PointColor", Qt::black).alpha(), 255);

    // Changes the key without touching the field, so the 9.0 read below shows that the slots wrote
    // the size again.
    c->setDouble("Vectorizer_PointSize", 99);
    f().sp_vecpointsize->setValue(9);
    f().sp_veclinewidth->setValue(2.5);
    EXPECT_DOUBLE_EQ(c->getDouble("Vectorizer_LineWidth", 0), 2.5);
    EXPECT_DOUBLE_EQ(c->getDouble("Vectorizer_PointSize", 0), 9.0);
    f().cb_curveType->setCurrentIndex(0);
    EXPECT_EQ(c->getQString("Vectorizer_CurveType", ""), QStringLiteral("polygon"));
}

TEST_F(SettingsExportPagesTest, MemoryFillerAndFileLines)
{
    loadAll();
    f().sb_fillram->setValue(500);
    // The return value is the total held, not the amount added: asking for 200 after 500 gives
    // 200, so a smaller request has to let memory go.
    EXPECT_EQ(dock->fillMemory(500), 500);
    f().sb_fillram->setValue(200);
    EXPECT_EQ(dock->fillMemory(200), 200);

    auto console = DebugConsole::getInstance();
    // A hand-made context gives fixed file, line and function values, so the text expected in the
    // formatted message does not depend on where this test stands.
    QMessageLogContext context("file.cpp", 42, "void f()", "default");
    f().pb_fileLineToggle->setChecked(true);
    EXPECT_TRUE(console->formatMessage(QtDebugMsg, context, "x").contains("   ......   L: 42 F: void f()"));
    f().pb_fileLineToggle->setChecked(false);
    EXPECT_FALSE(console->formatMessage(QtDebugMsg, context, "x").contains("......"));

    // The spin box is the inverse of the check box: unchecked enables it, checked disables it.
    f().cb_cache_process->setChecked(false);
    EXPECT_TRUE(f().sb_cacheprocess->isEnabled());
    f().cb_cache_process->setChecked(true);
    EXPECT_FALSE(f().sb_cacheprocess->isEnabled());
}

TEST_F(SettingsExportPagesTest, MemoryFillerStopsWhenMemoryRunsOut)
{
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer maps terabytes of shadow memory and its
    // allocator locks are not safe across fork: an address-space limit
    // tests the sanitizer here, not the filler.
    GTEST_SKIP() << "address-space limits do not apply to a sanitized build";
#endif
    // The limit applies to a whole process and would hit every later allocation of the test run,
    // so a child takes it. The child reports through its exit code, as gtest failures recorded
    // there would not reach the parent: 3 for an unreadable statm, 4 for a refused limit, 5 for a
    // wrong amount.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 300 MiB more address space than the process has now.
        rlimit limit{};
        // Fetches the hard limit too, since setrlimit() sets both and only the soft one is to
        // change.
        getrlimit(RLIMIT_AS, &limit);
        FILE *status = fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!status || fscanf(status, "%lu", &pages) != 1) {
            _exit(3);
        }
        fclose(status);
        // The first number in statm is the process's total size in pages. With 4096-byte pages,
        // 50000 pages are 204800000 bytes, and the limit becomes 519372800.
        limit.rlim_cur = pages * sysconf(_SC_PAGESIZE) + 300UL * 1024 * 1024;
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(4);
        }
        const int held = dock->fillMemory(30000);
        // The filler has to stop part way, so neither 0 nor the full 30000 counts as success.
        // _exit() skips the exit handlers and static destructors inherited from the parent.
        _exit(held > 0 && held < 30000 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child, for instance an abort after an uncaught std::bad_alloc.
    // The exit code has a meaning only once this holds.
    ASSERT_TRUE(WIFEXITED(status)) << "the filler process did not survive";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SettingsExportPagesTest, Screenshot)
{
    // Runs on request: the variable names a folder that must exist, since saving a pixmap does not
    // create one.
    const QByteArray dir = qgetenv("KV_WIDGET_SCREENSHOTS");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "KV_WIDGET_SCREENSHOTS not set";
    }
    loadAll();
    const struct {
        QWidget *page;
        const char *file;
    } pages[] = {{f().webtab, "settings-web.png"},
                 {f().meshtab, "settings-mesh.png"},
                 {f().cloudexporttab, "settings-cloudexport.png"},
                 {f().vectorizertab, "settings-vectorizer.png"},
                 {f().Experimentaltab, "settings-experimental.png"},
                 {f().registertab, "settings-registration.png"}};
    for (const auto &p : pages) {
        p.page->resize(1067, 700);
        p.page->show();
        // Lets the pending show and layout events run, so the picture has the page at its new
        // size.
        QCoreApplication::processEvents();
        EXPECT_TRUE(p.page->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(p.file)));
        p.page->hide();
    }
}

} // namespace kvt_settings_SettingsExportPagesTest
