// The coordinate import dialog: reading a coordinate file into the table of
// fields, the role choosers, and the import step that turns the rows into
// points in metres.
#include "dialogs/CoordFileImportDialog.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/Units.h"
#include "dialogs/CoordRowModel.h"
#include "elements/Element.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "export/KvoExport.h"
#include "widgets/FileChooser.h"
#include "matrix/MatText.h"
#include "messages/ModalAnswer.h"
#include "messages/StandardMessages.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Looks texts up under the context "XYZImportForm", which differs from the context that tr() uses
// inside the dialog class. Moving a text between the two changes the key under which its
// translation is found.
QString formTr(const char *text)
{
    return QCoreApplication::translate("XYZImportForm", text);
}

// Role item indices.
enum Role { ROLE_NONE = 0, ROLE_NAME, ROLE_X, ROLE_Y, ROLE_Z, ROLE_NX, ROLE_NY, ROLE_NZ, ROLE_COUNT };

// A cell text as a coordinate: "." as decimal point, blanks around it
// ignored. Infinite and NaN values count as unreadable.
bool toNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// Remembers the folder of the file, not the file itself. Without a configuration instance the call
// does nothing.
void storeSourceFolder(const QString &path)
{
    if (auto config = ConfigFileHandler::getInstance()) {
        config->setQString(QStringLiteral("ScanSourcePath"), QFileInfo(path).path());
    }
}

} // namespace

// ------------------------------------------------------------------ form

