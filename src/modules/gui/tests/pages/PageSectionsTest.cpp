/*
 * Tests the shared page sections by building a small page from them and running it in the job
 * editor dock. Showing a job makes the dock call updateView, which fills the widgets from the job;
 * a widget signal goes the other way through changed, which writes one value to the job and then
 * updates the model. The fixture counts the model's signals, so a test can tell a stored change
 * from an ignored one. Dialogs opened on the way are answered by an Answering object that lives
 * for the length of the call.
 */
#include "pages/PageSections.h"

#include "pages/PagePattern.h"

#include "jobeditor/PropertyBase.h"

#include "PageTestProject.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QFileTypeSelection.h"

#include "config/ConfigFileHandler.h"
#include "defs/ExportTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementWeb.h"

#include "../messages/MessageTestSupport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace kvt_pages_PageSectionsTest {

namespace {

// A page built only from the shared sections, shown by the real dock for
// web exports: layer, CAD unit and projection, output file with ".pdf" and
// the export list with DWG, DXF, Collada and KMZ offered (KMZ is not listed).
class FramePage : public PropertyBase
{
public:
    // Sections come first, since they create the widgets that the connections at the end refer to.
    // Every connection leads to changed with the sending widget as the key, so a new widget needs
    // both a connection and a branch there, or writeJobField must know it.
    explicit FramePage(QWidget *parent) : PropertyBase(parent)
    {
        QVBoxLayout *layout = pagepattern::beginForm(this, "FramePageForm", contents);
        QGridLayout *grid = pagepattern::addGridSection(layout, contents, "t_param", QStringLiteral("Frame Parameter"),
                                                        "w_module", "gridLayout", t_param, w_module);
        layer = pagepattern::makeLayerCombo(w_module);
        grid->addWidget(layer, 0, 1);
        pagepattern::addCadSection(layout, contents, t_CAD, w_cad, &fields.unit, &fields.projection, nullptr);
        pagepattern::addFileSection(layout, contents, t_file, w_file, fields.file, browse, &fields.exports);
        fields.offeredExports = {0, 1, 2, 3};
        setWidget(contents);
        pagepattern::openSection(t_param, w_module, true);
        pagepattern::openSection(t_CAD, w_cad, true);
        pagepattern::openSection(t_file, w_file, true);
        // textActivated comes from a user's choice and not from setting the combo in code, so
        // refilling the layers does not write back. The unit and projection combos use
        // currentIndexChanged, which code triggers too; the tests rely on that when they call
        // setCurrentText.
        connect(layer, &QComboBox::textActivated, this, [this] { changed(layer); });
        connect(fields.unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this] { changed(fields.unit); });
        connect(fields.projection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this] { changed(fields.projection); });
        connect(fields.exports, &QFileTypeSelection::checkStateChanged, this, [this] { changed(fields.exports); });
        connect(browse, &QPushButton::pressed, this, [this] { changed(browse); });
    }

    void updateView(std::shared_ptr<Element> e) override
    {
        // The cast gives null for a null element or one of another type; the widgets then keep
        // their content and fills does not count the call.
        element = std::dynamic_pointer_cast<ElementWeb>(e);
        if (!element) {
            return;
        }
        ++fills;
        pagepattern::enableContents(pagepattern::isEditable(*element), {w_module, w_cad, w_file});
        pagepattern::fillLayerCombo(layer, element->getCadLayer());
        pagepattern::fillJobFields(fields, *element);
    }

    // Writes the value of one widget to the job. A layer that writeLayer rejects returns early, so
    // the model hears nothing. The browse branch falls through to updateModel whatever the
    // dialog's outcome, so a cancelled or refused file still counts as one update.
    void changed(QObject *from)
    {
        if (from == layer) {
            if (!pagepattern::writeLayer(layer, *element)) {
                return;
            }
        } else if (from == browse) {
            pagepattern::browseOutputFile(this, *element, *element, QStringLiteral("Save report"),
                                          QStringLiteral("PDF (*.pdf)"), QStringLiteral(".pdf"), fields.file);
        } else {
            pagepattern::writeJobField(fields, from, *element);
        }
        pagepattern::updateModel(element);
    }

    std::shared_ptr<ElementWeb> element;
    QWidget *contents = nullptr;
    QExpanderWidget *t_param = nullptr, *t_CAD = nullptr, *t_file = nullptr;
    QWidget *w_module = nullptr, *w_cad = nullptr, *w_file = nullptr;
    QComboBox *layer = nullptr;
    QPushButton *browse = nullptr;
    pagepattern::JobFields fields;
    // Number of completed refills, which lets a test show that an ignored input did not refill the
    // page.
    int fills = 0;
};

class PageSectionsTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        // The page factory is registered before the base class creates the dock, and the layer
        // colours are set before show, because the first fill of the combo reads them.
        MVCJobEditorDock::registerPage(qvdefs::TYPE_WEB, [](QWidget *parent) { return new FramePage(parent); });
        PageTestProject::SetUp();
        config()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"),
                                 {{QStringLiteral("Walls"), QStringLiteral("#ff0000ff")},
                                  {QStringLiteral("Doors"), QStringLiteral("#00ff00ff")}});
        job = makeJob();
        show(job);
        page = dynamic_cast<FramePage *>(dock->widget());
        ASSERT_NE(page, nullptr);
        // Connected after the first show, with the counter set to zero, so updates from the setup
        // are not counted.
        connect(model);
    }

    void TearDown() override
    {
        // The base class destroys the dock first; only then is the factory for this type replaced
        // by an empty one, so that FramePage does not stay registered for later tests.
        PageTestProject::TearDown();
        MVCJobEditorDock::registerPage(qvdefs::TYPE_WEB, {});
    }

    static std::shared_ptr<ConfigFileHandler> config() { return ConfigFileHandler::getInstance(); }

    std::shared_ptr<ElementWeb> makeJob()
    {
        auto web =
            std::dynamic_pointer_cast<ElementWeb>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_WEB));
        web->setOutputFile(dir + "/report.pdf");
        web->setCadLayer(QStringLiteral("Walls"));
        return web;
    }

    void connect(MVCModelBase *m)
    {
        QObject::connect(m, &MVCModelBase::elementChangedSignal, [this] { ++modelUpdates; });
        QObject::connect(m, &MVCModelBase::elementCreatedSignal, [this] { ++modelUpdates; });
        modelUpdates = 0;
    }

    // Reads the stored map anew on each call, so the tests check the configuration itself and not
    // what the combo displays.
    QVariantMap layers() const
    {
        return config()->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QVariantMap());
    }

    // Types the text into the layer combo and presses Enter, as a user does.
    void typeLayer(const QString &text)
    {
        // Without clearing, the keys would be added to the layer name already in the editor.
        page->layer->lineEdit()->clear();
        QTest::keyClicks(page->layer->lineEdit(), text);
        QTest::keyClick(page->layer->lineEdit(), Qt::Key_Return);
    }

    QStringList comboItems() const
    {
        QStringList items;
        for (int i = 0; i < page->layer->count(); ++i) {
            items << page->layer->itemText(i);
        }
        return items;
    }

    // Answers the save dialog with path, then any message box with OK.
    QString chooseFile(const QString &path, int *messages = nullptr)
    {
        // An empty path means that the user cancels. Only the message about ASCII characters is
        // counted, and only if the caller passed a counter; other boxes are just closed.
        kvtest::Answering answer([path, messages](QDialog &d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                if (path.isEmpty()) {
                    dialog->reject();
                    return;
                }
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                if (messages && box->text().contains(QStringLiteral("only supports ASCII characters"))) {
                    ++*messages;
                }
                box->accept();
            }
        });
        // The slot runs inside this emit, so the dialog has been answered and the job updated by
        // the time the output file is read.
        emit page->browse->pressed();
        return job->getOutputFile();
    }

    std::shared_ptr<ElementWeb> job;
    FramePage *page = nullptr;
    int modelUpdates = 0;
};

