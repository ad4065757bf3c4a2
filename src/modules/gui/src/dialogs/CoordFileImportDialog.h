#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

class CoordRowModel;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QIODevice;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QTableView;
class QTextStream;
class QVBoxLayout;

namespace qvdefs {

// Axis order of an imported coordinate file: right-handed files are taken
// as (x, y, z), left-handed ones have x and y exchanged.
enum COORDSYSTEM : int {
    COORDSYSTEM_RIGHTHAND = 0,
    COORDSYSTEM_LEFTHAND = 1,
};

} // namespace qvdefs

// The widgets of the coordinate import dialog, named as the form names them.
struct XYZImportForm {
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *label = nullptr;   // "File:"
    QLineEdit *le_fpath = nullptr;
    QPushButton *pb_file = nullptr;
    QLabel *label_2 = nullptr; // "Coordinate system:"
    QComboBox *cb_inputcoordsystem = nullptr;
    QLabel *label_3 = nullptr; // "Column separator:"
    QComboBox *cb_colSeperator = nullptr;
    QLabel *label_4 = nullptr; // "Decimal separator:"
    QComboBox *cb_decSeperator = nullptr;
    QLabel *label_5 = nullptr; // "Import unit:"
    QComboBox *cb_importunit = nullptr;
    QLabel *label_6 = nullptr; // "Shift X/Y/Z:"
    QHBoxLayout *horizontalLayout = nullptr;
    QMetricDoubleSpinBox *sp_shiftX = nullptr;
    QMetricDoubleSpinBox *sp_shiftY = nullptr;
    QMetricDoubleSpinBox *sp_shiftZ = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *l_feedback = nullptr;
    QPushButton *pb_import = nullptr;
    QPushButton *pb_abort = nullptr;
    QTableView *tw_columnOrder = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// Reads a coordinate point file (text or DXF drawing) into a table of
// fields, lets the user assign X, Y, Z, name and normal roles to its
// columns, the input unit, the axis order and a shift, and turns the rows
// into points in metres on Import. Other windows use it through
// importCoordFile; the dialog itself creates no elements.
class CoordFileImportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CoordFileImportDialog(QWidget *parent = nullptr);
    ~CoordFileImportDialog() override;

    // Shows the dialog modally and hands its results back: points 4x1
    // (x, y, z, 1) in metres, one name per point (trimmed, or empty), and
    // either no normals or one unit normal (nx, ny, nz, 0) per point. An
    // empty path or a folder lets the user browse (a folder is where the
    // file chooser starts); the path of a file opens the dialog with that
    // file already read. The number of points; 0 when nothing was imported.
    static int importCoordFile(QString path, QList<cv::Mat_<double>> &points, QStringList &names,
                               QList<cv::Mat_<double>> &normals, int maxPoints);
    // The first three components of each point, as 3x1 matrices.
    static QList<cv::Mat_<double>> toPoints3x1(const QList<cv::Mat_<double>> &points);

    // Reads a text file into the table; the data rows shown.
    int readFile2GUI(QString path);
    // Reads the height points of a DXF drawing into the table; the data
    // rows shown. A DWG file cannot be read and says so.
    int readDWG2GUI(QString path);
    // Detects the separator mode (and in one case the decimal mode) from the
    // first 10 lines and rewinds the stream.
    void fileStructure(QTextStream &stream);
    // Reads the data rows of the device into the table model, at most the
    // maximum point count (message 384 when lines are left). The rows held.
    int readFile(QIODevice &device);
    // Gives the table its role choosers and headers for the rows held.
    void read2Table();
    // The controls that only make sense with a read file.
    void enableControls(bool on);

    QList<cv::Mat_<double>> getPoints() const { return m_points; }
    QList<cv::Mat_<double>> getNormals() const { return m_normals; }
    QStringList getNames() const { return m_names; }
    int getMaxPointCount() const { return m_maxPoints; }
    void setMaxPointCount(int count) { m_maxPoints = count; }
    QString getStartFolder() const { return m_startFolder; }
    void setStartFolder(const QString &folder) { m_startFolder = folder; }
    int getSeparatorMode() const { return m_separatorMode; }
    int getDecimalMode() const { return m_decimalMode; }
    const QStringList &getRoleItems() const { return m_roleItems; }
    CoordRowModel *rowModel() const { return m_model; }
    const XYZImportForm &form() const { return ui; }

public slots:
    void onButton();
    // The import step: the table's rows into points, normals and names;
    // the number of points, 0 on failure.
    int importFile(QString path, qvdefs::COORDSYSTEM system = qvdefs::COORDSYSTEM_RIGHTHAND);

private:
    // Reads the chosen file into the table and switches the controls, as
    // after Browse.
    void takeFile(const QString &path);
    QComboBox *roleChooser(int column) const;

    QList<cv::Mat_<double>> m_points;
    QList<cv::Mat_<double>> m_normals;
    QStringList m_names;
    int m_maxPoints = 1000;
    qint64 m_wideLines = 0; // lines of the last read left out for too many fields
    QString m_startFolder;
    XYZImportForm ui;
    QStringList m_roleItems;
    int m_separatorMode = 0;
    int m_decimalMode = 0;
    CoordRowModel *m_model = nullptr;
};