void XYZImportForm::setupUi(QDialog *dialog)
{
    // Order matters in this method: the helper lambdas below put widgets into groupBox_2,
    // gridLayout and horizontalLayout, so those must exist before the first call of the lambda
    // that uses them.
    dialog->setObjectName(QStringLiteral("XYZImportForm"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->resize(635, 424);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 11, 0, 0);

    groupBox_2 = new QGroupBox(dialog);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    verticalLayout_2 = new QVBoxLayout(groupBox_2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // The local variable hides the member of the same name inside the lambda. The member is set
    // from the return value of the first call.
    const auto makeLabel = [this](const char *name, int row) {
        auto *label = new QLabel(groupBox_2);
        label->setObjectName(QString::fromLatin1(name));
        gridLayout->addWidget(label, row, 0);
        return label;
    };
    // Fills the chooser with empty entries; retranslateUi sets their texts by index. setItemText
    // ignores an index that does not exist, so the item count given here must match the number of
    // texts set there.
    const auto makeCombo = [this](const char *name, int row, int items) {
        auto *combo = new QComboBox(groupBox_2);
        combo->setObjectName(QString::fromLatin1(name));
        for (int i = 0; i < items; ++i) {
            combo->addItem(QString());
        }
        gridLayout->addWidget(combo, row, 1);
        return combo;
    };

    label = makeLabel("label", 1);
    auto *fileRow = new QHBoxLayout();
    le_fpath = new QLineEdit(groupBox_2);
    le_fpath->setObjectName(QStringLiteral("le_fpath"));
    // The path field is display only: takeFile writes it, and onButton reads it back when a
    // separator changes or Import is pressed.
    le_fpath->setEnabled(false);
    pb_file = new QPushButton(groupBox_2);
    pb_file->setObjectName(QStringLiteral("pb_file"));
    fileRow->addWidget(le_fpath);
    fileRow->addWidget(pb_file);
    gridLayout->addLayout(fileRow, 1, 1);

    label_2 = makeLabel("label_2", 3);
    cb_inputcoordsystem = makeCombo("cb_inputcoordsystem", 3, 2);
    cb_inputcoordsystem->setMinimumWidth(150);
    label_3 = makeLabel("label_3", 4);
    cb_colSeperator = makeCombo("cb_colSeperator", 4, 4);
    cb_colSeperator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label_4 = makeLabel("label_4", 5);
    cb_decSeperator = makeCombo("cb_decSeperator", 5, 2);
    label_5 = makeLabel("label_5", 6);
    // The seven entries follow the units array in retranslateUi. importFile casts the chosen index
    // straight to qvdefs::UNITS, so the order of the entries carries meaning.
    cb_importunit = makeCombo("cb_importunit", 6, 7);

    label_6 = makeLabel("label_6", 7);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    const auto makeShift = [this](const char *name) {
        auto *box = new QMetricDoubleSpinBox(groupBox_2);
        box->setObjectName(QString::fromLatin1(name));
        box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        // Three decimals limit a shift to steps of 0.001.
        box->setDecimals(3);
        box->setMinimum(-99999999.0);
        box->setMaximum(99999999.0);
        box->setValue(0.0);
        horizontalLayout->addWidget(box);
        return box;
    };
    sp_shiftX = makeShift("sp_shiftX");
    sp_shiftY = makeShift("sp_shiftY");
    sp_shiftZ = makeShift("sp_shiftZ");
    metriclabel_2 = new QMetricLabel(groupBox_2);
    metriclabel_2->setObjectName(QStringLiteral("metriclabel_2"));
    horizontalLayout->addWidget(metriclabel_2);
    gridLayout->addLayout(horizontalLayout, 7, 1);
    verticalLayout_2->addLayout(gridLayout);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    l_feedback = new QLabel(groupBox_2);
    l_feedback->setObjectName(QStringLiteral("l_feedback"));
    l_feedback->setStyleSheet(QStringLiteral("QLabel {\ncolor: rgb(255, 0, 0);\n}"));
    horizontalLayout_2->addWidget(l_feedback);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_import = new QPushButton(groupBox_2);
    pb_import->setObjectName(QStringLiteral("pb_import"));
    // Import stays off until a read has delivered at least one row.
    pb_import->setEnabled(false);
    horizontalLayout_2->addWidget(pb_import);
    pb_abort = new QPushButton(groupBox_2);
    pb_abort->setObjectName(QStringLiteral("pb_abort"));
    horizontalLayout_2->addWidget(pb_abort);
    verticalLayout_2->addLayout(horizontalLayout_2);

    tw_columnOrder = new QTableView(groupBox_2);
    tw_columnOrder->setObjectName(QStringLiteral("tw_columnOrder"));
    tw_columnOrder->setMinimumHeight(150);
    verticalLayout_2->addWidget(tw_columnOrder);
    verticalLayout->addWidget(groupBox_2);

    // Must come after the last widget is created, because it dereferences the labels, buttons and
    // choosers and fills the empty chooser entries.
    retranslateUi(dialog);

    QWidget::setTabOrder(le_fpath, pb_file);
    QWidget::setTabOrder(pb_file, cb_inputcoordsystem);
    QWidget::setTabOrder(cb_inputcoordsystem, cb_colSeperator);
    QWidget::setTabOrder(cb_colSeperator, cb_decSeperator);
    QWidget::setTabOrder(cb_decSeperator, pb_import);
    QWidget::setTabOrder(pb_import, pb_abort);
    QWidget::setTabOrder(pb_abort, tw_columnOrder);
}

void XYZImportForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(formTr("XYZ import"));
    groupBox_2->setTitle(formTr("Import"));
    label->setText(formTr("File:"));
    pb_file->setText(formTr("Browse"));
    label_2->setText(formTr("Coordinate system:"));
    cb_inputcoordsystem->setItemText(0, formTr("Euclidean right hand system"));
    cb_inputcoordsystem->setItemText(1, formTr("Euclidean left hand system"));
    label_3->setText(formTr("Column separator:"));
    cb_colSeperator->setItemText(0, formTr("Autodetect"));
    cb_colSeperator->setItemText(1, formTr("Comma"));
    cb_colSeperator->setItemText(2, formTr("Whitespace"));
    cb_colSeperator->setItemText(3, formTr("Semicolon"));
    label_4->setText(formTr("Decimal separator:"));
    cb_decSeperator->setItemText(0, formTr("Dot"));
    cb_decSeperator->setItemText(1, formTr("Comma"));
    label_5->setText(formTr("Import unit:"));
    const char *units[] = {"Meter", "Centimeter", "Millimeter", "Inch (0.0254 m)", "Ft (0.3048 m)",
                           "Yard (0.9144 m)", "Ft (US survey 1200/3937)"};
    // The bound repeats the length of units and the item count given to makeCombo for
    // cb_importunit; a new unit has to be added in all three places.
    for (int i = 0; i < 7; ++i) {
        cb_importunit->setItemText(i, formTr(units[i]));
    }
    label_6->setText(formTr("Shift X/Y/Z:"));
    pb_import->setText(formTr("Import"));
    pb_abort->setText(formTr("Abort"));
}

// ---------------------------------------------------------------- dialog

CoordFileImportDialog::CoordFileImportDialog(QWidget *parent) : QDialog(parent)
{
    // The form comes first, since the code below uses its widgets. Filling the choosers happens
    // before the signals are connected, so it does not reach onButton.
    ui.setupUi(this);
    m_model = new CoordRowModel(this);
    ui.tw_columnOrder->setModel(m_model);

    // Browse starts in the folder of the open project if that project has a path; otherwise
    // m_startFolder stays empty. importCoordFile replaces it when it is given a path.
    if (auto manager = ProjectManager::getInstance()) {
        if (auto qvp = manager->getQvpFile()) {
            if (!qvp->getPath().isEmpty()) {
                m_startFolder = QFileInfo(qvp->getPath()).absolutePath();
            }
        }
    }

    // The buttons are connected to pressed, so they act when the mouse button goes down and not
    // when it is released.
    for (QPushButton *button : {ui.pb_abort, ui.pb_import, ui.pb_file}) {
        connect(button, &QPushButton::pressed, this, &CoordFileImportDialog::onButton);
    }
    for (QComboBox *combo : {ui.cb_colSeperator, ui.cb_decSeperator}) {
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CoordFileImportDialog::onButton);
    }

    enableControls(false);

    // The order must match the Role enum, because importFile looks a role's text up by its enum
    // value. The texts must also differ from one another, as columns are matched to roles by text.
    m_roleItems = QStringList{QString(),         tr("Name"),      tr("X-coordinates"), tr("Y-coordinates"),
                              tr("Z-coordinates"), tr("X-normals"), tr("Y-normals"),     tr("Z-normals")};
    m_maxPoints = 1000;
    m_decimalMode = 0;
}