TEST_F(PageSectionsTest, TypedLayerIsTrimmedUnderscoredAndAddedOnce)
{
    EXPECT_EQ(page->layer->currentText(), "Walls");
    typeLayer(QStringLiteral("  North Wall  "));
    EXPECT_EQ(job->getCadLayer(), "North_Wall");
    EXPECT_EQ(layers().value("North_Wall").toString(), "#c0ff00ff");
    // Enter in the combo's editor also reaches its completer: each
    // activation writes the same layer.
    EXPECT_GE(modelUpdates, 1);
    // The refill lists the keys in ascending order, the new one once.
    EXPECT_EQ(comboItems(), QStringList({"Doors", "North_Wall", "Walls"}));
    EXPECT_EQ(page->layer->currentText(), "North_Wall");

    // The same text maps to the key North_Wall again, so the map stays at three entries: the two
    // from SetUp and the one added above.
    typeLayer(QStringLiteral("North Wall"));
    EXPECT_EQ(layers().size(), 3);
    EXPECT_EQ(comboItems(), QStringList({"Doors", "North_Wall", "Walls"}));
}

TEST_F(PageSectionsTest, ExistingLayerKeepsItsColourAndTheMapIsNotWritten)
{
    // The spy sees writes to the configuration. Choosing a known layer must cause none, or its
    // colour could be replaced by the one given to new layers.
    QSignalSpy written(config().get(), &ConfigFileHandler::propertyChange);
    page->layer->setCurrentIndex(page->layer->findText("Doors"));
    // setCurrentIndex does not emit textActivated, so the signal is sent by hand. It is sent once
    // and without the completer, which is why the update count here is exact.
    emit page->layer->textActivated(page->layer->currentText());
    EXPECT_EQ(job->getCadLayer(), "Doors");
    EXPECT_EQ(layers().value("Doors").toString(), "#00ff00ff");
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(modelUpdates, 1);
}

TEST_F(PageSectionsTest, BlankLayerChangesNothingAndATabStays)
{
    const int fills = page->fills;
    // Three spaces are blank after trimming, so writeLayer returns false and changed stops before
    // the model update; the job, the map and the page all stay as they were.
    page->layer->setEditText(QStringLiteral("   "));
    emit page->layer->textActivated(page->layer->currentText());
    EXPECT_EQ(job->getCadLayer(), "Walls");
    EXPECT_EQ(layers().size(), 2);
    EXPECT_EQ(modelUpdates, 0);
    EXPECT_EQ(page->fills, fills);

    // Only the space turns into an underscore; the tab inside the name is kept in both the job and
    // the map.
    page->layer->setEditText(QStringLiteral("a\tb c"));
    emit page->layer->textActivated(page->layer->currentText());
    EXPECT_EQ(job->getCadLayer(), "a\tb_c");
    EXPECT_TRUE(layers().contains("a\tb_c"));
}

TEST_F(PageSectionsTest, DoneJobIsReadOnlyAndTheNextJobEditable)
{
    job->setProcessStatus(qvdefs::JOB_DONE);
    show(job);
    EXPECT_FALSE(page->w_module->isEnabled());
    EXPECT_FALSE(page->w_cad->isEnabled());
    EXPECT_FALSE(page->w_file->isEnabled());

    // Done together with another bit is not done.
    auto next = makeJob();
    next->setProcessStatus(qvdefs::JOB_DONE | qvdefs::JOB_FAILED);
    show(next);
    // The dock reuses the same page for the next job, so the sections disabled for the finished
    // job must be enabled again by the refill.
    EXPECT_EQ(dock->widget(), page);
    EXPECT_EQ(page->element, next);
    EXPECT_TRUE(page->w_module->isEnabled());
    EXPECT_TRUE(page->w_cad->isEnabled());
    EXPECT_TRUE(page->w_file->isEnabled());
}

TEST_F(PageSectionsTest, UnitAndProjectionAreWrittenByIndex)
{
    EXPECT_EQ(page->fields.unit->count(), 7);
    page->fields.unit->setCurrentText(QStringLiteral("Ft (US survey 1200/3937)"));
    // The job stores the position in the list, so 6 is the last of the seven units. Reordering the
    // items would change the meaning of stored values.
    EXPECT_EQ(job->getCadUnit(), 6);
    page->fields.projection->setCurrentText(QStringLiteral("Projective planar"));
    EXPECT_EQ(job->getForceProjection(), 3);
    EXPECT_EQ(modelUpdates, 2);

    // The other direction: values set on the job appear in the combos after a refill, index 2 as
    // Millimeter and index 1 as Planar.
    job->setCadUnit(2);
    job->setForceProjection(1);
    show(job);
    EXPECT_EQ(page->fields.unit->currentText(), "Millimeter");
    EXPECT_EQ(page->fields.projection->currentText(), "Planar");
}

