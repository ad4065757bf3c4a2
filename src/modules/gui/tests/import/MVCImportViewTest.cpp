/*
 * Google Test cases that drive the import view the way a user would, by setting widget values and
 * emitting Qt signals, then read the outcome from the widgets, the project manager, the worker,
 * the disk or the log. Each test builds its own view on the stack, while configuration, password
 * and modal answers live in shared objects outside it. The fixture therefore prepares the unit and
 * a temporary folder before each test and resets the shared answers, project and password
 * afterwards. Small helpers build registered scans and imitate leaving a password field.
 */
#include "import/MVCImportHelper.h"
#include "import/MVCImportView.h"
#include "import/ScanRepresentationWidget.h"

#include "../mainwindow/ProjectFixture.h"
#include "../messages/MessageTestSupport.h"
#include "../project/ReleaseProject.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "expander/QExpanderWidget.h"
#include "index/ZRDx.h"
#include "messages/ModalAnswer.h"
#include "registration/QClusterTreeView.h"
#include "tables/ScanTableModel.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

namespace kvt_import_MVCImportViewTest {

// The import dock's form and options, and the scan cards.

inline namespace local {

// Builds a scan through the element factory and casts it to the concrete type. Name and ID are
// parameters because the card tests need to order and look up scans by them. The status starts as
// registered, so a count of unimported scans stays at zero until a test changes one.
std::shared_ptr<ElementScan> makeScan(const QString &name, qint64 id)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    scan->setName(name);
    scan->setScanID(id);
    scan->setRegStatus(ElementScan::REG_REGISTERED);
    return scan;
}

// Leaves a password field as the user does: typed text, then focus away.
void enterPassword(QLineEdit *field, const QString &text)
{
    // setText alone emits neither textEdited nor editingFinished, so both are emitted by hand, in
    // the order in which real typing and a focus change would raise them.
    field->setText(text);
    emit field->textEdited(text);
    emit field->editingFinished();
}

class ImportViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written before the test body constructs its view, so a view that reads the unit finds a
        // known value.
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter"));
        dir = kvtest::makeTempDir(QStringLiteral("importview"));
    }
    void TearDown() override
    {
        // The answerer, the project and the password outlive a single test. The view is a local of
        // the test body and is already destroyed when this runs. Without the last reset, the
        // password stored by PasswordStates would carry over into the next test.
        ModalAnswer::setAnswerer({});
        kvtest::releaseProject();
        ProjectManager::getInstance()->setPassword(QString());
    }

    // Temporary folder of the current test; it holds the layout files and serves as the start
    // folder of the file chooser.
    QString dir;
};

} // namespace

TEST_F(ImportViewTest, ConstructionGivesTheStartState)
{
    MVCImportView view;
    EXPECT_EQ(view.objectName(), "Advanced Importer Dock");
    EXPECT_EQ(view.windowTitle(), "Advanced Importer");
    EXPECT_EQ(view.getViewType(), 8192);
    EXPECT_TRUE(view.acceptDrops());
    EXPECT_EQ(view.ui.tabWidget->count(), 3);
    EXPECT_EQ(view.ui.tabWidget->tabText(2), "Registration");
    EXPECT_EQ(view.ui.cb_maxerror->currentText(), "0.5 mm");
    EXPECT_EQ(view.ui.cb_cubesize->currentText(), "5 m");
    EXPECT_EQ(view.ui.cb_cubesize->count(), 11);
    EXPECT_FALSE(view.ui.t_advanced->getExpanded());
    EXPECT_TRUE(view.ui.w_expandScans->getExpanded());
    EXPECT_FALSE(view.ui.w_expandPlanes->getExpanded());
    EXPECT_TRUE(view.ui.pb_add->isEnabled());
    EXPECT_FALSE(view.ui.pb_start->isEnabled());
    EXPECT_FALSE(view.ui.l_pw_valid_check->isEnabled());
    // Each expander's content lies right below it in the same layout.
    const struct {
        QWidget *expander;
        QWidget *content;
    } expanders[] = {{view.ui.t_advanced, view.ui.w_advanced},
                     {view.ui.w_expandScans, view.ui.tw_scans},
                     {view.ui.w_expandFeatures, view.ui.tw_features},
                     {view.ui.w_expandPlanes, view.ui.tw_planes}};
    for (const auto &e : expanders) {
        SCOPED_TRACE(e.content->objectName().toStdString());
        QLayout *layout = e.expander->parentWidget()->layout();
        // Fatal on purpose, since the next lines dereference the layout.
        ASSERT_TRUE(layout);
        // indexOf returns -1 for a widget that is not in the layout. Without this check a missing
        // expander with its content at index 0 would pass the next comparison, because -1 + 1 is
        // 0.
        EXPECT_GE(layout->indexOf(e.expander), 0);
        EXPECT_EQ(layout->indexOf(e.content), layout->indexOf(e.expander) + 1);
    }
    EXPECT_TRUE(view.ui.tw_features->isColumnHidden(10));
    EXPECT_TRUE(view.ui.tw_features->isColumnHidden(11));
    EXPECT_TRUE(view.isSortByName());
    ASSERT_TRUE(view.getImportHelper());

    // Clearing gives a fresh worker.
    const MVCImportHelper *first = view.getImportHelper().get();
    view.clearViewBase();
    // Only the addresses are compared; the raw pointer does not own the earlier worker and must
    // not be dereferenced after the clear.
    EXPECT_NE(view.getImportHelper().get(), first);
}