CoordFileImportDialog::~CoordFileImportDialog() = default;

int CoordFileImportDialog::importCoordFile(QString path, QList<cv::Mat_<double>> &points, QStringList &names,
                                           QList<cv::Mat_<double>> &normals, int maxPoints)
{
    // The dialog lives on the stack of this call, so the results have to be copied out before it
    // returns. The lists and matrices share their data by reference count and stay valid after the
    // dialog is gone.
    CoordFileImportDialog dialog(QApplication::activeWindow());
    // Set before takeFile, which reads the file at once and applies this limit to text files.
    dialog.setMaxPointCount(maxPoints);
    const QFileInfo info(path);
    // A path that does not exist is no folder and takes the second branch; its read fails and the
    // dialog still opens, with its folder as the starting point for Browse.
    if (!path.isEmpty() && info.isDir()) {
        dialog.setStartFolder(info.absoluteFilePath());
    } else if (!path.isEmpty()) {
        // A named file is shown read, as after Browse; the user still
        // confirms roles, unit and shift with Import.
        dialog.setStartFolder(info.absolutePath());
        dialog.takeFile(path);
    }
    // The code does not tell import from abort, since both end with done(1). The point list does:
    // m_points is filled by importFile alone, and a press of Import that yields points closes the
    // dialog, so after an abort the lists are empty.
    const int code = ModalAnswer::exec(dialog);
    qDebug().noquote() << "CoordFileImportDialog: " << code;

    points = dialog.m_points;
    names = dialog.m_names;
    normals = dialog.m_normals;
    return points.size();
}

