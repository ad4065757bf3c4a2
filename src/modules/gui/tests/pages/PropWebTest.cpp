/*
 * Checks that the web export page and its element agree in both directions: widget edits are read
 * back from the job, and values set on the job are read back from the widgets after a refill. The
 * fixture hangs the job under a sheet, because the parent decides which sheet entries can be
 * chosen, and shows it before taking the page from the dock. Setting a field from code does not
 * count as a finished edit, so tests send that signal themselves. File dialogs are answered by
 * callbacks installed before the button signal is emitted.
 */
#include "pages/PropWeb.h"

#include "PageTestProject.h"

#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementWeb.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>

namespace kvt_pages_PropWebTest {

namespace {

class PropWebTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        sheet = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        ASSERT_NE(sheet, nullptr);
        // Six sheet kinds are on, so that no entry of the sheet list is disabled until a test
        // narrows the set.
        sheet->setSheetTypes(0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20);
        job = std::dynamic_pointer_cast<ElementWeb>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_WEB));
        ASSERT_NE(job, nullptr);
        sheet->addChild(job);
        job->setSheetTypes(0x4);
        job->setOutputFile(dir + "/web.html");
        // Kind 6 is the HTML output and kind 7 the PDF; the tests below switch between the two.
        job->setExportType(6, true);
        job->setZRDx(index);
        show(job);
        page = qobject_cast<PropWeb *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropWebForm &ui() const { return page->form(); }
    // Makes the page read the job again after a test has changed the job directly; the page object
    // stays the same, so the page pointer remains valid.
    void refill() { page->updateView(job); }

    // setValue() and setText() do not emit editingFinished, which is sent here by name so that one
    // helper serves spin boxes and line edits alike. The field must have that signal, as the
    // result of the call is not checked.
    static void finish(QWidget *field) { QMetaObject::invokeMethod(field, "editingFinished"); }

    // Answers every file dialog with the files (none: cancel).
    void answerFiles(QPushButton *button, const QStringList &files)
    {
        kvtest::Answering answer([files](QDialog &d) {
            auto *dialog = qobject_cast<QFileDialog *>(&d);
            // A dialog that is no file dialog is rejected as well, so an unexpected message box
            // cannot block the test.
            if (!dialog || files.isEmpty()) {
                d.reject();
                return;
            }
            if (files.size() == 1) {
                dialog->selectFile(files.first());
            } else {
                // QFileDialog takes several names as one quoted list, here for example "Plan.svg"
                // "tour.mp4". The names carry no path, so the files must all lie in the directory
                // of the first one.
                QStringList quoted;
                for (const QString &f : files) {
                    quoted << QLatin1Char('"') + QFileInfo(f).fileName() + QLatin1Char('"');
                }
                dialog->setDirectory(QFileInfo(files.first()).absolutePath());
                dialog->selectFile(quoted.join(QLatin1Char(' ')));
            }
            QMetaObject::invokeMethod(dialog, "accept");
        });
        emit button->pressed();
    }

    std::shared_ptr<ElementBaseSection> sheet;
    std::shared_ptr<ElementWeb> job;
    PropWeb *page = nullptr;
};

TEST_F(PropWebTest, RectangleRoundTripsThroughStartAndEndPoint)
{
    ui().sp_leftX->setValue(10);
    ui().sp_rightY->setValue(2);
    ui().sp_rightX->setValue(4);
    ui().sp_leftY->setValue(8);
    // One finished edit is enough to store all four fields. The corners (10, 8) and (4, 2) are put
    // in order: the smaller values 4 and 2 become the origin, and 10 - 4 and 8 - 2 the size. The
    // fields then show the ordered corners.
    finish(ui().sp_leftY);
    EXPECT_EQ(job->getSheetRect(), QRectF(4, 2, 6, 6));
    EXPECT_DOUBLE_EQ(ui().sp_leftX->value(), 4);
    EXPECT_DOUBLE_EQ(ui().sp_rightY->value(), 8);
    EXPECT_DOUBLE_EQ(ui().sp_rightX->value(), 10);
    EXPECT_DOUBLE_EQ(ui().sp_leftY->value(), 2);
}