TEST_F(ImportViewTest, TabsAndProgress)
{
    MVCImportView view;
    view.onViewChange(2);
    EXPECT_EQ(view.ui.tabWidget->currentIndex(), 2);
    view.onViewChange(1);
    EXPECT_EQ(view.ui.tabWidget->currentIndex(), 1);

    // Value and maximum differ, so swapping the two arguments would show up in the checks below.
    view.SetProgressStatus("Scan 2 of 5", 2, 5);
    EXPECT_EQ(view.ui.progressBar->maximum(), 5);
    EXPECT_EQ(view.ui.progressBar->value(), 2);
    EXPECT_EQ(view.ui.progressBar->format(), "Scan 2 of 5");
    // The worker's status reaches the bar through the adapter link.
    CStatusAdapter::link(&view, view.getImportHelper().get());
    view.getImportHelper()->setStatus("Determine scans", 0, 0);
    EXPECT_EQ(view.ui.progressBar->format(), "Determine scans");
    // The link is undone while the view and its worker both still exist.
    CStatusAdapter::unlink(view.getImportHelper().get(), &view);
}

TEST_F(ImportViewTest, PasswordStates)
{
    MVCImportView view;
    // The button starts out disabled, so it is enabled first; otherwise the check after the short
    // password would pass even if the handler did nothing.
    view.ui.pb_start->setEnabled(true);
    // Too short: red verdict, nothing stored.
    enterPassword(view.ui.l_pw, "abc");
    EXPECT_FALSE(view.ui.pb_start->isEnabled());
    EXPECT_EQ(view.ui.label_pw_interaction->text(), "Password needs atleast\n4 characters.");
    EXPECT_TRUE(view.ui.l_pw->styleSheet().contains("red"));
    EXPECT_NE(ProjectManager::getInstance()->getPassword(), "abc");
    // Four characters: stored, the re-entry opens.
    enterPassword(view.ui.l_pw, "abcd");
    // Four characters is the lower bound: "abc" with three was refused, "abcd" is accepted.
    EXPECT_EQ(ProjectManager::getInstance()->getPassword(), "abcd");
    EXPECT_TRUE(view.ui.l_pw_valid_check->isEnabled());
    EXPECT_FALSE(view.ui.pb_start->isEnabled());
    // Letter case counts.
    enterPassword(view.ui.l_pw_valid_check, "ABCD");
    EXPECT_EQ(view.ui.label_pw_interaction->text(), "Passwords not\nmatching.");
    EXPECT_FALSE(view.ui.pb_start->isEnabled());
    enterPassword(view.ui.l_pw_valid_check, "abcd");
    EXPECT_EQ(view.ui.label_pw_interaction->text(), "Passwords match.\n");
    EXPECT_TRUE(view.ui.l_pw->styleSheet().contains("green"));
    EXPECT_TRUE(view.ui.pb_start->isEnabled());
    // Typing again closes the start until the re-entry matches anew.
    view.ui.l_pw->setText("abcde");
    // editingFinished is left out here, so this is the state in the middle of typing, when the
    // re-entry no longer matches.
    emit view.ui.l_pw->textEdited("abcde");
    EXPECT_FALSE(view.ui.pb_start->isEnabled());
    // An emptied field opens it again.
    view.ui.l_pw->clear();
    emit view.ui.l_pw->textEdited(QString());
    EXPECT_TRUE(view.ui.pb_start->isEnabled());
}

