// The annotation export through the real converter: the name the user types
// and the DXF file that is written, the Latin-1 rule, the remembered folder,
// and the drawing's content read back with ezdxf.
#include "dialogs/AnnotationExportDlg.h"

#include "AnnotationImportTestSupport.h"

#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDist.h"
#include "export/KvoExport.h"

#include "PythonWith.h"

#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>

namespace kvt_dialogs_AnnotationExportDlgTest {

inline namespace local {

// "<type> <layer> <closed> <vertices>" per LINE and LWPOLYLINE.
const char *kDumpScript = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.stdin.read().strip())
for e in doc.modelspace():
    t = e.dxftype()
    if t == "LINE":
        print("LINE", e.dxf.layer, "%.3f %.3f %.3f %.3f" % (e.dxf.start[0], e.dxf.start[1], e.dxf.end[0], e.dxf.end[1]))
    elif t == "LWPOLYLINE":
        print("LWPOLYLINE", e.dxf.layer, int(e.closed), len(e))
)";

// Prepares a saved project with one distance and one section, then lets a scripted answerer play
// the user. A test sets typed and answer, calls choose on the dialog, and inspects messages,
// chooserFolders and the files on disk.
class AnnotationExportDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        python = kvtest::pythonWith(QStringLiteral("ezdxf"));
        if (python.isEmpty()) {
            // Skipping returns from SetUp and the test body is not run, but GoogleTest still calls
            // TearDown, so TearDown must cope with a half-built fixture.
            GTEST_SKIP() << "python3 with ezdxf missing (package python3-ezdxf)";
        }
        qvdefs::setKvo2DwgProgram(QStringLiteral(KV_GUI_KVO2DWG_BIN));
        dir = kvtest::makeTempDir(QStringLiteral("annoexp"));
        project = std::make_unique<annoimport::Project>(dir + QStringLiteral("/p"), QStringLiteral("Site"));
        project->write();
        auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
        dist->setCadLayer(QStringLiteral("Dims"));
        // Start (1, 2) and end (4, 6) are homogeneous points with z = 0 and w = 1. They differ in
        // every coordinate, so swapped axes or ends would be noticed in the drawing.
        dist->setStartPoint((cv::Mat_<double>(4, 1) << 1.0, 2.0, 0.0, 1.0));
        dist->setEndPoint((cv::Mat_<double>(4, 1) << 4.0, 6.0, 0.0, 1.0));
        // The layout file keeps the points on the sheet (the plan: x, y).
        dist->setStartPointProj((cv::Mat_<double>(4, 1) << 1.0, 2.0, 0.0, 1.0));
        dist->setEndPointProj((cv::Mat_<double>(4, 1) << 4.0, 6.0, 0.0, 1.0));
        auto section = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        // A section drawn on the plan around (2, 3).
        section->setProjection(1);
        section->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        section->initSectionBox(1, QPointF(2.0, 3.0), cv::Mat_<double>());
        section->setName(QStringLiteral("Cut"));
        section->setCadLayer(QStringLiteral("Sections"));
        // A failed ASSERT inside a helper returns from that helper alone. The wrapper makes SetUp
        // stop as well, so no export runs on a project that was not saved.
        ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(project->top(), {dist, section}));
        ProjectManager::getInstance()->setQvpFile(std::make_shared<QvpFileHandler>(project->file()));
        out = dir + QStringLiteral("/out");
        QDir().mkpath(out);
        // Answers the modal dialogs that choose opens, which would otherwise block the test.
        // Message boxes are handled first and logged; whatever else appears has to be the file
        // chooser.
        ModalAnswer::setAnswerer([this](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                messages << box->text();
                // With answer at NoButton no button is found and the box is simply accepted. The
                // same happens if the wanted button is not in the box.
                if (QAbstractButton *button = box->button(answer)) {
                    button->click();
                } else {
                    box->accept();
                }
                return;
            }
            auto *files = qobject_cast<QFileDialog *>(&d);
            ASSERT_TRUE(files);
            chooserFolders << files->directory().absolutePath();
            // An empty typed stands for the user cancelling the chooser.
            if (typed.isEmpty()) {
                files->reject();
            } else {
                files->selectFile(typed);
                // QFileDialog declares accept as protected, so it is invoked by name through the
                // meta-object system.
                QMetaObject::invokeMethod(files, "accept");
            }
        });
    }
    void TearDown() override
    {
        // The answerer captures this fixture, so it has to go before the fixture is destroyed; a
        // later dialog would otherwise call into a dead object.
        ModalAnswer::setAnswerer({});
        qvdefs::setKvo2DwgProgram(QString());
        ProjectManager::getInstance()->setQvpFile(nullptr);
    }

    QStringList dump(const QString &file)
    {
        QStringList lines;
        // The script reads the path of the drawing from standard input, which is why the file name
        // is passed as data and not as an argument.
        kvtest::runPythonScript(python, QString::fromUtf8(kDumpScript), file.toUtf8(), lines);
        return lines;
    }
    QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    QString python;
    QString dir;
    QString out;
    QString typed;
    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::NoButton; // the button a question gets
    QStringList chooserFolders;
    std::unique_ptr<annoimport::Project> project;
};

} // namespace

