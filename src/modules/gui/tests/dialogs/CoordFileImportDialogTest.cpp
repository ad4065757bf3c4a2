/*
 * Drives the coordinate import dialog as a user would: a text file or drawing is read into the row
 * model, separators and column roles are chosen in widgets, and the import turns the rows into
 * points, names and normals. Modal windows would stop a test, so an answerer installed beforehand
 * replies to them, sometimes nested when the import dialog opens a file chooser. Reading has to
 * come before importing, because the import works on the table as it stands. Later tests run the
 * same dialog from a project and from the transform calculator, and numbers are compared with
 * numpy and GNU units where these are installed.
 */
#include "dialogs/CoordFileImportDialog.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "dialogs/CoordRowModel.h"
#include "elements/ElementFeature.h"
#include "elements/ElementRegistration.h"
#include "export/KvoExport.h"
#include "messages/ModalAnswer.h"
#include "registration/TransformCalculator.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"
#include "LogCapture.h"
#include "PythonWith.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest/QTest>

#include <cmath>

namespace kvt_dialogs_CoordFileImportDialogTest {

inline namespace local {

using Rows = QList<QStringList>;

// Gives a test its own folder, metres as display unit and a list of the message texts seen. The
// configuration and the answerer are shared by the whole process, so they are set or cleared
// around each test.
class CoordFileImportDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept absolute because tests compare it as text with the folders the dialog and the file
        // chooser report.
        dir = QDir(kvtest::makeTempDir(QStringLiteral("coordimport"))).absolutePath();
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter"));
    }
    // Answerers hold pointers and references to the fixture and to locals of the test body, so
    // none may outlive the test.
    void TearDown() override { ModalAnswer::setAnswerer({}); }

    // The bytes go out untranslated, so CR LF and a byte order mark arrive as given. The file is
    // closed when the function returns, which makes it complete before a reader opens it. A second
    // call with the same name overwrites the first file.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = dir + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Every message box is accepted and its text kept; other modal windows
    // go to the handler given.
    void answerMessages(std::function<void(QDialog &)> other = {})
    {
        // The handler is copied into the lambda because it runs long after this function has
        // returned. A new call replaces the answerer set before.
        ModalAnswer::setAnswerer([this, other](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                messages << box->text();
                box->accept();
            } else if (other) {
                other(d);
            } else {
                // A window the test did not provide for is rejected, so the test goes on to its
                // checks and does not wait for a user.
                d.reject();
            }
        });
    }

    // Collects the cell texts by data row. Data rows leave out the chooser row, so data row 0 here
    // is table row 1 in calls of index() and setData().
    static Rows rows(const CoordFileImportDialog &dialog)
    {
        Rows out;
        const CoordRowModel *model = dialog.rowModel();
        for (int r = 0; r < model->dataRowCount(); ++r) {
            QStringList fields;
            for (int c = 0; c < model->fieldCount(); ++c) {
                fields << model->field(r, c);
            }
            out << fields;
        }
        return out;
    }

    static QStringList roles(const CoordFileImportDialog &dialog)
    {
        QStringList out;
        QTableView *table = dialog.form().tw_columnOrder;
        for (int c = 0; c < dialog.rowModel()->columnCount(); ++c) {
            auto *chooser = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, c)));
            out << (chooser ? chooser->currentText() : QStringLiteral("<none>"));
        }
        return out;
    }

    // Choosers exist once a file has been read with at least one row, so call this after reading.
    // An assertion here leaves this helper and not the calling test. A text that is not in the
    // list makes findText return -1, which leaves the chooser without a selection.
    static void setRole(CoordFileImportDialog &dialog, int column, const QString &role)
    {
        QTableView *table = dialog.form().tw_columnOrder;
        auto *chooser = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, column)));
        ASSERT_TRUE(chooser);
        chooser->setCurrentIndex(chooser->findText(role));
    }

    // Presses Browse and picks the file in the file chooser.
    void browse(CoordFileImportDialog &dialog, const QString &path)
    {
        // The answerer must be in place before the click: the click returns after the chooser has
        // been closed and the file has been read.
        answerMessages([this, path](QDialog &d) {
            auto *files = qobject_cast<QFileDialog *>(&d);
            ASSERT_TRUE(files);
            chooserFolder = files->directory().absolutePath();
            chooserFilters = files->nameFilters();
            chooserCaption = files->windowTitle();
            files->selectFile(path);
            // QFileDialog::accept is protected, so it is called by name through the meta-object
            // system.
            QMetaObject::invokeMethod(files, "accept");
        });
        QTest::mouseClick(dialog.form().pb_file, Qt::LeftButton);
        // Back to the plain answerer, or a later message box would be taken for a file chooser and
        // fail the assertion above.
        answerMessages();
    }

    static QByteArray times(const QByteArray &line, int n)
    {
        QByteArray out;
        for (int i = 0; i < n; ++i) {
            out += line;
        }
        return out;
    }

    QString dir;
    // Texts pile up over the whole test; loops that count the messages of a single case clear the
    // list first.
    QStringList messages;
    QString chooserFolder;
    QStringList chooserFilters;
    QString chooserCaption;
};

// Lists the elements in order for comparison with EXPECT_EQ. Indexing with one number needs a
// matrix of a single row or column; a 4x1 point gives x, y, z, 1 and a normal ends in 0.
QList<double> values(const cv::Mat_<double> &m)
{
    QList<double> out;
    for (int i = 0; i < static_cast<int>(m.total()); ++i) {
        out << m(i);
    }
    return out;
}

} // namespace

