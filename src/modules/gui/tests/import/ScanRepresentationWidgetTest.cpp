/*
 * Fills scan cards from ElementScan objects, edits their widgets and emits the signals by hand,
 * then compares the labels, the scan and the scan index. A card is bound to its scan through
 * scanElement, and updateGUI must get that same scan to have an effect. Tests whose edits reach
 * the index call makeIndex first, which registers a ZRDx with the shared ProjectManager; TearDown
 * releases the project again.
 */
#include "import/ScanRepresentationWidget.h"

#include "../mainwindow/ProjectFixture.h"
#include "../messages/MessageTestSupport.h"
#include "../project/ReleaseProject.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "messages/ModalAnswer.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDomDocument>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>

namespace kvt_import_ScanRepresentationWidgetTest {

// The scan card: what it shows of its scan and what its edits write back.

inline namespace local {

class ScanCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The unit is a shared setting, so each test sets it instead of relying on what an earlier
        // one left.
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter"));
        dir = kvtest::makeTempDir(QStringLiteral("scancard"));
        scan = std::make_shared<ElementScan>();
        scan->setName("A");
        // Has to match the entry that makeIndex creates, as edits find their index entry by this
        // number.
        scan->setScanID(3);
        scan->setRegStatus(ElementScan::REG_REGISTERED);
        card.scanElement = scan;
    }
    void TearDown() override
    {
        ModalAnswer::setAnswerer({});
        kvtest::releaseProject();
    }

    // The project's scan index with scan 3 "A" in the container A.zrd.
    std::shared_ptr<zrd::ZRDx> makeIndex()
    {
        auto index = std::make_shared<zrd::ZRDx>();
        index->create(dir + "/Site.zrdx");
        // QDom elements are handles to shared nodes, so what is appended to entry below ends up in
        // the index itself. New nodes have to come from the same document.
        QDomElement entry = index->getScanElement(3);
        QDomDocument doc = entry.ownerDocument();
        QDomElement path = doc.createElement("FilePath");
        path.appendChild(doc.createTextNode("A.zrd"));
        path.setAttribute("relative", "true");
        entry.appendChild(path);
        QDomElement name = doc.createElement("Name");
        name.appendChild(doc.createTextNode("A"));
        entry.appendChild(name);
        // The rename test needs a real file to move; its content is not read by the checks here.
        kvtest::writeFileText(dir + "/A.zrd", "container");
        EXPECT_TRUE(index->saveZRDxXMLFile(dir + "/Site.zrdx"));
        // The card is not handed the index by the test, so this registration is what lets its
        // edits get there.
        ProjectManager::getInstance()->setScanIndex(index);
        return index;
    }

    QString dir;
    std::shared_ptr<ElementScan> scan;
    ScanRepresentationWidget card{nullptr};
};

} // namespace

TEST_F(ScanCardTest, ShowsGridSizePointsAndType)
{
    const struct {
        const char *what;
        bool grid;
        qint64 rows, cols;
        const char *points;
        const char *type;
    } cases[] = {
        {"ordered scan", true, 4000, 8000, "8000 x 4000", "Rectlinear"},
        {"unordered scan", false, 1234567, 1, "1.234.567", "Unordered"},
        {"no points", true, 0, 8000, "-", "Rectlinear"},
    };
    // The grid text puts columns before rows: 4000 rows and 8000 columns give "8000 x 4000". An
    // unordered scan shows the product, 1234567 * 1, with dots between the thousands, and a grid
    // with 0 rows shows a dash. Each case gets a new card, so no text is left over from the case
    // before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScanRepresentationWidget fresh(nullptr);
        auto s = std::make_shared<ElementScan>();
        s->setRectLinear(c.grid);
        s->setPanoRows(c.rows);
        s->setPanoCols(c.cols);
        s->setScanID(17);
        fresh.scanElement = s;
        fresh.updateGUI(s);
        EXPECT_EQ(fresh.ui.l_points->text(), c.points);
        EXPECT_EQ(fresh.ui.l_scantype->text(), c.type);
        EXPECT_EQ(fresh.ui.l_id->text(), "17");
    }
    // Another scan than the card's leaves it untouched.
    card.updateGUI(std::make_shared<ElementScan>());
    // Both are the texts of a card that has not been filled yet.
    EXPECT_EQ(card.ui.l_id->text(), "0");
    EXPECT_EQ(card.ui.l_points->text(), "Unknown");
}