TEST_F(PropWebTest, SheetEntriesFollowTheParentAndTheHighestBit)
{
    struct Case {
        quint64 sheets;
        int entry;
    };
    // The entries are not in bit order: 0x8 is entry 4 and 0x20 is entry 3. 0x5 has bits 0x4 and
    // 0x1, and the higher one gives entry 2. No bit, or one without an entry such as 0x40, selects
    // nothing. 0x1 comes last and leaves entry 0, so choosing entry 3 below is a real change.
    const Case cases[] = {{0x8, 4}, {0x20, 3}, {0x5, 2}, {0x0, -1}, {0x40, -1}, {0x1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheets);
        job->setSheetTypes(c.sheets);
        refill();
        EXPECT_EQ(ui().cb_dataSheet->currentIndex(), c.entry);
    }
    ui().cb_dataSheet->setCurrentIndex(3);
    EXPECT_EQ(job->getSheetTypes(), 32u);

    // The job's own set stays as it is; the parent's two kinds alone decide that just entries 0
    // and 1 can be chosen.
    sheet->setSheetTypes(0x1 | 0x2);
    refill();
    auto *items = qobject_cast<QStandardItemModel *>(ui().cb_dataSheet->model());
    ASSERT_NE(items, nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items->item(i)->isEnabled(), i < 2) << i;
    }
}

TEST_F(PropWebTest, InvalidSheetSetIsLogged)
{
    QStringList lines;
    // Qt takes a plain function pointer as handler, so the lambda cannot capture and reaches the
    // local list through this static pointer. The old handler must be back before the list goes
    // out of scope, or later messages would be written to a dead object.
    static QStringList *seen = nullptr;
    seen = &lines;
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { seen->append(text); });
    job->setSheetTypes(0x5);
    refill();
    qInstallMessageHandler(before);
    EXPECT_TRUE(lines.join('\n').contains("Invalid sheet Types - only one bit allowed"));
    EXPECT_EQ(ui().cb_dataSheet->currentText(), "Color");
}

TEST_F(PropWebTest, PointsRadiusAndViewerOptions)
{
    // The field counts whole millions and cuts off the rest: 40999999 shows as 40.
    job->setPointAmount(40999999);
    refill();
    EXPECT_EQ(ui().sb_webPC_pointNumber->value(), 40);
    ui().sb_webPC_pointNumber->setValue(3000);
    finish(ui().sb_webPC_pointNumber);
    // The product is 3000000000, beyond a 32-bit int, so the multiplication has to be done in 64
    // bits.
    EXPECT_EQ(job->getPointAmount(), qint64(3000) * 1000000);

    auto *items = qobject_cast<QStandardItemModel *>(ui().cb_radius->model());
    EXPECT_FALSE(items->item(0)->isEnabled());
    job->setRangeMax(100.0);
    refill();
    EXPECT_EQ(ui().cb_radius->currentText(), "100 m");
    job->setRangeMax(123.0);
    refill();
    EXPECT_EQ(ui().cb_radius->currentIndex(), -1);

    for (int view = 0; view < 4; ++view) {
        ui().cB_pano->setCurrentIndex(view);
        EXPECT_EQ(job->getPanoViewType(), view);
        // Radius, point size and point sizing can be edited in view 3 only. The loop ends there,
        // so the sizing box is enabled for the next step.
        EXPECT_EQ(ui().cb_radius->isEnabled(), view == 3) << view;
        EXPECT_EQ(ui().sp_pointSize->isEnabled(), view == 3) << view;
        EXPECT_EQ(ui().cb_pointSizing->isEnabled(), view == 3) << view;
    }
    ui().cb_pointSizing->setCurrentIndex(0);
    EXPECT_EQ(job->getPointSizing(), "FIXED");
    ui().cb_window->setCurrentIndex(1);
    EXPECT_EQ(job->getWebWindow(), 1);
}

