/*
 * Sets values in the widgets of the layout and section page, or emits their signals, and checks
 * what arrives in the sheet behind them; other tests change the sheet and check what the page
 * shows. The fixture builds one layout and one section, puts the layout into the dock and takes
 * the page from there. A changed sheet reaches the fields through show(), so tests that call
 * setters directly show the sheet again before they read the form. Dialogs are modal and are
 * answered by a callback that has to be installed before the button signal is emitted.
 */
#include "pages/PropLayout.h"

#include "PageTestProject.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/ramp/QColorRampEditor.h"
#include "widgets/ramp/QPopUpRampEditor.h"
#include "widgets/ramp/QSlidersWidget.h"
#include "widgets/ramp/QColorRampEditorSlider.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <functional>

namespace kvt_pages_PropLayoutTest {

namespace {

// Builds a homogeneous 4x1 column whose last element is 1, so that a 4x4 matrix can both rotate
// and shift the point.
cv::Mat point(double x, double y, double z)
{
    return cv::Mat((cv::Mat_<double>(4, 1) << x, y, z, 1.0));
}

// Axis 0, 1 and 2 stand for X, Y and Z. The handle must already be in the map, because a missing
// key yields an empty matrix with no element to read.
double coord(const Element &e, int handle, int axis)
{
    return cv::Mat_<double>(e.handles.value(handle))(axis);
}

// Holds the two sheets, the page and the texts of the message boxes seen during one test. The page
// pointer is read from the dock, so it is valid only after a sheet has been shown.
class PropLayoutTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        layout = newSheet();
        layout->setProjection(16);
        layout->setLivesProjM(qvdefs::getProjectionMotion(16));
        placeLayout();
        // Direction 1 is the top view that the flip tests start from; one press of the flip button
        // then has to give 2.
        ASSERT_EQ(layout->getViewDirection(), 1);

        // The section is prepared but not shown. Tests that need it call show(section) themselves,
        // and the same page then works on the other sheet.
        section = newSheet();
        section->setProjection(1);
        section->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        section->initSectionBox(1, QPointF(0, 0), cv::Mat_<double>());
        show(layout);
        // The cast gives null when the dock holds a different page. A fatal failure in SetUp keeps
        // the test body from running, so no test works with a null page.
        page = qobject_cast<PropLayout *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    void TearDown() override
    {
        // The answerer installed by answerFiles() captures this fixture, so it is dropped before
        // the fixture goes away.
        ModalAnswer::setAnswerer({});
        PageTestProject::TearDown();
    }

    // A layout seen from above: X -5..5, Y -4..4, heights 9..11 about 10.
    void placeLayout()
    {
        // Handles 2 and 3 are the X faces, 4 and 5 the Y faces, 6 and 7 the height faces, with the
        // larger coordinate on the even number. Inserting an existing key replaces its value,
        // which lets a test call this again to start over.
        layout->handles.insert(2, point(5, 0, 10));
        layout->handles.insert(3, point(-5, 0, 10));
        layout->handles.insert(4, point(0, 4, 10));
        layout->handles.insert(5, point(0, -4, 10));
        layout->handles.insert(6, point(0, 0, 11));
        layout->handles.insert(7, point(0, 0, 9));
    }

    // Both sheets come from the same type number. What makes one a layout and the other a section
    // is the projection and geometry that SetUp gives them afterwards.
    static std::shared_ptr<ElementBaseSection> newSheet()
    {
        return std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    }

    const PropLayoutForm &ui() const { return page->form(); }

    // setValue() does not emit editingFinished, so the signal is sent by hand as if the user had
    // pressed Enter. To hand over several fields together, tests call setValue() on the first ones
    // and type() on the last.
    static void type(QMetricDoubleSpinBox *field, double meters)
    {
        field->setValue(meters);
        emit field->editingFinished();
    }