QList<cv::Mat_<double>> CoordFileImportDialog::toPoints3x1(const QList<cv::Mat_<double>> &points)
{
    QList<cv::Mat_<double>> out;
    out.reserve(points.size());
    for (const cv::Mat_<double> &p : points) {
        // A matrix that is too short gives an empty one instead of being dropped, so index i of
        // the result still belongs to point i and to name i.
        if (p.total() < 3) {
            out << cv::Mat_<double>();
            continue;
        }
        out << (cv::Mat_<double>(3, 1) << p(0), p(1), p(2));
    }
    return out;
}

// Browse and Abort are left out on purpose of the list, so the user can pick another file or leave
// whatever state the other controls are in.
void CoordFileImportDialog::enableControls(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui.cb_inputcoordsystem, ui.cb_colSeperator,
                                                       ui.cb_decSeperator, ui.cb_importunit, ui.sp_shiftX,
                                                       ui.sp_shiftY, ui.sp_shiftZ, ui.pb_import}) {
        w->setEnabled(on);
    }
}

// The choosers sit in table row 0 as index widgets. The result is null for a column without one,
// and callers have to allow for that.
QComboBox *CoordFileImportDialog::roleChooser(int column) const
{
    return qobject_cast<QComboBox *>(ui.tw_columnOrder->indexWidget(m_model->index(0, column)));
}

void CoordFileImportDialog::onButton()
{
    // sender() is set only while a signal is being delivered. Called directly, the slot matches no
    // branch and does nothing.
    QObject *from = sender();
    if (from == ui.pb_file) {
        ui.l_feedback->clear();
        // Qt's own file dialog splits patterns at blanks only, so the
        // patterns of the first entry are separated by blanks.
        const QString filter = QStringList{tr("All supported") + QStringLiteral(" (*.xyz *.txt *.cor *.dwg *.dxf)"),
                                           tr("XYZ") + QStringLiteral(" (*.xyz)"),
                                           tr("TXT") + QStringLiteral(" (*.txt)"),
                                           tr("COR") + QStringLiteral(" (*.cor)"),
                                           tr("DWG") + QStringLiteral(" (*.dwg)"),
                                           tr("DXF") + QStringLiteral(" (*.dxf)")}
                                   .join(QStringLiteral(";;"));
        const QString chosen = filechooser::openFile(QApplication::activeWindow(), tr("Open coordinate point file"),
                                                     m_startFolder, filter);
        takeFile(chosen);
    } else if (from == ui.cb_colSeperator || from == ui.cb_decSeperator) {
        ui.l_feedback->clear();
        // Changing a separator before a file is chosen has nothing to read again; the new setting
        // is also not kept, because takeFile resets both choosers.
        if (ui.le_fpath->text().isEmpty()) {
            return;
        }
        const int rows = readFile2GUI(ui.le_fpath->text());
        ui.pb_import->setEnabled(rows > 0);
        if (rows == 0) {
            qWarning() << "Read file to GUI Failed...";
        }
    } else if (from == ui.pb_import) {
        // A result of 0 keeps the dialog open, so the user can correct the roles after a message
        // and press Import again.
        if (importFile(ui.le_fpath->text(), static_cast<qvdefs::COORDSYSTEM>(ui.cb_inputcoordsystem->currentIndex())) !=
            0) {
            done(1);
        }
    } else if (from == ui.pb_abort) {
        done(1);
    }
}