TEST_F(PropWebTest, WindowAndDpiShowTheElementsValues)
{
    auto other = std::dynamic_pointer_cast<ElementWeb>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_WEB));
    other->setWebWindow(1);
    // Shows a second job and then the first again: an edit made afterwards must go to the first
    // and must not carry over the window value of the other.
    page->updateView(other);
    EXPECT_EQ(ui().cb_window->currentIndex(), 1);
    page->updateView(job);
    EXPECT_EQ(ui().cb_window->currentIndex(), 0);
    ui().cb_pointSizing->setCurrentIndex(1);
    EXPECT_EQ(job->getWebWindow(), 0);
    EXPECT_EQ(other->getWebWindow(), 1);

    // 1200 has no entry, so the box is empty. Choosing a paper format must not write that empty
    // choice back, and the stored 1200 stays until an entry is picked.
    job->setDpi(1200);
    refill();
    EXPECT_EQ(ui().cb_dpi->currentIndex(), -1);
    ui().cb_format->setCurrentIndex(4);
    EXPECT_EQ(job->getPaperFormat(), 4);
    EXPECT_EQ(job->getDpi(), 1200);
    ui().cb_dpi->setCurrentIndex(2);
    EXPECT_EQ(job->getDpi(), 300);
}

TEST_F(PropWebTest, HtmlStaysOnWhenBothKindsAreUnchecked)
{
    QFileTypeSelection *list = ui().lw_fileselection;
    EXPECT_EQ(list->getTypes(), QList<int>({6, 7}));
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(job->isExportType(7));
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(job->isExportType(6));
    // At this point only kind 7 is on. Switching it off would leave no output at all, so kind 6
    // comes back on, in the job and in the list.
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(job->isExportType(6));
    EXPECT_FALSE(job->isExportType(7));
    EXPECT_TRUE(list->isChecked(6));
}

TEST_F(PropWebTest, OutputFileTakesTheSuffixOfTheKindSwitchedOn)
{
    struct Case {
        bool html;
        QString chosen;
        QString stored; // empty: refused
    };
    const QString umlaut = QString::fromUtf8("b\xc3\xbcro");
    const QString cyrillic = QString::fromUtf8("\xd0\xb1\xd1\x8e\xd1\x80\xd0\xbe");
    // The suffix test is case-sensitive, so site.HTML gets a second suffix. The umlaut name is
    // accepted; the Cyrillic one is refused for both kinds, even when it already ends in .pdf.
    const Case cases[] = {
        {true, "site", "site.html"},           {true, "site.HTML", "site.HTML.html"},
        {true, "site.html", "site.html"},      {true, umlaut, umlaut + ".html"},
        {true, cyrillic, QString()},           {false, "report", "report.pdf"},
        {false, cyrillic + ".pdf", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        job->setExportType(6, c.html);
        job->setExportType(7, !c.html);
        const QString before = job->getOutputFile();
        int messages = 0;
        QString title;
        {
            const QString path = dir + "/" + c.chosen;
            // Counts the dialogs that are not file dialogs, so a refusal shows up as exactly one
            // message. The inner block ends this answer before the results are checked.
            kvtest::Answering answer([path, &messages, &title](QDialog &d) {
                if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                    title = dialog->windowTitle();
                    dialog->selectFile(path);
                    QMetaObject::invokeMethod(dialog, "accept");
                    return;
                }
                ++messages;
                d.accept();
            });
            emit ui().pb_file->pressed();
        }
        EXPECT_EQ(title, c.html ? "Save HTML" : "Save PDF");
        if (c.stored.isEmpty()) {
            EXPECT_EQ(messages, 1);
            EXPECT_EQ(job->getOutputFile(), before);
        } else {
            EXPECT_EQ(messages, 0);
            EXPECT_EQ(job->getOutputFile(), dir + "/" + c.stored);
            // completeBaseName() drops the last suffix only: site.HTML.html gives the name
            // site.HTML.
            EXPECT_EQ(job->getName(), QFileInfo(c.stored).completeBaseName());
        }
    }
}