// Separator detection and splitting: what autodetect chooses and the fields
// each line gives.
TEST_F(CoordFileImportDialogTest, DetectsSeparatorsAndSplitsLines)
{
    const Rows three15 = {{"1.5", "2.5", "3.5"}};
    struct Case {
        const char *what;
        QByteArray content;
        int separator; // detected chooser index; 0 undecided
        int decimal;
        Rows first;    // the first rows read
        int rowCount;
    };
    // The number of lines matters as well as their content: ten lines of "1,5;2,5;3,5" are split
    // at semicolons with a decimal comma, while one such line alone is split at commas into 1,
    // 5;2, 5;3 and 5. The first line accepted fixes the field count, so "4 5 6" after "P1 1 2 3"
    // is dropped and three lines give two rows. A # starts a comment only when nothing but blanks
    // stands before it.
    const Case cases[] = {
        {"blanks and dots", times("1.5 2.5 3.5\n", 10), CoordRowModel::SEP_WHITESPACE, 0, three15, 10},
        {"decimal commas between semicolons", times("1,5;2,5;3,5\n", 10), CoordRowModel::SEP_SEMICOLON, 1, three15,
         10},
        {"the same line alone", "1,5;2,5;3,5\n", CoordRowModel::SEP_COMMA, 0, {{"1", "5;2", "5;3", "5"}}, 1},
        {"semicolons only", times("1;2;3\n", 3), CoordRowModel::SEP_SEMICOLON, 0, {{"1", "2", "3"}}, 3},
        {"commas only", times("1,2,3\n", 3), CoordRowModel::SEP_COMMA, 0, {{"1", "2", "3"}}, 3},
        {"tabs", times("1\t2\t3\n", 2), CoordRowModel::SEP_WHITESPACE, 0, {{"1", "2", "3"}}, 2},
        {"two dots: undecided", "1.5 2 3.5\n", 0, 0, {}, 0},
        {"ten comment lines first", times("  # x,y;z.\n", 10) + "1 2 3\n", CoordRowModel::SEP_WHITESPACE, 0,
         {{"1", "2", "3"}}, 1},
        {"# after text is no comment", "# head, 1.0\n1 2 3 #a\n   #skip\n4 5 6 #b\n", CoordRowModel::SEP_WHITESPACE, 0,
         {{"1", "2", "3", "#a"}, {"4", "5", "6", "#b"}}, 2},
        {"empty fields dropped", "1,,2,3\n1, 2, 3\n", CoordRowModel::SEP_COMMA, 0, {{"1", "2", "3"}, {"1", "2", "3"}},
         2},
        {"comma and blank with dots, one line", "1.5, 2.5, 3.5\n", CoordRowModel::SEP_COMMA, 0, three15, 1},
        {"comma and blank with dots, ten lines", times("1.5, 2.5, 3.5\n", 10), CoordRowModel::SEP_COMMA, 0, three15,
         10},
        {"comma and blank, integers", times("1, 2, 3\n", 10), CoordRowModel::SEP_COMMA, 0, {{"1", "2", "3"}}, 10},
        {"4 fields, then 3", "P1 1 2 3\n4 5 6\nP2 7 8 9\n", CoordRowModel::SEP_WHITESPACE, 0,
         {{"P1", "1", "2", "3"}, {"P2", "7", "8", "9"}}, 2},
        {"CR LF and a byte order mark", "\xEF\xBB\xBFP\xC3\xBC 1 2 3\r\nQ 4 5 6", CoordRowModel::SEP_WHITESPACE, 0,
         {{QString::fromUtf8("P\xC3\xBC"), "1", "2", "3"}, {"Q", "4", "5", "6"}}, 2},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answerMessages();
        CoordFileImportDialog dialog;
        // The running number gives each case a file of its own.
        const QString path = write(QStringLiteral("c%1.txt").arg(n++), c.content);
        EXPECT_EQ(dialog.readFile2GUI(path), c.rowCount);
        EXPECT_EQ(dialog.form().cb_colSeperator->currentIndex(), c.separator);
        EXPECT_EQ(dialog.form().cb_decSeperator->currentIndex(), c.decimal);
        const Rows read = rows(dialog);
        ASSERT_EQ(read.size(), c.rowCount);
        // For repeated lines the table lists just the leading row, so the comparison is cut to
        // that length; the row count covers the rest.
        EXPECT_EQ(read.mid(0, c.first.size()), c.first);
        // Without rows the model gives up the chooser row and the columns too, so both counts are
        // 0 and not 1 and some width.
        if (c.rowCount == 0) {
            EXPECT_EQ(dialog.form().l_feedback->text(),
                      QStringLiteral("Parsing the file was not possible, please use another separator."));
            EXPECT_EQ(dialog.rowModel()->rowCount(), 0);
            EXPECT_EQ(dialog.rowModel()->columnCount(), 0);
        } else {
            EXPECT_EQ(dialog.form().l_feedback->text(),
                      QStringLiteral("Unit and shift will be applied when clicking on Import."));
            // Table row 0 holds the choosers, the header counts the rows.
            EXPECT_EQ(dialog.rowModel()->headerData(0, Qt::Vertical).toString(), QStringLiteral("Row"));
            EXPECT_EQ(dialog.rowModel()->headerData(c.rowCount, Qt::Vertical).toString(),
                      QString::number(c.rowCount));
        }
        EXPECT_TRUE(messages.isEmpty());
        // Reading leaves the folder of the file in the configuration under this key.
        EXPECT_EQ(ConfigFileHandler::getInstance()->getQString(QStringLiteral("ScanSourcePath"), QString()), dir);
    }
}

// Default roles by field count; a separator picked by hand reads again.
TEST_F(CoordFileImportDialogTest, DefaultRolesAndManualSeparator)
{
    struct Case {
        QByteArray line;
        QStringList roles;
    };
    // Three fields are taken as bare coordinates; from four on the first is the name and the
    // coordinates move one column to the right. Roles are handed out in order, so five fields give
    // a lone X normal, and fields after the seventh get an empty role.
    const Case cases[] = {
        {"1 2 3\n", {"X-coordinates", "Y-coordinates", "Z-coordinates"}},
        {"a 1 2 3\n", {"Name", "X-coordinates", "Y-coordinates", "Z-coordinates"}},
        {"a 1 2 3 4\n", {"Name", "X-coordinates", "Y-coordinates", "Z-coordinates", "X-normals"}},
        {"a 1 2 3 4 5 6 7 8\n",
         {"Name", "X-coordinates", "Y-coordinates", "Z-coordinates", "X-normals", "Y-normals", "Z-normals", "", ""}},
    };
    for (const Case &c : cases) {
        CoordFileImportDialog dialog;
        ASSERT_EQ(dialog.readFile2GUI(write(QStringLiteral("r.txt"), c.line)), 1);
        EXPECT_EQ(roles(dialog), c.roles);
    }

    // "1.5 2 3.5" is undecided: Import stays off. The user picks
    // Whitespace, the file is read again and Import is switched on.
    CoordFileImportDialog dialog;
    // Going through the Browse button also covers the path field and the state of Import, which
    // are checked next.
    browse(dialog, write(QStringLiteral("u.txt"), "1.5 2 3.5\n"));
    EXPECT_EQ(dialog.form().le_fpath->text(), dir + QStringLiteral("/u.txt"));
    EXPECT_FALSE(dialog.form().pb_import->isEnabled());
    EXPECT_EQ(dialog.form().cb_colSeperator->currentIndex(), 0);
    // Changing the index fires the combo box's signal at once, so the file has been read again
    // when this call returns.
    dialog.form().cb_colSeperator->setCurrentIndex(CoordRowModel::SEP_WHITESPACE);
    EXPECT_TRUE(dialog.form().pb_import->isEnabled());
    EXPECT_EQ(rows(dialog), (Rows{{"1.5", "2", "3.5"}}));
    // Decimal comma by hand: "1.5" stays, nothing else has a comma.
    dialog.form().cb_decSeperator->setCurrentIndex(CoordRowModel::DEC_COMMA);
    EXPECT_EQ(rows(dialog), (Rows{{"1.5", "2", "3.5"}}));
}