void CoordFileImportDialog::takeFile(const QString &path)
{
    const QString file = path.trimmed();
    ui.le_fpath->setText(file);
    {
        // The path is already in le_fpath, so without the blockers each index change would run
        // onButton and read the file an extra time before the regular read below. The inner scope
        // lets the signals through again afterwards.
        const QSignalBlocker blockColumns(ui.cb_colSeperator);
        const QSignalBlocker blockDecimals(ui.cb_decSeperator);
        ui.cb_colSeperator->setCurrentIndex(0);
        ui.cb_decSeperator->setCurrentIndex(0);
    }
    if (file.isEmpty()) {
        return;
    }
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("dwg") || suffix == QLatin1String("dxf")) {
        if (readDWG2GUI(file) > 0) {
            enableControls(true);
            ui.cb_inputcoordsystem->setEnabled(false);
            // With the separator choosers off, onButton cannot send the path of a drawing to
            // readFile2GUI, which would parse it as text.
            ui.cb_colSeperator->setEnabled(false);
            ui.cb_decSeperator->setEnabled(false);
        } else {
            qWarning() << "Read DWG/DXF file to GUI Failed...";
            enableControls(false);
        }
        return;
    }
    if (readFile2GUI(file) > 0) {
        enableControls(true);
    } else {
        qWarning() << "Read file to GUI Failed...";
        ui.pb_import->setEnabled(false);
    }
}

int CoordFileImportDialog::readFile2GUI(QString path)
{
    qDebug() << "CoordFileImportDialog::readFile2GUI";
    // Results of an earlier import go first, so a failed read cannot leave them behind.
    m_points.clear();
    m_names.clear();
    if (path.isEmpty()) {
        return 0;
    }
    storeSourceFolder(path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Open in text mode failed: " << path;
        return 0;
    }
    // The chooser indices are used directly as separator and decimal modes, so the order of their
    // entries must match the constants of CoordRowModel.
    m_separatorMode = ui.cb_colSeperator->currentIndex();
    m_decimalMode = ui.cb_decSeperator->currentIndex();
    if (m_separatorMode == CoordRowModel::SEP_AUTO) {
        // Detection starts from the dot and switches to the comma in one case only. In automatic
        // mode a decimal separator picked by the user is therefore reset here.
        m_decimalMode = CoordRowModel::DEC_DOT;
        {
            const QSignalBlocker block(ui.cb_decSeperator);
            ui.cb_decSeperator->setCurrentIndex(0);
        }
        {
            // The stream reads ahead into its own buffer. It is confined to this block and the
            // file is rewound after it, so readFile gets the data from the first byte.
            QTextStream stream(&file);
            stream.setCodec("UTF-8");
            fileStructure(stream);
        }
        file.seek(0);
        const QSignalBlocker blockColumns(ui.cb_colSeperator);
        const QSignalBlocker blockDecimals(ui.cb_decSeperator);
        // Shows what was detected. Once a separator is settled the chooser no longer stands on
        // automatic, so a later change of the decimal separator triggers a read that keeps it. The
        // blockers prevent this update from starting another read.
        ui.cb_colSeperator->setCurrentIndex(m_separatorMode);
        ui.cb_decSeperator->setCurrentIndex(m_decimalMode);
    }

    m_model->clear();
    // Must run before the feedback text is put together, because it sets m_wideLines.
    const int rows = readFile(file);
    file.close();

    // Lines of more fields than a coordinate line can have are left out,
    // and the feedback says so.
    const QString wide = m_wideLines == 0 ? QString()
                                          : tr("Lines with more than %1 fields are left out (%2).")
                                                    .arg(CoordRowModel::MAX_FIELDS)
                                                    .arg(m_wideLines) +
                                                QLatin1Char(' ');
    if (rows == 0) {
        ui.l_feedback->setText(wide + tr("Parsing the file was not possible, please use another separator."));
        m_model->clear();
        return 0;
    }
    read2Table();
    ui.l_feedback->setText(wide + tr("Unit and shift will be applied when clicking on Import."));
    return rows;
}