TEST_F(PageSectionsTest, ExportTickWritesOnlyListedOfferedIds)
{
    job->setExportType(qvdefs::EXPORT_KMZ, true);
    job->setExportType(qvdefs::EXPORT_DXF, true);
    show(job);
    EXPECT_TRUE(page->fields.exports->isChecked(qvdefs::EXPORT_DXF));
    EXPECT_FALSE(page->fields.exports->isChecked(qvdefs::EXPORT_DWG));

    // Ticking one type must write it and keep DXF, which was set on the job before the page was
    // filled.
    page->fields.exports->enableType(qvdefs::EXPORT_COLLADA, true, true);
    EXPECT_TRUE(job->isExportType(qvdefs::EXPORT_COLLADA));
    EXPECT_TRUE(job->isExportType(qvdefs::EXPORT_DXF));
    EXPECT_FALSE(job->isExportType(qvdefs::EXPORT_DWG));
    EXPECT_TRUE(job->isExportType(qvdefs::EXPORT_KMZ)); // not in the list: untouched
    EXPECT_FALSE(job->isExportType(qvdefs::EXPORT_DIRECTX));
}

TEST_F(PageSectionsTest, BrowseAppendsTheSuffixCaseSensitively)
{
    // The name is the stored file name without its final .pdf, so a.PDF is stored as a.PDF.pdf and
    // the job is called a.PDF.
    struct Case {
        const char *answer;
        const char *stored;
        const char *name;
    };
    const Case cases[] = {
        {"a", "a.pdf", "a"},
        {"a.PDF", "a.PDF.pdf", "a.PDF"},
        {"b.pdf", "b.pdf", "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        const QString stored = chooseFile(dir + "/" + c.answer);
        EXPECT_EQ(stored, dir + "/" + c.stored);
        EXPECT_EQ(job->getName(), c.name);
        EXPECT_EQ(page->fields.file->text(), stored);
    }
}

TEST_F(PageSectionsTest, NonLatin1NameIsRefusedAndCancelStoresNothing)
{
    int refusals = 0;
    const QString before = job->getOutputFile();
    const QString name = job->getName();
    EXPECT_EQ(chooseFile(dir + QString::fromUtf8("/\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82"), &refusals), before);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(job->getName(), name);
    // The refused file changed neither path nor name; the single update is the one changed sends
    // after every browse.
    EXPECT_EQ(modelUpdates, 1);

    // A folder outside Latin-1 is no file name: accepted.
    const QString cyrillicFolder = dir + QString::fromUtf8("/\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5");
    QDir().mkpath(cyrillicFolder);
    EXPECT_EQ(chooseFile(cyrillicFolder + "/plan", &refusals), cyrillicFolder + "/plan.pdf");
    EXPECT_EQ(refusals, 1);

    const QString chosen = job->getOutputFile();
    modelUpdates = 0;
    EXPECT_EQ(chooseFile(QString()), chosen);
    EXPECT_EQ(modelUpdates, 1);
}

TEST(PageSectionsHelpers, ImageOutputFileTakesTheFormatsSuffix)
{
    // Only the last suffix is replaced, so merge.a.png keeps its .a, and a name without a suffix
    // gets one appended.
    EXPECT_EQ(pagepattern::imageOutputFile("/p/r/merge.a.png", 1), "/p/r/merge.a.jpg");
    EXPECT_EQ(pagepattern::imageOutputFile("/p/r/merge", 4), "/p/r/merge.webp");
    EXPECT_EQ(pagepattern::imageOutputFile("/p/r/merge.tif", 0), "/p/r/merge.png");
}

} // namespace

} // namespace kvt_pages_PageSectionsTest