// The row limit: message 384 once when lines are left, the rows read so far
// stay; a file of exactly the limit reads whole without a message.
TEST_F(CoordFileImportDialogTest, RowLimit)
{
    struct Case {
        int lines;
        QByteArray tail;
        int rows;
        QStringList messages;
    };
    const QString reached = QStringLiteral("Maximum of 500 points reached!<br>More points will not be imported.");
    const Case cases[] = {
        {600, "", 500, {reached}},
        {500, "", 500, {}},
        {500, "# a last comment\n", 500, {reached}},
        {499, "1 2\n", 499, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        messages.clear();
        answerMessages();
        QByteArray content;
        for (int i = 0; i < c.lines; ++i) {
            // The first field is the line's own number, so the last row kept can be recognised:
            // with 600 lines and a limit of 500 it reads 499.
            content += QByteArray::number(i) + " 2.5 3.5\n";
        }
        content += c.tail;
        CoordFileImportDialog dialog;
        // The limit works while reading, so it has to be set before the file is read.
        dialog.setMaxPointCount(500);
        EXPECT_EQ(dialog.readFile2GUI(write(QStringLiteral("limit.xyz"), content)), c.rows);
        // One more than the data rows, for the row of choosers.
        EXPECT_EQ(dialog.rowModel()->rowCount(), c.rows + 1);
        EXPECT_EQ(dialog.rowModel()->field(c.rows - 1, 0), QString::number(c.rows - 1));
        // Must stop the test on a mismatch, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(messages.size(), c.messages.size());
        for (int i = 0; i < messages.size(); ++i) {
            EXPECT_TRUE(messages[i].contains(c.messages[i])) << messages[i].toStdString();
        }
    }
}

// The numbers of the import equal numpy.loadtxt's reading of the same file
// with the same delimiter, bit for bit.
TEST_F(CoordFileImportDialogTest, NumbersEqualNumpyLoadtxt)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    // numpy is an optional tool of the machine, so its absence skips the test and does not fail
    // it.
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3 with numpy missing (package python3-numpy)";
    }
    // The delimiter is pasted into the script as Python source. A character therefore brings its
    // own quotes, as in "';'", while None stands bare.
    struct Case {
        const char *name;
        QByteArray content;
        const char *delimiter; // numpy's; "None" for white space
        bool decimalComma;
    };
    // The values sit at the edges of double: the smallest subnormal, the largest finite number,
    // the smallest normal one, and 0.30000000000000004, which needs 17 digits. The semicolon file
    // has 2 + 8 = 10 lines because a single line with decimal commas would be detected as comma
    // separated.
    const Case cases[] = {
        {"ws.xyz",
         "0.1 0.2 0.3\n-1e-7 123456789.123456789 4.9406564584124654e-324\n"
         "1.7976931348623157e308 -0.0 2.2250738585072014e-308\n0.30000000000000004 1E3 .5\n",
         "None", false},
        {"semi.txt", "1,5;2,5;3,5\n0,1;-0,2;7\n" + times("4,25;5,125;6,0625\n", 8), "';'", true},
        {"comma.cor", "1.5, 2.5, 3.5\n10.001,20.002,  30.003\n", "','", false},
        {"tabs.txt", "1\t2\t3\n-4\t5e2\t6000000000000001e-15\n", "None", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.content);
        answerMessages();
        CoordFileImportDialog dialog;
        // Reading fills the table that importFile then converts, so the order of these two calls
        // is fixed.
        ASSERT_GT(dialog.readFile2GUI(path), 0);
        ASSERT_GT(dialog.importFile(path), 0);
        EXPECT_TRUE(messages.isEmpty());

        // The path comes in through standard input, so it needs no quoting in the script. repr
        // prints a float with enough digits to get the same double back, so the text between the
        // two programs loses nothing. Both placeholders are filled by one arg() call, which does
        // not search the inserted text for further markers.
        const QString script =
            QStringLiteral("import sys, numpy\n"
                           "conv = (lambda s: float(s.replace(',', '.'))) if %1 else float\n"
                           "a = numpy.loadtxt(sys.stdin.read().strip(), delimiter=%2, ndmin=2, encoding='utf-8',\n"
                           "                  converters=conv)\n"
                           "for row in a:\n"
                           "    print(' '.join(repr(float(v)) for v in row))\n")
                .arg(c.decimalComma ? QStringLiteral("True") : QStringLiteral("False"),
                     QString::fromLatin1(c.delimiter));
        QStringList lines;
        // A failed assertion inside the helper returns only from the helper; this wrapper ends the
        // test as well, before lines is used.
        ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, path.toUtf8(), lines));
        const QList<cv::Mat_<double>> points = dialog.getPoints();
        // Equal counts are needed before lines[r] is indexed by the rows of the dialog.
        ASSERT_EQ(points.size(), lines.size());
        for (int r = 0; r < points.size(); ++r) {
            const QStringList expected = lines[r].split(QLatin1Char(' '));
            ASSERT_EQ(expected.size(), 3);
            for (int k = 0; k < 3; ++k) {
                const double theirs = expected[k].toDouble();
                // Equal values; the sign of a zero is lost to the shift (+0).
                EXPECT_EQ(theirs, points[r](k))
                    << "row " << r << " axis " << k << ": " << expected[k].toStdString() << " vs "
                    << QString::number(points[r](k), 'g', 17).toStdString();
            }
            // Points are homogeneous, so the fourth component is 1.
            EXPECT_EQ(points[r](3), 1.0);
        }
    }
}