TEST_F(PropWebTest, CustomFilesAddSortAndDeleteExactlyTheSelection)
{
    QDir().mkpath(dir + "/a");
    QDir().mkpath(dir + "/b");
    const QString video = dir + "/a/tour.mp4";
    const QString plan = dir + "/b/Plan.svg";
    const QString other = dir + "/b/tour.mp4";
    for (const QString &f : {video, plan, other}) {
        writeFile(f, "x");
    }
    answerFiles(ui().pb_customFile, {video});
    // The same file again is kept as a second entry, not merged with the first.
    answerFiles(ui().pb_customFile, {video});
    EXPECT_EQ(job->getCustomFiles(), QStringList({video, video}));
    answerFiles(ui().pb_customFile, {plan, other});
    EXPECT_EQ(job->getCustomFiles().size(), 4);
    answerFiles(ui().pb_customFile, {});
    EXPECT_EQ(job->getCustomFiles().size(), 4);
    ASSERT_EQ(ui().lw_customFile->count(), 4);
    EXPECT_EQ(ui().lw_customFile->item(0)->text(), "tour.mp4");

    emit ui().pb_customSort->pressed();
    const QStringList sorted = job->getCustomFiles();
    ASSERT_EQ(sorted.size(), 4);
    // The order goes by file name, not by path: by path, a/tour.mp4 would come before b/Plan.svg.
    // How the three equal names are ordered is left open, so they are only counted.
    EXPECT_EQ(sorted.first(), plan);
    EXPECT_EQ(sorted.count(video), 2);
    EXPECT_EQ(sorted.count(other), 1);

    // Rows 1 and 2 both read tour.mp4, as does row 3. Deletion has to go by row, since going by
    // name would take row 3 too.
    ui().lw_customFile->item(1)->setSelected(true);
    ui().lw_customFile->item(2)->setSelected(true);
    emit ui().pb_customDelete->pressed();
    EXPECT_EQ(job->getCustomFiles(), QStringList({sorted.at(0), sorted.at(3)}));
    // Nothing is selected any more, so a second press removes nothing.
    emit ui().pb_customDelete->pressed();
    EXPECT_EQ(job->getCustomFiles().size(), 2);
}

TEST_F(PropWebTest, ReportTextsAndConfiguration)
{
    ui().le_pname->setText("Castle");
    // The finished edit goes both to the job and to the configuration, which is read back below
    // with an empty default.
    finish(ui().le_pname);
    ui().le_ateam->setText("Crew");
    finish(ui().le_ateam);
    EXPECT_EQ(job->getTitle(), "Castle");
    EXPECT_EQ(job->getTeam(), "Crew");
    const auto config = ConfigFileHandler::getInstance();
    EXPECT_EQ(config->getQString("WebExport_Project", QString()), "Castle");
    EXPECT_EQ(config->getQString("WebExport_Team", QString()), "Crew");

    ui().cb_scannames->setChecked(true);
    EXPECT_TRUE(job->getPdfScanNames());
    ui().cb_annotations->setChecked(false);
    EXPECT_FALSE(job->getPdfAnnotations());
}

TEST_F(PropWebTest, CommentIsWrittenWhenItsEditorLosesTheFocus)
{
    page->show();
    // Focus events need a visible page in the active window; without them the comment would never
    // be written. Typing alone does not store it, as the check before the focus moves on shows.
    QApplication::setActiveWindow(page);
    ui().pte_comments->setFocus();
    QTest::keyClicks(ui().pte_comments, "Roof only");
    EXPECT_TRUE(job->getComment().isEmpty());
    ui().le_weblink->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(job->getComment(), "Roof only");
    EXPECT_EQ(ui().pte_comments->toPlainText(), "Roof only");
}

TEST_F(PropWebTest, DISABLED_Screenshot)
{
    // Takes the whole dock rather than the page, at a height of 1200; skipped by default like
    // other DISABLED_ tests.
    dock->resize(420, 1200);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropWeb"));
}

} // namespace

} // namespace kvt_pages_PropWebTest
