// The job list's rows: which elements get one, where it goes, how it looks.
#include "JobListFixture.h"

#include "TestEnv.h"
#include "defs/ExportTypes.h"
#include "defs/SheetTypes.h"
#include "defs/Styles.h"
#include "elements/ElementBaseSection.h"
#include "widgets/WidgetScreenshots.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace kvt_jobs_MVCJobListRowsTest {

using jobtest::JobListTest;
using jobtest::setStatus;
using jobtest::statusOf;

// Looks at a list that has no element yet: the table's fixed settings first, then what the model
// answers with zero rows.
TEST_F(JobListTest, TheDockAndItsForm)
{
    EXPECT_EQ(dock->getViewType(), MVCViewBase::WTYPE_JOBLIST);
    EXPECT_EQ(dock->windowTitle(), "Job List");
    EXPECT_FALSE(dock->isShowHidden());
    QTableView *table = dock->getTable();
    EXPECT_EQ(table->objectName(), "w_joblist");
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Both headers stay hidden, so the column titles checked below are answered by the model but
    // not seen in the dock.
    EXPECT_TRUE(table->horizontalHeader()->isHidden());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    // Column 1 holds the name labels. Sizing it to its contents is what keeps long names whole
    // when the dock gets narrow.
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    EXPECT_TRUE(dock->getProcessAllButton()->isHidden());

    JobTableModel &m = rows();
    EXPECT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "Progress");
    // A title is given for a horizontal section that exists, in the display role. A vertical
    // header, section 3 of a model with columns 0 to 2, and the tool tip role each give an invalid
    // QVariant.
    EXPECT_FALSE(m.headerData(1, Qt::Vertical).isValid());
    EXPECT_FALSE(m.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(m.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // A row outside the list gives a null pointer, below the range as well as past its end, so
    // callers may ask without checking the row count first.
    EXPECT_EQ(m.getElement(-1), nullptr);
    EXPECT_EQ(m.getElement(0), nullptr);
}

// In a narrow dock the names stay whole; the progress bar gives up the room.
TEST_F(JobListTest, NamesAreNotCutInANarrowDock)
{
    auto longName = pushed(1008, QStringLiteral("Standard_Front_of_the_hall"));
    dock->resize(220, 300);
    dock->show();
    // Widths mean something once the window has been laid out, so the test waits for it to be
    // exposed and then handles the events still queued.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.get()));
    QCoreApplication::processEvents();
    QLabel *name = label(longName);
    ASSERT_TRUE(name);
    // The size hint is the room the label asks for its whole text. A label at least that wide cuts
    // nothing off.
    EXPECT_GE(name->width(), name->sizeHint().width());
    EXPECT_EQ(name->toolTip(), QStringLiteral("Standard_Front_of_the_hall"));
}

TEST_F(JobListTest, OnlyProcessableElementsAreJobs)
{
    pushed(1005, "distance"); // no processing part
    EXPECT_EQ(rows().rowCount(), 0);
    // The process button follows the row count: no row, nothing to start.
    EXPECT_FALSE(dock->getProcessAllButton()->isEnabled());

    auto layout = pushed(1008, "layout");
    ASSERT_EQ(rows().rowCount(), 1);
    EXPECT_TRUE(dock->getProcessAllButton()->isEnabled());
    EXPECT_EQ(rows().getElement(0), layout);
    EXPECT_EQ(rows().getElement(1), nullptr);

    // An element that stops being a job loses its row at its next update;
    // with the last row gone the process button is disabled.
    dynamic_cast<ElementProcessable *>(layout.get())->setProcessable(false);
    // The changed flag reaches the list through the model's update, which has to remove a row here
    // instead of refreshing it.
    model->updateElement(layout, false);
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_FALSE(dock->getProcessAllButton()->isEnabled());
}

TEST_F(JobListTest, RowsFollowTheCreationTime)
{
    // Equal times keep the order of arrival; an older job goes on top.
    pushed(1008, "a", 500);
    pushed(1012, "b", 500);
    pushed(1013, "c", 100);
    pushed(1008, "d", 900);
    pushed(1019, "e", 500);
    // The times in row order are 100, 500, 500, 500, 900. "c" arrives third but is the oldest and
    // goes on top; "e" arrives after "d" yet goes above it, and below "a" and "b", which have its
    // time and came earlier.
    EXPECT_EQ(rowNames(), (QStringList{"c", "a", "b", "e", "d"}));
    // Every row has its three widgets in its own cells.
    for (int r = 0; r < rows().rowCount(); ++r) {
        // "c" and "e" were inserted above rows that already had widgets, so a button, label or bar
        // that did not move along with its row would show up as a mismatch here.
        EXPECT_EQ(dock->getTable()->indexWidget(rows().index(r, 0)), rows().getStartButton(r));
        EXPECT_EQ(dock->getTable()->indexWidget(rows().index(r, 1)), rows().getNameLabel(r));
        EXPECT_EQ(dock->getTable()->indexWidget(rows().index(r, 2)), rows().getProgressBar(r));
    }
    // Row 1 is "a". Its removal closes the gap and leaves the order of the others as it was.
    model->removeElement(rows().getElement(1), nullptr, true);
    EXPECT_EQ(rowNames(), (QStringList{"c", "b", "e", "d"}));
    // Clearing the view drops the rows left without removing their elements one by one.
    dock->clearViewBase();
    EXPECT_EQ(rows().rowCount(), 0);
}

// Each case makes a new element, brings it to its status, compares the row's three widgets with
// the table and removes the element again.
TEST_F(JobListTest, RowLooksByStatus)
{
    struct Case {
        int status;
        bool selected;
        bool buttonEnabled;
        QString icon;
        QString labelStyle;
        int barValue;
        QString barStyle;
    };
    // The icon of the element's own kind. It is expected for status 2, where there is nothing to
    // start or stop and the button is disabled.
    const QString elementIcon = qvdefs::IconFolderLight + QStringLiteral("Normal/Section.svg");
    const Case cases[] = {
        {0, false, true, qvdefs::IconPlay, qvdefs::LabelStyleNormal, 0, qvdefs::ProgressBarStyle},
        {0, true, true, qvdefs::IconPlay, qvdefs::LabelStyleActive, 0, qvdefs::ProgressBarStyle},
        {1, false, true, qvdefs::IconStop, qvdefs::LabelStyleError, 0, qvdefs::ProgressBarStyle},
        {2, false, false, elementIcon, qvdefs::LabelStyleDisabled, 1000, qvdefs::ProgressBarStyleDisabled},
        {8, false, true, qvdefs::IconPlay, qvdefs::LabelStyleNormal, 0, qvdefs::ProgressBarStyle},
        {32, false, true, qvdefs::IconStop, qvdefs::LabelStyleError, 0, qvdefs::ProgressBarStyle},
    };
    for (const Case &c : cases) {
        auto layout = job(1008, "layout");
        setStatus(layout, c.status == 32 ? 0 : c.status); // 32 on arrival would queue it
        layout->setSelected(c.selected);
        model->updateElement(layout, false);
        // Status 32 takes a second step: the row is made with status 0, then the status is set and
        // the row redrawn directly through updateRows, without another model update.
        if (c.status == 32) {
            setStatus(layout, 32);
            rows().updateRows(layout);
        }
        EXPECT_EQ(button(layout)->isEnabled(), c.buttonEnabled) << c.status;
        EXPECT_EQ(label(layout)->styleSheet(), c.labelStyle) << c.status;
        EXPECT_EQ(bar(layout)->value(), c.barValue) << c.status;
        // The bar always counts to 1000, so the value 1000 expected for status 2 is a full bar.
        EXPECT_EQ(bar(layout)->maximum(), 1000);
        EXPECT_EQ(bar(layout)->styleSheet(), c.barStyle) << c.status;
        // The icon: compare the rendered pixels of the expected icon.
        const QImage shown = button(layout)->icon().pixmap(24, 24).toImage();
        const QImage expected = QIcon(c.icon).pixmap(24, 24).toImage();
        // A path that does not load gives a null image, and two null images compare equal. This
        // check keeps a missing icon from passing as a match.
        ASSERT_FALSE(expected.isNull()) << c.icon.toStdString();
        EXPECT_EQ(shown, expected) << c.status;
        // The next case starts without this row, so its lookups cannot meet an element of an
        // earlier case.
        model->removeElement(layout, nullptr, true);
    }
    // A finished row that is selected keeps the selection style of a
    // disabled button.
    auto done = job(1008, "done");
    setStatus(done, 2);
    done->setSelected(true);
    model->updateElement(done, false);
    // The first update gives the element its row, the second works on a row whose button is
    // already disabled. The style has to come out as LabelStyleSelected, not as the
    // LabelStyleDisabled of an unselected row with status 2.
    model->updateElement(done, false);
    EXPECT_EQ(label(done)->styleSheet(), qvdefs::LabelStyleSelected);
}

// Rows are updated in the middle of the callers' own work (a project load,
// a job's progress): no timer or input may run inside the update, or a
// modal dialog due then would stop that work half done.
TEST_F(JobListTest, UpdatingARowRunsNoEvents)
{
    auto layout = job(1008, "layout");
    model->updateElement(layout, false);
    bool ran = false;
    // A zero timer is due at once but fires only when events are processed, so the flag tells
    // whether updateRows did that.
    QTimer::singleShot(0, [&ran] { ran = true; });
    setStatus(layout, 1);
    rows().updateRows(layout);
    EXPECT_FALSE(ran);
    // The row already shows its new icon although no event has been handled since the status
    // changed.
    EXPECT_EQ(button(layout)->icon().pixmap(24, 24).toImage(), QIcon(qvdefs::IconStop).pixmap(24, 24).toImage());
    // Now the timer does fire, which shows that it was pending all along and that the false above
    // was no accident.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

// A computed layout whose ticked exports are not there keeps its finished
// look but can run, and says why; once they are written it cannot.
TEST_F(JobListTest, ADoneLayoutMissingItsExportsCanRun)
{
    const QString dir = QDir(kvtest::makeTempDir(QStringLiteral("rowexports"))).absolutePath();
    const QString kvo = dir + QStringLiteral("/Standard_Top.kvo");
    QFile file(kvo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n<Sheet id=\"0\" type=\"layout\" "
               "projection=\"top\" unit=\"m\"><Size u=\"1\" v=\"1\"/><TileGeometry width=\"2.0\" "
               "resolution=\"0.1\"/></Sheet>\n</KVO>\n");
    // Closing flushes the text to disk, so whoever opens the path from here on finds the complete
    // sheet.
    file.close();
    auto layout = job(1008, "Standard_Top");
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(layout);
    section->setOutputFile(kvo);
    section->setSheetTypes(qvdefs::SHEET_LAYOUT);
    section->setExportType(-1, false);
    // Collada is the export ticked after the others were unticked, so a single file decides
    // whether something is missing.
    section->setExportType(qvdefs::EXPORT_COLLADA, true);
    setStatus(layout, ElementProcessable::JOB_DONE);
    model->updateElement(layout, false);
    EXPECT_TRUE(button(layout)->isEnabled());
    // The missing file's name is made from the output file's base name, the sheet kind and the
    // export's extension: Standard_Top.kvo gives Standard_Top_layout.dae.
    EXPECT_TRUE(button(layout)->toolTip().contains(QStringLiteral("Standard_Top_layout.dae")))
        << button(layout)->toolTip().toStdString();
    EXPECT_EQ(bar(layout)->value(), 1000);

    QFile dae(dir + QStringLiteral("/Standard_Top_layout.dae"));
    // An empty file is enough, as the row asks whether the export exists and not what is in it.
    ASSERT_TRUE(dae.open(QIODevice::WriteOnly));
    dae.close();
    // The new file changes nothing in the model, so the row is told to look again.
    rows().updateRows(layout);
    EXPECT_FALSE(button(layout)->isEnabled());
    EXPECT_TRUE(button(layout)->toolTip().isEmpty());
}

TEST_F(JobListTest, LabelAndKindTexts)
{
    auto named = pushed(1008, "Plan A");
    // Two spaces on each side pad the text. The element's name is shown until an output file is
    // set; then the file name without its folder takes over, as with plan_a.kvo below.
    EXPECT_EQ(label(named)->text(), "  Plan A  ");
    dynamic_cast<ElementProcessable *>(named.get())->setOutputFile("/p/P_Results/plan_a.kvo");
    model->updateElement(named, false);
    EXPECT_EQ(label(named)->text(), "  plan_a.kvo  ");

    struct Case {
        int type;
        int projection;
        const char *text;
    } cases[] = {{1008, 1, "Section"}, {1008, 16, "Layout"},           {1012, 0, "Volume"},
                 {1024, 0, "Cylindrical Section"}, {1027, 0, "Registration"}, {1031, 0, "Virtual Panorama"},
                 {1052, 0, "View 3D"}, {1053, 0, "Colorize"},         {1041, 0, "Vectorization export"}};
    // Type 1008 stands in the table twice because its text depends on the projection: 1 gives
    // "Section" and 16 gives "Layout".
    for (const Case &c : cases) {
        auto element = job(c.type, "kind");
        element->setProjection(c.projection);
        EXPECT_EQ(JobTableModel::jobKindText(*element), QString::fromLatin1(c.text)) << c.type;
    }
    Element plain;
    plain.setType(1009);
    // A type without a text of its own gives "UNKNOWN", not an empty string.
    EXPECT_EQ(JobTableModel::jobKindText(plain), "UNKNOWN");
    // With no task reporting, the bar carries the kind of the job as its text.
    EXPECT_EQ(bar(named)->format(), "Layout");
}

TEST_F(JobListTest, HiddenJobsHaveHiddenRows)
{
    auto hidden = job(1008, "hidden");
    hidden->setFlags(hidden->getFlags() | Element::HIDEABLE);
    model->updateElement(hidden, false);
    auto shown = pushed(1008, "shown");
    // A hidden job still counts as a row of the model; it is the table view that hides it. Row
    // numbers therefore include hidden jobs.
    ASSERT_EQ(rows().rowCount(), 2);
    EXPECT_TRUE(dock->getTable()->isRowHidden(rows().findRow(hidden)));
    EXPECT_FALSE(dock->getTable()->isRowHidden(rows().findRow(shown)));
    hidden->setFlags(hidden->getFlags() & ~Element::HIDEABLE);
    // Clearing the flag takes effect at the next update, which shows the same row again.
    model->updateElement(hidden, false);
    EXPECT_FALSE(dock->getTable()->isRowHidden(rows().findRow(hidden)));
}

TEST_F(JobListTest, ButtonsEmitTheirCurrentRow)
{
    auto a = pushed(1008, "a", 1);
    auto b = pushed(1008, "b", 2);
    auto c = pushed(1008, "c", 3);
    QSignalSpy spy(&rows(), &JobTableModel::startStopIndex);
    // The dock is cut off from the signal so that the presses below start no job. The spy has its
    // own connection and keeps recording.
    QObject::disconnect(&rows(), &JobTableModel::startStopIndex, dock.get(), nullptr);
    emit button(c)->pressed();
    model->removeElement(a, nullptr, true);
    model->removeElement(b, nullptr, true);
    // "c" was at row 2 for the first press and is at row 0 now. The row has to be looked up at
    // each press; one stored when the button was made would be stale.
    emit button(c)->pressed();
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 0);
    // A press from anything but a row button emits nothing.
    QPushButton stranger;
    // The pressed signal carries no row, so the slot has to recognise the button that sent it.
    // This one belongs to no row.
    QObject::connect(&stranger, &QPushButton::pressed, &rows(), &JobTableModel::onStartPressed);
    emit stranger.pressed();
    EXPECT_EQ(spy.size(), 2);
}

TEST_F(JobListTest, StatusTextOfTheRunningTask)
{
    auto layout = pushed(1008, "layout");
    dock->onUpdateStatusElement(layout, "Writing tiles", 3.5f, 10.0f);
    EXPECT_EQ(bar(layout)->maximum(), 1000);
    // Progress is scaled to the bar's 1000 steps: 3.5 of 10 gives 350, so the fraction is not
    // lost.
    EXPECT_EQ(bar(layout)->value(), 350);
    EXPECT_EQ(bar(layout)->format(), "Writing tiles");
    // A job without row changes nothing.
    dock->onUpdateStatusElement(job(1008, "other"), "x", 1, 1);
}

// What a render waits for is longer than a narrow list's bar: the bar
// shows the start of it, within its width, and its tool tip all of it.
TEST_F(JobListTest, ALongStatusTextShowsItsStartAndAllOfItInTheToolTip)
{
    auto layout = pushed(1008, "Standard_Top");
    setStatus(layout, 1);
    rows().updateRows(layout);
    dock->resize(300, 200);
    dock->show();
    QApplication::processEvents();
    const QString waiting = QStringLiteral("Waiting for another render (process 40214 of the account nobody) of "
                                           "/srv/team/Site/Site_Results/Orthophotos/Standard_Top.kvo");
    dock->onUpdateStatusElement(layout, waiting, 0.0f, 100.0f);
    QProgressBar *shown = bar(layout);
    ASSERT_TRUE(shown->isVisible());
    // The comparison uses the text the bar really draws, measured in its own font, against the
    // room inside its frame.
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width());
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("Waiting for "))) << shown->text().toStdString();
    EXPECT_EQ(shown->toolTip(), waiting);
    // The name label's tool tip gets the name, a line break and the full status, so the whole text
    // can be read from either widget.
    EXPECT_EQ(rows().getNameLabel(rows().findRow(layout))->toolTip(), QStringLiteral("Standard_Top\n") + waiting);
    // A short text is shown whole, with no tool tip left of the long one.
    dock->onUpdateStatusElement(layout, QStringLiteral("Writing tiles"), 3.5f, 10.0f);
    EXPECT_EQ(shown->text(), QStringLiteral("Writing tiles"));
    EXPECT_EQ(shown->toolTip(), QString());
}