// The import step: axis order, unit, shift, normals, names and the
// messages of the roles.
TEST_F(CoordFileImportDialogTest, ImportStep)
{
    // Left-handed, millimetres, shift (10, 20, 0) m.
    {
        CoordFileImportDialog dialog;
        const QString path = write(QStringLiteral("lh.xyz"), "1000 2000 3\n");
        ASSERT_EQ(dialog.readFile2GUI(path), 1);
        dialog.form().cb_importunit->setCurrentIndex(qvdefs::UNIT_MILLIMETER);
        dialog.form().sp_shiftX->setValue(10.0);
        dialog.form().sp_shiftY->setValue(20.0);
        // The left-handed order swaps the first two axes before the shift is added: x = 2000 mm =
        // 2 m + 10 = 12, y = 1000 mm = 1 m + 20 = 21, z = 0.003. Shifting before the swap would
        // give 22 and 11.
        ASSERT_EQ(dialog.importFile(path, qvdefs::COORDSYSTEM_LEFTHAND), 1);
        EXPECT_EQ(values(dialog.getPoints().at(0)), (QList<double>{12.0, 21.0, 0.003, 1.0}));
        // Names keep the length of the point list even without a Name column; the entry is just
        // empty.
        EXPECT_EQ(dialog.getNames(), QStringList{QString()});
        EXPECT_TRUE(dialog.getNormals().isEmpty());
    }
    // The shift is typed in the display unit and applied in metres.
    {
        // Changed before the dialog is built, so its shift fields come up in millimetres. The
        // import unit is a separate choice and stays at metres here.
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Millimeter"));
        CoordFileImportDialog dialog;
        const QString path = write(QStringLiteral("mm.xyz"), "1 2 3\n");
        ASSERT_EQ(dialog.readFile2GUI(path), 1);
        // The qualified call uses the base class's setter, so 250 is the number shown in the
        // field, as if typed. It means 250 mm, and z becomes 3 + 0.25 = 3.25 m.
        dialog.form().sp_shiftZ->QDoubleSpinBox::setValue(250.0);
        ASSERT_EQ(dialog.importFile(path), 1);
        EXPECT_EQ(values(dialog.getPoints().at(0)), (QList<double>{1.0, 2.0, 3.25, 1.0}));
        // The blocks below expect metres again, and SetUp does not run between blocks of one test.
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter"));
    }
    // Normals: unit length, axis order applied, neither scaled nor shifted;
    // a zero normal has no direction and drops the normals of the file.
    {
        CoordFileImportDialog dialog;
        // Seven fields get the roles name, coordinates and all three normal components by default,
        // so no role has to be chosen.
        const QString path = write(QStringLiteral("n.txt"), "a 1 2 3 0 0 2\nb 4 5 6 3 4 0\n");
        ASSERT_EQ(dialog.readFile2GUI(path), 2);
        dialog.form().cb_importunit->setCurrentIndex(qvdefs::UNIT_CENTIMETER);
        dialog.form().sp_shiftX->setValue(1.0);
        ASSERT_EQ(dialog.importFile(path, qvdefs::COORDSYSTEM_LEFTHAND), 2);
        ASSERT_EQ(dialog.getNormals().size(), 2);
        EXPECT_EQ(values(dialog.getNormals().at(0)), (QList<double>{0.0, 0.0, 1.0, 0.0}));
        // (3, 4, 0) is swapped to (4, 3, 0) and divided by its length 5. The last component is 0
        // because a normal is a direction, which a shift must not move.
        EXPECT_EQ(values(dialog.getNormals().at(1)), (QList<double>{0.8, 0.6, 0.0, 0.0}));
        // The centimetres 4, 5, 6 become 0.05, 0.04, 0.06 after the swap, and the shift of 1 m
        // goes to the new x.
        EXPECT_EQ(values(dialog.getPoints().at(1)), (QList<double>{1.05, 0.04, 0.06, 1.0}));
        EXPECT_EQ(dialog.getNames(), (QStringList{"a", "b"}));

        kvtest::LogCapture log;
        // Table row 2 is the second point, and columns 4 and 5 hold its X and Y normals. With the
        // Z normal already 0 the vector has no length left. One such row costs the normals of both
        // points, while the points themselves are still imported.
        dialog.rowModel()->setData(dialog.rowModel()->index(2, 4), QStringLiteral("0"));
        dialog.rowModel()->setData(dialog.rowModel()->index(2, 5), QStringLiteral("0.0"));
        ASSERT_EQ(dialog.importFile(path), 2);
        EXPECT_TRUE(dialog.getNormals().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Needed to clear normals")));

        // Only two normal roles: no normals, no message.
        answerMessages();
        // Column 6 carried the Z normals; without it the normal roles are incomplete, which is
        // accepted silently, unlike a missing coordinate axis.
        setRole(dialog, 6, QString());
        ASSERT_EQ(dialog.importFile(path), 2);
        EXPECT_TRUE(dialog.getNormals().isEmpty());
        EXPECT_TRUE(messages.isEmpty());
    }
    // Edited cells count as they stand; names are trimmed; without a Name
    // column every name is empty.
    {
        CoordFileImportDialog dialog;
        const QString path = write(QStringLiteral("names.txt"), "p 1 2 3\nq 4 5 6\n");
        ASSERT_EQ(dialog.readFile2GUI(path), 2);
        // Row 1 of the table is the first data row, below the choosers. The blanks around the name
        // and around 6.5 further down must not reach the result.
        dialog.rowModel()->setData(dialog.rowModel()->index(1, 0), QStringLiteral("  Pillar 7 "));
        dialog.rowModel()->setData(dialog.rowModel()->index(2, 3), QStringLiteral(" 6.5 "));
        ASSERT_EQ(dialog.importFile(path), 2);
        EXPECT_EQ(dialog.getNames(), (QStringList{"Pillar 7", "q"}));
        EXPECT_EQ(dialog.getPoints().at(1)(2), 6.5);
        setRole(dialog, 0, QString());
        ASSERT_EQ(dialog.importFile(path), 2);
        EXPECT_EQ(dialog.getNames(), (QStringList{QString(), QString()}));
    }
}

// Every import unit against GNU units' conversion of the same value.
TEST_F(CoordFileImportDialogTest, ImportUnitsAgreeWithGnuUnits)
{
    const QString units = QStandardPaths::findExecutable(QStringLiteral("units"));
    if (units.isEmpty()) {
        GTEST_SKIP() << "GNU units missing (package units)";
    }
    // The position in this array is also the index in the unit chooser, so both must keep the same
    // order.
    const char *names[] = {"m", "cm", "mm", "inch", "ft", "yard", "surveyfoot"};
    CoordFileImportDialog dialog;
    const QString path = write(QStringLiteral("u.xyz"), "3937 0 0\n");
    ASSERT_EQ(dialog.readFile2GUI(path), 1);
    // The table is read once and imported again for each unit. This works because an import leaves
    // the cells as they were read.
    for (int unit = 0; unit < 7; ++unit) {
        SCOPED_TRACE(names[unit]);
        QProcess p;
        // Terse output prints the bare number without the surrounding text, so it can be converted
        // directly; 17 digits are enough to fix a double.
        p.start(units, {QStringLiteral("--digits"), QStringLiteral("17"), QStringLiteral("-t"),
                        QStringLiteral("3937 ") + QLatin1String(names[unit]), QStringLiteral("m")});
        ASSERT_TRUE(p.waitForFinished(20000));
        bool ok = false;
        const double expected = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble(&ok);
        ASSERT_TRUE(ok);
        dialog.form().cb_importunit->setCurrentIndex(unit);
        ASSERT_EQ(dialog.importFile(path), 1);
        // The tolerance grows with the value, as the same 3937 is about 100 m in inches but 3937 m
        // in metres.
        EXPECT_NEAR(dialog.getPoints().at(0)(0), expected, 1e-12 * expected);
    }
    dialog.form().cb_importunit->setCurrentIndex(qvdefs::UNIT_USFEET);
    ASSERT_EQ(dialog.importFile(path), 1);
    // By definition a US survey foot is 1200/3937 m, so 3937 of them are exactly 1200 m; this
    // check needs no outside program's figure.
    EXPECT_NEAR(dialog.getPoints().at(0)(0), 1200.0, 1e-9);
}

// Messages 385, 386 and 387; after 386 and 387 the dialog stays open with
// its table, after 385 the readable rows are imported.
TEST_F(CoordFileImportDialogTest, RoleAndRowMessages)
{
    // Qt would convert "nan" to a number, yet the row has to count as unreadable like "abc". Rows
    // 1 and 3 remain, and the single message names the first bad line, 2.
    const QString path = write(QStringLiteral("m.txt"), "a 1 2 3\nb 4 5 abc\nc 7 8 9\nd 10 11 nan\n");
    struct Case {
        const char *what;
        std::function<void(CoordFileImportDialog &)> roles;
        int points;
        QString message;
    };
    // Column 0 starts as Name and column 1 as X, so giving column 0 the X role makes the axis
    // appear twice. Clearing column 3 takes away the only Z. Both faults stop the import before
    // any row is converted.
    const Case cases[] = {
        {"unreadable Z in rows 2 and 4", [](CoordFileImportDialog &) {}, 2,
         QStringLiteral("Parser was not able to read line 2!<br>This and other not parsable lines will be skipped.")},
        {"X twice", [](CoordFileImportDialog &d) { setRole(d, 0, QStringLiteral("X-coordinates")); }, 0,
         QStringLiteral("Please don't choose the same coordinate axis twice.")},
        {"no Z", [](CoordFileImportDialog &d) { setRole(d, 3, QString()); }, 0,
         QStringLiteral("There is one missing axis (X / Y / Z).<br>All three needs to be set.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        answerMessages();
        CoordFileImportDialog dialog;
        // Shown first, because the check of isVisible below means something only for a dialog that
        // was visible before.
        dialog.show();
        ASSERT_EQ(dialog.readFile2GUI(path), 4);
        // The file was read by a direct call and not through Browse, so the button and the path
        // are set by hand. A disabled button ignores the click, and Import does nothing while the
        // path is empty.
        dialog.form().pb_import->setEnabled(true);
        dialog.form().le_fpath->setText(path);
        // Roles are changed after reading, since the choosers belong to the table that reading
        // builds.
        c.roles(dialog);
        QTest::mouseClick(dialog.form().pb_import, Qt::LeftButton);
        EXPECT_EQ(dialog.getPoints().size(), c.points);
        EXPECT_EQ(dialog.getNames().size(), c.points);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(c.message)) << messages[0].toStdString();
        // Import with points ends the dialog; otherwise it stays with its table.
        EXPECT_EQ(dialog.isVisible(), c.points == 0);
        EXPECT_EQ(dialog.rowModel()->dataRowCount(), 4);
    }
}

// The static call: Browse from the start folder, Import hands back the
// lists; Abort, closing the window, and Import after a cancelled chooser
// give nothing.
TEST_F(CoordFileImportDialogTest, ImportCoordFileRuns)
{
    const QString path = write(QStringLiteral("site.txt"), "P1, 1.5, 2.5, 3.5\nP2, 4, 5, 6\n");
    // Old entries in all three lists show that the call replaces the caller's content and does not
    // append to it. The file has no normals, so that list must come back empty.
    QList<cv::Mat_<double>> points{cv::Mat_<double>::zeros(4, 1)};
    QStringList names{QStringLiteral("old")};
    QList<cv::Mat_<double>> normals{cv::Mat_<double>::zeros(4, 1)};

    // Browse from the folder given, then Import.
    QString seenFolder;
    QStringList seenFilters;
    QString seenCaption;
    QStringList seenRoles;
    int runs = 0;
    // One answerer serves two nested windows. The click on Browse inside the import dialog opens
    // the chooser and enters this lambda again before the click returns, which makes runs end at
    // 2.
    ModalAnswer::setAnswerer([&](QDialog &d) {
        ++runs;
        if (auto *files = qobject_cast<QFileDialog *>(&d)) {
            seenFolder = files->directory().absolutePath();
            seenFilters = files->nameFilters();
            seenCaption = files->windowTitle();
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
            return;
        }
        auto *dialog = qobject_cast<CoordFileImportDialog *>(&d);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->form().pb_import->isEnabled());
        EXPECT_EQ(dialog->getMaxPointCount(), 500);
        QTest::mouseClick(dialog->form().pb_file, Qt::LeftButton);
        EXPECT_TRUE(dialog->form().pb_import->isEnabled());
        EXPECT_TRUE(dialog->form().cb_inputcoordsystem->isEnabled());
        seenRoles = roles(*dialog);
        QTest::mouseClick(dialog->form().pb_import, Qt::LeftButton);
        // A dialog still open would keep importCoordFile waiting, so it is reported as a failure
        // and then rejected to let the call return.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "Import did not end the dialog";
            dialog->reject();
        }
    });
    // A folder as first argument opens the dialog without a file, with the chooser starting there.
    // The result is the number of points handed back.
    EXPECT_EQ(CoordFileImportDialog::importCoordFile(dir, points, names, normals, 500), 2);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seenFolder, dir);
    EXPECT_EQ(seenCaption, QStringLiteral("Open coordinate point file"));
    EXPECT_EQ(seenFilters, (QStringList{"All supported (*.xyz *.txt *.cor *.dwg *.dxf)", "XYZ (*.xyz)",
                                        "TXT (*.txt)", "COR (*.cor)", "DWG (*.dwg)", "DXF (*.dxf)"}));
    EXPECT_EQ(seenRoles, (QStringList{"Name", "X-coordinates", "Y-coordinates", "Z-coordinates"}));
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(values(points[0]), (QList<double>{1.5, 2.5, 3.5, 1.0}));
    // As a type value CV_64F means doubles in one channel, so this also rules out several channels
    // per element.
    EXPECT_EQ(points[0].type(), CV_64F);
    EXPECT_EQ(names, (QStringList{"P1", "P2"}));
    EXPECT_TRUE(normals.isEmpty());
    // Drops the fourth component: (4, 5, 6, 1) becomes (4, 5, 6).
    const QList<cv::Mat_<double>> three = CoordFileImportDialog::toPoints3x1(points);
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(three[1].rows, 3);
    EXPECT_EQ(values(three[1]), (QList<double>{4.0, 5.0, 6.0}));

    // A file path opens the dialog with the file read; the user still
    // presses Import.
    ModalAnswer::setAnswerer([&](QDialog &d) {
        auto *dialog = qobject_cast<CoordFileImportDialog *>(&d);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->form().le_fpath->text(), path);
        EXPECT_EQ(dialog->getStartFolder(), dir);
        EXPECT_EQ(dialog->rowModel()->dataRowCount(), 2);
        QTest::mouseClick(dialog->form().pb_import, Qt::LeftButton);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "Import did not end the dialog";
            dialog->reject();
        }
    });
    EXPECT_EQ(CoordFileImportDialog::importCoordFile(path, points, names, normals, 100000000), 2);

    // Ways out without points.
    const std::function<void(CoordFileImportDialog &)> endings[] = {
        [](CoordFileImportDialog &d) { QTest::mouseClick(d.form().pb_abort, Qt::LeftButton); },
        [](CoordFileImportDialog &d) { d.close(); },
        [&](CoordFileImportDialog &d) {
            // A cancelled chooser empties the path: Import does nothing.
            ModalAnswer::setAnswerer([](QDialog &files) { files.reject(); });
            QTest::mouseClick(d.form().pb_file, Qt::LeftButton);
            EXPECT_TRUE(d.form().le_fpath->text().isEmpty());
            QTest::mouseClick(d.form().pb_import, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            QTest::mouseClick(d.form().pb_abort, Qt::LeftButton);
        },
    };
    for (const auto &ending : endings) {
        // Filled anew in each round, because the round before emptied the lists and the checks
        // below would then prove nothing.
        points = {cv::Mat_<double>::zeros(4, 1)};
        names = QStringList{QStringLiteral("old")};
        normals = points;
        // Installed per round, since the last ending puts its own answerer in place.
        ModalAnswer::setAnswerer([&](QDialog &d) {
            auto *dialog = qobject_cast<CoordFileImportDialog *>(&d);
            ASSERT_TRUE(dialog);
            ending(*dialog);
        });
        // A way out without points returns 0 and also empties the caller's lists, so a caller
        // cannot go on with its former points by mistake.
        EXPECT_EQ(CoordFileImportDialog::importCoordFile(path, points, names, normals, 1000), 0);
        EXPECT_TRUE(points.isEmpty());
        EXPECT_TRUE(names.isEmpty());
        EXPECT_TRUE(normals.isEmpty());
    }
}