TEST_F(ImportViewTest, ProjectTypePresetsAndReset)
{
    MVCImportView view;
    const struct {
        int type;
        const char *maxError;
        const char *blockSize;
    } cases[] = {{0, "0.1 mm", "0.5 m"}, {1, "1 mm", "10 m"}, {2, "10 mm", "100 m"},
                 {3, "50 mm", "500 m"},  {4, "1 mm", "50 m"}, {5, "1 mm", "100 m"}};
    // Unit and shift get values other than their defaults, which lets the checks after the loop
    // show that no preset touches them.
    view.ui.cb_unit->setCurrentIndex(2);
    view.ui.sp_shiftX->setValue(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Selecting the index that is already current emits no change signal. Each case therefore
        // first moves to another entry: type 0 comes from 1, the others come from 0.
        view.ui.cb_projectType->setCurrentIndex(c.type == 0 ? 1 : 0);
        view.ui.cb_projectType->setCurrentIndex(c.type);
        EXPECT_EQ(view.ui.cb_maxerror->currentText(), c.maxError);
        EXPECT_EQ(view.ui.cb_cubesize->currentText(), c.blockSize);
    }
    // Brevask set both LAS maxima to 255; later types leave them.
    EXPECT_EQ(view.ui.sp_las_maxintensity->value(), 255);
    EXPECT_EQ(view.ui.sp_las_maxcolor->value(), 255);
    EXPECT_EQ(view.ui.cb_unit->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(view.ui.sp_shiftX->value(), 7.0);

    // These values are moved away from their start state so that the checks after the reset can
    // tell restored fields from untouched ones.
    view.ui.cb_las_filterbound->setChecked(true);
    view.ui.cb_rieglRDBX->setChecked(true);
    view.ui.cb_importCluster->setChecked(false);
    view.ui.sp_zf_overload->setValue(100);
    view.ui.l_pw->setText("kept");
    view.resetImportGUIValues();
    EXPECT_DOUBLE_EQ(view.ui.sp_shiftX->value(), 0.0);
    EXPECT_EQ(view.ui.cb_maxerror->currentText(), "0.5 mm");
    EXPECT_EQ(view.ui.cb_cubesize->currentText(), "5 m");
    EXPECT_EQ(view.ui.cb_unit->currentIndex(), 0);
    EXPECT_EQ(view.ui.sp_zf_overload->value(), 4000000);
    EXPECT_EQ(view.ui.sp_las_maxintensity->value(), 65535);
    // Left as they were.
    EXPECT_EQ(view.ui.sp_las_maxcolor->value(), 255);
    EXPECT_TRUE(view.ui.cb_las_filterbound->isChecked());
    EXPECT_TRUE(view.ui.cb_rieglRDBX->isChecked());
    EXPECT_FALSE(view.ui.cb_importCluster->isChecked());
    EXPECT_EQ(view.ui.l_pw->text(), "kept");
    // The type stays at 5 although its preset of 1 mm and 100 m has just been replaced by 0.5 mm
    // and 5 m, so after a reset the selected type does not describe the current values.
    EXPECT_EQ(view.ui.cb_projectType->currentIndex(), 5);
}

TEST_F(ImportViewTest, CardsInsertRemoveAndStop)
{
    MVCImportView view;
    auto addCard = [&](const QString &name, qint64 id) {
        auto *card = new ScanRepresentationWidget(&view);
        // The scan must be set before the insert row is computed from it, and the item must be in
        // the list before a widget can be attached to it.
        card->scanElement = makeScan(name, id);
        auto *item = new QListWidgetItem();
        view.ui.lw_scans->insertItem(view.getCardInsertRow(card->scanElement), item);
        view.ui.lw_scans->setItemWidget(item, card);
        return card->scanElement;
    };
    // Added out of order on purpose: sorted by name the rows become A, B, D, so a second B is
    // expected at row 1.
    addCard("B", 1);
    addCard("D", 2);
    addCard("A", 3);
    auto secondB = makeScan("B", 9);
    // An equal name lands before the existing card.
    EXPECT_EQ(view.getCardInsertRow(secondB), 1);
    view.setSortByName(false);
    // With name sorting off, the B with ID 9 goes behind all three cards instead of to row 1. X
    // with ID 2 gets row 2, although by name it would come last at row 3.
    EXPECT_EQ(view.getCardInsertRow(secondB), 3);
    EXPECT_EQ(view.getCardInsertRow(makeScan("X", 2)), 2);
    EXPECT_EQ(view.findScanCard("D")->scanElement->getScanID(), 2);
    EXPECT_EQ(view.findScanCard("d"), nullptr);

    // A copy of the shared pointer keeps the scan alive while its card is removed.
    const std::shared_ptr<ElementScan> d = view.findScanCard("D")->scanElement;
    d->setRegStatus(ElementScan::REG_UNIMPORTED);
    EXPECT_EQ(view.countScansWithStatus(ElementScan::REG_UNIMPORTED), 1);
    view.removeElement(d);
    EXPECT_EQ(view.ui.lw_scans->count(), 2);
    EXPECT_EQ(view.findScanCard("D"), nullptr);
    EXPECT_EQ(view.countScansWithStatus(ElementScan::REG_UNIMPORTED), 0);
    // A scan without a card leaves the scan table.
    auto loose = makeScan("Loose", 12);
    view.getScanTableModel()->updateElement(loose);
    // The scan is entered both in the table model and in the map keyed by scan ID 12; removal has
    // to clear both.
    view.getTableScans()[12] = loose;
    view.removeElement(loose);
    EXPECT_EQ(view.getScanTableModel()->rowCount(), 0);
    EXPECT_FALSE(view.getTableScans().contains(12));

    // The standard layouts go with a stop only when all three are recorded.
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        // Each round starts with an empty list, and the count is part of the file name, so files
        // left from the round with two layouts cannot be confused with those of the next.
        view.getStandardLayoutFiles().clear();
        for (int i = 0; i < count; ++i) {
            const QString layout = dir + QStringLiteral("/L%1_%2.kvo").arg(count).arg(i);
            kvtest::writeFileText(layout, "<KVO/>");
            view.getStandardLayoutFiles() << layout;
        }
        EXPECT_TRUE(view.stopImport());
        for (const QString &layout : view.getStandardLayoutFiles()) {
            // With two layouts the files must survive the stop; with three they must be gone.
            EXPECT_EQ(QFileInfo::exists(layout), count != 3);
        }
        EXPECT_EQ(view.ui.pb_start->text(), "Start import");
        EXPECT_TRUE(view.ui.pb_start->isEnabled());
        EXPECT_TRUE(view.ui.pb_add->isEnabled());
    }
}

TEST_F(ImportViewTest, AddAsksForFilesAndLogsACancel)
{
    MVCImportView view;
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("ScanSourcePath"), dir);
    int dialogs = 0;
    kvtest::Answering answers([&](QDialog &d) {
        ++dialogs;
        auto *chooser = qobject_cast<QFileDialog *>(&d);
        // A fatal assertion inside the lambda leaves only the lambda, not the test.
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(QDir(chooser->directory()).absolutePath(), QDir(dir).absolutePath());
        chooser->reject();
    });
    // Capturing has to begin before the signal is emitted, because the cancel is logged while the
    // button press is handled.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    emit view.ui.pb_add->pressed();
    // Also proves that the lambda ran; without a dialog, its own expectations would never be
    // evaluated.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(log.contains("QFileDialog ... abort"));
    EXPECT_EQ(view.ui.lw_scans->count(), 0);
}

} // namespace kvt_import_MVCImportViewTest