    // Answers every file dialog with the text typed into its name field
    // (empty: cancel); message boxes are accepted and their texts kept.
    void answerFiles(const QString &typed)
    {
        // The text is captured by value because the callback outlives this call: it stays
        // installed until the next answerFiles() or TearDown.
        ModalAnswer::setAnswerer([this, typed](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                messages << box->text();
                box->accept();
                return;
            }
            auto *files = qobject_cast<QFileDialog *>(&d);
            // A failed assertion here leaves just the callback, not the test that opened the
            // dialog.
            ASSERT_TRUE(files);
            if (typed.isEmpty()) {
                files->reject();
                return;
            }
            files->selectFile(typed);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(files, "accept");
        });
    }

    std::shared_ptr<ElementBaseSection> layout;
    std::shared_ptr<ElementBaseSection> section;
    PropLayout *page = nullptr;
    // Collects over the whole test and is not cleared between dialogs, so its size counts the
    // message boxes since SetUp.
    QStringList messages;
};

// The Part's height cases, in top and bottom view: faces 6 and 7 at the
// distances from the centre that the three height fields give.
TEST_F(PropLayoutTest, HeightFieldsPlaceTheHeightFaces)
{
    struct Case {
        const char *what;
        bool bottom;
        double z, lower, upper;
        double z6, z7; // heights of faces 6 and 7 afterwards
    };
    // In top view face 6 takes the upper height and face 7 the lower; in bottom view they swap. A
    // height that does not lie on its own side of the centre is held 0.001 away from it: with
    // centre 10, an upper height of 9 gives 10.001, and in bottom view a lower height of 12 puts
    // face 6 at 9.999.
    const Case cases[] = {
        {"top view", false, 10, 8, 13, 13, 8},
        {"bottom view", true, 10, 8, 13, 8, 13},
        {"top, upper on the centre", false, 10, 8, 10, 10.001, 8},
        {"top, upper below the centre", false, 10, 8, 9, 10.001, 8},
        {"top, lower on the centre", false, 10, 10, 13, 13, 9.999},
        {"bottom, lower above the centre", true, 10, 12, 13, 9.999, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the faces moved by the previous case. It also has to undo the flip: the third
        // case follows a bottom view case and expects the label to read "Top view" again.
        placeLayout();
        show(layout);
        if (c.bottom) {
            emit ui().pb_flip_layout->pressed();
            ASSERT_EQ(layout->getViewDirection(), 2);
            EXPECT_EQ(ui().l_viewdir->text(), "Bottom view");
        } else {
            EXPECT_EQ(ui().l_viewdir->text(), "Top view");
        }
        // Centre and lower height are set without editingFinished. The signal comes from the upper
        // field at the end, when all three fields hold the values of this case.
        ui().sp_Z->setValue(c.z);
        ui().sp_LZ->setValue(c.lower);
        type(ui().sp_UZ, c.upper);
        // The faces are compared with the stored heights, the fields further down with their
        // maximum and minimum, since the view decides which face is the upper one. For an upper
        // height typed as 10 on a centre of 10, the field must come back as 10.001.
        EXPECT_NEAR(coord(*layout, 6, 2), c.z6, 1e-9);
        EXPECT_NEAR(coord(*layout, 7, 2), c.z7, 1e-9);
        // The refill shows the heights that were stored.
        EXPECT_NEAR(ui().sp_UZ->value(), std::max(c.z6, c.z7), 1e-9);
        EXPECT_NEAR(ui().sp_LZ->value(), std::min(c.z6, c.z7), 1e-9);
    }
}

TEST_F(PropLayoutTest, ExtentFieldsMoveTheirFacesInBothViews)
{
    // The flip is not undone at the end of a pass, so the top view has to come first.
    for (bool bottom : {false, true}) {
        SCOPED_TRACE(bottom);
        if (bottom) {
            emit ui().pb_flip_layout->pressed();
        }
        // In bottom view the X faces have changed roles, the Y faces have not.
        const int positiveX = bottom ? 3 : 2;
        const int negativeX = bottom ? 2 : 3;
        type(ui().sp_po_X, 7);
        EXPECT_NEAR(coord(*layout, positiveX, 0), 7, 1e-9);
        type(ui().sp_ne_X, -6);
        EXPECT_NEAR(coord(*layout, negativeX, 0), -6, 1e-9);
        type(ui().sp_po_Y, 5);
        EXPECT_NEAR(coord(*layout, 4, 1), 5, 1e-9);
        type(ui().sp_ne_Y, -3);
        EXPECT_NEAR(coord(*layout, 5, 1), -3, 1e-9);
        // The fields are read after all four edits, which also shows that a later edit leaves the
        // earlier ones alone: X must still be 7 after the other three faces have moved.
        EXPECT_NEAR(ui().sp_po_X->value(), 7, 1e-9);
        EXPECT_NEAR(ui().sp_ne_X->value(), -6, 1e-9);
        EXPECT_NEAR(ui().sp_po_Y->value(), 5, 1e-9);
        EXPECT_NEAR(ui().sp_ne_Y->value(), -3, 1e-9);
    }
}

TEST_F(PropLayoutTest, CentreHeightMovesEveryFace)
{
    // Remembers the six heights, 10 for the side faces and 11 and 9 for the height faces, because
    // the centre moves from 10 to 12.5 and each of them must rise by the same 2.5.
    QMap<int, double> before;
    for (int id = 2; id <= 7; ++id) {
        before[id] = coord(*layout, id, 2);
    }
    type(ui().sp_Z, 12.5);
    for (int id = 2; id <= 7; ++id) {
        EXPECT_NEAR(coord(*layout, id, 2), before[id] + 2.5, 1e-9) << id;
    }
    EXPECT_NEAR(ui().sp_LZ->value(), 11.5, 1e-9);
    EXPECT_NEAR(ui().sp_UZ->value(), 13.5, 1e-9);
    // The bound is a distance from the centre and not a height: 13.5 - 12.5 is still 1.0 after the
    // move.
    EXPECT_NEAR(layout->getBoxBound(6), 1.0, 1e-9);
}

TEST_F(PropLayoutTest, PanelsFollowTheKindOfSheet)
{
    // isHidden() asks for the widget's own state. isVisible() would also be false for a shown
    // panel as long as the dock around it is not on screen.
    EXPECT_FALSE(ui().w_module_layout->isHidden());
    EXPECT_TRUE(ui().w_module_section->isHidden());
    show(section);
    EXPECT_TRUE(ui().w_module_layout->isHidden());
    EXPECT_FALSE(ui().w_module_section->isHidden());
    EXPECT_EQ(page->objectName(), "PropLayoutForm");
    EXPECT_EQ(ui().t_param->expanderTitle(), "Layout & Section Parameter");
}

TEST_F(PropLayoutTest, SectionButtonsAndClipping)
{
    show(section);
    const double upper = section->getBoxBound(7);
    emit ui().pb_onesided->pressed();
    // The lower bound is stored as a positive distance but shown with a minus sign: 0.001 in the
    // box reads -0.001 in the field, and -2 typed below becomes a bound of 2.
    EXPECT_NEAR(section->getBoxBound(6), 0.001, 1e-12);
    EXPECT_NEAR(ui().sp_lower->value(), -0.001, 1e-12);
    EXPECT_NEAR(ui().sp_upper->value(), upper, 0.001); // shown with 3 decimals

    ui().sp_lower->setValue(-2);
    type(ui().sp_upper, 5);
    EXPECT_NEAR(section->getBoxBound(6), 2, 1e-9);
    EXPECT_NEAR(section->getBoxBound(7), 5, 1e-9);

    EXPECT_TRUE(ui().pb_alignX->isEnabled());
    // While stretching is on, the two align buttons are locked; switching it off has to release
    // them again.
    ui().pb_stretch->setChecked(true);
    EXPECT_TRUE(section->isStretch());
    EXPECT_FALSE(ui().pb_alignX->isEnabled());
    EXPECT_FALSE(ui().pb_alignY->isEnabled());
    ui().pb_stretch->setChecked(false);
    EXPECT_TRUE(ui().pb_alignY->isEnabled());

    // Line ends, heights and angle come back as typed.
    ui().sp_leftX->setValue(-3);
    ui().sp_leftY->setValue(1);
    ui().sp_rightX->setValue(4);
    type(ui().sp_rightY, 1);
    // The typed line runs from (-3, 1) to (4, 1), parallel to X, so its ends can be read straight
    // from the X coordinates: the left end is face 3, the right end face 2.
    EXPECT_NEAR(coord(*section, 3, 0), -3, 1e-9);
    EXPECT_NEAR(coord(*section, 2, 0), 4, 1e-9);
    ui().sp_bottom->setValue(-2);
    type(ui().sp_top, 7);
    // For a section the faces 4 and 5 carry the heights: top 7 goes to face 4 and bottom -2 to
    // face 5, both on the Z axis.
    EXPECT_NEAR(coord(*section, 4, 2), 7, 1e-9);
    EXPECT_NEAR(coord(*section, 5, 2), -2, 1e-9);
}

TEST_F(PropLayoutTest, ResolutionItemsStoreTheirSizeAndWarnBelowTwoMillimetres)
{
    QStringList shown;
    // Stays active for the whole test and counts the dialogs, so the later check on runs also
    // proves that the 2 mm item opened none.
    kvtest::Answering answer([&shown](QDialog &d) {
        for (const QLabel *l : d.findChildren<QLabel *>()) {
            shown << l->text();
        }
        d.accept();
    });
    ui().cb_resolution->setCurrentIndex(3); // "1 mm"
    EXPECT_EQ(answer.runs, 1);
    // The texts of all labels are joined, so the check does not depend on which label of the
    // dialog carries the warning.
    EXPECT_TRUE(shown.join(' ').contains("image resolution compared to the scan accuracy is small"));
    EXPECT_DOUBLE_EQ(layout->getTileRes(), 0.001);
    ui().cb_resolution->setCurrentIndex(4); // "2 mm"
    // The count stays at 1, so the limit itself is allowed: 0.001 m warns, 0.002 m does not.
    EXPECT_EQ(answer.runs, 1);
    EXPECT_DOUBLE_EQ(layout->getTileRes(), 0.002);

    // The tile size follows from the pixel count in the configuration: 1000 pixels of 0.05 m give
    // a tile of 50 m.
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("TilePixel"), 1000);
    ui().cb_resolution->setCurrentIndex(8); // "5 cm"
    EXPECT_DOUBLE_EQ(layout->getTileRes(), 0.05);
    EXPECT_DOUBLE_EQ(layout->getImgTileSize(), 50.0);
    ui().cb_resolution->setCurrentIndex(18); // "1 m"
    EXPECT_DOUBLE_EQ(layout->getTileRes(), 1.0);
    EXPECT_EQ(ui().cb_resolution->currentIndex(), 18);

    // A stored size without an item shows none and stays.
    layout->setTileRes(0.1016);
    // 0.1016 m matches no item, so the box goes to index -1. That change of index during the
    // refill must not be written back, or the stored size would be lost.
    show(layout);
    EXPECT_EQ(ui().cb_resolution->currentIndex(), -1);
    EXPECT_DOUBLE_EQ(layout->getTileRes(), 0.1016);
}