// Drawings: the height points of a DXF made by an independent writer
// become rows X, Y, Z without a row limit; a DWG says it cannot be read.
TEST_F(CoordFileImportDialogTest, DrawingPoints)
{
    const QString python = kvtest::pythonWith(QStringLiteral("ezdxf"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3 with ezdxf missing (package python3-ezdxf)";
    }
    // This setting is global, so the last line of the test clears it for the tests that follow.
    qvdefs::setKvo2DwgProgram(QStringLiteral(KV_GUI_KVO2DWG_BIN));
    // The capital suffix checks that a drawing is recognised whatever the case of its ending.
    const QString dxf = dir + QStringLiteral("/Points.DXF");
    QStringList out;
    // The line and the text are there to be passed over: of the four entities just the two points
    // may become rows.
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, QStringLiteral(R"(
import sys, ezdxf
doc = ezdxf.new("R2000")
msp = doc.modelspace()
msp.add_point((1234.5, -20.25, 3.125))
msp.add_line((0, 0, 0), (1, 1, 0))
msp.add_text("label").set_placement((5, 5))
msp.add_point((7.0, 8.0, 9.0))
doc.saveas(sys.stdin.read().strip())
print("ok")
)"),
                                                    dxf.toUtf8(), out));
    CoordFileImportDialog dialog;
    // Two rows are expected in spite of this limit of 1, and no message: the limit applies to text
    // files and not to drawings.
    dialog.setMaxPointCount(1);
    answerMessages([dxf](QDialog &d) {
        auto *files = qobject_cast<QFileDialog *>(&d);
        ASSERT_TRUE(files);
        files->selectFile(dxf);
        QMetaObject::invokeMethod(files, "accept");
    });
    QTest::mouseClick(dialog.form().pb_file, Qt::LeftButton);
    ASSERT_EQ(rows(dialog).size(), 2);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(roles(dialog), (QStringList{"X-coordinates", "Y-coordinates", "Z-coordinates"}));
    EXPECT_TRUE(dialog.form().pb_import->isEnabled());
    EXPECT_TRUE(dialog.form().cb_importunit->isEnabled());
    // A drawing has no separators to choose and its axis order is fixed, so these choosers are off
    // while unit and Import stay on.
    EXPECT_FALSE(dialog.form().cb_colSeperator->isEnabled());
    EXPECT_FALSE(dialog.form().cb_inputcoordsystem->isEnabled());
    ASSERT_EQ(dialog.importFile(dxf), 2);
    EXPECT_EQ(values(dialog.getPoints().at(0)), (QList<double>{1234.5, -20.25, 3.125, 1.0}));
    EXPECT_EQ(values(dialog.getPoints().at(1)), (QList<double>{7.0, 8.0, 9.0, 1.0}));

    // A drawing without points, then a DWG: the controls go off.
    const QString empty = dir + QStringLiteral("/Empty.dxf");
    // A drawing that holds a single line is valid but has no points. It replaces the two rows read
    // before with an empty table.
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(
        python, QStringLiteral("import sys, ezdxf\nd = ezdxf.new('R2000')\nd.modelspace().add_line((0, 0), (1, 1))\n"
                               "d.saveas(sys.stdin.read().strip())\nprint('ok')\n"),
        empty.toUtf8(), out));
    EXPECT_EQ(dialog.readDWG2GUI(empty), 0);
    EXPECT_EQ(dialog.form().l_feedback->text(), QStringLiteral("There are no 3d points in the file."));
    EXPECT_EQ(dialog.rowModel()->rowCount(), 0);

    const QString dwg = write(QStringLiteral("Plan.dwg"), "AC1015 not really");
    // The answerer still in place would pick the DXF again, so a new one is needed for the DWG.
    answerMessages([dwg](QDialog &d) {
        auto *files = qobject_cast<QFileDialog *>(&d);
        ASSERT_TRUE(files);
        files->selectFile(dwg);
        QMetaObject::invokeMethod(files, "accept");
    });
    QTest::mouseClick(dialog.form().pb_file, Qt::LeftButton);
    EXPECT_EQ(dialog.form().l_feedback->text(), QStringLiteral("DWG files cannot be read here; save the drawing as DXF."));
    EXPECT_EQ(dialog.rowModel()->rowCount(), 0);
    // Both were on after the first drawing, so this shows that they are switched off and not
    // merely left in their initial state.
    EXPECT_FALSE(dialog.form().pb_import->isEnabled());
    EXPECT_FALSE(dialog.form().cb_importunit->isEnabled());
    qvdefs::setKvo2DwgProgram(QString());
}