void CoordFileImportDialog::fileStructure(QTextStream &stream)
{
    qDebug() << "CoordFileImportDialog::fileStructure";
    static const QRegularExpression comment(QStringLiteral("^\\s*#"));
    qint64 blanks = 0;
    qint64 commas = 0;
    qint64 semicolons = 0;
    qint64 dots = 0;
    // Comment lines use up the ten lines as well. Ten of them in a row leave the counts at 0,
    // which the first case below turns into whitespace.
    for (int read = 0; read < 10 && !stream.atEnd(); ++read) {
        const QString line = stream.readLine();
        if (comment.match(line).hasMatch()) {
            continue;
        }
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char(' ')) {
                // "1.5, 2.5": a blank right after a comma belongs to the
                // comma and is no separator of its own.
                if (i == 0 || line.at(i - 1) != QLatin1Char(',')) {
                    ++blanks;
                }
            } else if (c == QLatin1Char(',')) {
                ++commas;
            } else if (c == QLatin1Char(';')) {
                ++semicolons;
            } else if (c == QLatin1Char('.')) {
                ++dots;
            }
        }
    }
    qDebug().noquote() << "Whitespace: " << blanks;
    qDebug().noquote() << "Comma: " << commas;
    qDebug().noquote() << "Semicolon: " << semicolons;
    qDebug().noquote() << "Dot: " << dots;

    // Whole numbers without any decimal sign. "1;2;3" counts 0 blanks and 2 semicolons and gives
    // semicolon; a tie gives whitespace, which also covers files separated by tabs, since tabs are
    // not counted.
    if (dots == 0 && commas == 0) {
        m_separatorMode = blanks < semicolons ? CoordRowModel::SEP_SEMICOLON : CoordRowModel::SEP_WHITESPACE;
    } else if (dots >= 3) {
        // Enough dots to take them as decimal points, so the most frequent other sign separates
        // the columns. "1.5, 2.5, 3.5" counts 3 dots, 2 commas and 0 blanks, because the blanks
        // follow commas, and gives comma. On ties whitespace wins over semicolon, and semicolon
        // over comma.
        if (blanks >= semicolons && blanks >= commas) {
            m_separatorMode = CoordRowModel::SEP_WHITESPACE;
        } else if (semicolons >= blanks && semicolons >= commas) {
            m_separatorMode = CoordRowModel::SEP_SEMICOLON;
        } else {
            m_separatorMode = CoordRowModel::SEP_COMMA;
        }
    } else if (dots <= 1 && commas > 0) {
        // Commas with hardly any dot are either decimal signs or separators, and a second
        // separator decides. Two lines "1,5 2,5 3,5" count 4 blanks, so the comma is decimal and
        // whitespace separates. Lines "10,20,30" have neither blanks nor semicolons, so the comma
        // separates.
        if (blanks > 2 || semicolons > 2) {
            m_decimalMode = CoordRowModel::DEC_COMMA;
            m_separatorMode = blanks < semicolons ? CoordRowModel::SEP_SEMICOLON : CoordRowModel::SEP_WHITESPACE;
        } else {
            m_separatorMode = CoordRowModel::SEP_COMMA;
        }
    }
    // Otherwise undecided: the separator mode stays automatic.
    stream.seek(0);
}

int CoordFileImportDialog::readFile(QIODevice &device)
{
    qDebug() << "CoordFileImportDialog::readFile";
    const CoordRowModel::ReadResult result = m_model->readText(device, m_separatorMode, m_decimalMode, m_maxPoints);
    m_wideLines = result.wideLines;
    if (result.limitReached) {
        // Reaching the limit is no failure: the user is told, and the rows read so far are still
        // returned and shown.
        StandardMessages::getInstance()->showMessage(384, nullptr, {QVariant(m_maxPoints)});
    }
    return result.rows;
}

void CoordFileImportDialog::read2Table()
{
    qDebug() << "CoordFileImportDialog::read2Table";
    const int n = m_model->fieldCount();
    QTableView *table = ui.tw_columnOrder;
    table->horizontalHeader()->hide();
    // Up to four columns, the normal roles are not offered; the first five items end with the Z
    // coordinate.
    const QStringList items = n <= 4 ? m_roleItems.mid(0, 5) : m_roleItems;
    for (int i = 0; i < n; ++i) {
        auto *chooser = new QComboBox();
        chooser->addItems(items);
        // Preselects roles by position. Three columns become X, Y, Z (items 2 to 4); any other
        // count starts with the name, so four columns become name, X, Y, Z. With eight columns the
        // last would be item 8 of a list of 8, so it gets -1 and no role.
        const int selected = n == 3 ? i + 2 : i + 1;
        chooser->setCurrentIndex(selected < items.size() ? selected : -1);
        // The view takes ownership of the chooser and deletes the one it replaces, so a repeated
        // read does not pile up widgets.
        table->setIndexWidget(m_model->index(0, i), chooser);
        // Wide enough for the longest role text of the chooser.
        table->setColumnWidth(i, std::max(table->columnWidth(i), chooser->sizeHint().width()));
    }
}