TEST_F(PropLayoutTest, MixSlidersSetTheirSheetKinds)
{
    // The slider works in percent and the sheet in fractions, so 1 becomes 0.01. A value above
    // zero sets the bit of the sheet kind and zero clears it. Slider and spin box follow each
    // other, which is tested once from either side.
    ui().sl_reflectivity->setValue(1);
    EXPECT_DOUBLE_EQ(layout->getMixRefl(), 0.01);
    EXPECT_TRUE(layout->getSheetTypes() & qvdefs::SHEET_REFLECTIVITY);
    EXPECT_EQ(ui().sp_reflectivity->value(), 1);
    ui().sl_reflectivity->setValue(0);
    EXPECT_FALSE(layout->getSheetTypes() & qvdefs::SHEET_REFLECTIVITY);
    ui().sp_shading->setValue(40);
    EXPECT_DOUBLE_EQ(layout->getMixShading(), 0.4);
    EXPECT_TRUE(layout->getSheetTypes() & qvdefs::SHEET_SHADING);
    EXPECT_EQ(ui().sl_shading->value(), 40);
    ui().cb_section_delta->setChecked(true);
    EXPECT_TRUE(layout->getSheetTypes() & qvdefs::SHEET_DELTA);
}

TEST_F(PropLayoutTest, TransparentBackgroundAndImageFormat)
{
    // JPG cannot store transparency, so the two choices exclude each other and the later one wins:
    // a transparent background moves the format back to index 0, and choosing JPG again makes the
    // background opaque.
    ui().cb_imgType->setCurrentIndex(1); // JPG
    ASSERT_EQ(layout->getImgExt(), 1);
    ui().cb_backcolor->setCurrentIndex(2); // "White-Transparent"
    EXPECT_EQ(layout->getImgExt(), 0);
    EXPECT_EQ(ui().cb_imgType->currentIndex(), 0);
    EXPECT_EQ(layout->getBackground(), QColor(255, 255, 255, 0));
    // The PDF page background is not touched.
    EXPECT_EQ(layout->ElementPDFAdapter::getBackground(), QColor(255, 255, 255, 255));
    ui().cb_imgType->setCurrentIndex(1);
    EXPECT_EQ(layout->getBackground(), QColor(255, 255, 255, 255));
    EXPECT_EQ(ui().cb_backcolor->currentIndex(), 0);
}