// A file that cannot be opened keeps the table; one without usable lines
// empties it and switches Import off.
TEST_F(CoordFileImportDialogTest, UnreadableFiles)
{
    // A message would wait for an answer: every one is taken and must not come.
    answerMessages();
    CoordFileImportDialog dialog;
    const QString good = write(QStringLiteral("g.txt"), "1 2 3\n");
    // A table has to exist first, or the checks that it is kept would pass on an empty dialog.
    ASSERT_EQ(dialog.readFile2GUI(good), 1);
    kvtest::LogCapture log;
    EXPECT_EQ(dialog.readFile2GUI(dir + QStringLiteral("/missing.txt")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Open in text mode failed: ")));
    EXPECT_EQ(dialog.rowModel()->dataRowCount(), 1);
    // A folder exists but cannot be opened as a file; it has to behave like the missing file and
    // keep the row.
    EXPECT_EQ(dialog.readFile2GUI(dir), 0);
    EXPECT_EQ(dialog.rowModel()->dataRowCount(), 1);

    // Thousands of lines of two fields: no rows, and a bounded log.
    const QByteArray junk = times("a b\n", 5000);
    kvtest::LogCapture junkLog;
    EXPECT_EQ(dialog.readFile2GUI(write(QStringLiteral("junk.txt"), junk)), 0);
    EXPECT_EQ(dialog.rowModel()->rowCount(), 0);
    EXPECT_LT(junkLog.lines().size(), 40);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A line of more fields than a coordinate line can have is left out before
// the table gives every field a chooser, and the feedback says so.
TEST_F(CoordFileImportDialogTest, LinesOfTooManyFieldsAreLeftOut)
{
    answerMessages();
    // Builds one line of n single digits with blanks between and a line end last; fields(3) is "0
    // 1 2" and a newline.
    const auto fields = [](int n) {
        QByteArray line;
        for (int i = 0; i < n; ++i) {
            line += QByteArray::number(i % 10) + (i + 1 < n ? " " : "\n");
        }
        return line;
    };
    // The limit is 64 fields inclusive. In the third case the wide line comes first and must not
    // set the field count: the table gets its three columns from the line after it.
    const struct {
        const char *what;
        QByteArray content;
        int rows;
        int fields;
        bool leftOut;
    } cases[] = {
        {"one line of 50000 fields", fields(50000), 0, 0, true},
        {"50000 fields among points", "1 2 3\n" + fields(50000) + "4 5 6\n", 2, 3, true},
        {"50000 fields first", fields(50000) + "1 2 3\n", 1, 3, true},
        {"64 fields", fields(64), 1, 64, false},
        {"65 fields", fields(65) + fields(65), 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CoordFileImportDialog dialog;
        const QString path = write(QStringLiteral("wide.txt"), c.content);
        EXPECT_EQ(dialog.readFile2GUI(path), c.rows);
        EXPECT_EQ(dialog.rowModel()->fieldCount(), c.fields);
        // Counts the combo boxes really placed in the first table row. A widget is made per
        // column, so a line of 50000 fields let through would create as many.
        int choosers = 0;
        QTableView *table = dialog.form().tw_columnOrder;
        for (int col = 0; col < dialog.rowModel()->columnCount(); ++col) {
            choosers += table->indexWidget(table->model()->index(0, col)) ? 1 : 0;
        }
        EXPECT_EQ(choosers, c.rows > 0 ? c.fields : 0);
        EXPECT_EQ(dialog.form().l_feedback->text().contains(QStringLiteral("Lines with more than 64 fields are left out")),
                  c.leftOut)
            << dialog.form().l_feedback->text().toStdString();
    }
    EXPECT_TRUE(messages.isEmpty());
}

inline namespace local {

// A project with its registration, as the import view works in it.
class CoordImportProjectTest : public CoordFileImportDialogTest
{
protected:
    void SetUp() override
    {
        // Runs first because it creates the folder the project file is written to.
        CoordFileImportDialogTest::SetUp();
        QFile file(dir + QStringLiteral("/Site.qvp"));
        // A failed assertion in SetUp makes googletest skip the test body, so no test runs without
        // its project.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
                   "<Project><Name>Site</Name></Project>\n</QVP>\n");
        file.close();
        ASSERT_TRUE(manager()->openProject(dir + QStringLiteral("/Site.qvp")));
        manager()->requestNewModel();
    }
    void TearDown() override
    {
        // Removes the answerer before the project is closed, because it refers to locals of a test
        // body that has already ended.
        CoordFileImportDialogTest::TearDown();
        manager()->closeProject();
    }
    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }
};

} // namespace

// The geodetic import of the project: the dialog's points become geodetic
// points under the registration, with names and positions in metres.
TEST_F(CoordImportProjectTest, ImportGeodeticsAddsControlPoints)
{
    // Each line has three semicolons and two or fewer commas, so semicolons separate and commas
    // are decimal: GP1 lies at 1000.5, 2000.25, 300.
    const QString path = write(QStringLiteral("control.cor"), "GP1;1000,5;2000,25;300\nGP2;1010;2020;301,75\n");
    int runs = 0;
    ModalAnswer::setAnswerer([&](QDialog &d) {
        ++runs;
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            messages << box->text();
            box->accept();
            return;
        }
        auto *dialog = qobject_cast<CoordFileImportDialog *>(&d);
        ASSERT_TRUE(dialog);
        // The file chooser starts in the project's folder.
        EXPECT_EQ(dialog->getStartFolder(), dir);
        EXPECT_EQ(dialog->getMaxPointCount(), 100000000);
        QTest::mouseClick(dialog->form().pb_import, Qt::LeftButton);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "Import did not end the dialog";
            dialog->reject();
        }
    });
    EXPECT_EQ(manager()->importGeodetics(path), 2);
    // The path was handed in, so the import dialog is the only window that may appear.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(messages.isEmpty());
    const auto registration = manager()->getRegistrationElement();
    ASSERT_TRUE(registration);
    const auto geodetics = registration->getChildren(qvdefs::TYPE_GEODETIC, true);
    ASSERT_EQ(geodetics.size(), 2);
    QStringList names;
    for (const auto &g : geodetics) {
        names << g->getName();
    }
    // Sorted so that the check does not depend on the order of the children; the positions below
    // are matched by name for the same reason.
    names.sort();
    EXPECT_EQ(names, (QStringList{"GP1", "GP2"}));
    for (const auto &g : geodetics) {
        const auto feature = std::dynamic_pointer_cast<ElementFeature>(g);
        ASSERT_TRUE(feature);
        const QList<double> expected = g->getName() == QLatin1String("GP1") ? QList<double>{1000.5, 2000.25, 300.0, 1.0}
                                                                             : QList<double>{1010.0, 2020.0, 301.75, 1.0};
        EXPECT_EQ(values(feature->getPosition()), expected);
    }

    // Aborted: message 346, nothing added.
    ModalAnswer::setAnswerer([&](QDialog &d) {
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            messages << box->text();
            box->accept();
        } else if (auto *dialog = qobject_cast<CoordFileImportDialog *>(&d)) {
            QTest::mouseClick(dialog->form().pb_abort, Qt::LeftButton);
        }
    });
    EXPECT_EQ(manager()->importGeodetics(QString()), 0);
    // The first import left no message, so the list holds just the one from the aborted run.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("The file does not contain any points")));
    EXPECT_EQ(registration->getChildren(qvdefs::TYPE_GEODETIC, true).size(), 2);
}