int CoordFileImportDialog::readDWG2GUI(QString path)
{
    qDebug() << "CoordFileImportDialog::readDWG2GUI";
    m_points.clear();
    m_names.clear();
    if (path.isEmpty()) {
        return 0;
    }
    storeSourceFolder(path);
    // The table is emptied before the suffix is checked, so a refused drawing does not leave the
    // rows of the previous file on show.
    m_model->clear();
    if (QFileInfo(path).suffix().compare(QLatin1String("dwg"), Qt::CaseInsensitive) == 0) {
        ui.l_feedback->setText(tr("DWG files cannot be read here; save the drawing as DXF."));
        return 0;
    }

    QList<std::shared_ptr<Element>> elements;
    qvdefs::readDwgDxf(path, elements);
    QList<QStringList> rows;
    for (const auto &element : elements) {
        // Elements of other types in the drawing are passed over by the failed cast.
        const auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
        if (!point) {
            continue;
        }
        // The converter gives a drawing's point as the height point's
        // position (x, y, z, 1); its origin stays empty.
        const cv::Mat_<double> position = point->getPoint3d();
        if (position.total() != 4) {
            qDebug().noquote() << "CoordFileImportDialog::readDWG2GUI: height point skipped, its position has"
                               << position.total() << "components";
            continue;
        }
        // The position goes through text so that drawing points share the table and import step of
        // text files. Dropping the last part, the homogeneous 1, leaves three fields, which
        // read2Table preselects as X, Y, Z.
        QStringList parts = cv::mat2QString(position).split(QLatin1Char(' '), Qt::KeepEmptyParts);
        parts.removeLast();
        rows << parts;
    }
    if (rows.isEmpty()) {
        ui.l_feedback->setText(tr("There are no 3d points in the file."));
        return 0;
    }
    const int held = m_model->appendRows(rows);
    read2Table();
    ui.l_feedback->setText(tr("Unit and shift will be applied when clicking on Import."));
    return held;
}

