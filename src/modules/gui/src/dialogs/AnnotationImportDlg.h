#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class Element;
class QCheckBox;
class QLineEdit;
class QMultiComboBox;
class QPushButton;
class QSpinBox;
class QTabWidget;

// Brings elements from outside into the open project, one way per tab: the
// elements of another project's standard layouts, the points and polylines
// of a DXF drawing, and virtual panoramas from a partner camera file or a
// TIMMS area file with its image folder. The "Browse" buttons fill the path
// fields, "Import" runs the import of the current tab and closes the dialog.
// An import never leaves the project with two elements of one id.
class AnnotationImportDlg : public QDialog
{
    Q_OBJECT
public:
    enum Tab { TAB_PROJECT = 0, TAB_CAD = 1, TAB_CAMERA = 2, TAB_TIMMS = 3 };

    explicit AnnotationImportDlg(QWidget *parent = nullptr);
    ~AnnotationImportDlg() override;

    // Moves the elements of the checked types from the other project's
    // standard layouts under the open project's standard layouts of the same
    // view, from the last to the first of each layout. Products get the name
    // "<old output base>_copy[_n]" (an alignment tool "<name>_copy[_n]"), a
    // new output file in this project and status 0. An element whose id the
    // project already knows gets a fresh id (its references follow). Message
    // 214 when the file cannot be read. Always 0.
    int parseQVP(const QString &path);
    // Reads the drawing and adds its points and polylines as the CAD type
    // list asks. Nothing without a plan layout. Always 0.
    int parseDWG(const QString &path);
    // The list's height points below the plan layout, numbered after the
    // project's most recent height point.
    void importDWGHPs(QList<std::shared_ptr<Element>> &elements);
    // The list's vector lines into the plan layout's first vector group,
    // created when there is none.
    void importDWGLines(QList<std::shared_ptr<Element>> &elements);

public slots:
    void onImport();
    void onImportQVP();
    void onImportDwg();
    void onImportBrevask();
    void onImportTIMMs();
    void onTabChange(int index);

private:
    void buildForm();
    // The type codes of the checked rows of a type list, in row order.
    static QList<int> checkedTypes(QMultiComboBox *box, const QMap<int, int> &types);
    // Asks for an existing file of the filter, starting in "QVPPath"; the
    // folder of a chosen file becomes the new "QVPPath".
    QString chooseFile(const QString &caption, const QString &filter);
    // Whether the path can be read as a drawing here (DXF only); logs why not.
    static bool readableDrawing(const QString &path);

    QTabWidget *tab_import = nullptr;
    QLineEdit *le_fpath_QVP = nullptr;
    QPushButton *pb_file_QVP = nullptr;
    QMultiComboBox *cb_types_QVP = nullptr;
    QLineEdit *le_fpath_dwg = nullptr;
    QPushButton *pb_file_dwg = nullptr;
    QMultiComboBox *cb_types_DWG = nullptr;
    QLineEdit *le_fpath_Brevask = nullptr;
    QPushButton *pb_file_Brevask = nullptr;
    QSpinBox *sp_imagesNumBrevask = nullptr;
    QCheckBox *cb_copyImagesBrevask = nullptr;
    QLineEdit *le_fpath_TIMMs = nullptr;
    QPushButton *pb_file_TIMMs = nullptr;
    QLineEdit *le_imgpath_TIMMs = nullptr;
    QPushButton *pb_imgpath_TIMMs = nullptr;
    QSpinBox *sp_imagesNumTIMMs = nullptr;
    QCheckBox *cb_copyImagesTIMMs = nullptr;
    QPushButton *pb_import = nullptr;
    QPushButton *pb_abort = nullptr;

    // Row of the element-type list -> element type code.
    QMap<int, int> elementTypes;
    // Row of the CAD type list -> element type code.
    QMap<int, int> cadTypes;
};