TEST_F(ScanCardTest, UnimportedScansCanNotBeEdited)
{
    scan->setRegStatus(ElementScan::REG_UNIMPORTED | ElementScan::REG_EXTERN);
    scan->setUpright(false);
    scan->setGroupNumber(4);
    card.updateGUI(scan);
    EXPECT_FALSE(card.ui.le_scanname->isEnabled());
    EXPECT_FALSE(card.ui.cb_upsideDown->isEnabled());
    EXPECT_FALSE(card.ui.cb_clusterName->isEnabled());
    // The box shows the opposite of isUpright, so false means ticked.
    EXPECT_TRUE(card.ui.cb_upsideDown->isChecked());
    EXPECT_EQ(card.ui.pb_status->format(), scan->getRegStatusText());
    // Filling the card wrote nothing back.
    EXPECT_FALSE(scan->isUpright());
    // Ticking the box as an edit would set the group to -1, as UpsideDownTurnsTheScan shows. The 4
    // that is still here proves that filling the card does not count as an edit.
    EXPECT_EQ(scan->getGroupNumber(), 4);
}

TEST_F(ScanCardTest, AccuracyIsShownInMillimetresAndStoredInMetres)
{
    std::shared_ptr<zrd::ZRDx> index = makeIndex();
    scan->setPointAccuracy(0.002);
    card.updateGUI(scan);
    // The qualified call reads the number the base class holds for display: 0.002 m * 1000 = 2.0.
    EXPECT_DOUBLE_EQ(card.ui.sb_accuracy->QDoubleSpinBox::value(), 2.0);
    card.ui.sb_accuracy->setValue(5.0);
    // setValue does not end an edit, so the signal that does is emitted by hand. 5.0 / 1000 =
    // 0.005 then goes to the scan and to the index alike.
    emit card.ui.sb_accuracy->editingFinished();
    EXPECT_DOUBLE_EQ(scan->getPointAccuracy(), 0.005);
    EXPECT_DOUBLE_EQ(index->getPointAccuracy(3), 0.005);
}

TEST_F(ScanCardTest, RenameGoesThroughTheScanIndex)
{
    std::shared_ptr<zrd::ZRDx> index = makeIndex();
    card.updateGUI(scan);
    // Accepts each message so that none blocks the test, and counts them in runs.
    kvtest::Answering answers([](QDialog &d) { d.accept(); });

    // Blanks or the same name: nothing is tried.
    for (const char *text : {"   ", "A", " A "}) {
        // Surrounding blanks do not count: " A " is the present name again, and "   " is empty.
        card.ui.le_scanname->setText(text);
        emit card.ui.le_scanname->editingFinished();
    }
    EXPECT_EQ(answers.runs, 0);
    EXPECT_EQ(scan->getName(), "A");

    card.ui.le_scanname->setText("North/1");
    emit card.ui.le_scanname->editingFinished();
    EXPECT_EQ(answers.runs, 0);
    // The scan and the index keep the slash; it is replaced by an underscore just for the file,
    // which would otherwise land in a subfolder North.
    EXPECT_EQ(scan->getName(), "North/1");
    EXPECT_EQ(index->getScanName(3), "North/1");
    // The container takes a name that stays in the folder.
    EXPECT_TRUE(QFileInfo::exists(dir + "/North_1.zrd"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/A.zrd"));

    // A name the index refuses (its container is gone): the old name comes
    // back and message 380 tells why.
    QFile::remove(dir + "/North_1.zrd");
    card.ui.le_scanname->setText("South");
    emit card.ui.le_scanname->editingFinished();
    EXPECT_EQ(answers.runs, 1);
    EXPECT_TRUE(answers.last.text.contains("The scan can not be renamed.")) << answers.last.text.toStdString();
    EXPECT_EQ(card.ui.le_scanname->text(), "North/1");
    EXPECT_EQ(scan->getName(), "North/1");
}

TEST_F(ScanCardTest, UpsideDownTurnsTheScan)
{
    card.updateGUI(scan);
    // Set after the card was filled, so the -1 below comes from ticking the box.
    scan->setGroupNumber(4);
    card.ui.cb_upsideDown->setChecked(true);
    EXPECT_FALSE(scan->isUpright());
    EXPECT_EQ(scan->getGroupNumber(), -1);
}

TEST_F(ScanCardTest, NoPreviewFileMakesNoJob)
{
    // The file is not created, so the card has a path but no picture. The second update checks
    // that asking again changes nothing.
    scan->setPreviewFile(dir + "/Previews/A.png");
    card.updateGUI(scan);
    card.updateGUI(scan);
    EXPECT_FALSE(card.getPreviewImage());
    EXPECT_EQ(card.ui.l_preview->text(), "Not available yet");
    // A right double click on the preview does nothing.
    QMouseEvent right(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card.ui.l_preview, &right);
    // A new scan supplies the default render types, so the check needs no literal value and fails
    // if the click requested a render.
    EXPECT_EQ(scan->getRenderTypes(), std::make_shared<ElementScan>()->getRenderTypes());
}

} // namespace kvt_import_ScanRepresentationWidgetTest