int CoordFileImportDialog::importFile(QString path, qvdefs::COORDSYSTEM system)
{
    // The rows come from the table, not from the file; path merely has to be non-empty. The three
    // lists are cleared together, so each early return hands back empty results.
    m_points.clear();
    m_normals.clear();
    m_names.clear();
    if (path.isEmpty()) {
        return 0;
    }

    const int columns = m_model->columnCount();
    QStringList roles;
    for (int c = 0; c < columns; ++c) {
        const QComboBox *chooser = roleChooser(c);
        // A column without a chooser or without a selection yields an empty text, which matches
        // none of the roles looked up below.
        roles << (chooser ? chooser->currentText() : QString());
    }
    const double shift[3] = {ui.sp_shiftX->value(), ui.sp_shiftY->value(), ui.sp_shiftZ->value()};

    int column[ROLE_COUNT];
    int uses[ROLE_COUNT];
    // Entry 0 of both arrays stays uninitialised, because the loop starts at ROLE_NAME; do not
    // read it. An unassigned role has column -1 and 0 uses. A role chosen twice reports its first
    // column, which is what happens to a duplicate name role.
    for (int role = ROLE_NAME; role < ROLE_COUNT; ++role) {
        column[role] = roles.indexOf(m_roleItems.at(role));
        uses[role] = roles.count(m_roleItems.at(role));
    }
    if (column[ROLE_X] < 0 || column[ROLE_Y] < 0 || column[ROLE_Z] < 0) {
        StandardMessages::getInstance()->showMessage(387);
        return 0;
    }
    if (uses[ROLE_X] > 1 || uses[ROLE_Y] > 1 || uses[ROLE_Z] > 1) {
        StandardMessages::getInstance()->showMessage(386);
        return 0;
    }
    // Normals are optional, so a missing or doubled normal role turns them off without a message,
    // unlike the coordinates above.
    const bool readNormals = uses[ROLE_NX] == 1 && uses[ROLE_NY] == 1 && uses[ROLE_NZ] == 1;
    const auto unit = static_cast<qvdefs::UNITS>(ui.cb_importunit->currentIndex());
    const bool swapped = system == qvdefs::COORDSYSTEM_LEFTHAND;

    int firstUnreadable = 0;
    const int rows = m_model->dataRowCount();
    // r counts data rows from 1, for the message to the user, while field() is called with r - 1.
    for (int r = 1; r <= rows; ++r) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        if (!toNumber(m_model->field(r - 1, column[ROLE_X]), x) || !toNumber(m_model->field(r - 1, column[ROLE_Y]), y) ||
            !toNumber(m_model->field(r - 1, column[ROLE_Z]), z)) {
            if (firstUnreadable == 0) {
                firstUnreadable = r;
            }
            // Skips the whole row, so it adds no point, no normal and no name, and the lists stay
            // aligned.
            continue;
        }
        // A left-handed row (1, 2, 3) becomes (2, 1, 3). The exchange precedes the shift, so the X
        // shift is added to the 2, the file's Y value.
        const double v[3] = {swapped ? y : x, swapped ? x : y, z};
        cv::Mat_<double> point(4, 1);
        for (int k = 0; k < 3; ++k) {
            // The shift is added after the conversion and is therefore not scaled by the import
            // unit: a coordinate that converts to 2.5 with a shift of 1 gives 3.5.
            point(k) = qvdefs::unit2Meter(v[k], unit, 1) + shift[k];
        }
        point(3) = 1.0;
        m_points << point;

        if (readNormals) {
            double nx = 0.0;
            double ny = 0.0;
            double nz = 0.0;
            if (toNumber(m_model->field(r - 1, column[ROLE_NX]), nx) &&
                toNumber(m_model->field(r - 1, column[ROLE_NY]), ny) &&
                toNumber(m_model->field(r - 1, column[ROLE_NZ]), nz)) {
                // Normals follow the same axis exchange but get neither unit nor shift, as they
                // are directions; for the same reason their fourth component is 0. (0, 3, 4) has
                // length 5 and is stored as (0, 0.6, 0.8, 0).
                const double n[3] = {swapped ? ny : nx, swapped ? nx : ny, nz};
                const double length = std::hypot(n[0], n[1], n[2]);
                // A normal of length 0 has no direction: unreadable.
                if (length > 0.0 && std::isfinite(length)) {
                    m_normals << (cv::Mat_<double>(4, 1) << n[0] / length, n[1] / length, n[2] / length, 0.0);
                }
            }
        }
        // Appended for every stored point, with an empty text if no column has the name role, so
        // names and points have equal length.
        m_names << (column[ROLE_NAME] >= 0 ? m_model->field(r - 1, column[ROLE_NAME]).trimmed() : QString());
    }
    // Normals are matched to points by index, and a row with an unreadable normal adds none, which
    // would shift the later ones. So it is one per point or none: 100 points with 99 normals end
    // up without normals.
    if (m_normals.size() != m_points.size()) {
        if (!m_normals.isEmpty()) {
            qDebug().noquote() << "Needed to clear normals, due to different size in points and normals"
                               << m_points.size() << m_normals.size();
        }
        m_normals.clear();
    }
    // Reported once, after the loop, with the first skipped row. The readable rows are still
    // imported.
    if (firstUnreadable != 0) {
        StandardMessages::getInstance()->showMessage(385, nullptr, {QVariant(firstUnreadable)});
    }
    return m_points.size();
}