TEST_F(PropLayoutTest, LayoutFileTakesTheSuffixAndNamesTheSheet)
{
    struct Case {
        const char *typed;
        const char *stored;
        const char *name;
    };
    // The suffix test is case-sensitive: "a.KVO" does not count as having one and becomes
    // "a.KVO.kvo". The sheet's name is the file name without the last suffix, hence "a.KVO" there.
    const Case cases[] = {{"a", "a.kvo", "a"}, {"a.KVO", "a.KVO.kvo", "a.KVO"}, {"b.kvo", "b.kvo", "b"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Set anew for each case, so that the 0 expected below must come from choosing the file.
        layout->setProcessStatus(ElementProcessable::JOB_FAILED);
        answerFiles(dir + "/" + c.typed);
        emit ui().pb_file->pressed();
        EXPECT_EQ(layout->getOutputFile(), dir + "/" + c.stored);
        EXPECT_EQ(layout->getName(), c.name);
        EXPECT_EQ(layout->getProcessStatus(), 0);
        EXPECT_EQ(ui().le_file->text(), dir + "/" + c.stored);
    }
    // A name Latin-1 cannot hold is refused with message 207.
    const QString before = layout->getOutputFile();
    answerFiles(dir + QString::fromUtf8("/\xd0\xbf\xd0\xbb\xd0\xb0\xd0\xbd"));
    emit ui().pb_file->pressed();
    EXPECT_EQ(layout->getOutputFile(), before);
    // The list has been filling since the first case, so a size of 1 also means that the three
    // accepted names raised no message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains("only supports ASCII characters"));
    // A cancelled dialog stores nothing.
    answerFiles(QString());
    emit ui().pb_file->pressed();
    EXPECT_EQ(layout->getOutputFile(), before);

    // The PDF path has its own button and field, and its suffix is added in the same way.
    answerFiles(dir + "/report");
    emit ui().pb_file_pdf->pressed();
    EXPECT_EQ(layout->getPdfFilePath(), dir + "/report.pdf");
    EXPECT_EQ(ui().le_file_pdf->text(), dir + "/report.pdf");
}

TEST_F(PropLayoutTest, CancelledLogoDialogClearsTheLogo)
{
    // Cancelling means something different here than for the layout file: there the old path
    // stays, here the logo is removed from the sheet and the field.
    layout->setLogo(QStringLiteral("/tmp/logo.png"));
    show(layout);
    EXPECT_EQ(ui().le_logo->text(), "/tmp/logo.png");
    answerFiles(QString());
    emit ui().pb_logo->pressed();
    EXPECT_TRUE(layout->getLogo().isEmpty());
    EXPECT_TRUE(ui().le_logo->text().isEmpty());
}

// The exports list has no KMZ entry, so no tick may rewrite switch 3.
TEST_F(PropLayoutTest, ExportTicksKeepTheKmzSwitch)
{
    EXPECT_FALSE(ui().lw_fileselection->getTypes().contains(3));
    for (const auto &sheet : {layout, section}) {
        // Both states are tried, since a tick that forced switch 3 to one fixed value would go
        // unnoticed if that value were already set.
        for (bool kmz : {true, false}) {
            sheet->setExportType(3, kmz);
            show(sheet);
            for (int id : PropLayout::offeredExports()) {
                SCOPED_TRACE(id);
                const bool was = sheet->isExportType(id);
                // The row is found through the position of the id in the type list. An id that is
                // not offered gives index -1, for which item() returns null.
                QListWidgetItem *row = ui().lw_fileselection->item(ui().lw_fileselection->getTypes().indexOf(id));
                ASSERT_NE(row, nullptr);
                EXPECT_TRUE(row->flags() & Qt::ItemIsEnabled);
                // The tick is not taken back afterwards, so the old state is read from the sheet
                // on each pass and the check expects its opposite.
                row->setCheckState(was ? Qt::Unchecked : Qt::Checked);
                EXPECT_EQ(sheet->isExportType(id), !was);
                EXPECT_EQ(sheet->isExportType(3), kmz);
            }
        }
    }
}

TEST_F(PropLayoutTest, ProjectionUnitAndPdfFields)
{
    ui().cb_dxfunit->setCurrentIndex(6);
    EXPECT_EQ(layout->getCadUnit(), 6);
    ui().cb_projection->setCurrentIndex(3);
    EXPECT_EQ(layout->getForceProjection(), 3);
    ui().cb_section_PDF->setChecked(true);
    EXPECT_TRUE(layout->isExportType(7));
    ui().cb_grid->setChecked(true);
    EXPECT_TRUE(layout->isGrid());
    // The start value of the scale bar is not assumed. Box and sheet are compared first, then the
    // box is toggled and they are compared again; the grid must survive that toggle.
    EXPECT_EQ(layout->isScaler(), ui().cb_scaler->isChecked());
    ui().cb_scaler->setChecked(!ui().cb_scaler->isChecked());
    EXPECT_EQ(layout->isScaler(), ui().cb_scaler->isChecked());
    EXPECT_TRUE(layout->isGrid());
    ui().le_pname->setText(QStringLiteral("Hall"));
    // setText() does not emit editingFinished, and the title is stored on that signal.
    emit ui().le_pname->editingFinished();
    EXPECT_EQ(layout->getTitle(), "Hall");
    ui().cb_pdfbackcolor->setCurrentIndex(1);
    // The sheet has two background colours. The qualified call picks the one for the PDF page
    // instead of the one for the image.
    EXPECT_EQ(layout->ElementPDFAdapter::getBackground(), QColor(0, 0, 0, 255));

    // The comment is written when its box loses the focus.
    ui().pte_comments->setPlainText(QStringLiteral("north wall"));
    EXPECT_TRUE(layout->getComment().isEmpty());
    QFocusEvent out(QEvent::FocusOut);
    // The event is sent directly, so the test does not need a window that really holds the
    // keyboard focus.
    QApplication::sendEvent(ui().pte_comments, &out);
    EXPECT_EQ(layout->getComment(), "north wall");
}

TEST_F(PropLayoutTest, DoneJobsAreReadOnly)
{
    layout->setProcessStatus(ElementProcessable::JOB_DONE);
    show(layout);
    // Disabling a panel disables all widgets inside it, so checking the six containers is enough.
    for (QWidget *w : {ui().w_module, ui().w_process, ui().w_process_delta, ui().w_process_pdf, ui().w_cad,
                       ui().w_file}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    layout->setProcessStatus(0);
    show(layout);
    EXPECT_TRUE(ui().w_module->isEnabled());
}

TEST_F(PropLayoutTest, RadiusNeedsRectLinearScans)
{
    // Without a scan container the radius cannot be chosen.
    layout->setZRDx(nullptr);
    show(layout);
    EXPECT_FALSE(ui().cb_radius->isEnabled());

    // Builds a container with two scans, A and B, in a folder named after the data type. Apart
    // from that folder the two containers differ just in the datatype attribute, so the state of
    // the radius box must follow from it.
    const auto containerOf = [this](const QByteArray &datatype) {
        const QString folder = dir + "/" + datatype;
        QByteArray scans;
        for (const QByteArray &name : {QByteArray("A"), QByteArray("B")}) {
            writeFile(folder + "/" + name + ".zrd", "ZRD " + name);
            scans += "<Scan id=\"" + QByteArray::number(name == "A" ? 1 : 2) + "\" datatype=\"" + datatype
                     + "\"><FilePath type=\"zrd\">" + name + ".zrd</FilePath><Name>" + name + "</Name></Scan>";
        }
        writeFile(folder + "/Site.zrdx", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n"
                                         "<ZRDX version=\"1.0\">\n<Scans>" + scans + "</Scans>\n</ZRDX>\n");
        return std::make_shared<zrd::ZRDx>(folder + "/Site.zrdx");
    };
    layout->setZRDx(containerOf("cube"));
    show(layout);
    EXPECT_FALSE(ui().cb_radius->isEnabled());
    layout->setZRDx(containerOf("rectlinear"));
    show(layout);
    EXPECT_TRUE(ui().cb_radius->isEnabled());
    ui().cb_radius->setCurrentIndex(9);
    EXPECT_EQ(layout->getRangeMax(), 100.0);
}

// A stop drag changes the element's ramp; the configuration file is written
// only when the presets change.
TEST_F(PropLayoutTest, RampDragsReachTheElementAndPresetsTheConfiguration)
{
    auto config = ConfigFileHandler::getInstance();
    // Saving first makes sure that there is a file to remove. After the removal, the mere
    // existence of the file shows that something has written the configuration.
    ASSERT_TRUE(config->save());
    const QString configFile = config->getFilePath();
    ASSERT_TRUE(QFile::remove(configFile));

    // The drag needs actual positions, so the dock is shown, the panel expanded and the events
    // processed before the slider geometry is read.
    dock->resize(450, 900);
    dock->show();
    ui().t_process_delta->setExpanded(true);
    QApplication::processEvents();
    QColorRampEditor *editor = ui().cr_map;
    QSlidersWidget *strip = editor->getSlidersWidget();
    // With at least three sliders, index 1 is neither the first nor the last one.
    ASSERT_GE(editor->getSliders().size(), 3);
    const QString before = layout->getColorRamp();
    const QPoint from = editor->getSliders()[1]->geometry().center() + QPoint(0, 3);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint to(from.x() + 20, from.y());
    // In a Qt move event button() is NoButton and the held button is given in buttons(). Without
    // LeftButton there the strip would see a plain hover and no drag.
    QMouseEvent move(QEvent::MouseMove, to, strip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NE(layout->getColorRamp(), before);
    EXPECT_EQ(layout->getColorRamp(), editor->getRamp().toStyleSheet());
    // The drag has changed the sheet, but the file removed above must still be absent.
    EXPECT_FALSE(QFile::exists(configFile));

    editor->addPresetColorRamps({editor->getRamp().toStyleSheet(QStringLiteral("Mine"))});
    EXPECT_TRUE(QFile::exists(configFile));
    EXPECT_EQ(config->getQStringList(QStringLiteral("ColorRamps"), {}).size(), 1);
}

// GoogleTest skips tests with the DISABLED_ prefix unless told to run them. This one is for
// producing pictures of the page, the ramp popup and the section view.
TEST_F(PropLayoutTest, DISABLED_Screenshot)
{
    ui().t_process->setExpanded(true);
    ui().t_process_delta->setExpanded(true);
    dock->resize(440, 1300);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropLayout"));
    emit ui().pb_colormapedit->pressed();
    QApplication::processEvents();
    ASSERT_TRUE(ui().cr_map->getPopup()->isVisible());
    widgettest::saveScreenshot(*ui().cr_map->getPopup(), QStringLiteral("PropLayoutRampPopup"));
    // The popup is closed before the page switches to the section, so that it does not stay open
    // over the last picture.
    ui().cr_map->getPopup()->hide();
    show(section);
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropLayoutSection"));
}

} // namespace

} // namespace kvt_pages_PropLayoutTest