TEST_F(AnnotationExportDlgTest, TypedNamesAndTheFilesWritten)
{
    struct Case {
        QString typed;
        QString written; // empty: refused, nothing written
    } const cases[] = {
        {QStringLiteral("drawing"), QStringLiteral("drawing.dxf")},
        {QStringLiteral("site.dwg"), QStringLiteral("site.dxf")},
        {QStringLiteral("plan.DXF"), QStringLiteral("plan.DXF")},
        {QStringLiteral("plan.pdf"), QStringLiteral("plan.pdf.dxf")},
        {QString::fromUtf8("\xc3\x86r\xc3\xb8.dxf"), QString::fromUtf8("\xc3\x86r\xc3\xb8.dxf")},
        {QString::fromUtf8("\xe5\x9b\xbe\xe7\xba\xb8.dxf"), QString()},
    };
    // The extension rules behind the table: no extension gets .dxf, .dwg is swapped for it, .DXF
    // is kept as typed, and a foreign one such as .pdf stays and has .dxf appended. The fifth name
    // fits Latin-1 and passes, while the sixth does not and is refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The pointer difference is the index of the case, so each case gets an empty folder of
        // its own and the complete file list can be compared.
        const QString folder = out + QLatin1Char('/') + QString::number(&c - cases);
        QDir().mkpath(folder);
        typed = folder + QLatin1Char('/') + c.typed;
        messages.clear();
        AnnotationExportDlg dialog;
        EXPECT_EQ(dialog.choose(), !c.written.isEmpty());
        if (c.written.isEmpty()) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.first().contains(QStringLiteral("only supports ASCII characters")));
            // The refusal must come before any output is created, so not even a partial file may
            // remain.
            EXPECT_TRUE(filesIn(folder).isEmpty());
        } else {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(filesIn(folder), QStringList{c.written});
        }
    }
}

TEST_F(AnnotationExportDlgTest, CancelAndTheRememberedFolder)
{
    auto config = ConfigFileHandler::getInstance();
    // Seeds the remembered folder, which makes the first chooser's start directory known.
    config->setQString(QStringLiteral("QVPPath"), dir);
    AnnotationExportDlg dialog;
    typed.clear();
    EXPECT_FALSE(dialog.choose());
    // Cancelling must not touch the remembered folder; a successful export then stores the folder
    // of the chosen file, without the file name.
    EXPECT_EQ(config->getQString(QStringLiteral("QVPPath"), QString()), dir);
    typed = out + QStringLiteral("/plan");
    ASSERT_TRUE(dialog.choose());
    EXPECT_EQ(config->getQString(QStringLiteral("QVPPath"), QString()), out);
    typed.clear();
    dialog.choose();
    // The chooser opened three times: cancelled, accepted, cancelled. Entry 0 starts in the seeded
    // folder, and entry 2 shows that the next chooser starts where the last export went.
    ASSERT_EQ(chooserFolders.size(), 3);
    EXPECT_EQ(chooserFolders[0], QDir(dir).absolutePath());
    EXPECT_EQ(chooserFolders[2], QDir(out).absolutePath());
}

TEST_F(AnnotationExportDlgTest, TheDrawingHoldsDistancesAndSectionFootprints)
{
    typed = out + QStringLiteral("/plan.dxf");
    AnnotationExportDlg dialog;
    ASSERT_TRUE(dialog.choose());
    QStringList lines;
    ASSERT_NO_FATAL_FAILURE(lines = dump(out + QStringLiteral("/plan.dxf")));
    // The fields are type, layer, start and end, so the saved points (1, 2) and (4, 6) must arrive
    // unscaled and on the layer set for the distance.
    EXPECT_TRUE(lines.contains(QStringLiteral("LINE Dims 1.000 2.000 4.000 6.000"))) << lines.join('\n').toStdString();
    // Here 1 is the closed flag and 4 the number of vertices: the section appears as a closed
    // four-cornered outline.
    EXPECT_TRUE(lines.contains(QStringLiteral("LWPOLYLINE Sections 1 4"))) << lines.join('\n').toStdString();
}

// The chooser asked about the name typed; the DXF file that is really
// written is asked about before an existing one of that name is replaced.
TEST_F(AnnotationExportDlgTest, AnExistingDxfIsReplacedOnlyWhenTheUserSaysSo)
{
    struct Case {
        QString typed;
        QMessageBox::StandardButton answer;
        bool replaced;
    } const cases[] = {
        {QStringLiteral("plan.dwg"), QMessageBox::No, false},
        {QStringLiteral("plan.dwg"), QMessageBox::Yes, true},
        {QStringLiteral("plan"), QMessageBox::No, false},
        {QStringLiteral("plan.DWG"), QMessageBox::Yes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + (c.answer == QMessageBox::Yes ? " yes" : " no"));
        const QString folder = out + QLatin1Char('/') + QString::number(&c - cases);
        QDir().mkpath(folder);
        const QString existing = folder + QStringLiteral("/plan.dxf");
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier drawing");
        // Closed before the export so that the text is really on disk and can be compared
        // afterwards.
        old.close();
        typed = folder + QLatin1Char('/') + c.typed;
        answer = c.answer;
        messages.clear();
        AnnotationExportDlg dialog;
        EXPECT_EQ(dialog.choose(), c.replaced);
        // Exactly one question is expected, and it must name plan.dxf even when the user typed
        // plan.dwg or plan.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QStringLiteral("plan.dxf already exists"))) << messages.first().toStdString();
        // Whatever the answer, the folder holds this one file, so no plan.dwg or temporary file is
        // left beside it.
        EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("plan.dxf")});
        QFile now(existing);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        // Both directions are checked: after No the old text must be intact, after Yes it must be
        // gone.
        EXPECT_EQ(now.readAll() != "an earlier drawing", c.replaced);
    }
    answer = QMessageBox::NoButton;
}

} // namespace kvt_dialogs_AnnotationExportDlgTest