TEST_F(JobListTest, Screenshot)
{
    // Creation times 1 to 5 fix the row order, so the picture shows the same sequence in every
    // run.
    auto idle = pushed(1008, "Ground floor", 1);
    auto running = pushed(1024, "Tower elevation", 2);
    auto done = job(1019, "Merger 1", 3);
    dynamic_cast<ElementProcessable *>(done.get())->setOutputFile("/p/P_Results/merger_1.png");
    setStatus(done, 2);
    model->updateElement(done, false);
    auto failed = job(1013, "Mesh 2", 4);
    setStatus(failed, 8);
    model->updateElement(failed, false);
    auto selected = job(1012, "Volume 1", 5);
    selected->setSelected(true);
    model->updateElement(selected, false);
    setStatus(running, 1);
    rows().updateRows(running);
    dock->onUpdateStatusElement(running, "Writing tiles 35%", 3.5f, 10.0f);
    dock->resize(460, 250);
    dock->show();
    QApplication::processEvents();
    for (int r = 0; r < rows().rowCount(); ++r) {
        // Each row must be present and its label visible before the picture is worth keeping.
        EXPECT_FALSE(dock->getTable()->isRowHidden(r));
        EXPECT_TRUE(rows().getNameLabel(r)->isVisible()) << r;
    }
    EXPECT_FALSE(dock->grab().isNull());
    widgettest::saveScreenshot(*dock, QStringLiteral("JobList"));
}

} // namespace kvt_jobs_MVCJobListRowsTest