// The transform calculator's "Add file" fills the reference table from the
// dialog, at most 500 points; an aborted dialog keeps the table.
TEST_F(CoordImportProjectTest, TransformCalculatorAddFile)
{
    const QString path = write(QStringLiteral("ref.xyz"), "R1 1 2 3\nR2 4 5 6\nR3 7.5 8.5 9.5\n");
    TransformCalculator calc;
    calc.setModel(manager()->getMVCModel());
    // Starts at 0, so the 500 expected below also proves that the import dialog was reached.
    int limit = 0;
    ModalAnswer::setAnswerer([&](QDialog &d) {
        if (auto *files = qobject_cast<QFileDialog *>(&d)) {
            files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept");
            return;
        }
        auto *dialog = qobject_cast<CoordFileImportDialog *>(&d);
        ASSERT_TRUE(dialog);
        limit = dialog->getMaxPointCount();
        // Opens the chooser, which comes back into this lambda and takes the first branch. The
        // rows are in the table when the click returns, so Import can follow directly.
        QTest::mouseClick(dialog->form().pb_file, Qt::LeftButton);
        QTest::mouseClick(dialog->form().pb_import, Qt::LeftButton);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "Import did not end the dialog";
            dialog->reject();
        }
    });
    // Returns after the import dialog has closed, so the reference table can be checked at once.
    QTest::mouseClick(calc.form().pb_refxyz, Qt::LeftButton);
    EXPECT_EQ(limit, 500);
    QStandardItemModel *ref = calc.referenceModel();
    ASSERT_EQ(ref->rowCount(), 3);
    // The name stands in column 0 and the coordinates in columns 1 to 3, so row 2 holds R3 with z
    // = 9.5.
    EXPECT_EQ(ref->item(2, 0)->text(), QStringLiteral("R3"));
    EXPECT_DOUBLE_EQ(ref->item(2, 3)->text().toDouble(), 9.5);

    ModalAnswer::setAnswerer([](QDialog &d) {
        if (auto *dialog = qobject_cast<CoordFileImportDialog *>(&d)) {
            QTest::mouseClick(dialog->form().pb_abort, Qt::LeftButton);
        }
    });
    QTest::mouseClick(calc.form().pb_refxyz, Qt::LeftButton);
    // The three rows of the first run remain; an aborted import must not clear a table the user
    // has already filled.
    EXPECT_EQ(ref->rowCount(), 3);
}

// With KV_WIDGET_SCREENSHOTS set: the dialog after reading a comma file with
// names, for looking at it.
TEST_F(CoordImportProjectTest, DISABLED_Screenshot)
{
    const QString path = write(QStringLiteral("control points.txt"),
                               "# surveyed 2026-12-14\nGP1, 1000.512, 2000.250, 300.004\nGP2, 1010.000, 2020.125, "
                               "301.750\nGP3, 1004.375, 2031.800, 299.980\nGP4, 995.020, 2012.410, 300.115\n");
    CoordFileImportDialog dialog;
    dialog.show();
    answerMessages([path](QDialog &d) {
        auto *files = qobject_cast<QFileDialog *>(&d);
        ASSERT_TRUE(files);
        files->selectFile(path);
        QMetaObject::invokeMethod(files, "accept");
    });
    QTest::mouseClick(dialog.form().pb_file, Qt::LeftButton);
    dialog.form().cb_importunit->setCurrentIndex(qvdefs::UNIT_METER);
    // Lets pending layout and paint events run, so the picture shows the filled table and the
    // chosen unit.
    QApplication::processEvents();
    widgettest::saveScreenshot(dialog, QStringLiteral("coord_file_import"));
}

} // namespace kvt_dialogs_CoordFileImportDialogTest
